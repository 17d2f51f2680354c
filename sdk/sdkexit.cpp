#include "sdkexit.h"

#include <cstdlib>

#include "Sdk/zuvasdk.h"
#include "private/device/systemaudio.h"
#include "private/network/zvnetworkdevicenotify.h"
#include "private/zvhotplug.h"
#include "private/zvmediabridge.h"
#include "private/zvmediahelper.h"

namespace zuva {

namespace {

void shutDownAtExit() {
    // The application's objects behind the log listeners may be gone by now.
    ZuvaSDK::muteLogListeners();
    shutDownMediaSdkAtExit();
    shutDownSignalSdk();
}

}  // namespace

void registerExitShutdown() { std::atexit(&shutDownAtExit); }

void shutDownMediaParts() {
    if (ZvMediaHelper* helper = ZvMediaHelper::existing()) helper->shutDown();
    // Waits for the sound server end at once, so the notices' subscription job ends too.
    processSystemAudio()->stop();
    ZvHotPlug::getInstance()->stop();
    ZvNetworkDeviceNotify::getInstance()->stop();
    ZvMediaBridge::getInstance()->detachFromEngine();
}

}  // namespace zuva
