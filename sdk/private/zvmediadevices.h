#pragma once

// The media helper's devices: the engine's microphones, speakers and cameras, each audio device
// tied to the system device behind it, the system defaults, the microphone and speaker the engine
// records from and plays to, their volume and mute through the audio mixer, and external PCM into
// the engine's mix.
//
// Caches, devices in use, records, usable marks and the remembered volume are guarded by one mutex
// (start-up, stream workers, pool tasks and device notices use them at once); no engine or system
// call is made under it. Choices of a microphone or a speaker are made one at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/utils/threadpool.h"
#include "private/device/systemaudio.h"
#include "private/device/zvaudiomixermanagermac.h"
#include "private/zvdevicematching.h"
#include "private/zvhotplug.h"
#include "zvdeviceinfo.h"

namespace zuva {

class ZvMediaDevices {
public:
    // Enumerations first wait in these steps until the engine is ready, at most the limit; once its
    // start has failed they answer at once, empty.
    static constexpr std::chrono::milliseconds kEngineWaitStep{20};
    static constexpr std::chrono::milliseconds kEngineWaitLimit{10000};
    // Unmuting, or re-applying, with no remembered microphone volume sets this (percent).
    static constexpr int kDefaultMicVolume = 30;
    // External PCM goes to the engine in pieces of at most this many bytes, 16-bit samples.
    static constexpr int kPcmPieceBytes = 8192;
    static constexpr int kPcmBytesPerSample = 2;
    // The engine's buffers for audio device names and ids, and the camera buffers given to it.
    static constexpr size_t kAudioTextBytes = 128;
    static constexpr int kCameraTextBytes = 256;
    // The second argument of the engine's recording-device choice.
    static constexpr int kRecordingChoiceMode = 2;

    // engineReady: whether the engine is up (the enumerations wait for it); engineFailed: whether its
    // start has failed (none: it never does).
    ZvMediaDevices(std::shared_ptr<SystemAudio> audio, ZvHotPlug& hotPlug, std::function<bool()> engineReady,
                   std::function<bool()> engineFailed = nullptr);
    // Drops the queued volume tasks and waits for a running one.
    ~ZvMediaDevices();
    ZvMediaDevices(const ZvMediaDevices&) = delete;
    ZvMediaDevices& operator=(const ZvMediaDevices&) = delete;

    // Enumerate again and keep the result as the cache (each clears its changed mark).
    std::vector<ZvDeviceInfo> getMicList();
    std::vector<ZvDeviceInfo> getSoundList();
    std::vector<ZvDeviceInfo> getCameraList();
    // The caches as they are.
    std::vector<ZvDeviceInfo> getLastMicList() const;
    std::vector<ZvDeviceInfo> getLastSoundList() const;
    std::vector<ZvDeviceInfo> getLastCameraList() const;
    void micChanged();
    void soundChanged();
    void cameraChanged();
    bool isMicChanged() const;
    bool isSoundChanged() const;
    bool isCameraChanged() const;

    // The engine's entry for the system default microphone or speaker.
    ZvDeviceInfo getDefaultMic();
    ZvDeviceInfo getDefaultSound();
    // Makes the record's device the system default.
    void setDefaultMic(const ZvDeviceInfo& device);
    void setDefaultSound(const ZvDeviceInfo& device);

    // Chooses the microphone: 0, the engine's error, or -1 (the same device, not usable).
    int setMicDevice(unsigned index, bool force, const std::string& uniqueId);
    // Chooses the speaker: 0, the engine's error, or -1 (not usable, or no speaker at all).
    int startPlayout(int index, bool force, const std::string& uniqueId);
    std::string getMicDevice() const;
    std::string getSoundDevice() const;
    ZvDeviceInfo getUserMicDevice() const;
    ZvDeviceInfo getUserSoundDevice() const;
    bool isMicCanUse() const;
    bool isSoundCanUse() const;

    // Engine volumes, refused (false, no engine call) while the device is not usable; true only
    // when the engine accepted.
    bool setEngineMicVolume(int percent);
    bool setEngineSoundVolume(int percent);
    bool setEngineRealMicVolume(int raw);
    bool setEngineRealSoundVolume(int raw);

    // The system devices in use through the audio mixer (percent; the mixer's result).
    int getSysMicVolume();
    int setSysMicVolume(int percent);
    int getSysSoundVolume();
    int getMixSoundVolume();
    int setMixSoundVolume(int percent);
    // Unmutes first.
    int setSysSoundVolume(int percent);
    bool getSysSoundMute();
    int setSysSoundMute(bool mute);

    // Queues the mute (remember the engine volume, then 0) or unmute (the remembered volume) on the
    // one-thread task pool; setSystemMicMute does it at once.
    void setMicMute(bool mute);
    bool getMicMute() const { return false; }
    void setSystemMicMute(bool mute);
    int rememberedMicVolume() const;

    // External PCM (sampleRate, channels, data, length) into the engine's mix; the last piece's result.
    int audioFrameCallback(int sampleRate, int channels, const unsigned char* data, int length);
    // Switches external media audio input once per change, choosing the default speaker again first.
    void setPcmCapture(bool on);
    int setPcmVolume(int percent);

    // The start-up's device steps: enumerate cameras, speakers and microphones, take the defaults
    // as the records and open them in the mixer.
    void openStartDevices();

    // Waits for the volume tasks queued so far (tests).
    void drainTasksForTest();
    // Drops the volume tasks queued so far and gives a running one until the deadline; later ones are
    // dropped with a log line. The name of a task still running then (this object must then stay).
    std::vector<std::string> stopTasks(std::chrono::steady_clock::time_point deadline);

private:
    struct Enumerated {
        bool ok = false;
        std::vector<ZvDeviceInfo> list;
    };
    // False, logged, when the engine failed to start or is still not up after the limit.
    bool waitEngineReady(const char* list) const;
    // The system devices of a direction whose unique ids could be read; false when the list could not.
    bool systemDevices(AudioScope scope, std::vector<ZvSystemDevice>& devices);
    // The engine's audio devices tied to the system's; ok false when the engine count failed.
    Enumerated enumerateAudio(AudioScope scope);
    // The system default's unique id; false (logged) when it cannot be read.
    bool defaultUniqueId(AudioScope scope, std::string& uniqueId);
    ZvDeviceInfo defaultOf(AudioScope scope, const std::vector<ZvDeviceInfo>& list);
    int chooseMic(const ZvDeviceInfo& record, unsigned index);
    void queueMicVolumeRestore();
    void queueTask(const char* what, std::function<void()> task);
    int takeRememberedVolume();

    const std::shared_ptr<SystemAudio> audio;
    ZvHotPlug& hotPlug;
    const std::function<bool()> engineReady;
    const std::function<bool()> engineFailed;
    ZvAudioMixerManagerMac mixer;

    mutable std::mutex stateMutex;  // everything below up to the pool
    std::vector<ZvDeviceInfo> micList, soundList, cameraList;
    bool micChangedMark = false, soundChangedMark = false, cameraChangedMark = false;
    std::string micInUse, soundInUse;
    ZvDeviceInfo micRecord, soundRecord;
    bool micUsable = true, soundUsable = true;
    int remembered = 0;
    bool externalAudioInput = false;

    std::mutex micChoiceMutex;    // one microphone choice at a time
    std::mutex soundChoiceMutex;  // one speaker choice at a time
    // Last: its tasks use everything above.
    ThreadPool tasks{1};
};

}  // namespace zuva
