#include "common/processenvironment.h"

#include <QtGlobal>

void presetLibraryEnvironment() {
    // Qt WebEngine sets it to "true" when its first view is made.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable")) qputenv("force_s3tc_enable", "true");
}
