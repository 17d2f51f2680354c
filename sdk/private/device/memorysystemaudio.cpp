/*
 * Answers the SystemAudio calls from a map of devices keyed by id and scope. Volume, mute, owner
 * and channel count calls lock `mutex`, pack an address and go through `read` or `write`, which
 * check for an injected failure first, then the device, then the property. Lists, unique ids and
 * defaults answer to `directoryFailure` instead. Notices go out under `noticeMutex` after `mutex`
 * is released; taking `noticeMutex` while holding `mutex` could deadlock with a handler that calls
 * back in.
 */
#include "private/device/memorysystemaudio.h"

namespace zuva {

// Replaces the whole entry, elements included, rather than merging, and sends no notice.
void MemorySystemAudio::putDevice(AudioDeviceId id, AudioScope scope, Device device) {
    std::lock_guard<std::mutex> lock(mutex);
    devices[{id, scope}] = std::move(device);
}

// The notice goes out even when nothing was erased. An entry in `defaults` or `failures` for this
// device stays, so putting the device back brings both into effect again.
void MemorySystemAudio::removeDevice(AudioDeviceId id, AudioScope scope) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        devices.erase({id, scope});
    }
    // Sent after the inner block has released `mutex`, which is not recursive: a handler that
    // lists devices here would otherwise deadlock.
    notify({AudioNotice::Kind::DeviceRemoved, scope, id});
}

void MemorySystemAudio::notify(const AudioNotice& notice) {
    // Recursive so that a handler which itself changes the default can be notified again on the
    // same thread.
    std::lock_guard<std::recursive_mutex> lock(noticeMutex);
    if (noticeHandler) noticeHandler(notice);
}

void MemorySystemAudio::failDirectory(AudioStatus status) {
    std::lock_guard<std::mutex> lock(mutex);
    directoryFailure = status;
}

void MemorySystemAudio::failSubscribe(AudioStatus status) {
    std::lock_guard<std::mutex> lock(mutex);
    subscribeFailure = status;
}

// On failure `list` keeps its old contents; with no device in the scope it ends empty and the
// answer is still kAudioOk. Ids come in the map's key order, not in the order they were added.
AudioStatus MemorySystemAudio::listDevices(AudioScope scope, std::vector<AudioDeviceId>& list) {
    std::lock_guard<std::mutex> lock(mutex);
    if (directoryFailure != kAudioOk) return directoryFailure;
    list.clear();
    for (const auto& entry : devices)
        if (entry.first.second == scope) list.push_back(entry.first.first);
    return kAudioOk;
}

AudioStatus MemorySystemAudio::getUniqueId(AudioDeviceId id, AudioScope scope, std::string& uniqueId) {
    std::lock_guard<std::mutex> lock(mutex);
    if (directoryFailure != kAudioOk) return directoryFailure;
    const Device* found = findDevice(id, scope);
    if (!found) return kAudioNoDevice;
    uniqueId = found->uniqueId;
    return kAudioOk;
}

AudioStatus MemorySystemAudio::getDefaultDevice(AudioScope scope, AudioDeviceId& device) {
    std::lock_guard<std::mutex> lock(mutex);
    if (directoryFailure != kAudioOk) return directoryFailure;
    const auto found = defaults.find(scope);
    // A default can outlive its device, since removeDevice leaves `defaults` alone, so the device
    // is looked up again here.
    if (found == defaults.end() || !findDevice(found->second, scope)) return kAudioNoDevice;
    device = found->second;
    return kAudioOk;
}

// Notifies only on a real change: with 5 as default, setting 5 again answers kAudioOk silently,
// while setting 7, or a first default, sends DefaultChanged.
AudioStatus MemorySystemAudio::setDefaultDevice(AudioScope scope, AudioDeviceId device) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (directoryFailure != kAudioOk) return directoryFailure;
        if (!findDevice(device, scope)) return kAudioNoDevice;
        const auto previous = defaults.find(scope);
        changed = previous == defaults.end() || previous->second != device;
        defaults[scope] = device;
    }
    if (changed) notify({AudioNotice::Kind::DefaultChanged, scope, device});
    return kAudioOk;
}

// Waits for a handler running on another thread, so once this returns the old handler is no longer
// being called there.
AudioStatus MemorySystemAudio::subscribe(AudioNoticeHandler handler) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An empty handler unsubscribes, and that works even while subscribing is set to fail.
        if (handler && subscribeFailure != kAudioOk) return subscribeFailure;
    }
    std::lock_guard<std::recursive_mutex> lock(noticeMutex);
    noticeHandler = std::move(handler);
    return kAudioOk;
}

// Ignores injected failures, so the state can be inspected while calls are made to fail.
std::optional<MemorySystemAudio::Device> MemorySystemAudio::device(AudioDeviceId id, AudioScope scope) const {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = devices.find({id, scope});
    if (found == devices.end()) return std::nullopt;
    return found->second;
}

// The call is part of the key: a failing Get on a volume leaves Set on the same volume working.
// The device need not exist yet.
void MemorySystemAudio::failCall(AudioDeviceId id, const AudioPropertyAddress& address, Call call, AudioStatus status) {
    std::lock_guard<std::mutex> lock(mutex);
    failures[{id, address.scope, address.property, address.element, call}] = status;
}

void MemorySystemAudio::clearFailures() {
    std::lock_guard<std::mutex> lock(mutex);
    failures.clear();
}

std::vector<MemorySystemAudio::Write> MemorySystemAudio::writes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return writeLog;
}

AudioStatus MemorySystemAudio::injectedFailure(AudioDeviceId id, const AudioPropertyAddress& address, Call call) const {
    const auto found = failures.find({id, address.scope, address.property, address.element, call});
    return found == failures.end() ? kAudioOk : found->second;
}

// The pointer holds only while the caller keeps `mutex`; removeDevice on another thread would
// otherwise free what it points to.
MemorySystemAudio::Device* MemorySystemAudio::findDevice(AudioDeviceId id, AudioScope scope) {
    const auto found = devices.find({id, scope});
    return found == devices.end() ? nullptr : &found->second;
}

// Owner and channel count exist only at the master element, so asking for the owner at any other
// element gives false even when the device has one.
bool MemorySystemAudio::holds(const Device& device, const AudioPropertyAddress& address) const {
    switch (address.property) {
        case AudioProperty::Owner:
            return address.element == kMasterElement && device.owner.has_value();
        case AudioProperty::ChannelCount:
            return address.element == kMasterElement && device.channelCount.has_value();
        case AudioProperty::Volume:
        case AudioProperty::Mute: {
            const auto element = device.elements.find(address.element);
            if (element == device.elements.end()) return false;
            return address.property == AudioProperty::Volume ? element->second.volume.has_value()
                                                             : element->second.mute.has_value();
        }
    }
    return false;
}

bool MemorySystemAudio::hasProperty(AudioDeviceId id, const AudioPropertyAddress& address) {
    std::lock_guard<std::mutex> lock(mutex);
    if (injectedFailure(id, address, Call::Has) != kAudioOk) return false;
    const Device* found = findDevice(id, address.scope);
    return found && holds(*found, address);
}

AudioStatus MemorySystemAudio::isPropertySettable(AudioDeviceId id, const AudioPropertyAddress& address,
                                                  bool& settable) {
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared first so that each error path leaves false; owner and channel count also stay false,
    // with kAudioOk.
    settable = false;
    if (const AudioStatus failure = injectedFailure(id, address, Call::Settable)) return failure;
    const Device* found = findDevice(id, address.scope);
    if (!found) return kAudioNoDevice;
    if (!holds(*found, address)) return kAudioNoProperty;
    // `at` cannot throw here, because `holds` has just found the element.
    if (address.property == AudioProperty::Volume) settable = found->elements.at(address.element).volumeSettable;
    if (address.property == AudioProperty::Mute) settable = found->elements.at(address.element).muteSettable;
    return kAudioOk;
}

// Reads any property as a float: process ids and channel counts are whole numbers far below 2^24,
// which a float holds exactly.
AudioStatus MemorySystemAudio::read(AudioDeviceId id, const AudioPropertyAddress& address, float& value) {
    // Checked before the device lookup, so an injected status wins over kAudioNoDevice. `value` is
    // written only on success.
    if (const AudioStatus failure = injectedFailure(id, address, Call::Get)) return failure;
    const Device* found = findDevice(id, address.scope);
    if (!found) return kAudioNoDevice;
    if (!holds(*found, address)) return kAudioNoProperty;
    switch (address.property) {
        case AudioProperty::Owner:
            value = static_cast<float>(*found->owner);
            break;
        case AudioProperty::ChannelCount:
            value = static_cast<float>(*found->channelCount);
            break;
        case AudioProperty::Volume:
            value = *found->elements.at(address.element).volume;
            break;
        case AudioProperty::Mute:
            value = *found->elements.at(address.element).mute ? 1.0f : 0.0f;
            break;
    }
    return kAudioOk;
}

// Takes only Volume or Mute addresses, since whatever is not Volume is handled as Mute. Sends no
// notice.
AudioStatus MemorySystemAudio::write(AudioDeviceId id, const AudioPropertyAddress& address, float value) {
    if (const AudioStatus failure = injectedFailure(id, address, Call::Set)) return failure;
    Device* found = findDevice(id, address.scope);
    if (!found) return kAudioNoDevice;
    if (!holds(*found, address)) return kAudioNoProperty;
    Element& element = found->elements.at(address.element);
    if (address.property == AudioProperty::Volume) {
        if (!element.volumeSettable) return kAudioNotSettable;
        // Stored as given, without clamping: 1.5 reads back as 1.5.
        element.volume = value;
    } else {
        if (!element.muteSettable) return kAudioNotSettable;
        element.mute = value != 0.0f;
    }
    // Reached only after the value is stored, so refused writes leave no entry, while writing the
    // same value twice leaves two.
    writeLog.push_back({id, address.scope, address.property, address.element, value});
    return kAudioOk;
}

AudioStatus MemorySystemAudio::getOwner(AudioDeviceId id, AudioScope scope, int32_t& pid) {
    std::lock_guard<std::mutex> lock(mutex);
    float value = 0.0f;
    const AudioStatus status = read(id, {AudioProperty::Owner, scope}, value);
    // `pid` keeps the caller's value when the read fails.
    if (status == kAudioOk) pid = static_cast<int32_t>(value);
    return status;
}

AudioStatus MemorySystemAudio::getChannelCount(AudioDeviceId id, AudioScope scope, uint32_t& channels) {
    std::lock_guard<std::mutex> lock(mutex);
    float value = 0.0f;
    const AudioStatus status = read(id, {AudioProperty::ChannelCount, scope}, value);
    if (status == kAudioOk) channels = static_cast<uint32_t>(value);
    return status;
}

AudioStatus MemorySystemAudio::getVolume(AudioDeviceId id, AudioScope scope, uint32_t element, float& scalar) {
    std::lock_guard<std::mutex> lock(mutex);
    return read(id, {AudioProperty::Volume, scope, element}, scalar);
}

AudioStatus MemorySystemAudio::setVolume(AudioDeviceId id, AudioScope scope, uint32_t element, float scalar) {
    std::lock_guard<std::mutex> lock(mutex);
    return write(id, {AudioProperty::Volume, scope, element}, scalar);
}

AudioStatus MemorySystemAudio::getMute(AudioDeviceId id, AudioScope scope, uint32_t element, bool& muted) {
    std::lock_guard<std::mutex> lock(mutex);
    float value = 0.0f;
    const AudioStatus status = read(id, {AudioProperty::Mute, scope, element}, value);
    if (status == kAudioOk) muted = value != 0.0f;
    return status;
}

AudioStatus MemorySystemAudio::setMute(AudioDeviceId id, AudioScope scope, uint32_t element, bool muted) {
    std::lock_guard<std::mutex> lock(mutex);
    // Mute travels as 1 or 0, which is also what the write log shows; getMute turns any nonzero
    // value back into true.
    return write(id, {AudioProperty::Mute, scope, element}, muted ? 1.0f : 0.0f);
}

}  // namespace zuva
