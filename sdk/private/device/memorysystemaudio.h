#pragma once

// System audio kept in memory: devices with any mix of master and channel properties, settable
// flags, an exclusive owner, unique ids, defaults and calls made to fail. Tests build the machine
// they need with it, and the process uses an empty one where no sound server answers. Notices go to
// the subscriber on the thread that made the change (removeDevice, setDefaultDevice, notify).

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "private/device/systemaudio.h"

namespace zuva {

class MemorySystemAudio : public SystemAudio {
public:
    // One element (master or channel): a property that is absent has no value.
    struct Element {
        std::optional<float> volume;
        bool volumeSettable = true;
        std::optional<bool> mute;
        bool muteSettable = true;
    };
    struct Device {
        std::optional<int32_t> owner;          // absent: the device has no owner property
        std::optional<uint32_t> channelCount;  // absent: no stream format to read
        std::map<uint32_t, Element> elements;  // kMasterElement and channels 1..N
        std::string uniqueId;
    };
    enum class Call { Has, Settable, Get, Set };
    // One successful write, in the order they happened.
    struct Write {
        AudioDeviceId device;
        AudioScope scope;
        AudioProperty property;
        uint32_t element;
        float value;  // volume scalar, or 1/0 for mute
    };

    // Adds or replaces a device.
    void putDevice(AudioDeviceId id, AudioScope scope, Device device);
    // Removes it and tells the subscriber.
    void removeDevice(AudioDeviceId id, AudioScope scope);
    // Tells the subscriber as the sound server would.
    void notify(const AudioNotice& notice);
    // Device lists, unique ids and defaults (reading and setting) answer `status` until cleared
    // with kAudioOk; subscribing answers `subscribeStatus`.
    void failDirectory(AudioStatus status);
    void failSubscribe(AudioStatus status);
    // The device as it is now (a copy); absent when there is none.
    std::optional<Device> device(AudioDeviceId id, AudioScope scope) const;
    // Makes one call on one property fail with `status` until cleared (Has then answers false).
    void failCall(AudioDeviceId id, const AudioPropertyAddress& address, Call call, AudioStatus status);
    void clearFailures();
    std::vector<Write> writes() const;

    bool hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) override;
    AudioStatus isPropertySettable(AudioDeviceId device, const AudioPropertyAddress& address, bool& settable) override;
    AudioStatus getOwner(AudioDeviceId device, AudioScope scope, int32_t& pid) override;
    AudioStatus getChannelCount(AudioDeviceId device, AudioScope scope, uint32_t& channels) override;
    AudioStatus getVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float& scalar) override;
    AudioStatus setVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float scalar) override;
    AudioStatus getMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool& muted) override;
    AudioStatus setMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool muted) override;
    AudioStatus listDevices(AudioScope scope, std::vector<AudioDeviceId>& devices) override;
    AudioStatus getUniqueId(AudioDeviceId device, AudioScope scope, std::string& uniqueId) override;
    AudioStatus getDefaultDevice(AudioScope scope, AudioDeviceId& device) override;
    // Tells the subscriber when the default changes.
    AudioStatus setDefaultDevice(AudioScope scope, AudioDeviceId device) override;
    AudioStatus subscribe(AudioNoticeHandler handler) override;

private:
    using DeviceKey = std::pair<AudioDeviceId, AudioScope>;
    using FailureKey = std::tuple<AudioDeviceId, AudioScope, AudioProperty, uint32_t, Call>;

    // All below run under the lock: the failure set for a call (0 when none), the device, whether
    // it has the property at the address, and reads and writes of any property as a float.
    AudioStatus injectedFailure(AudioDeviceId id, const AudioPropertyAddress& address, Call call) const;
    Device* findDevice(AudioDeviceId id, AudioScope scope);
    bool holds(const Device& device, const AudioPropertyAddress& address) const;
    AudioStatus read(AudioDeviceId id, const AudioPropertyAddress& address, float& value);
    AudioStatus write(AudioDeviceId id, const AudioPropertyAddress& address, float value);

    mutable std::mutex mutex;
    std::map<DeviceKey, Device> devices;
    std::map<FailureKey, AudioStatus> failures;
    std::vector<Write> writeLog;
    std::map<AudioScope, AudioDeviceId> defaults;
    AudioStatus directoryFailure = kAudioOk;
    AudioStatus subscribeFailure = kAudioOk;
    // The handler runs outside `mutex`; this one keeps subscribe from returning while it runs.
    std::recursive_mutex noticeMutex;
    AudioNoticeHandler noticeHandler;
};

}  // namespace zuva
