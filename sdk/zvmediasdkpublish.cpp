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

uint32_t lowHalf(uint64_t pair) { return static_cast<uint32_t>(pair & 0xffffffffu); }
uint32_t highHalf(uint64_t pair) { return static_cast<uint32_t>(pair >> 32); }

}  // namespace

uint64_t ZvMediaSdkPrivate::takeIdPair() {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + timings.idWaitLimit;
    while (helper->idSize() == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !jobs.sleepFor(std::min(kIdWaitStep, left))) return 0;
    }
    return helper->getId();
}

std::string ZvMediaSdkPrivate::startPublish(const ZvMediaProfile& given) {
    deviceTests.stopMic();
    ZvMediaProfile profile(given);
    ZV_MEDIA_LOG("start publish");
    const uint64_t pair = takeIdPair();
    if (pair == 0) {
        // No id came in time (or the SDK is stopping): the publish fails instead of waiting forever.
        const std::string text = "no media id after " + std::to_string(timings.idWaitLimit.count()) + " ms";
        ZV_MEDIA_LOG("start publish failed: " + text);
        notify([&](ZvMediaListener* listener) { listener->onStreamResult("", false, text, kNoMediaIdCode); });
        return std::string();
    }
    if (profile.mediaType() != MediaType_Video) profile.setLocaleAid(lowHalf(pair));
    if (profile.mediaType() != MediaType_Audio) profile.setLocaleVid(highHalf(pair));
    setSpeakerUuid(given.soundInfo().deviceUuid());
    ZV_MEDIA_LOG("start publish111");  // fixed text of this line, kept as it is
    const std::string id = profile.getMediaId();
    auto* worker = new ZvPublishThread(timings.streams);
    worker->setMediaCallback(this);
    ZvPublishThread* replaced = nullptr;
    {
        // Entered before the worker starts, so its first report finds it.
        std::lock_guard<std::mutex> lock(publishMutex);
        auto found = publishTable.find(id);
        if (found != publishTable.end()) replaced = found->second;
        publishTable[id] = worker;
        worker->startPublish(profile);
    }
    // An id handed out twice: the older worker goes (the pool never does that).
    if (replaced) stopAndDestroy(replaced);
    {
        std::lock_guard<std::mutex> lock(startedPublishMutex);
        startedPublishIds.push_back(id);
        if (profile.mediaType() != MediaType_Video) audioPublishId = id;
    }
    return id;
}

bool ZvMediaSdkPrivate::isPublishing(const std::string& id) {
    std::lock_guard<std::mutex> lock(liveIdMutex);
    return std::find(liveIds.begin(), liveIds.end(), id) != liveIds.end();
}

std::string ZvMediaSdkPrivate::getMediaId() {
    const uint64_t pair = takeIdPair();
    if (pair == 0) return std::string();
    return Tool::mediaId(lowHalf(pair), highHalf(pair));
}

std::string ZvMediaSdkPrivate::getPublishRtmp(const std::string& id) {
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = publishTable.find(id);
    if (found == publishTable.end()) return std::string();
    const ZvAddressList rtmp = ZvMediaHelper::getInstance()->getRtmpList();
    if (rtmp.empty()) return std::string();
    const std::string server = found->second->getPublishIp();
    for (const std::string& entry : rtmp) {
        if (entry.find(server) != std::string::npos) return entry + "/" + id;
    }
    return rtmp.front() + "/" + id;
}

void ZvMediaSdkPrivate::getPublishRtmpAddr(std::string& address, std::string& name, const std::string& id) {
    std::lock_guard<std::mutex> lock(publishMutex);
    if (publishTable.find(id) == publishTable.end()) return;
    const ZvAddressList rtmp = ZvMediaHelper::getInstance()->getRtmpList();
    if (rtmp.empty()) return;
    address = rtmp.front();
    name = id;
}

bool ZvMediaSdkPrivate::isVideoSend(const std::string& id) {
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = publishTable.find(id);
    return found != publishTable.end() && found->second->isVideoSend();
}

void ZvMediaSdkPrivate::setYuvData(const std::string& id, const unsigned char* data, int width, int height) {
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = publishTable.find(id);
    if (found == publishTable.end()) return;
    found->second->setYuvData(data, width, height);
    statistics.countFrame(id);
}

void ZvMediaSdkPrivate::withPublish(const std::string& id, const std::function<void(ZvPublishThread&)>& control) {
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = publishTable.find(id);
    if (found != publishTable.end()) control(*found->second);
}

void ZvMediaSdkPrivate::changeCamera(const std::string& id, const ZvDeviceInfo& camera) {
    queue("changeCamera", [this, id, camera] { withPublish(id, [&](ZvPublishThread& w) { w.changeCamera(camera); }); });
}

void ZvMediaSdkPrivate::changeMic(const ZvDeviceInfo& microphone) {
    queue("changeMic", [this, microphone] {
        std::lock_guard<std::mutex> lock(publishMutex);
        for (auto& entry : publishTable) entry.second->changeMic(microphone);
    });
}

void ZvMediaSdkPrivate::changeSound(const ZvDeviceInfo& speaker) {
    queue("changeSound", [this, speaker] {
        {
            std::lock_guard<std::mutex> lock(publishMutex);
            for (auto& entry : publishTable) entry.second->changeSound(speaker);
        }
        plays.forEach([&](const std::string&, ZvPlayThread& w) { w.changeSound(speaker.deviceIndex()); });
    });
}

void ZvMediaSdkPrivate::setMicMute(const std::string& id, bool mute, bool system) {
    micMuted = mute;
    queue("setMicMute", [this, id, mute, system] {
        withPublish(id, [&](ZvPublishThread& w) { w.setMicMute(mute); });
        if (system) ZvMediaHelper::getInstance()->setMicMute(mute);
    });
}

void ZvMediaSdkPrivate::setSendAudio(const std::string& id, bool on) {
    queue("setSendAudio", [this, id, on] { withPublish(id, [&](ZvPublishThread& w) { w.setSendAudio(on); }); });
}

void ZvMediaSdkPrivate::setSendVideo(const std::string& id, bool on) {
    queue("setSendVideo", [this, id, on] { withPublish(id, [&](ZvPublishThread& w) { w.setSendVideo(on); }); });
}

void ZvMediaSdkPrivate::setPublishCaputrueSound(const std::string& id, bool on) {
    queue("setPublishCaputrueSound",
          [this, id, on] { withPublish(id, [&](ZvPublishThread& w) { w.setPublishCaputrueSound(on); }); });
}

void ZvMediaSdkPrivate::setPcmCapture(const std::string& id, bool on) {
    queue("setPcmCapture", [this, id, on] {
        withPublish(id, [&](ZvPublishThread& w) { w.setPcmCapture(on); });
        ZvMediaHelper::getInstance()->setPcmCapture(on);
    });
}

void ZvMediaSdkPrivate::reconfigPublishVideo(const std::string& id, const ZvMediaProfile& profile) {
    queue("reconfigPublishVideo",
          [this, id, profile] { withPublish(id, [&](ZvPublishThread& w) { w.reconfigPublishVideo(profile); }); });
}

void ZvMediaSdkPrivate::stopPublish(const std::string& id) {
    ZV_MEDIA_LOG("stopPublish:" + id);
    queue("stopPublish", [this, id] { stopPublishTask(id); });
}

ZvPublishThread* ZvMediaSdkPrivate::takePublish(const std::string& id) {
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = publishTable.find(id);
    if (found == publishTable.end()) return nullptr;
    ZvPublishThread* worker = found->second;
    // Out of the table but still known: a report it makes while stopping is ignored.
    retiringPublishes[id] = worker;
    publishTable.erase(found);
    return worker;
}

void ZvMediaSdkPrivate::stopPublishTask(const std::string& id) {
    ZvPublishThread* worker = takePublish(id);
    if (!worker) return;
    ZV_MEDIA_LOG("find id start stop:" + id);
    if (worker->getProfile().mediaType() != MediaType_Video) {
        micMuted = false;
        ZvMediaHelper::getInstance()->setMicMute(false);
    }
    {
        std::lock_guard<std::mutex> lock(startedPublishMutex);
        startedPublishIds.remove(id);
    }
    const bool announced = rooms.dropPublished(id);
    dropPending(id);
    Stream stream;
    if (announced) stream.setStreamInfo(worker->streamJson());
    // Not yet connected: the worker is stopped too, and there is nothing to withdraw.
    retirePublish(id, worker);
    if (!announced) return;
    removeLiveId(id);
    notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
    ZvSignalSdk::getInstance()->stopPublishStream(stream, nullptr);
}

void ZvMediaSdkPrivate::retirePublish(const std::string& id, ZvPublishThread* worker) {
    // The publish lock is not held here: the worker's own reports take it while it stops.
    stopAndDestroy(worker);
    std::lock_guard<std::mutex> lock(publishMutex);
    auto found = retiringPublishes.find(id);
    if (found != retiringPublishes.end() && found->second == worker) retiringPublishes.erase(found);
}

void ZvMediaSdkPrivate::dropPending(const std::string& id) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingPublishIds.erase(id);
}

void ZvMediaSdkPrivate::stopAllPublish() {
    micMuted = false;
    ZvMediaHelper::getInstance()->setMicMute(false);
    {
        std::lock_guard<std::mutex> lock(startedPublishMutex);
        startedPublishIds.clear();
    }
    queue("stopAllPublish", [this] { stopAllPublishTask(); });
}

void ZvMediaSdkPrivate::stopAllPublishTask() {
    std::map<std::string, ZvPublishThread*> stopped;
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        stopped.swap(publishTable);
        for (auto& entry : stopped) retiringPublishes[entry.first] = entry.second;
    }
    for (auto& entry : stopped) {
        Stream stream;
        stream.setStreamInfo(entry.second->streamJson());
        ZvSignalSdk::getInstance()->stopPublishStream(stream, nullptr);
        retirePublish(entry.first, entry.second);
        removeLiveId(entry.first);
        dropPending(entry.first);
        notify([&](ZvMediaListener* listener) { listener->onStreamDestory(entry.first); });
    }
}

size_t ZvMediaSdkPrivate::publishWorkersForTest() {
    std::lock_guard<std::mutex> lock(publishMutex);
    return publishTable.size();
}

}  // namespace zuva
