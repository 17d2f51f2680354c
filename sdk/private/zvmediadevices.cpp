/*
 * Matches the engine's numbered audio devices to the system's by unique id, and builds the device
 * lists, choices and volume changes on that match. An enumeration waits for the engine, collects
 * its records without the state mutex and takes that mutex only to store the result. A choice
 * enumerates first, notes the record, opens it in the mixer and then asks the engine, whose answer
 * decides whether later engine volume calls are let through. Queued mutes and volume restores run
 * on the one-thread pool and share the remembered volume with the microphone choice. Device
 * notices only set a mark, which a later successful enumeration clears.
 */
#include "private/zvmediadevices.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

#include "Sdk/utils/stdoutline.h"
#include "avesdk.h"
#include "private/zvmedialog.h"
#include "zvvolumescale.h"

namespace zuva {

namespace {

// Negative values become 0 before the cast, because -1 as uint32_t would be 4294967295. There is
// no upper limit here: 150 reaches the mixer as 150.
uint32_t percentForMixer(int percent) { return static_cast<uint32_t>(std::max(percent, 0)); }

const char* directionName(AudioScope scope) { return scope == AudioScope::Input ? "Input" : "Output"; }

}  // namespace

// The mixer is built from the member audio, since the parameter has been moved from by then. This
// relies on audio being declared before mixer, as members are initialised in declaration order.
ZvMediaDevices::ZvMediaDevices(std::shared_ptr<SystemAudio> systemAudio, ZvHotPlug& watcher,
                               std::function<bool()> isEngineReady, std::function<bool()> hasEngineFailed)
    : audio(std::move(systemAudio)),
      hotPlug(watcher),
      engineReady(std::move(isEngineReady)),
      engineFailed(std::move(hasEngineFailed)),
      mixer(audio) {}

// Members are destroyed in reverse order of declaration, so the task pool goes first, while the
// mutexes, records and mixer that its tasks use still exist.
ZvMediaDevices::~ZvMediaDevices() = default;

// Polls instead of waiting for a signal, in up to about 500 steps of 20 ms. Readiness is tested
// ahead of failure and deadline, so an engine that comes up during the last sleep still counts.
// The list argument is only text for the log line.
bool ZvMediaDevices::waitEngineReady(const char* list) const {
    const auto deadline = std::chrono::steady_clock::now() + kEngineWaitLimit;
    while (!engineReady()) {
        // The failure callback may be empty, and calling an empty std::function throws, hence the
        // test before the call.
        if (engineFailed && engineFailed()) {
            ZV_MEDIA_LOG(std::string("warning: ") + list + " is empty: the media engine failed to start");
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ZV_MEDIA_LOG(std::string("warning: ") + list + " is empty: the media engine is still not up");
            return false;
        }
        std::this_thread::sleep_for(kEngineWaitStep);
    }
    return true;
}

// ---- enumerations -------------------------------------------------------------------------------

bool ZvMediaDevices::systemDevices(AudioScope scope, std::vector<ZvSystemDevice>& devices) {
    std::vector<AudioDeviceId> ids;
    const AudioStatus listed = audio->listDevices(scope, ids);
    if (listed != kAudioOk) {
        ZV_MEDIA_LOG("Error in AudioObjectGetPropertyDataSize: " + std::to_string(listed));
        return false;
    }
    // A device whose id cannot be read or is empty is left out without failing the whole list, as
    // it could not be matched by id anyway. The j in the log line is the position in ids, not the
    // device id.
    for (size_t j = 0; j < ids.size(); ++j) {
        ZvSystemDevice device{ids[j], ""};
        const AudioStatus status = audio->getUniqueId(ids[j], scope, device.uniqueId);
        if (status != kAudioOk || device.uniqueId.empty()) {
            ZV_MEDIA_LOG("Error in AudioObjectGetPropertyData: " + std::to_string(status) + " j:" + std::to_string(j));
            continue;
        }
        devices.push_back(std::move(device));
    }
    return true;
}

// Walks the engine's indexes and looks up each unique id among the system devices. ok stays false
// when the engine count or the system list fails, so callers can tell a failure from a machine
// without devices, which gives ok true and an empty list.
ZvMediaDevices::Enumerated ZvMediaDevices::enumerateAudio(AudioScope scope) {
    const bool input = scope == AudioScope::Input;
    Enumerated result;
    int count = 0;
    const int counted = input ? AveGetNumOfRecordingDevices(&count) : AveGetNumOfPlayoutDevices(&count);
    if (counted != AVE_OK) return result;
    std::vector<ZvSystemDevice> system;
    if (!systemDevices(scope, system)) return result;
    result.ok = true;
    // A device the engine cannot name is skipped while the others keep their engine index, so list
    // position and device index can differ: with indexes 0, 1, 2 and a failure at 1, position 1
    // holds the record with index 2.
    for (int index = 0; index < count; ++index) {
        char name[kAudioTextBytes] = {};
        char uniqueId[kAudioTextBytes] = {};
        const int named =
            input ? AveGetRecordingDeviceName(index, name, uniqueId) : AveGetPlayoutDeviceName(index, name, uniqueId);
        if (named != AVE_OK) {
            ZV_MEDIA_LOG(
                std::string(input ? "Error in AveGetRecordingDeviceName: " : "Error in AveGetPlayoutDeviceName: ") +
                std::to_string(named));
            continue;
        }
        // The setters read these buffers as C strings, so the last byte is forced to zero in case
        // the engine filled a buffer completely.
        name[kAudioTextBytes - 1] = '\0';
        uniqueId[kAudioTextBytes - 1] = '\0';
        ZvDeviceInfo record;
        record.setDeviceType(input ? ZvDeviceInfo::Device_Mic : ZvDeviceInfo::Device_Sound);
        record.setDeviceIndex(index);
        record.setDeviceName(name);
        record.setDeviceUuid(uniqueId);
        // Without a match the record still goes into the list, with name, uuid and index but
        // without a system device id set here.
        if (const ZvSystemDevice* match = ZvDeviceMatching::systemDeviceOf(uniqueId, system)) {
            record.setDeviceId(match->id);
            if (input) {
                writeStdoutLine("uuid:" + match->uniqueId);
                writeStdoutLine(std::string(uniqueId) + " id:" + std::to_string(match->id));
            }
        }
        result.list.push_back(std::move(record));
    }
    return result;
}

// When the wait fails the caller gets an empty list, but cache and mark stay as they were. When
// the enumeration fails the previous cache is returned and the mark stays too, so isMicChanged
// keeps telling that a refresh is due.
std::vector<ZvDeviceInfo> ZvMediaDevices::getMicList() {
    if (!waitEngineReady("the microphone list")) return {};
    Enumerated found = enumerateAudio(AudioScope::Input);
    // Taken only after the enumeration. If two threads enumerate at once, the list of the one that
    // locks last remains in the cache.
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!found.ok) {
        ZV_MEDIA_LOG("getMicList ret failed nums:" + std::to_string(micList.size()) +
                     " mic is Changed:" + std::to_string(micChangedMark ? 1 : 0));
        return micList;
    }
    micList = std::move(found.list);
    micChangedMark = false;
    return micList;
}

std::vector<ZvDeviceInfo> ZvMediaDevices::getSoundList() {
    if (!waitEngineReady("the speaker list")) return {};
    Enumerated found = enumerateAudio(AudioScope::Output);
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!found.ok) {
        // A failed count empties the speakers, unlike the microphones.
        soundList.clear();
        return soundList;
    }
    soundList = std::move(found.list);
    // Reached only after a successful enumeration; a failed one empties the list above but leaves
    // the mark as it was.
    soundChangedMark = false;
    return soundList;
}

// A negative count skips the loop and is treated as a failure under the lock, while a count of 0
// is a valid result that stores an empty list and clears the mark. A camera that cannot be read is
// skipped without a log line.
std::vector<ZvDeviceInfo> ZvMediaDevices::getCameraList() {
    if (!waitEngineReady("the camera list")) return {};
    const int count = AveNumberOfCaptureDevices();
    std::vector<ZvDeviceInfo> found;
    for (int index = 0; index < count; ++index) {
        char name[kCameraTextBytes] = {};
        char uniqueId[kCameraTextBytes] = {};
        if (AveGetCaptureDevice(index, name, kCameraTextBytes, uniqueId, kCameraTextBytes) != AVE_OK) continue;
        name[kCameraTextBytes - 1] = '\0';
        uniqueId[kCameraTextBytes - 1] = '\0';
        ZvDeviceInfo record;
        record.setDeviceType(ZvDeviceInfo::Device_Camera);
        record.setDeviceIndex(index);
        record.setDeviceName(name);
        record.setDeviceUuid(uniqueId);
        found.push_back(std::move(record));
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    if (count < 0) {
        cameraList.clear();  // the changed mark stays
        return cameraList;
    }
    cameraList = std::move(found);
    cameraChangedMark = false;
    return cameraList;
}

// Hands out a copy made under the lock, so the caller can walk it while another thread enumerates.
std::vector<ZvDeviceInfo> ZvMediaDevices::getLastMicList() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return micList;
}

std::vector<ZvDeviceInfo> ZvMediaDevices::getLastSoundList() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return soundList;
}

std::vector<ZvDeviceInfo> ZvMediaDevices::getLastCameraList() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return cameraList;
}

// Does not touch the cached list; the new devices appear in it only after the next getMicList.
void ZvMediaDevices::micChanged() {
    std::lock_guard<std::mutex> lock(stateMutex);
    micChangedMark = true;
}

void ZvMediaDevices::soundChanged() {
    std::lock_guard<std::mutex> lock(stateMutex);
    soundChangedMark = true;
}

void ZvMediaDevices::cameraChanged() {
    std::lock_guard<std::mutex> lock(stateMutex);
    cameraChangedMark = true;
}

bool ZvMediaDevices::isMicChanged() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return micChangedMark;
}

bool ZvMediaDevices::isSoundChanged() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return soundChangedMark;
}

bool ZvMediaDevices::isCameraChanged() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return cameraChangedMark;
}

// ---- defaults -----------------------------------------------------------------------------------

bool ZvMediaDevices::defaultUniqueId(AudioScope scope, std::string& uniqueId) {
    // Builds the name used in the log lines below, for example RtApiCore::getDefaultInputDevice
    // for the microphone side.
    const std::string function = std::string("RtApiCore::getDefault") + directionName(scope) + "Device";
    AudioDeviceId device = kNoAudioDevice;
    const AudioStatus found = audio->getDefaultDevice(scope, device);
    if (found != kAudioOk) {
        ZV_MEDIA_LOG(function + ": OS-X system error getting device." +
                     (scope == AudioScope::Output ? std::to_string(found) : std::string()));
        return false;
    }
    if (audio->getUniqueId(device, scope, uniqueId) != kAudioOk) {
        ZV_MEDIA_LOG(function + " uid: OS-X system error getting device.");
        return false;
    }
    writeStdoutLine("uuid:" + uniqueId);
    return true;
}

// When the system default cannot be read, the first entry of the list stands in for it.
ZvDeviceInfo ZvMediaDevices::defaultOf(AudioScope scope, const std::vector<ZvDeviceInfo>& list) {
    std::string uniqueId;
    if (!defaultUniqueId(scope, uniqueId)) return ZvDeviceMatching::firstOf(list);
    return ZvDeviceMatching::defaultOf(list, uniqueId);
}

// Runs a whole enumeration, so it refreshes the cache and can wait for the engine. It must not be
// called with stateMutex held, because getMicList locks that mutex and it is not recursive.
ZvDeviceInfo ZvMediaDevices::getDefaultMic() { return defaultOf(AudioScope::Input, getMicList()); }

ZvDeviceInfo ZvMediaDevices::getDefaultSound() { return defaultOf(AudioScope::Output, getSoundList()); }

// Works on the system device id of the record, not on the engine index. A failure is only printed;
// the caller gets no result.
void ZvMediaDevices::setDefaultMic(const ZvDeviceInfo& device) {
    const AudioStatus status = audio->setDefaultDevice(AudioScope::Input, device.deviceId());
    if (status != kAudioOk)
        writeStdoutLine("Error in AudioObjectSetPropertyData: kAudioHardwarePropertyDefaultInputDevice: " +
                        std::to_string(status));
}

void ZvMediaDevices::setDefaultSound(const ZvDeviceInfo& device) {
    const AudioStatus status = audio->setDefaultDevice(AudioScope::Output, device.deviceId());
    if (status != kAudioOk)
        writeStdoutLine("Error in AudioObjectSetPropertyData: kAudioHardwarePropertyDefaultOutputDevice: " +
                        std::to_string(status));
}

// ---- choices ------------------------------------------------------------------------------------

int ZvMediaDevices::setMicDevice(unsigned index, bool force, const std::string& uniqueId) {
    // Fetched before the choice mutex, which then covers everything up to the engine's answer, so
    // that two choices cannot mix one's record with the other's result.
    const std::vector<ZvDeviceInfo> mics = getMicList();
    std::lock_guard<std::mutex> choosing(micChoiceMutex);
    // Starts from the last chosen record, which stays in force when a unique id is given but not
    // found in the list. A non-empty unique id takes precedence over the index.
    ZvDeviceInfo record = getUserMicDevice();
    if (!uniqueId.empty()) {
        const auto found = std::find_if(mics.begin(), mics.end(),
                                        [&](const ZvDeviceInfo& mic) { return mic.deviceUuid() == uniqueId; });
        if (found != mics.end()) record = *found;
    } else if (index < mics.size()) {
        record = mics[index];
    } else {
        ZV_MEDIA_LOG("setMicDevice index error:" + std::to_string(index));
        record = getDefaultMic();
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        micRecord = record;
    }
    mixer.OpenMicrophone(record.deviceId());

    // Empty before the first choice and after one the engine refused, so a retry of the same
    // microphone goes to the engine again.
    std::string inUse = getMicDevice();
    if (inUse.empty() || force) return chooseMic(record, index);
    if (record.deviceUuid() == inUse) {
        // The engine keeps its device here; only its volume is set again, on the pool, and the
        // answer comes from the last choice's usable mark.
        queueMicVolumeRestore();
        ZV_MEDIA_LOG("mic same" + inUse);
        return isMicCanUse() ? 0 : -1;
    }
    ZV_MEDIA_LOG("change mic" + record.deviceUuid());
    return chooseMic(record, index);
}

// Expects micChoiceMutex held and stateMutex free. The id is marked as in use before the engine is
// asked and taken back if the engine refuses, so getMicDevice can briefly show a device that is
// not accepted yet.
int ZvMediaDevices::chooseMic(const ZvDeviceInfo& record, unsigned index) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        micInUse = record.deviceUuid();
    }
    hotPlug.setMicInfo(record);
    // The engine is asked for the caller's index, also when the record came from a unique id.
    const int result = AveSetRecordingDevice(static_cast<int>(index), kRecordingChoiceMode);
    uint32_t volume = 0;
    // Reads the volume of the microphone that setMicDevice has just opened in the mixer, so a
    // later unmute returns to this device's level. An unreadable volume is kept as 0, which
    // takeRememberedVolume turns into the default.
    const bool volumeRead = mixer.MicrophoneVolume(volume) == 0;
    std::lock_guard<std::mutex> lock(stateMutex);
    if (result != AVE_OK) micInUse.clear();
    micUsable = result == AVE_OK;
    remembered = volumeRead ? static_cast<int>(volume) : 0;
    return result;
}

// Here the index picks the entry. Unlike with the microphones, a unique id does not search the
// list: it only replaces the entry's uuid as the text that is compared and kept as the speaker in
// use.
int ZvMediaDevices::startPlayout(int index, bool force, const std::string& uniqueId) {
    const std::vector<ZvDeviceInfo> speakers = getSoundList();
    std::lock_guard<std::mutex> choosing(soundChoiceMutex);
    ZvDeviceInfo record;
    int engineIndex = index;
    if (index >= 0 && static_cast<size_t>(index) < speakers.size()) {
        record = speakers[static_cast<size_t>(index)];
    } else {
        ZV_MEDIA_LOG("index error index:" + std::to_string(index) + " size:" + std::to_string(speakers.size()));
        // Beyond the list the default speaker stands in, with its own index; with none the
        // engine is not asked at all.
        record = getDefaultSound();
        // With two speakers and index 5, a default entry whose engine index is 1 leads to
        // AveSetPlayoutDevice(1).
        engineIndex = record.deviceIndex();
        if (engineIndex < 0) return -1;
    }
    const std::string wanted = uniqueId.empty() ? record.deviceUuid() : uniqueId;

    bool hadSpeaker = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Read before soundInUse is overwritten, since the log line below tells a first speaker
        // from a change. Comparing and overwriting under one lock keeps readers from seeing the
        // new id with the old record.
        hadSpeaker = !soundInUse.empty();
        if (hadSpeaker && !force && wanted == soundInUse) {
            ZV_MEDIA_LOG("sound same" + std::to_string(index) + "uid:" + wanted);
            return soundUsable ? 0 : -1;
        }
        soundInUse = wanted;
        soundRecord = record;
    }
    mixer.OpenSpeaker(record.deviceId());
    ZV_MEDIA_LOG(std::string(hadSpeaker ? "change sound" : "first set sound") + std::to_string(index) +
                 "uid:" + wanted);
    const int result = AveSetPlayoutDevice(engineIndex);
    std::lock_guard<std::mutex> lock(stateMutex);
    // Forgetting the id after a refusal keeps the next call for the same speaker from ending in
    // the "sound same" branch, so the engine is asked again.
    if (result != AVE_OK) soundInUse.clear();
    soundUsable = result == AVE_OK;
    return result;
}

std::string ZvMediaDevices::getMicDevice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return micInUse;
}

std::string ZvMediaDevices::getSoundDevice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return soundInUse;
}

ZvDeviceInfo ZvMediaDevices::getUserMicDevice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return micRecord;
}

ZvDeviceInfo ZvMediaDevices::getUserSoundDevice() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return soundRecord;
}

bool ZvMediaDevices::isMicCanUse() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return micUsable;
}

bool ZvMediaDevices::isSoundCanUse() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return soundUsable;
}

// ---- volumes ------------------------------------------------------------------------------------

bool ZvMediaDevices::setEngineMicVolume(int percent) {
    return isMicCanUse() && AveSetMicVolume(static_cast<unsigned>(ZvVolumeScale::toRaw(percent))) == AVE_OK;
}

bool ZvMediaDevices::setEngineSoundVolume(int percent) {
    return isSoundCanUse() && AveSetSpeakerVolume(static_cast<unsigned>(ZvVolumeScale::toRaw(percent))) == AVE_OK;
}

// The value is already on the engine's scale and skips ZvVolumeScale. It must not be negative, as
// the cast would turn it into a huge number.
bool ZvMediaDevices::setEngineRealMicVolume(int raw) {
    return isMicCanUse() && AveSetMicVolume(static_cast<unsigned>(raw)) == AVE_OK;
}

bool ZvMediaDevices::setEngineRealSoundVolume(int raw) {
    return isSoundCanUse() && AveSetSpeakerVolume(static_cast<unsigned>(raw)) == AVE_OK;
}

// An answer of 0 can mean a silent microphone or a volume that could not be read.
int ZvMediaDevices::getSysMicVolume() {
    uint32_t volume = 0;
    return mixer.MicrophoneVolume(volume) == 0 ? static_cast<int>(volume) : 0;
}

int ZvMediaDevices::setSysMicVolume(int percent) { return mixer.SetMicrophoneVolume(percentForMixer(percent)); }

int ZvMediaDevices::getSysSoundVolume() {
    uint32_t volume = 0;
    return mixer.SpeakerVolume(volume) == 0 ? static_cast<int>(volume) : 0;
}

int ZvMediaDevices::getMixSoundVolume() { return getSysSoundVolume(); }

// Leaves the mute state alone, unlike setSysSoundVolume.
int ZvMediaDevices::setMixSoundVolume(int percent) { return mixer.SetSpeakerVolume(percentForMixer(percent)); }

int ZvMediaDevices::setSysSoundVolume(int percent) {
    mixer.SetSpeakerMute(false);
    return mixer.SetSpeakerVolume(percentForMixer(percent));
}

// False also covers a mute state that could not be read.
bool ZvMediaDevices::getSysSoundMute() {
    bool muted = false;
    return mixer.SpeakerMute(muted) == 0 && muted;
}

int ZvMediaDevices::setSysSoundMute(bool mute) { return mixer.SetSpeakerMute(mute); }

// Treats 0 as nothing remembered and stores the default in its place, so rememberedMicVolume
// answers 30 afterwards. The value is not used up: a second call returns the same.
int ZvMediaDevices::takeRememberedVolume() {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (remembered == 0) remembered = kDefaultMicVolume;
    return remembered;
}

int ZvMediaDevices::rememberedMicVolume() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return remembered;
}

// A stopped pool answers with a runtime_error, which is turned into a log line here so that
// callers such as setMicDevice finish normally.
void ZvMediaDevices::queueTask(const char* what, std::function<void()> task) {
    try {
        tasks.commitNamed(what, std::move(task));
    } catch (const std::runtime_error&) {
        ZV_MEDIA_LOG(std::string(what) + " dropped: the device tasks have stopped");
    }
}

// The volume is looked up when the task runs, not when it is queued, so tasks ahead of it in the
// queue can still change it.
void ZvMediaDevices::queueMicVolumeRestore() {
    queueTask("mic volume restore", [this] { setEngineMicVolume(takeRememberedVolume()); });
}

// The pool has a single thread, so a mute followed by an unmute is carried out in that order.
void ZvMediaDevices::setMicMute(bool mute) {
    queueTask("mic mute", [this, mute] { setSystemMicMute(mute); });
}

void ZvMediaDevices::setSystemMicMute(bool mute) {
    if (mute) {
        // Read before the engine volume goes to 0, otherwise the muted level would be the one
        // remembered.
        const int current = ZvDeviceInfo::getMicVolume();
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            remembered = current;
        }
        setEngineMicVolume(0);
    } else {
        setEngineMicVolume(takeRememberedVolume());
    }
}

// With one worker thread, the end of this empty task means that the tasks queued before it have
// ended.
void ZvMediaDevices::drainTasksForTest() {
    tasks.commit([] {}).wait();
}

std::vector<std::string> ZvMediaDevices::stopTasks(std::chrono::steady_clock::time_point deadline) {
    return tasks.stopBy(deadline);
}

// ---- external PCM -------------------------------------------------------------------------------

int ZvMediaDevices::audioFrameCallback(int sampleRate, int channels, const unsigned char* data, int length) {
    if (!data || length <= 0) {
        ZV_MEDIA_LOG("external pcm dropped: no data, length " + std::to_string(length));
        return AVE_ERR_ARGUMENT;
    }
    int offset = 0;
    // With 20000 bytes the loop sends 8192 and 8192 and leaves 3616 for the last call. The
    // comparison is strict, so exactly 8192 bytes skip the loop and the last call never gets an
    // empty piece.
    while (length - offset > kPcmPieceBytes) {
        AveInPutPCMToMix(data + offset, kPcmPieceBytes, channels, sampleRate, kPcmBytesPerSample);
        offset += kPcmPieceBytes;
    }
    return AveInPutPCMToMix(data + offset, length - offset, channels, sampleRate, kPcmBytesPerSample);
}

void ZvMediaDevices::setPcmCapture(bool on) {
    {
        // Marked at once, so two callers asking for the same state switch the engine once.
        std::lock_guard<std::mutex> lock(stateMutex);
        if (externalAudioInput == on) return;
        externalAudioInput = on;
    }
    // Called after the lock is released, because getDefaultSound and startPlayout lock stateMutex
    // themselves.
    startPlayout(getDefaultSound().deviceIndex(), false, "");
    AveExternalMeidaAudioInput(on);
}

// Scales percent to a factor without limits: 50 becomes 0.5 and 150 becomes 1.5.
int ZvMediaDevices::setPcmVolume(int percent) { return AveSetMixVolumeScaling(static_cast<float>(percent) / 100.0f); }

// ---- start-up -----------------------------------------------------------------------------------

void ZvMediaDevices::openStartDevices() {
    // The returned lists are not used; these calls fill the caches that the getLast methods read.
    getCameraList();
    getSoundList();
    getMicList();
    const ZvDeviceInfo mic = getDefaultMic();
    const ZvDeviceInfo sound = getDefaultSound();
    {
        // Only the records are set. micInUse and soundInUse stay as they are, so the first
        // setMicDevice or startPlayout after start-up still reaches the engine.
        std::lock_guard<std::mutex> lock(stateMutex);
        micRecord = mic;
        soundRecord = sound;
    }
    mixer.OpenSpeaker(sound.deviceId());
    mixer.OpenMicrophone(mic.deviceId());
}

}  // namespace zuva
