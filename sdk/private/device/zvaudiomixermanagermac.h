#pragma once

// Volume and mute of one speaker and one microphone of the system, per device rather than
// through the real-time engine. Volumes cross in percent (0..100); the system keeps a scalar
// 0.0..1.0 on the master element or on each channel. Every operation but the two is-initialized
// queries answers 0 or -1; readers write their out-parameter only on success.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "private/device/systemaudio.h"

namespace zuva {

class ZvAudioMixerManagerMac {
public:
    // On the process's system audio.
    ZvAudioMixerManagerMac();
    explicit ZvAudioMixerManagerMac(std::shared_ptr<SystemAudio> audio);
    ~ZvAudioMixerManagerMac();
    ZvAudioMixerManagerMac(const ZvAudioMixerManagerMac&) = delete;
    ZvAudioMixerManagerMac& operator=(const ZvAudioMixerManagerMac&) = delete;

    int32_t OpenSpeaker(uint32_t deviceId);
    int32_t OpenMicrophone(uint32_t deviceId);
    int32_t Close();
    int32_t CloseSpeaker();
    int32_t CloseMicrophone();
    bool SpeakerIsInitialized() const;
    bool MicrophoneIsInitialized() const;

    // Percentages above 100 are taken as 100.
    int32_t SetSpeakerVolume(uint32_t volume);
    int32_t SpeakerVolume(uint32_t& volume) const;
    int32_t MaxSpeakerVolume(uint32_t& maxVolume) const;
    int32_t MinSpeakerVolume(uint32_t& minVolume) const;
    int32_t SpeakerVolumeIsAvailable(bool& available);
    int32_t SpeakerMuteIsAvailable(bool& available);
    int32_t SetSpeakerMute(bool enable);
    int32_t SpeakerMute(bool& enabled) const;
    int32_t StereoPlayoutIsAvailable(bool& available);

    int32_t SetMicrophoneVolume(uint32_t volume);
    int32_t MicrophoneVolume(uint32_t& volume) const;
    int32_t MaxMicrophoneVolume(uint32_t& maxVolume) const;
    int32_t MinMicrophoneVolume(uint32_t& minVolume) const;
    int32_t MicrophoneVolumeIsAvailable(bool& available);
    int32_t MicrophoneMuteIsAvailable(bool& available);
    int32_t SetMicrophoneMute(bool enable);
    int32_t MicrophoneMute(bool& enabled) const;
    int32_t StereoRecordingIsAvailable(bool& available);

private:
    // One side (speaker or microphone). Readers take no lock, so the numbers are atomics.
    struct Side {
        AudioScope scope;
        const char* direction;  // "output" or "input", for the trace
        std::atomic<AudioDeviceId> deviceId{kNoAudioDevice};
        std::atomic<uint16_t> channelCount{0};
        // "device ID has not been set" was written since the side last had a device: the
        // statistics sampler asks several times a second, and once is enough to tell.
        mutable std::atomic<bool> unsetTraced{false};
    };

    int32_t open(Side& side, uint32_t deviceId, bool askForOwner);
    void close(Side& side);
    bool hasDevice(const Side& side) const;
    int32_t setVolume(Side& side, uint32_t volume);
    int32_t volume(const Side& side, uint32_t& volume) const;
    int32_t setMute(Side& side, bool enable);
    int32_t mute(const Side& side, bool& enabled) const;
    int32_t propertyIsAvailable(const Side& side, AudioProperty property, bool& available);
    int32_t stereoIsAvailable(const Side& side, bool& available) const;
    int32_t volumeBound(const Side& side, uint32_t bound, uint32_t& out) const;
    // Whether the property may be written there; false (with a trace) when the device could not
    // be asked at all.
    bool askSettable(const Side& side, AudioProperty property, uint32_t element, bool& settable) const;
    // Writes to the master element when it is settable, else to every settable channel.
    int32_t writeMasterOrChannels(const Side& side, AudioProperty property,
                                  const std::function<AudioStatus(uint32_t element)>& write);

    const std::shared_ptr<SystemAudio> audio;
    std::mutex lock;  // keeps two writers from interleaving
    Side input{AudioScope::Input, "input"};
    Side output{AudioScope::Output, "output"};
};

}  // namespace zuva
