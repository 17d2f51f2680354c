#include "zvdeviceinfo.h"

#include "Sdk/utils/tool.h"
#include "avesdk.h"
#include "zvdevicelookup.h"
#include "zvvolumescale.h"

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

void ZvDeviceInfo::setDeviceName(const std::string& name) { d->name = Tool::utf8Tail(name, kMaxNameBytes); }

ZvDeviceInfo::Device_Type ZvDeviceInfo::deviceType() const { return d->type; }

void ZvDeviceInfo::setDeviceType(Device_Type type) { d->type = type; }

int ZvDeviceInfo::deviceIndex() const { return d->index; }

void ZvDeviceInfo::setDeviceIndex(int index) { d->index = index; }

std::string ZvDeviceInfo::deviceUuid() const { return d->uuid; }

void ZvDeviceInfo::setDeviceUuid(const std::string& uuid) { d->uuid = uuid; }

unsigned ZvDeviceInfo::deviceId() const { return d->id; }

void ZvDeviceInfo::setDeviceId(unsigned id) { d->id = id; }

// The lists, defaults, usable checks and system volumes come from the media helper, which is not
// part of this build yet: until it is, there are no devices, no usable microphone or speaker and
// no system volume.
std::vector<ZvDeviceInfo> ZvDeviceInfo::getMicList() { return {}; }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getSoundList() { return {}; }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getCameraList() { return {}; }

ZvDeviceInfo ZvDeviceInfo::getDefaultMic() { return ZvDeviceLookup::none(Device_Mic); }

ZvDeviceInfo ZvDeviceInfo::getDefaultSound() { return ZvDeviceLookup::none(Device_Sound); }

void ZvDeviceInfo::setDefaultMic(const ZvDeviceInfo& /*device*/) {}

void ZvDeviceInfo::setDefaultSound(const ZvDeviceInfo& /*device*/) {}

ZvDeviceInfo ZvDeviceInfo::getMicInfo(const std::string& name) {
    return ZvDeviceLookup::micByName(getMicList(), getDefaultMic(), name);
}

ZvDeviceInfo ZvDeviceInfo::getMicInfoByUuid(const std::string& uniqueId) {
    return ZvDeviceLookup::micByUuid(getMicList(), getDefaultMic(), uniqueId);
}

ZvDeviceInfo ZvDeviceInfo::getSoundInfo(const std::string& name) {
    return ZvDeviceLookup::soundByName(getSoundList(), getDefaultSound(), name);
}

ZvDeviceInfo ZvDeviceInfo::getSoundInfoByUuid(const std::string& uniqueId) {
    return ZvDeviceLookup::soundByUuid(getSoundList(), getDefaultSound(), uniqueId);
}

ZvDeviceInfo ZvDeviceInfo::getCameraInfo(const std::string& name) {
    return ZvDeviceLookup::cameraByName(getCameraList(), name);
}

ZvDeviceInfo ZvDeviceInfo::getCameraInfoByUuid(const std::string& uniqueId) {
    return ZvDeviceLookup::cameraByUuid(getCameraList(), uniqueId);
}

bool ZvDeviceInfo::setMicVolume(int /*percent*/) { return false; }

bool ZvDeviceInfo::setSoundVolume(int /*percent*/) { return false; }

bool ZvDeviceInfo::setRealMicVolume(int /*raw*/) { return false; }

bool ZvDeviceInfo::setRealSoundVolume(int /*raw*/) { return false; }

namespace {

// The engine's raw volume; 0 when it cannot report one.
unsigned engineMicVolume() {
    unsigned volume = 0;
    if (AveGetMicVolume(&volume) != 0) return 0;
    return volume;
}

unsigned engineSpeakerVolume() {
    unsigned volume = 0;
    if (AveGetSpeakerVolume(&volume) != 0) return 0;
    return volume;
}

}  // namespace

int ZvDeviceInfo::getMicVolume() { return ZvVolumeScale::toPercent(engineMicVolume()); }

int ZvDeviceInfo::getSoundVolume() { return ZvVolumeScale::toPercent(engineSpeakerVolume()); }

int ZvDeviceInfo::getRealMicVolume() { return static_cast<int>(engineMicVolume()); }

int ZvDeviceInfo::getRealSoundVolume() { return static_cast<int>(engineSpeakerVolume()); }

int ZvDeviceInfo::setMicVolumeScale(float scale) { return AveSetAudioDigitalAgc(scale); }

bool ZvDeviceInfo::setAutoDtd(bool /*on*/, int /*mode*/) { return true; }

bool ZvDeviceInfo::setAgcStatus(bool on, int /*mode*/) { return AveSetAgcStatus(on) == 0; }

bool ZvDeviceInfo::setNsStatus(bool on, int /*mode*/) { return AveSetNsStatus(on) == 0; }

bool ZvDeviceInfo::setEcStatus(bool on, int /*mode*/) { return AveSetEcStatus(on) == 0; }

void ZvDeviceInfo::setSystemMicMute(bool /*mute*/) {}

bool ZvDeviceInfo::systemMicMute() { return false; }

void ZvDeviceInfo::setSystemSoundMute(bool /*mute*/) {}

bool ZvDeviceInfo::systemSoundMute() { return false; }

int ZvDeviceInfo::getSysMicVolume() { return 0; }

bool ZvDeviceInfo::setSysMicVolume(int /*percent*/) { return false; }

int ZvDeviceInfo::getSysSoundVolume() { return 0; }

bool ZvDeviceInfo::setSysSoundVolume(int /*percent*/) { return false; }

int ZvDeviceInfo::getMixSoundVolume() { return 0; }

bool ZvDeviceInfo::setMixSoundVolume(int /*percent*/) { return false; }

}  // namespace zuva
