#include "sdkexit.h"

#include <atomic>
#include <cstdlib>

#include "Sdk/utils/threadpool.h"
#include "Sdk/zuvasdk.h"
#include "private/device/systemaudio.h"
#include "private/network/zvcameramonitor.h"
#include "private/network/zvnetworkdevicenotify.h"
#include "private/zvhotplug.h"
#include "private/zvmediabridge.h"
#include "private/zvmediahelper.h"

namespace zuva {

namespace {

std::atomic<bool> shutDownRan{false};

void shutDownAtExit() {
    // Registered again by each part made later: the last registration runs first and does the
    // work, the earlier ones find it done.
    if (shutDownRan.exchange(true)) return;
    // The application's objects behind the log listeners may be gone by now.
    ZuvaSDK::muteLogListeners();
    shutDownMediaSdkAtExit();
    shutDownSignalSdk();
}

}  // namespace

void registerExitShutdown() { std::atexit(&shutDownAtExit); }

void shutDownMediaParts() {
    if (ZvMediaHelper* helper = ZvMediaHelper::existing()) helper->shutDown();
    // The recording requests' pool; a request still being sent is waited for (its time-out bounds it).
    ThreadPool::shutdownInstance();
    // Waits for the sound server end at once, so the notices' subscription job ends too.
    processSystemAudio()->stop();
    // Only the watchers that were made: none is started at exit.
    if (ZvHotPlug* watcher = ZvHotPlug::existing()) watcher->stop();
    if (ZvNetworkDeviceNotify* notify = ZvNetworkDeviceNotify::existing()) notify->stop();
    ZvCameraMonitor::stopForProcess();
    ZvMediaBridge::getInstance()->detachFromEngine();
}

}  // namespace zuva
