/*
 * Passes media engine events, device changes and network changes on to the registered listeners,
 * writing log records and statistics samples along the way. Device resets and stream moves go
 * through the runner as queued tasks, while the network notices go out on background jobs. The
 * device handlers refresh the helper's lists and compare the reported id with what is in use
 * before they announce a change of the device in use. The flags are atomic, and the mutex covers
 * only the speaker id and the lost microphone id.
 */
#include "private/eventrelay.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "private/playregistry.h"
#include "private/publishregistry.h"
#include "private/roomstreams.h"
#include "private/zvhotplug.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"
#include "private/zvmediastatistics.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

namespace {

// The media SDK's event codes, device error codes and limits.
using Sdk = ZvMediaSdkPrivate;

std::string compact(const Json::Value& value) { return json::write(value); }

// Clamps instead of letting the cast wrap, since long can be wider than 32 bits: 3000000000
// becomes 2147483647.
int32_t toInt32(long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The result points into the caller's list, so it is valid only as long as that list; null means
// no device has the id.
const ZvDeviceInfo* findByUuid(const std::vector<ZvDeviceInfo>& list, const std::string& uniqueId) {
    for (const ZvDeviceInfo& device : list) {
        if (device.deviceUuid() == uniqueId) return &device;
    }
    return nullptr;
}

}  // namespace

// The listeners, statistics and tables are kept by reference and queued work captures this, so
// they must outlive the relay, and the relay must outlive its tasks and jobs.
EventRelay::EventRelay(Runner runner, Delays delays, Manager<ZvMediaListener*>& listeners,
                       ZvMediaStatistics& statistics, PublishRegistry& publishes, PlayRegistry& plays,
                       RoomStreams& rooms)
    : runner(std::move(runner)),
      delays(delays),
      listeners(listeners),
      statistics(statistics),
      publishes(publishes),
      plays(plays),
      rooms(rooms) {}

std::string EventRelay::speakerUuid() const {
    std::lock_guard<std::mutex> lock(mutex);
    return speakerUuidValue;
}

void EventRelay::setSpeakerUuid(const std::string& uuid) {
    std::lock_guard<std::mutex> lock(mutex);
    speakerUuidValue = uuid;
}

void EventRelay::forgetSession() {
    micResetMark = false;
    speakerResetMark = false;
    micMuted = false;
}

// ---- engine events ------------------------------------------------------------------------------

void EventRelay::OutAveLocalPcm(unsigned char* data, int a, int b, int c) {
    // Muting drops captured audio here, before a listener sees it; remote audio is passed on
    // regardless.
    if (micMuted.load()) return;
    notify([&](ZvMediaListener* listener) { listener->mediaLocalPcm(data, a, b, c); });
}

void EventRelay::OutAveRemotePcm(unsigned char* data, int a, int b, int c) {
    notify([&](ZvMediaListener* listener) { listener->mediaRemotePcm(data, a, b, c); });
}

void EventRelay::OutAveBandwidth(long upload, long download) {
    notify([&](ZvMediaListener* listener) { listener->mediaBandwidth(upload, download); });
    runner.queue("band sample",
                 [this, up = toInt32(upload), down = toInt32(download)] { statistics.addBand(up, down); });
}

void EventRelay::OutAveAlarmLog(int kind, int code, const std::string& text) {
    // A negative kind marks an error. The code is logged as unsigned, so -1 is recorded as
    // 4294967295.
    if (kind < 0) {
        ZuvaLog::getInstance()->logError(static_cast<uint32_t>(code), text);
    } else {
        ZuvaLog::getInstance()->logInfo(static_cast<uint32_t>(code), text, false);
    }
    notify([&](ZvMediaListener* listener) { listener->mediaAlarmLog(kind, code, text); });
}

void EventRelay::OnAecStatus(unsigned a, int b, int c, int d, int e) {
    statistics.addEchoStatus({{"aid", static_cast<int32_t>(a)}, {"aec", b}, {"ns", c}, {"agc", d}, {"reserved", e}});
}

void EventRelay::OutAveLocalVolumeLevel(unsigned level) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    uint32_t stuckLevel = 0;
    const bool muted = micMuted.load();
    // The system's mute state is queried only for a level of 0 while the SDK itself is not muted,
    // so reports with sound skip that query. Whatever the verdict below, the level is still
    // recorded as a sample at the end.
    const bool systemMuted = level == 0 && !muted && helper->getMicMute();
    switch (volumeCheck.level(level, muted, systemMuted, stuckLevel)) {
        case ZvLocalVolumeCheck::Verdict::Stuck: {
            Json::Value record(Json::objectValue);
            record["volume"] = helper->getSysMicVolume();
            record["level"] = stuckLevel;
            ZuvaLog::getInstance()->logError(Sdk::kStuckMicEvent, compact(record));
            runner.queue("microphone reset", [this] { publishes.forEach([](ZvPublishThread& w) { w.resetMic(); }); });
            break;
        }
        case ZvLocalVolumeCheck::Verdict::Silent:
            runner.queue("silent microphone", [this] {
                ZvMediaHelper* helper = ZvMediaHelper::getInstance();
                Json::Value record(Json::objectValue);
                record["volume"] = helper->getSysMicVolume();
                ZuvaLog::getInstance()->logError(Sdk::kSilentMicEvent, compact(record));
                // takeVolumeRaise() decides whether the volume may be raised now; when it refuses,
                // the silence has still been logged.
                if (!volumeCheck.takeVolumeRaise()) return;
                const int result = helper->setSysMicVolume(Sdk::kRaisedMicVolume);
                ZV_MEDIA_LOG("raise microphone volume to " + std::to_string(Sdk::kRaisedMicVolume) + ":" +
                             std::to_string(result));
            });
            break;
        case ZvLocalVolumeCheck::Verdict::None:
            break;
    }
    statistics.addVolume(publishes.audioPublishId(), static_cast<int32_t>(level));
}

// Answers the first error of a device with a reset and later ones with a listener call. For two
// microphone errors in a row, the first finds micResetMark false, sets it, logs error=false and
// queues resetMics(); the second finds it true, logs error=true and sends audioDeviceError(0). The
// speaker has its own mark and is reported as 1. Other codes are ignored.
void EventRelay::AudioDeviceError(int code) {
    const bool speaker = code == Sdk::kSpeakerDeviceError;
    if (!speaker && code != Sdk::kMicDeviceError) return;
    std::atomic<bool>& mark = speaker ? speakerResetMark : micResetMark;
    Json::Value record(Json::objectValue);
    record["type"] = code;
    // exchange() tests and sets in one step, so of two simultaneous errors only one starts the
    // reset.
    if (!mark.exchange(true)) {
        record["error"] = false;
        ZuvaLog::getInstance()->logError(Sdk::kAudioDeviceErrorEvent, compact(record));
        if (speaker) {
            runner.queue("sound reset", [this] {
                ZV_MEDIA_LOG("start reset sound");
                resetSounds();
            });
        } else {
            runner.queue("microphone reset", [this] {
                ZV_MEDIA_LOG("start reset mic");
                resetMics();
            });
        }
        return;
    }
    ZV_MEDIA_LOG(speaker ? "reset sound" : "reset mic");
    const int which = speaker ? 1 : 0;
    runner.queue("audio device error",
                 [this, which] { notify([&](ZvMediaListener* listener) { listener->audioDeviceError(which); }); });
    record["error"] = true;
    ZuvaLog::getInstance()->logError(Sdk::kAudioDeviceErrorEvent, compact(record));
}

void EventRelay::resetSounds() {
    for (const std::string& id : rooms.roomAudioStreamIds()) {
        plays.withPlay(id, [](ZvPlayThread& w) { w.resetSound(); });
    }
}

// The ids are copied out of the room's streams first; a publish stopped meanwhile is not found.
void EventRelay::resetMics() {
    for (const std::string& id : rooms.publishedAudioIds()) {
        publishes.withPublish(id, [](ZvPublishThread& w) { w.resetMic(); });
    }
}

void EventRelay::stopMics() {
    for (const std::string& id : rooms.publishedAudioIds()) {
        publishes.withPublish(id, [](ZvPublishThread& w) { w.stopMic(); });
    }
}

// ---- devices ------------------------------------------------------------------------------------

void EventRelay::updateAudioStatus(bool inserted, const std::string& uniqueId) {
    ZV_MEDIA_LOG("update audio:" + uniqueId + "insert:" + (inserted ? "1" : "0"));
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    // Two questions are answered separately below: kind says which list holds the device (0 when
    // neither does), and use says whether it is the microphone (1) or speaker (2) in use. Either
    // notice can go out without the other, so a device in use may be reported with an empty name.
    int kind = 0;
    std::string name;
    // Finds the id in a device list of the kind (1 microphone, 2 speaker).
    auto identify = [&](int which, const std::vector<ZvDeviceInfo>& devices) {
        const ZvDeviceInfo* device = findByUuid(devices, uniqueId);
        if (!device) return false;
        kind = which;
        // The name is copied because the device may sit in a temporary list that is gone after the
        // call.
        name = device->deviceName();
        return true;
    };
    // An inserted device is in the lists read after the change, a removed one in those from before.
    if (inserted) {
        // A false wait means shut-down, so nothing is refreshed or reported.
        if (!runner.wait(delays.audioInsert)) return;
        helper->micChanged();
        if (!identify(1, helper->getMicList())) {
            helper->soundChanged();
            identify(2, helper->getSoundList());
        }
    } else {
        const std::vector<ZvDeviceInfo> mics = helper->getLastMicList();
        helper->micChanged();
        if (!identify(1, mics)) {
            const std::vector<ZvDeviceInfo> speakers = helper->getLastSoundList();
            helper->soundChanged();
            identify(2, speakers);
        }
    }
    int use = 0;
    if (inserted) {
        std::lock_guard<std::mutex> lock(mutex);
        // lostMic was stored when the microphone in use was removed, so the same id coming back
        // reports use 1. speakerUuidValue is read directly, as speakerUuid() would lock this
        // non-recursive mutex a second time.
        if (!lostMic.empty() && uniqueId == lostMic) {
            use = 1;
        } else if (!speakerUuidValue.empty() && uniqueId == speakerUuidValue) {
            use = 2;
        }
    } else if (uniqueId == helper->getMicDevice()) {
        {
            // The inner block releases the lock before stopMics(), which calls into the publishes.
            std::lock_guard<std::mutex> lock(mutex);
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
        ZuvaLog::getInstance()->logInfo(Sdk::kUseDeviceEvent, compact(record), false);
        notify([&](ZvMediaListener* listener) { listener->mediaUseDeviceChanged(use, inserted, uniqueId); });
    }
}

void EventRelay::updateCameraStatus(bool inserted, const std::string& uniqueId) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    // Cameras are compared by a lower-cased prefix of the id, searched for anywhere inside the
    // listed uuid; an id shorter than kCameraKeyLength is used whole.
    std::string key = uniqueId.substr(0, Sdk::kCameraKeyLength);
    // Taking unsigned char keeps bytes above 127 from reaching std::tolower as negative values,
    // which would be undefined behaviour.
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
    // A removed camera has to be looked up before cameraChanged() refreshes the lists; an inserted
    // one is looked up afterwards.
    if (!inserted) found = matching(helper->getLastCameraList(), name);
    if (!runner.wait(delays.cameraChange)) return;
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
    // The general notice has already gone out; without a publish on this camera there is no in-use
    // record or notice.
    if (!concerned) return;
    // The camera needs a moment before it can be opened again.
    if (inserted && !runner.wait(delays.cameraInsert)) return;
    Json::Value record(Json::objectValue);
    record["type"] = 3;
    record["name"] = name;
    record["id"] = uniqueId;
    record["insert"] = inserted;
    ZuvaLog::getInstance()->logInfo(Sdk::kUseDeviceEvent, compact(record), false);
    notify([&](ZvMediaListener* listener) { listener->mediaUseDeviceChanged(3, inserted, uniqueId); });
}

// Any kind other than kDefaultOutputChanged is treated as a change of the default microphone. Only
// the output case acts on running streams; the microphone case refreshes the helper and reports
// the new name.
void EventRelay::defaultDeviceChanged(int kind) {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    int noticeKind = 1;
    std::string name;
    if (kind == ZvHotPlug::kDefaultOutputChanged) {
        noticeKind = 2;
        helper->soundChanged();
        const ZvDeviceInfo speaker = helper->getDefaultSound();
        name = speaker.deviceName();
        const int index = speaker.deviceIndex();
        // With index 2, playout starts on device 2 and the room's streams change to it; with -1,
        // playout is not started and the streams' sound is stopped.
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
    ZuvaLog::getInstance()->logInfo(Sdk::kDefaultDeviceEvent, compact(record), false);
    notify([&](ZvMediaListener* listener) { listener->mediaAudioDefaultChanged(noticeKind); });
}

// ---- network and helper -------------------------------------------------------------------------

void EventRelay::networkDisconnect() {
    // Every disconnect notice is handled without checking the previous state, unlike in
    // networkConnect(). The signalling SDK and the helper learn of the change before the job that
    // tells the listeners is started.
    networkConnected = false;
    ZvSignalSdk::getInstance()->setNetworkIsConnected(false);
    ZvMediaHelper::getInstance()->setNetworkConnected(false);
    writeStdoutLine("network disconnet");
    ZV_MEDIA_LOG("network disconnet");
    ZuvaLog::getInstance()->logError(Sdk::kNetworkEvent, "{\"connect\":0}");
    runner.startJob("network notice",
                    [this] { notify([](ZvMediaListener* listener) { listener->networkChanged(false); }); });
}

void EventRelay::networkConnect() {
    // Only a change from disconnected to connected goes on. networkConnected starts as true, so a
    // connect notice before any disconnect returns here unless setNetworkConnected(false) was
    // called.
    if (networkConnected.exchange(true)) return;
    ZvSignalSdk::getInstance()->setNetworkIsConnected(true);
    ZvMediaHelper::getInstance()->setNetworkConnected(true);
    writeStdoutLine("network connet");
    ZV_MEDIA_LOG("network connet");
    ZuvaLog::getInstance()->logError(Sdk::kNetworkEvent, "{\"connect\":1}");
    runner.startJob("network notice", [this] {
        // Without UDP, the call to reconnectTcp() comes before the notice, so it has returned by
        // the time listeners hear networkChanged(true).
        if (!ZvSignalSdk::getInstance()->isUdp()) ZvSignalSdk::getInstance()->reconnectTcp();
        notify([](ZvMediaListener* listener) { listener->networkChanged(true); });
    });
}

void EventRelay::speedFinished(int loss, int rtt) {
    notify([&](ZvMediaListener* listener) { listener->mediaSpeedFinished(loss, rtt); });
}

void EventRelay::reGetFinished() {
    // One task handles both tables, so the publishes are gone through before the plays.
    runner.queue("move to new servers", [this] {
        publishes.forEach([](ZvPublishThread& w) { w.rePublish(); });
        plays.forEach([](const std::string&, ZvPlayThread& w) { w.reconnetPlay(); });
    });
}

}  // namespace zuva
