#include "sdkexit.h"

#include <atomic>
#include <cstdlib>

#include "Sdk/zuvasdk.h"
#include "private/mediasdkparts.h"

namespace zuva {

namespace {

std::atomic<bool> shutDownRan{false};

void shutDownAtExit() {
    // Registered again by each part made later: the last registration runs first and does the
    // work, the earlier ones find it done.
    if (shutDownRan.exchange(true)) return;
    // The application's objects behind the log listeners may be gone by now.
    ZuvaSDK::muteLogListeners();
    // Only parts that were made: none is made at exit.
    if (MediaSdkParts* parts = MediaSdkParts::existing()) parts->shutDown();
    shutDownSignalSdk();
}

}  // namespace

void registerExitShutdown() { std::atexit(&shutDownAtExit); }

}  // namespace zuva
