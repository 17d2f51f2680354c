/*
 * Registers the roomchat resource once, through a function static, after the common widget
 * resources.
 */
#include "room/roomchatresources.h"

#include <QtGlobal>

#include "common/widgetresources.h"

static void initRoomChatQrc() { Q_INIT_RESOURCE(roomchat); }

void zvInitRoomChatResources() {
    zvInitWidgetResources();
    static const bool done = (initRoomChatQrc(), true);
    Q_UNUSED(done);
}
