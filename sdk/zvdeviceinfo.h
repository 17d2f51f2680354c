#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sdk/zvexport.h"

namespace zuva {

class ZvDeviceInfoPrivate;

// One microphone, speaker or camera as the media engine reports it. A value record: copies are
// deep, and the layout seen across the library's interface is one pointer.
class ZV_EXPORT ZvDeviceInfo {
public:
    enum Device_Type : int32_t {
        Device_Mic = 0,
        Device_Sound = 1,
        Device_Camera = 2,
    };

    // Names longer than this keep only their last kMaxNameBytes bytes.
    static constexpr size_t kMaxNameBytes = 256;

    // An empty record: empty texts, type 0, index -1 (no device) and device id 0.
    ZvDeviceInfo();
    ZvDeviceInfo(const ZvDeviceInfo& other);
    ZvDeviceInfo& operator=(const ZvDeviceInfo& other);
    ~ZvDeviceInfo();

    std::string deviceName() const;
    void setDeviceName(const std::string& name);
    Device_Type deviceType() const;
    void setDeviceType(Device_Type type);
    // The engine's device index; -1 means no device.
    int deviceIndex() const;
    void setDeviceIndex(int index);
    // Stable unique id of the device.
    std::string deviceUuid() const;
    void setDeviceUuid(const std::string& uuid);
    // The operating system's audio device id; 0 when unknown.
    unsigned deviceId() const;
    void setDeviceId(unsigned id);

    // The media engine's current device lists, in the engine's order.
    static std::vector<ZvDeviceInfo> getMicList();
    static std::vector<ZvDeviceInfo> getSoundList();
    static std::vector<ZvDeviceInfo> getCameraList();

private:
    std::unique_ptr<ZvDeviceInfoPrivate> d;
};

}  // namespace zuva
