/*
 * Registers the compiled-in resource collections once per process, however often widgets ask for
 * it.
 */
#include "common/widgetresources.h"

#include <QtGlobal>

// A plain function outside any namespace, because Q_INIT_RESOURCE declares a global function and
// does not work inside one.
static void initClientQrc() {
    Q_INIT_RESOURCE(widgets);
    Q_INIT_RESOURCE(ovclient);
    Q_INIT_RESOURCE(translations);
    Q_INIT_RESOURCE(roomlist);
    Q_INIT_RESOURCE(roomvideo);
    Q_INIT_RESOURCE(classroombars);
    Q_INIT_RESOURCE(roomchat);
    Q_INIT_RESOURCE(drawtools);
    Q_INIT_RESOURCE(library);
    Q_INIT_RESOURCE(classnotes);
    Q_INIT_RESOURCE(player);
    Q_INIT_RESOURCE(devicecheck);
    Q_INIT_RESOURCE(courseware);
    Q_INIT_RESOURCE(settings);
    Q_INIT_RESOURCE(obs);
    Q_INIT_RESOURCE(screenshare);
    Q_INIT_RESOURCE(recorderbar);
    Q_INIT_RESOURCE(iconsprites);
}

void zvInitWidgetResources() {
    // The static's initialiser runs at the first call only; the comma expression turns the void
    // call into a value.
    static const bool done = (initClientQrc(), true);
    Q_UNUSED(done);
}
