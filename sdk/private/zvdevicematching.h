#pragma once

// How the engine's audio devices are tied to the system's: pure rules over the two lists.

#include <string>
#include <vector>

#include "private/device/systemaudio.h"
#include "zvdeviceinfo.h"

namespace zuva {

// One system device whose unique id could be read.
struct ZvSystemDevice {
    AudioDeviceId id = kNoAudioDevice;
    std::string uniqueId;
};

class ZvDeviceMatching {
public:
    // The engine's entry for the system default carries this in its unique id.
    static constexpr const char* kDefaultMark = "default";

    // The first system device whose unique id occurs in the engine's unique id; null when none does.
    static const ZvSystemDevice* systemDeviceOf(const std::string& engineUniqueId,
                                                const std::vector<ZvSystemDevice>& system);
    // The first entry whose unique id holds both the default's unique id and "default"; else the
    // first entry; an empty record (type 0, index -1) for an empty list.
    static ZvDeviceInfo defaultOf(const std::vector<ZvDeviceInfo>& list, const std::string& systemDefaultUniqueId);
    // The first entry, or an empty record.
    static ZvDeviceInfo firstOf(const std::vector<ZvDeviceInfo>& list);
};

}  // namespace zuva
