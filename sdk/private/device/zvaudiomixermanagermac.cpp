/*
 * Reads and writes the volume and mute of one opened output and one opened input device through
 * SystemAudio. The public methods pass their Side to shared private helpers, so both directions
 * follow the same path. Opening stores the device id and channel count that later calls work from;
 * without an id, hasDevice makes them answer -1. Reads and writes try the master element first and
 * fall back to channels 1 up to the stored count. Opening, closing and writing hold the mutex,
 * while readers use the atomics alone.
 */
#include "private/device/zvaudiomixermanagermac.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Sdk/utils/stdoutline.h"

namespace zuva {

namespace {

constexpr uint32_t kMaxVolumePercent = 100;
constexpr uint32_t kMinVolumePercent = 0;

void trace(const std::string& line) { writeStdoutLine(line); }

// A getVolume call that fails with kAudioNoServer is traced as "Error in
// SystemAudio::getVolume(volume): gone".
void traceFailure(const char* call, AudioProperty property, AudioStatus status) {
    trace(std::string("Error in SystemAudio::") + call + "(" + audioPropertyName(property) +
          "): " + audioStatusText(status));
}

// The cast cuts off decimals, so the added half rounds to the nearest percent: 0.426 becomes 42.6,
// then 43.1, then 43. The scalar must not be negative, since the result is unsigned.
uint32_t percentOf(float scalar) { return static_cast<uint32_t>(scalar * 100.0f + 0.5f); }

constexpr char kClass[] = "ZvAudioMixerManagerMac";

}  // namespace

ZvAudioMixerManagerMac::ZvAudioMixerManagerMac() : ZvAudioMixerManagerMac(processSystemAudio()) {}

// The pointer must not be null: the methods use it without a check. Sharing ownership keeps the
// backend alive as long as this object.
ZvAudioMixerManagerMac::ZvAudioMixerManagerMac(std::shared_ptr<SystemAudio> systemAudio)
    : audio(std::move(systemAudio)) {
    trace(std::string(kClass) + " created");
}

ZvAudioMixerManagerMac::~ZvAudioMixerManagerMac() {
    trace(std::string("~") + kClass + " destroyed");
    // Clears only the stored ids and counts; no backend call is made, so destruction does not wait
    // for a sound server.
    Close();
}

// With askForOwner, a device that lacks the owner property skips the ownership check. Without it,
// hasProperty is not called and any status but kAudioOk from getOwner ends the opening with -1.
int32_t ZvAudioMixerManagerMac::open(Side& side, uint32_t deviceId, bool askForOwner) {
    std::lock_guard<std::mutex> guard(lock);
    // The id stays even when a later step answers -1, so the is-initialized query then says true
    // and later calls address this device.
    side.deviceId = deviceId;  // taken whatever follows
    // A real device allows the "not set" trace again after the next close. Opening id 0 leaves the
    // flag alone, so repeated attempts do not repeat the line.
    if (deviceId != kNoAudioDevice) side.unsetTraced = false;

    const AudioPropertyAddress owner{AudioProperty::Owner, side.scope};
    if (!askForOwner || audio->hasProperty(deviceId, owner)) {
        int32_t pid = -1;
        const AudioStatus status = audio->getOwner(deviceId, side.scope, pid);
        if (status != kAudioOk) {
            traceFailure("getOwner", AudioProperty::Owner, status);
            return -1;
        }
        // If getpid() is 4120, an owner of -1 or 4120 lets the opening continue, while an owner of
        // 977 refuses it.
        if (pid == -1) {
            trace(std::string("No process has hogged the ") + side.direction + " device");
        } else if (pid != getpid()) {
            trace("Another process (pid = " + std::to_string(pid) + ") has hogged the " + side.direction + " device");
            return -1;
        } else {
            trace(std::string("Our process has hogged the ") + side.direction + " device");
        }
    }

    uint32_t channels = 0;
    const AudioStatus status = audio->getChannelCount(deviceId, side.scope, channels);
    if (status != kAudioOk) {
        traceFailure("getChannelCount", AudioProperty::ChannelCount, status);
        return -1;
    }
    // This count bounds the channel loops of later reads and writes, which do not ask the device
    // for it again.
    side.channelCount = static_cast<uint16_t>(channels & 0xFFFFu);
    return 0;
}

int32_t ZvAudioMixerManagerMac::OpenSpeaker(uint32_t deviceId) {
    trace(std::string(kClass) + "::OpenSpeaker(id=" + std::to_string(deviceId) + ")");
    return open(output, deviceId, true);
}

int32_t ZvAudioMixerManagerMac::OpenMicrophone(uint32_t deviceId) {
    trace(std::string(kClass) + "::OpenMicrophone(id=" + std::to_string(deviceId) + ")");
    // The microphone's owner is read without asking whether the device has one.
    return open(input, deviceId, false);
}

// The caller must hold the mutex, which is not recursive, so this cannot lock it itself. Only the
// bookkeeping is reset; the device keeps its volume and mute.
void ZvAudioMixerManagerMac::close(Side& side) {
    side.deviceId = kNoAudioDevice;
    side.channelCount = 0;
}

// Both sides are cleared under one hold of the mutex, so no writer runs between them. Closing
// sides that are not open also answers 0.
int32_t ZvAudioMixerManagerMac::Close() {
    trace(std::string(kClass) + "::Close");
    std::lock_guard<std::mutex> guard(lock);
    close(output);
    close(input);
    return 0;
}

int32_t ZvAudioMixerManagerMac::CloseSpeaker() {
    trace(std::string(kClass) + "::CloseSpeaker");
    std::lock_guard<std::mutex> guard(lock);
    close(output);
    return 0;
}

int32_t ZvAudioMixerManagerMac::CloseMicrophone() {
    trace(std::string(kClass) + "::CloseMicrophone");
    std::lock_guard<std::mutex> guard(lock);
    close(input);
    return 0;
}

bool ZvAudioMixerManagerMac::SpeakerIsInitialized() const {
    trace(std::string(kClass) + "::SpeakerIsInitialized");
    // Reads the atomic without the mutex, so the query does not wait behind a writer that is held
    // up in the backend.
    return output.deviceId != kNoAudioDevice;
}

bool ZvAudioMixerManagerMac::MicrophoneIsInitialized() const {
    trace(std::string(kClass) + "::MicrophoneIsInitialized");
    return input.deviceId != kNoAudioDevice;
}

bool ZvAudioMixerManagerMac::hasDevice(const Side& side) const {
    if (side.deviceId != kNoAudioDevice) return true;
    // exchange sets the flag and returns its old value in one step, so of several threads asking
    // at once only one writes the line.
    if (!side.unsetTraced.exchange(true)) trace("device ID has not been set");
    return false;
}

// The return value says whether the question was answered, and settable holds the answer.
// kAudioNoProperty counts as answered with "no", which lets the caller go on to the channels; a
// status such as kAudioNoServer returns false and ends the write.
bool ZvAudioMixerManagerMac::askSettable(const Side& side, AudioProperty property, uint32_t element,
                                         bool& settable) const {
    settable = false;
    const AudioStatus status = audio->isPropertySettable(side.deviceId, {property, side.scope, element}, settable);
    if (status == kAudioOk || status == kAudioNoProperty) return true;
    traceFailure("isPropertySettable", property, status);
    return false;
}

// The caller must hold the mutex, which keeps the device id and channel count steady through the
// loop. With two channels, no settable master and only channel 1 settable, write(1) runs, channel
// 2 is passed over and the result is 0.
int32_t ZvAudioMixerManagerMac::writeMasterOrChannels(const Side& side, AudioProperty property,
                                                      const std::function<AudioStatus(uint32_t)>& write) {
    // A property without a settable element is passed over, but a device or server that cannot
    // be asked fails the write: it must not read as success.
    bool settable = false;
    if (!askSettable(side, property, kMasterElement, settable)) return -1;
    // A settable master decides the result alone: if its write fails, the channels are not tried.
    if (settable) {
        const AudioStatus status = write(kMasterElement);
        if (status == kAudioOk) return 0;
        traceFailure("set", property, status);
        return -1;
    }
    const uint16_t channels = side.channelCount;
    if (channels == 0) {
        trace(std::string("Unable to set ") + audioPropertyName(property) + " on any channel");
        return -1;
    }
    for (uint32_t element = 1; element <= channels; ++element) {
        if (!askSettable(side, property, element, settable)) return -1;
        if (!settable) continue;
        const AudioStatus status = write(element);
        // Channels already written keep their new value when a later one fails; nothing is rolled
        // back.
        if (status != kAudioOk) {
            traceFailure("set", property, status);
            return -1;
        }
    }
    return 0;
}

int32_t ZvAudioMixerManagerMac::setVolume(Side& side, uint32_t volume) {
    std::lock_guard<std::mutex> guard(lock);
    if (!hasDevice(side)) return -1;
    // 42 becomes 0.42, while 150 is first cut to 100 and becomes 1.0, so the scalar stays within
    // 0.0..1.0.
    const float scalar = static_cast<float>(std::min(volume, kMaxVolumePercent)) / 100.0f;
    return writeMasterOrChannels(side, AudioProperty::Volume, [&](uint32_t element) {
        return audio->setVolume(side.deviceId, side.scope, element, scalar);
    });
}

int32_t ZvAudioMixerManagerMac::setMute(Side& side, bool enable) {
    std::lock_guard<std::mutex> guard(lock);
    // Checked under the mutex, so the side cannot be closed or reopened between this test and the
    // writes.
    if (!hasDevice(side)) return -1;
    return writeMasterOrChannels(side, AudioProperty::Mute, [&](uint32_t element) {
        return audio->setMute(side.deviceId, side.scope, element, enable);
    });
}

// Asks whether the property exists, not whether it is settable, so a volume that can only be read
// is still reported.
int32_t ZvAudioMixerManagerMac::volume(const Side& side, uint32_t& volume) const {
    if (!hasDevice(side)) return -1;
    // One copy serves the whole read. No mutex is held, so a concurrent open could otherwise make
    // the loop mix channels of two devices.
    const AudioDeviceId device = side.deviceId;
    if (audio->hasProperty(device, {AudioProperty::Volume, side.scope, kMasterElement})) {
        float scalar = 0.0f;
        const AudioStatus status = audio->getVolume(device, side.scope, kMasterElement, scalar);
        if (status != kAudioOk) {
            traceFailure("getVolume", AudioProperty::Volume, status);
            return -1;
        }
        volume = percentOf(scalar);
        return 0;
    }
    // Without a master volume the result is the mean of the channels that have one: 0.5 and 0.7
    // sum to 1.2, give 0.6 and are reported as 60. A channel without the property does not lower
    // the mean, and one failed read gives up the whole result.
    float sum = 0.0f;
    int counted = 0;
    const uint16_t channels = side.channelCount;
    for (uint32_t element = 1; element <= channels; ++element) {
        if (!audio->hasProperty(device, {AudioProperty::Volume, side.scope, element})) continue;
        float scalar = 0.0f;
        const AudioStatus status = audio->getVolume(device, side.scope, element, scalar);
        if (status != kAudioOk) {
            traceFailure("getVolume", AudioProperty::Volume, status);
            return -1;
        }
        sum += scalar;
        ++counted;
    }
    // Prevents a division by zero when the channel count is 0 or no channel has a volume.
    // hasProperty also answers false when the device cannot be asked, so that case ends here too.
    if (counted == 0) {
        trace("Unable to get a volume on any channel");
        return -1;
    }
    volume = percentOf(sum / static_cast<float>(counted));
    return 0;
}

int32_t ZvAudioMixerManagerMac::mute(const Side& side, bool& enabled) const {
    if (!hasDevice(side)) return -1;
    const AudioDeviceId device = side.deviceId;
    if (audio->hasProperty(device, {AudioProperty::Mute, side.scope, kMasterElement})) {
        bool muted = false;
        const AudioStatus status = audio->getMute(device, side.scope, kMasterElement, muted);
        if (status != kAudioOk) {
            traceFailure("getMute", AudioProperty::Mute, status);
            return -1;
        }
        enabled = muted;
        return 0;
    }
    // The side counts as muted only if every channel that has a mute is muted: muted and unmuted
    // together give false. Starting from true keeps the first channel from being overruled.
    bool allMuted = true;
    int counted = 0;
    const uint16_t channels = side.channelCount;
    for (uint32_t element = 1; element <= channels; ++element) {
        if (!audio->hasProperty(device, {AudioProperty::Mute, side.scope, element})) continue;
        bool muted = false;
        const AudioStatus status = audio->getMute(device, side.scope, element, muted);
        if (status != kAudioOk) {
            traceFailure("getMute", AudioProperty::Mute, status);
            return -1;
        }
        allMuted = allMuted && muted;
        ++counted;
    }
    // Needed because allMuted is still true when no channel was counted, which would otherwise
    // read as a muted device.
    if (counted == 0) {
        trace("Unable to get mute on any channel");
        return -1;
    }
    enabled = allMuted;
    return 0;
}

int32_t ZvAudioMixerManagerMac::propertyIsAvailable(const Side& side, AudioProperty property, bool& available) {
    if (!hasDevice(side)) return -1;
    const AudioDeviceId device = side.deviceId;
    bool settable = false;
    // The status can be ignored: an error leaves settable false, and the channels are asked next.
    audio->isPropertySettable(device, {property, side.scope, kMasterElement}, settable);
    if (settable) {
        available = true;
        return 0;
    }
    const uint16_t channels = side.channelCount;
    for (uint32_t element = 1; element <= channels; ++element) {
        settable = false;
        const AudioStatus status = audio->isPropertySettable(device, {property, side.scope, element}, settable);
        // Stricter than writeMasterOrChannels, which passes over a channel that is not settable;
        // here the first such channel ends the check.
        if (!settable) {
            trace(std::string(audioPropertyName(property)) + " is not settable on channel " + std::to_string(element) +
                  ", err=" + audioStatusText(status));
            available = false;
            return -1;
        }
    }
    available = true;
    return 0;
}

int32_t ZvAudioMixerManagerMac::stereoIsAvailable(const Side& side, bool& available) const {
    if (!hasDevice(side)) return -1;
    // Exactly two channels count as stereo: with 1 or 6 the answer is false, but the call still
    // returns 0. The count dates from the last successful opening, so the backend is not asked.
    available = side.channelCount == 2;
    return 0;
}

// The bounds are fixed percentages, the same for every device; an open side is required, but the
// backend is not asked.
int32_t ZvAudioMixerManagerMac::volumeBound(const Side& side, uint32_t bound, uint32_t& out) const {
    if (!hasDevice(side)) return -1;
    out = bound;
    return 0;
}

int32_t ZvAudioMixerManagerMac::SetSpeakerVolume(uint32_t volume) {
    // Traces the requested value before it is limited, so 150 appears as 150 although 1.0 is
    // written.
    trace(std::string(kClass) + "::SetSpeakerVolume(volume=" + std::to_string(volume) + ")");
    return setVolume(output, volume);
}

int32_t ZvAudioMixerManagerMac::SpeakerVolume(uint32_t& volume) const {
    // The parameter hides the method of the same name, hence this->.
    const int32_t result = this->volume(output, volume);
    // Traced only on success, because a failed read leaves the caller's variable as it was.
    if (result == 0) trace(std::string(kClass) + "::SpeakerVolume() => vol=" + std::to_string(volume));
    return result;
}

int32_t ZvAudioMixerManagerMac::MaxSpeakerVolume(uint32_t& maxVolume) const {
    return volumeBound(output, kMaxVolumePercent, maxVolume);
}

int32_t ZvAudioMixerManagerMac::MinSpeakerVolume(uint32_t& minVolume) const {
    return volumeBound(output, kMinVolumePercent, minVolume);
}

int32_t ZvAudioMixerManagerMac::SpeakerVolumeIsAvailable(bool& available) {
    return propertyIsAvailable(output, AudioProperty::Volume, available);
}

int32_t ZvAudioMixerManagerMac::SpeakerMuteIsAvailable(bool& available) {
    return propertyIsAvailable(output, AudioProperty::Mute, available);
}

int32_t ZvAudioMixerManagerMac::SetSpeakerMute(bool enable) {
    // to_string has no bool overload, so the flag is promoted to int and appears as 1 or 0.
    trace(std::string(kClass) + "::SetSpeakerMute(enable=" + std::to_string(enable) + ")");
    return setMute(output, enable);
}

int32_t ZvAudioMixerManagerMac::SpeakerMute(bool& enabled) const {
    const int32_t result = mute(output, enabled);
    if (result == 0) trace(std::string(kClass) + "::SpeakerMute() => enabled=" + std::to_string(enabled));
    return result;
}

int32_t ZvAudioMixerManagerMac::StereoPlayoutIsAvailable(bool& available) {
    return stereoIsAvailable(output, available);
}

int32_t ZvAudioMixerManagerMac::SetMicrophoneVolume(uint32_t volume) {
    trace(std::string(kClass) + "::SetMicrophoneVolume(volume=" + std::to_string(volume) + ")");
    // Both sides share one mutex, so a microphone write waits for a speaker write under way.
    return setVolume(input, volume);
}

int32_t ZvAudioMixerManagerMac::MicrophoneVolume(uint32_t& volume) const {
    const int32_t result = this->volume(input, volume);
    if (result == 0) trace(std::string(kClass) + "::MicrophoneVolume() => vol=" + std::to_string(volume));
    return result;
}

int32_t ZvAudioMixerManagerMac::MaxMicrophoneVolume(uint32_t& maxVolume) const {
    return volumeBound(input, kMaxVolumePercent, maxVolume);
}

int32_t ZvAudioMixerManagerMac::MinMicrophoneVolume(uint32_t& minVolume) const {
    return volumeBound(input, kMinVolumePercent, minVolume);
}

int32_t ZvAudioMixerManagerMac::MicrophoneVolumeIsAvailable(bool& available) {
    return propertyIsAvailable(input, AudioProperty::Volume, available);
}

int32_t ZvAudioMixerManagerMac::MicrophoneMuteIsAvailable(bool& available) {
    return propertyIsAvailable(input, AudioProperty::Mute, available);
}

int32_t ZvAudioMixerManagerMac::SetMicrophoneMute(bool enable) {
    trace(std::string(kClass) + "::SetMicrophoneMute(enable=" + std::to_string(enable) + ")");
    return setMute(input, enable);
}

int32_t ZvAudioMixerManagerMac::MicrophoneMute(bool& enabled) const {
    const int32_t result = mute(input, enabled);
    if (result == 0) trace(std::string(kClass) + "::MicrophoneMute() => enabled=" + std::to_string(enabled));
    return result;
}

int32_t ZvAudioMixerManagerMac::StereoRecordingIsAvailable(bool& available) {
    // Uses the channel count of the input side, independent of the speaker's.
    return stereoIsAvailable(input, available);
}

}  // namespace zuva
