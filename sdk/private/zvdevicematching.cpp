/*
 * Ties engine audio devices to system ones by searching for the system's unique id inside the
 * engine's longer one. In each search the first match in list order wins.
 */
#include "private/zvdevicematching.h"

namespace zuva {

// The result points into `system`, so it is valid only while that vector lives unchanged.
const ZvSystemDevice* ZvDeviceMatching::systemDeviceOf(const std::string& engineUniqueId,
                                                       const std::vector<ZvSystemDevice>& system) {
    for (const ZvSystemDevice& device : system) {
        if (engineUniqueId.find(device.uniqueId) != std::string::npos) return &device;
    }
    return nullptr;
}

ZvDeviceInfo ZvDeviceMatching::defaultOf(const std::vector<ZvDeviceInfo>& list,
                                         const std::string& systemDefaultUniqueId) {
    for (const ZvDeviceInfo& entry : list) {
        const std::string uniqueId = entry.deviceUuid();
        // An entry holding just one of the two texts does not count.
        if (uniqueId.find(systemDefaultUniqueId) != std::string::npos &&
            uniqueId.find(kDefaultMark) != std::string::npos)
            return entry;
    }
    return firstOf(list);
}

ZvDeviceInfo ZvDeviceMatching::firstOf(const std::vector<ZvDeviceInfo>& list) {
    return list.empty() ? ZvDeviceInfo() : list.front();
}

}  // namespace zuva
