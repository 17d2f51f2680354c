// Frames, PCM, link and volume reports, engine events, media log lines, device and network notices
// and the media helper's results, passed on to the listeners with the automatic reactions.

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

namespace {

std::string compact(const Json::Value& value) { return json::write(value); }

int32_t toInt32(long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

const ZvDeviceInfo* findByUuid(const std::vector<ZvDeviceInfo>& list, const std::string& uniqueId) {
    for (const ZvDeviceInfo& device : list) {
        if (device.deviceUuid() == uniqueId) return &device;
    }
    return nullptr;
}

}  // namespace

std::string ZvMediaSdkPrivate::speakerUuid() const {
    std::lock_guard<std::mutex> lock(deviceStateMutex);
    return speakerUuidValue;
}

void ZvMediaSdkPrivate::setSpeakerUuid(const std::string& uuid) {
    std::lock_guard<std::mutex> lock(deviceStateMutex);
    speakerUuidValue = uuid;
}

// ---- worker reports -----------------------------------------------------------------------------

void ZvMediaSdkPrivate::yuvChange(const std::string& id, unsigned char* data, int length, int width, int height) {
    notify([&](ZvMediaListener* listener) { listener->onYuvData(id, data, length, width, height); });
    statistics.countFrame(id);
    statistics.addSize(id, width, height);
}

void ZvMediaSdkPrivate::mediaDisconnect(const std::string& id) {
    notify([&](ZvMediaListener* listener) { listener->mediaDisconnect(id); });
}

void ZvMediaSdkPrivate::mediaConnect(const std::string& id) {
    notify([&](ZvMediaListener* listener) { listener->mediaConnect(id); });
}

void ZvMediaSdkPrivate::mediaInfo(const std::string& id, const std::string& text) {
    notify([&](ZvMediaListener* listener) { listener->mediaInfo(id, text); });
}

void ZvMediaSdkPrivate::mediaError(const std::string& id, const std::string& text) {
    notify([&](ZvMediaListener* listener) { listener->mediaError(id, text); });
}

void ZvMediaSdkPrivate::mediaEncoded(const std::string& id, int a, int b, int /*c*/) {
    if (!publishes.isStarted(id)) return;
    statistics.addSize(id, a, b);
}

void ZvMediaSdkPrivate::mediaRtcpStatus(const std::string& id, unsigned a, unsigned b, unsigned c, bool flag) {
    notify([&](ZvMediaListener* listener) { listener->mediaStatus(id, a, b, c, flag); });
    queue("loss sample", [this, id, b] { statistics.addLoss(id, static_cast<int32_t>(b)); });
}

void ZvMediaSdkPrivate::mediaRemoteVolumeLevel(const std::string& id, unsigned level) {
    notify([&](ZvMediaListener* listener) { listener->mediaRemoteVolumeLevel(id, level); });
    queue("volume sample", [this, id, level] { statistics.addVolume(id, static_cast<int32_t>(level)); });
}

// ---- engine events ------------------------------------------------------------------------------

void ZvMediaSdkPrivate::OutAveLocalPcm(unsigned char* data, int a, int b, int c) {
    if (micMuted.load()) return;
    notify([&](ZvMediaListener* listener) { listener->mediaLocalPcm(data, a, b, c); });
}

void ZvMediaSdkPrivate::OutAveRemotePcm(unsigned char* data, int a, int b, int c) {
    notify([&](ZvMediaListener* listener) { listener->mediaRemotePcm(data, a, b, c); });
}

void ZvMediaSdkPrivate::OutAveBandwidth(long upload, long download) {
    notify([&](ZvMediaListener* listener) { listener->mediaBandwidth(upload, download); });
    queue("band sample", [this, up = toInt32(upload), down = toInt32(download)] { statistics.addBand(up, down); });
}

void ZvMediaSdkPrivate::OutAveAlarmLog(int kind, int code, const std::string& text) {
    if (kind < 0) {
        ZuvaLog::getInstance()->logError(static_cast<uint32_t>(code), text);
    } else {
        ZuvaLog::getInstance()->logInfo(static_cast<uint32_t>(code), text, false);
    }
    notify([&](ZvMediaListener* listener) { listener->mediaAlarmLog(kind, code, text); });
}

void ZvMediaSdkPrivate::OnAecStatus(unsigned a, int b, int c, int d, int e) {
    statistics.addEchoStatus({{"aid", static_cast<int32_t>(a)}, {"aec", b}, {"ns", c}, {"agc", d}, {"reserved", e}});
}

void ZvMediaSdkPrivate::OutAveLocalVolumeLevel(unsigned level) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    uint32_t stuckLevel = 0;
    const bool muted = micMuted.load();
    const bool systemMuted = level == 0 && !muted && helper->getMicMute();
    switch (volumeCheck.level(level, muted, systemMuted, stuckLevel)) {
        case ZvLocalVolumeCheck::Verdict::Stuck: {
            Json::Value record(Json::objectValue);
            record["volume"] = helper->getSysMicVolume();
            record["level"] = stuckLevel;
            ZuvaLog::getInstance()->logError(kStuckMicEvent, compact(record));
            queue("microphone reset", [this] { publishes.forEach([](ZvPublishThread& w) { w.resetMic(); }); });
            break;
        }
        case ZvLocalVolumeCheck::Verdict::Silent:
            queue("silent microphone", [this] {
                ZvMediaHelper* helper = ZvMediaHelper::getInstance();
                Json::Value record(Json::objectValue);
                record["volume"] = helper->getSysMicVolume();
                ZuvaLog::getInstance()->logError(kSilentMicEvent, compact(record));
                if (!volumeCheck.takeVolumeRaise()) return;
                const int result = helper->setSysMicVolume(kRaisedMicVolume);
                ZV_MEDIA_LOG("raise microphone volume to " + std::to_string(kRaisedMicVolume) + ":" +
                             std::to_string(result));
            });
            break;
        case ZvLocalVolumeCheck::Verdict::None:
            break;
    }
    statistics.addVolume(publishes.audioPublishId(), static_cast<int32_t>(level));
}

void ZvMediaSdkPrivate::AudioDeviceError(int code) {
    const bool speaker = code == kSpeakerDeviceError;
    if (!speaker && code != kMicDeviceError) return;
    std::atomic<bool>& mark = speaker ? speakerResetMark : micResetMark;
    Json::Value record(Json::objectValue);
    record["type"] = code;
    if (!mark.exchange(true)) {
        record["error"] = false;
        ZuvaLog::getInstance()->logError(kAudioDeviceErrorEvent, compact(record));
        if (speaker) {
            queue("sound reset", [this] {
                ZV_MEDIA_LOG("start reset sound");
                resetSounds();
            });
        } else {
            queue("microphone reset", [this] {
                ZV_MEDIA_LOG("start reset mic");
                resetMics();
            });
        }
        return;
    }
    ZV_MEDIA_LOG(speaker ? "reset sound" : "reset mic");
    const int which = speaker ? 1 : 0;
    queue("audio device error",
          [this, which] { notify([&](ZvMediaListener* listener) { listener->audioDeviceError(which); }); });
    record["error"] = true;
    ZuvaLog::getInstance()->logError(kAudioDeviceErrorEvent, compact(record));
}

void ZvMediaSdkPrivate::resetSounds() {
    for (const std::string& id : rooms.roomAudioStreamIds())
        plays.withPlay(id, [](ZvPlayThread& w) { w.resetSound(); });
}

// The ids are copied out of the room's streams first; a publish stopped meanwhile is not found.
void ZvMediaSdkPrivate::resetMics() {
    for (const std::string& id : rooms.publishedAudioIds())
        publishes.withPublish(id, [](ZvPublishThread& w) { w.resetMic(); });
}

void ZvMediaSdkPrivate::stopMics() {
    for (const std::string& id : rooms.publishedAudioIds())
        publishes.withPublish(id, [](ZvPublishThread& w) { w.stopMic(); });
}

void ZvMediaSdkPrivate::mediaInfoLog(int kind, const std::string& file, int line, const std::string& function,
                                     const std::string& message) {
    // Not through commitTo: its refusal line would come back here.
    std::shared_lock<std::shared_mutex> lock(poolsMutex, std::try_to_lock);
    if (!lock.owns_lock() || !logPool) return;
    try {
        logPool->commit([this, kind, file, line, function, message] {
            notify([&](ZvMediaListener* listener) { listener->mediaLog(kind, file, line, function, message); });
        });
    } catch (const std::exception&) {
    }
}

// ---- devices ------------------------------------------------------------------------------------

void ZvMediaSdkPrivate::updateAudioStatus(bool inserted, const std::string& uniqueId) {
    ZV_MEDIA_LOG("update audio:" + uniqueId + "insert:" + (inserted ? "1" : "0"));
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    int kind = 0;
    std::string name;
    if (inserted) {
        if (!jobs.sleepFor(timings.audioInsertDelay) && shut.load()) return;
        helper->micChanged();
        const std::vector<ZvDeviceInfo> mics = helper->getMicList();
        if (const ZvDeviceInfo* device = findByUuid(mics, uniqueId)) {
            kind = 1;
            name = device->deviceName();
        } else {
            helper->soundChanged();
            const std::vector<ZvDeviceInfo> speakers = helper->getSoundList();
            if (const ZvDeviceInfo* speaker = findByUuid(speakers, uniqueId)) {
                kind = 2;
                name = speaker->deviceName();
            }
        }
    } else {
        const std::vector<ZvDeviceInfo> mics = helper->getLastMicList();
        helper->micChanged();
        if (const ZvDeviceInfo* device = findByUuid(mics, uniqueId)) {
            kind = 1;
            name = device->deviceName();
        } else {
            const std::vector<ZvDeviceInfo> speakers = helper->getLastSoundList();
            helper->soundChanged();
            if (const ZvDeviceInfo* speaker = findByUuid(speakers, uniqueId)) {
                kind = 2;
                name = speaker->deviceName();
            }
        }
    }
    int use = 0;
    if (inserted) {
        std::lock_guard<std::mutex> lock(deviceStateMutex);
        if (!lostMic.empty() && uniqueId == lostMic) {
            use = 1;
        } else if (!speakerUuidValue.empty() && uniqueId == speakerUuidValue) {
            use = 2;
        }
    } else if (uniqueId == helper->getMicDevice()) {
        {
            std::lock_guard<std::mutex> lock(deviceStateMutex);
            lostMic = uniqueId;
        }
        stopMics();
        use = 1;
    } else if (uniqueId == speakerUuid()) {
        use = 2;
    }
    if (kind == 1 || kind == 2) {
        notify([&](ZvMediaListener* listener) { listener->mediaDeviceChanged(kind, inserted, uniqueId); });
    }
    if (use != 0) {
        Json::Value record(Json::objectValue);
        record["type"] = use;
        record["name"] = name;
        record["id"] = uniqueId;
        record["insert"] = inserted;
        ZuvaLog::getInstance()->logInfo(kUseDeviceEvent, compact(record), false);
        notify([&](ZvMediaListener* listener) { listener->mediaUseDeviceChanged(use, inserted, uniqueId); });
    }
}

void ZvMediaSdkPrivate::updateCameraStatus(bool inserted, const std::string& uniqueId) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    std::string key = uniqueId.substr(0, kCameraKeyLength);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    auto matching = [&](const std::vector<ZvDeviceInfo>& list, std::string& name) {
        for (const ZvDeviceInfo& camera : list) {
            if (camera.deviceUuid().find(key) != std::string::npos) {
                name = camera.deviceName();
                return true;
            }
        }
        return false;
    };
    std::string name;
    bool found = false;
    if (!inserted) found = matching(helper->getLastCameraList(), name);
    if (!jobs.sleepFor(timings.cameraChangeDelay) && shut.load()) return;
    helper->cameraChanged();
    const std::vector<ZvDeviceInfo> fresh = helper->getCameraList();
    if (inserted) found = matching(fresh, name);
    if (found) notify([&](ZvMediaListener* listener) { listener->mediaDeviceChanged(3, inserted, uniqueId); });
    writeStdoutLine("camera:" + uniqueId + " " + key);
    bool concerned = false;
    for (const std::string& id : rooms.publishedVideoIds()) {
        std::string inUse;
        if (!publishes.withPublish(id, [&](ZvPublishThread& w) { inUse = w.getCameraInfo().deviceUuid(); })) continue;
        ZV_MEDIA_LOG("camear:" + inUse + "  decie:" + uniqueId + " lovwer:" + key);
        if (inUse.find(key) != std::string::npos) {
            concerned = true;
            break;
        }
    }
    if (!concerned) return;
    // The camera needs a moment before it can be opened again.
    if (inserted && !jobs.sleepFor(timings.cameraInsertDelay) && shut.load()) return;
    Json::Value record(Json::objectValue);
    record["type"] = 3;
    record["name"] = name;
    record["id"] = uniqueId;
    record["insert"] = inserted;
    ZuvaLog::getInstance()->logInfo(kUseDeviceEvent, compact(record), false);
    notify([&](ZvMediaListener* listener) { listener->mediaUseDeviceChanged(3, inserted, uniqueId); });
}

void ZvMediaSdkPrivate::defaultDeviceChanged(int kind) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    int noticeKind = 1;
    std::string name;
    if (kind == ZvHotPlug::kDefaultOutputChanged) {
        noticeKind = 2;
        helper->soundChanged();
        const ZvDeviceInfo speaker = helper->getDefaultSound();
        name = speaker.deviceName();
        const int index = speaker.deviceIndex();
        if (index >= 0) helper->startPlayout(index, false, speaker.deviceUuid());
        for (const std::string& id : rooms.roomAudioStreamIds()) {
            plays.withPlay(id, [index](ZvPlayThread& w) {
                if (index == -1) {
                    w.stopSound();
                } else {
                    w.changeSound(index);
                }
            });
        }
    } else {
        helper->micChanged();
        name = helper->getDefaultMic().deviceName();
    }
    Json::Value record(Json::objectValue);
    record["type"] = noticeKind;
    record["name"] = name;
    ZuvaLog::getInstance()->logInfo(kDefaultDeviceEvent, compact(record), false);
    notify([&](ZvMediaListener* listener) { listener->mediaAudioDefaultChanged(noticeKind); });
}

// ---- network and helper -------------------------------------------------------------------------

void ZvMediaSdkPrivate::networkDisconnect() {
    networkConnected = false;
    ZvSignalSdk::getInstance()->setNetworkIsConnected(false);
    ZvMediaHelper::getInstance()->setNetworkConnected(false);
    writeStdoutLine("network disconnet");
    ZV_MEDIA_LOG("network disconnet");
    ZuvaLog::getInstance()->logError(kNetworkEvent, "{\"connect\":0}");
    startJob("network notice", [this] { notify([](ZvMediaListener* listener) { listener->networkChanged(false); }); });
}

void ZvMediaSdkPrivate::networkConnect() {
    if (networkConnected.exchange(true)) return;
    ZvSignalSdk::getInstance()->setNetworkIsConnected(true);
    ZvMediaHelper::getInstance()->setNetworkConnected(true);
    writeStdoutLine("network connet");
    ZV_MEDIA_LOG("network connet");
    ZuvaLog::getInstance()->logError(kNetworkEvent, "{\"connect\":1}");
    startJob("network notice", [this] {
        if (!ZvSignalSdk::getInstance()->isUdp()) ZvSignalSdk::getInstance()->reconnectTcp();
        notify([](ZvMediaListener* listener) { listener->networkChanged(true); });
    });
}

void ZvMediaSdkPrivate::speedFinished(int loss, int rtt) {
    notify([&](ZvMediaListener* listener) { listener->mediaSpeedFinished(loss, rtt); });
}

void ZvMediaSdkPrivate::reGetFinished() {
    queue("move to new servers", [this] {
        publishes.forEach([](ZvPublishThread& w) { w.rePublish(); });
        plays.forEach([](const std::string&, ZvPlayThread& w) { w.reconnetPlay(); });
    });
}

}  // namespace zuva
