#pragma once

#include <string>
#include <vector>

#include "zvdeviceinfo.h"

namespace zuva {

// Which device a look-up by name or unique id gives, over a fresh device list and the system
// default. Names and ids compare byte for byte; the first match wins.
class ZvDeviceLookup {
public:
    using List = std::vector<ZvDeviceInfo>;

    // "-1": an empty record; an empty list or no match: the default.
    static ZvDeviceInfo micByName(const List& mics, const ZvDeviceInfo& defaultMic, const std::string& name);
    // Empty id: the default; an empty list: an empty record; no match: the default.
    static ZvDeviceInfo micByUuid(const List& mics, const ZvDeviceInfo& defaultMic, const std::string& uniqueId);
    // An empty list or no match: the default.
    static ZvDeviceInfo soundByName(const List& speakers, const ZvDeviceInfo& defaultSound, const std::string& name);
    // Empty id, an empty list or no match: the default.
    static ZvDeviceInfo soundByUuid(const List& speakers, const ZvDeviceInfo& defaultSound,
                                    const std::string& uniqueId);
    // An empty list: an empty camera record (type 2, index -1); no match: the first camera.
    static ZvDeviceInfo cameraByName(const List& cameras, const std::string& name);
    static ZvDeviceInfo cameraByUuid(const List& cameras, const std::string& uniqueId);

    // An empty record (empty texts, index -1) of the given type.
    static ZvDeviceInfo none(ZvDeviceInfo::Device_Type type);
};

}  // namespace zuva
