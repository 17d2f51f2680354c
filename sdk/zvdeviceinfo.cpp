/*
 * Keeps the data of one device behind a private pointer and offers the class-wide device
 * operations. The record methods touch only their own data. Lists, defaults, volume setters and
 * the system mixer go through the media helper's devices object, while engine volume reads and the
 * gain, noise and echo switches call the engine directly. Lookups fetch a list and leave the
 * choice to ZvDeviceLookup. Nothing here locks a record, so threads sharing one must coordinate
 * themselves.
 */
#include "zvdeviceinfo.h"

#include "Sdk/utils/tool.h"
#include "avesdk.h"
#include "private/zvmediahelper.h"
#include "zvdevicelookup.h"
#include "zvvolumescale.h"

namespace zuva {

// Copying a record copies this struct as a whole, so a field added here is carried along without
// changes to the copy code.
class ZvDeviceInfoPrivate {
public:
    std::string name;
    ZvDeviceInfo::Device_Type type = ZvDeviceInfo::Device_Mic;
    int32_t index = -1;
    std::string uuid;
    uint32_t id = 0;
};

ZvDeviceInfo::ZvDeviceInfo() : d(std::make_unique<ZvDeviceInfoPrivate>()) {}

// The class declares copies but no moves, so std::move() on a record copies as well. That keeps d
// non-null for the whole life of a record, which the accessors rely on: they use it unchecked.
ZvDeviceInfo::ZvDeviceInfo(const ZvDeviceInfo& other) : d(std::make_unique<ZvDeviceInfoPrivate>(*other.d)) {}

ZvDeviceInfo& ZvDeviceInfo::operator=(const ZvDeviceInfo& other) {
    // Assignment writes into the existing private object instead of allocating a new one;
    // assigning a record to itself skips the copy.
    if (this != &other) {
        *d = *other.d;
    }
    return *this;
}

// Defaulted here and not in the header, because unique_ptr can delete ZvDeviceInfoPrivate only
// where that type is complete.
ZvDeviceInfo::~ZvDeviceInfo() = default;

std::string ZvDeviceInfo::deviceName() const { return d->name; }

// The cut keeps the end of the name: 300 bytes of ASCII lose their first 44. Only the name is
// limited; the uuid is stored as given.
void ZvDeviceInfo::setDeviceName(const std::string& name) { d->name = Tool::utf8Tail(name, kMaxNameBytes); }

ZvDeviceInfo::Device_Type ZvDeviceInfo::deviceType() const { return d->type; }

void ZvDeviceInfo::setDeviceType(Device_Type type) { d->type = type; }

int ZvDeviceInfo::deviceIndex() const { return d->index; }

void ZvDeviceInfo::setDeviceIndex(int index) { d->index = index; }

std::string ZvDeviceInfo::deviceUuid() const { return d->uuid; }

void ZvDeviceInfo::setDeviceUuid(const std::string& uuid) { d->uuid = uuid; }

unsigned ZvDeviceInfo::deviceId() const { return d->id; }

void ZvDeviceInfo::setDeviceId(unsigned id) { d->id = id; }

namespace {

ZvMediaDevices& devices() { return ZvMediaHelper::getInstance()->devices(); }

}  // namespace

std::vector<ZvDeviceInfo> ZvDeviceInfo::getMicList() { return devices().getMicList(); }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getSoundList() { return devices().getSoundList(); }

std::vector<ZvDeviceInfo> ZvDeviceInfo::getCameraList() { return devices().getCameraList(); }

ZvDeviceInfo ZvDeviceInfo::getDefaultMic() { return devices().getDefaultMic(); }

ZvDeviceInfo ZvDeviceInfo::getDefaultSound() { return devices().getDefaultSound(); }

void ZvDeviceInfo::setDefaultMic(const ZvDeviceInfo& device) { devices().setDefaultMic(device); }

void ZvDeviceInfo::setDefaultSound(const ZvDeviceInfo& device) { devices().setDefaultSound(device); }

ZvDeviceInfo ZvDeviceInfo::getMicInfo(const std::string& name) {
    // The list and the default are two separate reads in no fixed order, and both are made even
    // when the name is in the list. If devices change in between, the default may be missing from
    // the list.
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
    // Cameras have no default to pass on, so the lookup works from the list alone.
    return ZvDeviceLookup::cameraByName(getCameraList(), name);
}

ZvDeviceInfo ZvDeviceInfo::getCameraInfoByUuid(const std::string& uniqueId) {
    return ZvDeviceLookup::cameraByUuid(getCameraList(), uniqueId);
}

// True only when the engine accepted the volume.
bool ZvDeviceInfo::setMicVolume(int percent) { return devices().setEngineMicVolume(percent); }

bool ZvDeviceInfo::setSoundVolume(int percent) { return devices().setEngineSoundVolume(percent); }

// Takes the raw 0-255 scale: 50 is about a fifth of full volume here, but half in setMicVolume().
bool ZvDeviceInfo::setRealMicVolume(int raw) { return devices().setEngineRealMicVolume(raw); }

bool ZvDeviceInfo::setRealSoundVolume(int raw) { return devices().setEngineRealSoundVolume(raw); }

namespace {

// The engine's raw volume; 0 when it cannot report one.
unsigned engineMicVolume() {
    unsigned volume = 0;
    // A failed read gives the same 0 as a volume really set to 0, so callers cannot tell the two
    // apart.
    if (AveGetMicVolume(&volume) != 0) return 0;
    return volume;
}

unsigned engineSpeakerVolume() {
    unsigned volume = 0;
    if (AveGetSpeakerVolume(&volume) != 0) return 0;
    return volume;
}

}  // namespace

// Rounding down means raw 128 reads as 50, 127 as 49, and only 255 as 100.
int ZvDeviceInfo::getMicVolume() { return ZvVolumeScale::toPercent(engineMicVolume()); }

int ZvDeviceInfo::getSoundVolume() { return ZvVolumeScale::toPercent(engineSpeakerVolume()); }

int ZvDeviceInfo::getRealMicVolume() { return static_cast<int>(engineMicVolume()); }

int ZvDeviceInfo::getRealSoundVolume() { return static_cast<int>(engineSpeakerVolume()); }

// Passes the engine's number on unchanged, unlike the switches below, which turn a result of 0
// into true.
int ZvDeviceInfo::setMicVolumeScale(float scale) { return AveSetAudioDigitalAgc(scale); }

bool ZvDeviceInfo::setAutoDtd(bool /*on*/, int /*mode*/) { return true; }

bool ZvDeviceInfo::setAgcStatus(bool on, int /*mode*/) { return AveSetAgcStatus(on) == 0; }

bool ZvDeviceInfo::setNsStatus(bool on, int /*mode*/) { return AveSetNsStatus(on) == 0; }

bool ZvDeviceInfo::setEcStatus(bool on, int /*mode*/) { return AveSetEcStatus(on) == 0; }

void ZvDeviceInfo::setSystemMicMute(bool mute) { devices().setMicMute(mute); }

// Since this reads false whatever was set, it cannot drive a toggle: setting the opposite of it
// would mute each time.
bool ZvDeviceInfo::systemMicMute() { return devices().getMicMute(); }

void ZvDeviceInfo::setSystemSoundMute(bool mute) { devices().setSysSoundMute(mute); }

bool ZvDeviceInfo::systemSoundMute() { return devices().getSysSoundMute(); }

int ZvDeviceInfo::getSysMicVolume() { return devices().getSysMicVolume(); }

// The mixer's setters answer 0 on success.
bool ZvDeviceInfo::setSysMicVolume(int percent) { return devices().setSysMicVolume(percent) == 0; }

int ZvDeviceInfo::getSysSoundVolume() { return devices().getSysSoundVolume(); }

// Because setting the volume also unmutes, a caller who wants a muted speaker at a new level sets
// the volume first and mutes afterwards.
bool ZvDeviceInfo::setSysSoundVolume(int percent) { return devices().setSysSoundVolume(percent) == 0; }

int ZvDeviceInfo::getMixSoundVolume() { return devices().getMixSoundVolume(); }

bool ZvDeviceInfo::setMixSoundVolume(int percent) { return devices().setMixSoundVolume(percent) == 0; }

}  // namespace zuva
