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
//
// The class operations list and pick devices, read and set volumes and switch echo, noise and gain
// control; they run on the caller's thread.
class ZV_EXPORT ZvDeviceInfo {
public:
    enum Device_Type : int32_t {
        Device_Mic = 0,
        Device_Sound = 1,
        Device_Camera = 2,
    };

    // Names longer than this keep only their last kMaxNameBytes bytes (whole UTF-8 characters).
    static constexpr size_t kMaxNameBytes = 256;
    // getMicInfo with this name gives an empty record: publish without choosing a microphone.
    static constexpr const char* kNoMicName = "-1";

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

    // The media engine's current device lists, in the engine's order. These and everything below
    // that reads devices wait until the media engine has started.
    static std::vector<ZvDeviceInfo> getMicList();
    static std::vector<ZvDeviceInfo> getSoundList();
    static std::vector<ZvDeviceInfo> getCameraList();
    // The system default microphone and speaker, and making a device the system default.
    static ZvDeviceInfo getDefaultMic();
    static ZvDeviceInfo getDefaultSound();
    static void setDefaultMic(const ZvDeviceInfo& device);
    static void setDefaultSound(const ZvDeviceInfo& device);

    // A device of a fresh list by name or unique id; what a miss gives is the rule of ZvDeviceLookup.
    static ZvDeviceInfo getMicInfo(const std::string& name);
    static ZvDeviceInfo getMicInfoByUuid(const std::string& uniqueId);
    static ZvDeviceInfo getSoundInfo(const std::string& name);
    static ZvDeviceInfo getSoundInfoByUuid(const std::string& uniqueId);
    static ZvDeviceInfo getCameraInfo(const std::string& name);
    static ZvDeviceInfo getCameraInfoByUuid(const std::string& uniqueId);

    // Engine volumes in percent (0-100); false without effect while no microphone (speaker) is
    // usable, true only when the engine accepted the volume.
    static bool setMicVolume(int percent);
    static bool setSoundVolume(int percent);
    // The engine's volumes in percent: raw x 100 / 255, rounded down.
    static int getMicVolume();
    static int getSoundVolume();
    // Raw engine volumes (0-255); false without effect while no microphone (speaker) is usable,
    // true only when the engine accepted the volume.
    static bool setRealMicVolume(int raw);
    static bool setRealSoundVolume(int raw);
    static int getRealMicVolume();
    static int getRealSoundVolume();

    // Mute and volume (percent) of the system devices in use; the bool setters are true when the
    // system took the value. The microphone mute is a queued task and always reads false.
    static void setSystemMicMute(bool mute);
    static bool systemMicMute();
    static void setSystemSoundMute(bool mute);
    static bool systemSoundMute();
    static int getSysMicVolume();
    static bool setSysMicVolume(int percent);
    static int getSysSoundVolume();
    // Unmutes the speaker first.
    static bool setSysSoundVolume(int percent);
    static int getMixSoundVolume();
    static bool setMixSoundVolume(int percent);

    // The engine's digital microphone gain factor; the engine's result.
    static int setMicVolumeScale(float scale);
    // Does nothing; true.
    static bool setAutoDtd(bool on, int mode);
    // The engine's automatic gain control, noise suppression and echo cancellation (mode unused);
    // true when the engine accepted the switch.
    static bool setAgcStatus(bool on, int mode);
    static bool setNsStatus(bool on, int mode);
    static bool setEcStatus(bool on, int mode);

private:
    std::unique_ptr<ZvDeviceInfoPrivate> d;
};

}  // namespace zuva
