#pragma once

#include <mutex>
#include <string>

#include "zvdeviceinfo.h"

namespace zuva {

// The microphone and speaker tests: at most one of each is open, and each open test is closed
// exactly once (a start replaces the open one). The engine's device open and close calls are made
// under the lock: they never call back into the media SDK.
class DeviceTests {
public:
    bool startMic(const ZvDeviceInfo& microphone);
    void stopMic();
    bool isMicStarted();
    bool startSound(const ZvDeviceInfo& speaker, const std::string& path);
    void stopSound();
    bool isSoundStarted();

private:
    void closeMicLocked();
    void closeSoundLocked();

    std::mutex mutex;
    ZvDeviceInfo micDevice;
    int micHandle = -1;
    ZvDeviceInfo soundDevice;
    int soundHandle = -1;
};

}  // namespace zuva
