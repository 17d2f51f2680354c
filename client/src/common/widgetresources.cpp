#include "common/widgetresources.h"

#include <QtGlobal>

static void initWidgetsQrc() { Q_INIT_RESOURCE(widgets); }

void zvInitWidgetResources() {
    static const bool done = (initWidgetsQrc(), true);
    Q_UNUSED(done);
}
