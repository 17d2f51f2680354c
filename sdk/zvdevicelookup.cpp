/*
 * Picks one device record by name or unique id and settles what the caller gets when nothing
 * matches. Microphone and speaker look-ups fall back to the default passed in, camera look-ups to
 * the first camera of the list. They share one linear search, hand records back by value and keep
 * nothing between calls.
 */
#include "zvdevicelookup.h"

namespace zuva {

namespace {

enum class Key { Name, Uuid };

// The result points into the list and holds only while the list lives unchanged; null means no
// match.
const ZvDeviceInfo* find(const ZvDeviceLookup::List& list, Key key, const std::string& wanted) {
    for (const ZvDeviceInfo& device : list) {
        if ((key == Key::Name ? device.deviceName() : device.deviceUuid()) == wanted) return &device;
    }
    return nullptr;
}

ZvDeviceInfo foundOr(const ZvDeviceLookup::List& list, Key key, const std::string& wanted,
                     const ZvDeviceInfo& fallback) {
    const ZvDeviceInfo* found = find(list, key, wanted);
    return found ? *found : fallback;
}

ZvDeviceInfo camera(const ZvDeviceLookup::List& cameras, Key key, const std::string& wanted) {
    // Must come first: cameras.front() below is evaluated even when a match exists, and is
    // undefined on an empty vector.
    if (cameras.empty()) return ZvDeviceLookup::none(ZvDeviceInfo::Device_Camera);
    return foundOr(cameras, key, wanted, cameras.front());
}

}  // namespace

ZvDeviceInfo ZvDeviceLookup::micByName(const List& mics, const ZvDeviceInfo& defaultMic, const std::string& name) {
    // Tested before the search, so a listed device with this very name cannot be picked.
    if (name == ZvDeviceInfo::kNoMicName) return none(ZvDeviceInfo::Device_Mic);
    return foundOr(mics, Key::Name, name, defaultMic);
}

ZvDeviceInfo ZvDeviceLookup::micByUuid(const List& mics, const ZvDeviceInfo& defaultMic, const std::string& uniqueId) {
    // Tested before the empty list: when both are empty, the default comes back, not an empty
    // record.
    if (uniqueId.empty()) return defaultMic;
    if (mics.empty()) return none(ZvDeviceInfo::Device_Mic);
    return foundOr(mics, Key::Uuid, uniqueId, defaultMic);
}

ZvDeviceInfo ZvDeviceLookup::soundByName(const List& speakers, const ZvDeviceInfo& defaultSound,
                                         const std::string& name) {
    return foundOr(speakers, Key::Name, name, defaultSound);
}

ZvDeviceInfo ZvDeviceLookup::soundByUuid(const List& speakers, const ZvDeviceInfo& defaultSound,
                                         const std::string& uniqueId) {
    // Without this test an empty id could match a speaker whose own id is empty.
    if (uniqueId.empty()) return defaultSound;
    return foundOr(speakers, Key::Uuid, uniqueId, defaultSound);
}

ZvDeviceInfo ZvDeviceLookup::cameraByName(const List& cameras, const std::string& name) {
    return camera(cameras, Key::Name, name);
}

ZvDeviceInfo ZvDeviceLookup::cameraByUuid(const List& cameras, const std::string& uniqueId) {
    return camera(cameras, Key::Uuid, uniqueId);
}

ZvDeviceInfo ZvDeviceLookup::none(ZvDeviceInfo::Device_Type type) {
    ZvDeviceInfo device;
    device.setDeviceType(type);
    return device;
}

}  // namespace zuva
