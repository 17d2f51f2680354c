// Publishing operations of the media SDK.

#include <algorithm>
#include <thread>

#include "Sdk/utils/tool.h"
#include "Sdk/zvsignalsdk.h"
#include "avesdk.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

namespace {

// An id pair carries the audio id in its low 32 bits and the video id in its high 32 bits. For
// example, 0x0000000700000005 gives 5 here and 7 from highHalf.
uint32_t lowHalf(uint64_t pair) { return static_cast<uint32_t>(pair & 0xffffffffu); }
uint32_t highHalf(uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }

}  // namespace

// Blocks the calling thread until the media helper has a pair or gives up. The helper pauses
// through sleepUnlessShut, so a shut-down also ends the wait. Callers must treat 0 as "no id".
uint64_t ZvMediaSdkPrivate::takeIdPair() {
    return mediaHelper.waitForIdPair(kIdWaitStep, [this](std::chrono::milliseconds step) { return sleepUnlessShut(step); });
}

// The flag is read on both sides of the sleep: the first read skips the sleep once shut-down has
// begun, the second catches a shut-down that began during it.
bool ZvMediaSdkPrivate::sleepUnlessShut(std::chrono::milliseconds step) {
    return !shut.load() && jobs.sleepFor(step) && !shut.load();
}

std::string ZvMediaSdkPrivate::noMediaIdText() const {
    return "no media id after " + std::to_string(mediaHelper.idWaitLimit().count()) + " ms";
}

// Runs on the caller's thread and may block there for the ids. A returned id only means that the
// worker was handed over; whether the stream came up is reported later through onStreamResult. An
// empty string means failure, and the listeners have then already been told.
std::string ZvMediaSdkPrivate::startPublish(const ZvMediaProfile& given) {
    deviceTests.stopMic();
    ZvMediaProfile profile(given);
    ZV_MEDIA_LOG("start publish");
    const uint64_t pair = takeIdPair();
    if (pair == 0) {
        // No id came in time (or the SDK is stopping): the publish fails instead of waiting forever.
        const std::string text = noMediaIdText();
        ZV_MEDIA_LOG("start publish failed: " + text);
        notify([&](ZvMediaListener* listener) { listener->onStreamResult("", false, text, kNoMediaIdCode); });
        return std::string();
    }
    // Each id is skipped only for the opposite single-medium type, so a profile with both sound
    // and picture gets both halves. They are set before getMediaId is asked for the id below.
    if (profile.mediaType() != MediaType_Video) profile.setLocaleAid(lowHalf(pair));
    if (profile.mediaType() != MediaType_Audio) profile.setLocaleVid(highHalf(pair));
    relay.setSpeakerUuid(given.soundInfo().deviceUuid());
    ZV_MEDIA_LOG("start publish111");  // fixed text of this line, kept as it is
    const std::string id = profile.getMediaId();
    auto* worker = new ZvPublishThread(timings.streams);
    // Set before the worker is started, so that its first report already finds a receiver.
    worker->setMediaCallback(this);
    // An id handed out twice: the older worker goes (the pool never does that).
    stopAndDestroy(publishes.start(id, worker, profile));
    return id;
}

// Being live is tracked apart from having a worker: a stop takes the worker out of the table first
// and clears the live mark later.
bool ZvMediaSdkPrivate::isPublishing(const std::string& id) { return publishes.isLive(id); }

// Waits just as startPublish does, but a failure shows only in the empty result; no listener is
// told.
std::string ZvMediaSdkPrivate::getMediaId() {
    const uint64_t pair = takeIdPair();
    if (pair == 0) return std::string();
    return Tool::mediaId(lowHalf(pair), highHalf(pair));
}

// Picks the RTMP entry that contains the worker's server as text. If only the second of two
// entries contains it, the result is that second entry, a slash and the id; if none does, the
// first entry is used. An unknown id or an empty list gives an empty string.
std::string ZvMediaSdkPrivate::getPublishRtmp(const std::string& id) {
    std::string server;
    if (!publishes.withPublish(id, [&](ZvPublishThread& w) { server = w.getPublishIp(); })) return std::string();
    const ZvAddressList rtmp = mediaHelper.getRtmpList();
    if (rtmp.empty()) return std::string();
    for (const std::string& entry : rtmp) {
        if (entry.find(server) != std::string::npos) return entry + "/" + id;
    }
    return rtmp.front() + "/" + id;
}

// Both outputs keep their old values when the id is unknown or the list is empty, so the caller
// has to set them beforehand. The first entry is used whatever server the worker has.
void ZvMediaSdkPrivate::getPublishRtmpAddr(std::string& address, std::string& name, const std::string& id) {
    if (!publishes.has(id)) return;
    const ZvAddressList rtmp = mediaHelper.getRtmpList();
    if (rtmp.empty()) return;
    address = rtmp.front();
    name = id;
}

bool ZvMediaSdkPrivate::isVideoSend(const std::string& id) {
    bool sending = false;
    publishes.withPublish(id, [&](ZvPublishThread& w) { sending = w.isVideoSend(); });
    return sending;
}

// Called directly rather than queued, because the frame is a bare pointer and the caller may reuse
// the buffer once this returns. Only frames that reached a worker are counted.
void ZvMediaSdkPrivate::setYuvData(const std::string& id, const unsigned char* data, int width, int height) {
    if (publishes.withPublish(id, [&](ZvPublishThread& w) { w.setYuvData(data, width, height); })) {
        statistics.countFrame(id);
    }
}

// The id and the device are copied into the task, which looks the worker up when it runs. A
// publish stopped by then is simply not found.
void ZvMediaSdkPrivate::changeCamera(const std::string& id, const ZvDeviceInfo& camera) {
    queue("changeCamera",
          [this, id, camera] { publishes.withPublish(id, [&](ZvPublishThread& w) { w.changeCamera(camera); }); });
}

void ZvMediaSdkPrivate::changeMic(const ZvDeviceInfo& microphone) {
    queue("changeMic", [this, microphone] { publishes.forEach([&](ZvPublishThread& w) { w.changeMic(microphone); }); });
}

// Publishes receive the whole device description, plays only its index.
void ZvMediaSdkPrivate::changeSound(const ZvDeviceInfo& speaker) {
    queue("changeSound", [this, speaker] {
        publishes.forEach([&](ZvPublishThread& w) { w.changeSound(speaker); });
        plays.forEach([&](const std::string&, ZvPlayThread& w) { w.changeSound(speaker.deviceIndex()); });
    });
}

// The relay learns the new state at once, ahead of the queued worker change. The helper's mute is
// not tied to one publish and is touched only when system is set.
void ZvMediaSdkPrivate::setMicMute(const std::string& id, bool mute, bool system) {
    relay.setMicMuted(mute);
    queue("setMicMute", [this, id, mute, system] {
        publishes.withPublish(id, [&](ZvPublishThread& w) { w.setMicMute(mute); });
        if (system) mediaHelper.setMicMute(mute);
    });
}

void ZvMediaSdkPrivate::setSendAudio(const std::string& id, bool on) {
    queue("setSendAudio",
          [this, id, on] { publishes.withPublish(id, [&](ZvPublishThread& w) { w.setSendAudio(on); }); });
}

void ZvMediaSdkPrivate::setSendVideo(const std::string& id, bool on) {
    queue("setSendVideo",
          [this, id, on] { publishes.withPublish(id, [&](ZvPublishThread& w) { w.setSendVideo(on); }); });
}

void ZvMediaSdkPrivate::setPublishCaputrueSound(const std::string& id, bool on) {
    queue("setPublishCaputrueSound",
          [this, id, on] { publishes.withPublish(id, [&](ZvPublishThread& w) { w.setPublishCaputrueSound(on); }); });
}

void ZvMediaSdkPrivate::setPcmCapture(const std::string& id, bool on) {
    queue("setPcmCapture", [this, id, on] {
        publishes.withPublish(id, [&](ZvPublishThread& w) { w.setPcmCapture(on); });
        mediaHelper.setPcmCapture(on);
    });
}

void ZvMediaSdkPrivate::reconfigPublishVideo(const std::string& id, const ZvMediaProfile& profile) {
    queue("reconfigPublishVideo", [this, id, profile] {
        publishes.withPublish(id, [&](ZvPublishThread& w) { w.reconfigPublishVideo(profile); });
    });
}

void ZvMediaSdkPrivate::stopPublish(const std::string& id) {
    ZV_MEDIA_LOG("stopPublish:" + id);
    queue("stopPublish", [this, id] { stopPublishTask(id); });
}

// Taking the worker out of the table makes a repeated stop harmless: the second call finds nothing
// and returns.
void ZvMediaSdkPrivate::stopPublishTask(const std::string& id) {
    ZvPublishThread* worker = publishes.take(id);
    if (!worker) return;
    ZV_MEDIA_LOG("find id start stop:" + id);
    // A video-only publish leaves the mute state alone; any other type ends with the microphone
    // unmuted.
    if (worker->getProfile().mediaType() != MediaType_Video) {
        relay.setMicMuted(false);
        mediaHelper.setMicMute(false);
    }
    publishes.forgetStarted(id);
    Stream stream;
    // Read before retire, which takes the worker over; the pointer must not be used after that.
    stream.setStreamInfo(worker->streamJson());
    // Stopped first: its connected report, when already past its check, finishes announcing the
    // stream meanwhile, and the withdrawal below finds it.
    publishes.retire(id, worker);
    const bool announced = rooms.dropPublished(id);
    publishes.dropPending(id);
    // Not yet connected: there is nothing to withdraw.
    if (!announced) return;
    publishes.removeLive(id);
    notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
    ZvSignalSdk::getInstance()->stopPublishStream(stream, nullptr);
}

// The mute and the started marks are reset on the caller's thread; only the stopping of the
// workers is queued.
void ZvMediaSdkPrivate::stopAllPublish() {
    relay.setMicMuted(false);
    mediaHelper.setMicMute(false);
    publishes.clearStarted();
    queue("stopAllPublish", [this] { stopAllPublishTask(); });
}

// Also called straight from logoutTask, so it must not rely on the resets made in stopAllPublish.
void ZvMediaSdkPrivate::stopAllPublishTask() {
    for (auto& entry : publishes.takeAll()) {
        Stream stream;
        stream.setStreamInfo(entry.second->streamJson());
        // Withdrawn once stopped, after any announcement its last report made.
        publishes.retire(entry.first, entry.second);
        rooms.dropPublished(entry.first);
        ZvSignalSdk::getInstance()->stopPublishStream(stream, nullptr);
        publishes.removeLive(entry.first);
        publishes.dropPending(entry.first);
        notify([&](ZvMediaListener* listener) { listener->onStreamDestory(entry.first); });
    }
}

size_t ZvMediaSdkPrivate::publishWorkersForTest() { return publishes.count(); }

}  // namespace zuva
