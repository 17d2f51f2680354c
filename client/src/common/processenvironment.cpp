#include "common/processenvironment.h"

#include <QDir>
#include <QtGlobal>

namespace {

// A GPU shows as a DRM render node.
bool hasGpu() {
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

}  // namespace

void presetLibraryEnvironment() {
    // Qt WebEngine sets it to "true" when its first view is made.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable")) qputenv("force_s3tc_enable", "true");
    // Without a GPU, GL is Mesa's llvmpipe: the CPU draws either way, and llvmpipe holds about 50 MB
    // (libLLVM and the driver, never unloaded) from the first window or context that uses GL. Web
    // pages then draw with Qt Quick's software back-end (WebPages::drawWithGl()). A value set by
    // whoever started the program holds.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !hasGpu()) qputenv("QT_QUICK_BACKEND", "software");
}
