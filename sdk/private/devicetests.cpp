/*
 * Runs a microphone test and a speaker test on the engine's devices; the public methods take the
 * mutex, and the two Locked helpers rely on their caller holding it.
 */
#include "private/devicetests.h"

#include "avesdk.h"

namespace zuva {

bool DeviceTests::startMic(const ZvDeviceInfo& microphone) {
    std::lock_guard<std::mutex> lock(mutex);
    // Must come before micDevice is replaced, since the close call needs the index of the device
    // being closed.
    closeMicLocked();
    micDevice = microphone;
    return AveOpenAudioRecordingDevice(&micHandle, micDevice.deviceIndex()) == 0;
}

void DeviceTests::stopMic() {
    std::lock_guard<std::mutex> lock(mutex);
    closeMicLocked();
}

bool DeviceTests::isMicStarted() {
    std::lock_guard<std::mutex> lock(mutex);
    return micHandle != -1;
}

bool DeviceTests::startSound(const ZvDeviceInfo& speaker, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    // As with the microphone, the old device closes under its own index first.
    closeSoundLocked();
    soundDevice = speaker;
    return AveOpenPlayoutDevice(&soundHandle, soundDevice.deviceIndex(), path.c_str()) == 0;
}

void DeviceTests::stopSound() {
    std::lock_guard<std::mutex> lock(mutex);
    closeSoundLocked();
}

bool DeviceTests::isSoundStarted() {
    std::lock_guard<std::mutex> lock(mutex);
    return soundHandle != -1;
}

void DeviceTests::closeMicLocked() {
    if (micHandle == -1) return;
    AveCloseAudioRecordingDevice(micHandle, micDevice.deviceIndex());
    micHandle = -1;
}

void DeviceTests::closeSoundLocked() {
    // -1 means nothing is open, so a repeated stop does nothing.
    if (soundHandle == -1) return;
    AveClosePlayoutDevice(soundHandle, soundDevice.deviceIndex());
    soundHandle = -1;
}

}  // namespace zuva
