#include "zvdeviceinfo.h"

namespace zuva {

class ZvDeviceInfoPrivate {
public:
    std::string name;
    ZvDeviceInfo::Device_Type type = ZvDeviceInfo::Device_Mic;
    int32_t index = -1;
    std::string uuid;
    uint32_t id = 0;
};

ZvDeviceInfo::ZvDeviceInfo() : d(std::make_unique<ZvDeviceInfoPrivate>()) {}

ZvDeviceInfo::ZvDeviceInfo(const ZvDeviceInfo& other) : d(std::make_unique<ZvDeviceInfoPrivate>(*other.d)) {}

ZvDeviceInfo& ZvDeviceInfo::operator=(const ZvDeviceInfo& other) {
    if (this != &other) {
        *d = *other.d;
    }
    return *this;
}

ZvDeviceInfo::~ZvDeviceInfo() = default;

std::string ZvDeviceInfo::deviceName() const { return d->name; }

void ZvDeviceInfo::setDeviceName(const std::string& name) {
    d->name = name.size() > kMaxNameBytes ? name.substr(name.size() - kMaxNameBytes) : name;
}

ZvDeviceInfo::Device_Type ZvDeviceInfo::deviceType() const { return d->type; }

void ZvDeviceInfo::setDeviceType(Device_Type type) { d->type = type; }

int ZvDeviceInfo::deviceIndex() const { return d->index; }

void ZvDeviceInfo::setDeviceIndex(int index) { d->index = index; }

std::string ZvDeviceInfo::deviceUuid() const { return d->uuid; }

void ZvDeviceInfo::setDeviceUuid(const std::string& uuid) { d->uuid = uuid; }

unsigned ZvDeviceInfo::deviceId() const { return d->id; }

void ZvDeviceInfo::setDeviceId(unsigned id) { d->id = id; }

// The lists come from the media engine's enumeration; this build has no real-time engine
// linked, so there are no devices to list.
std::vector<ZvDeviceInfo> ZvDeviceInfo::getMicList() { return {}; }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getSoundList() { return {}; }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getCameraList() { return {}; }

}  // namespace zuva
