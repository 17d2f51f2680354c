// Playing operations of the media SDK.

#include <algorithm>

#include "private/zvplaythread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

void ZvMediaSdkPrivate::startPlay(const std::string& id, const ZvMediaProfile& profile) {
    queue("startPlay", [this, id, profile] { startPlayTask(id, profile); });
}

// The worker's set-up (server attempts, gaps) runs on its own thread and ends in mediaSuccess or
// mediaFailed, so this task never waits for it.
void ZvMediaSdkPrivate::startPlayTask(const std::string& id, const ZvMediaProfile& given) {
    deviceTests.stopSound();
    // Copied out: a publisher quitting meanwhile drops the room stream and queues the stop of this
    // play behind this task, so no play outlives its announcement.
    const std::optional<Stream> announced = rooms.roomStream(id);
    if (!announced) return;
    ZvPlayThread* failed = nullptr;
    if (plays.reconnectRunning(id, failed)) {
        ZV_MEDIA_LOG("find play id ,reconnect" + id);
        return;
    }
    if (failed) startJob("failed play clean-up", [failed] { stopAndDestroy(failed); });
    const Stream& stream = *announced;
    // The shut-down drains this task first: the wait ends with it.
    const std::optional<ZvMediaProfile> profile =
        mediaHelper.getProfile(stream, given, [this](std::chrono::milliseconds step) { return sleepUnlessShut(step); });
    if (!profile) {
        // No id came in time (or the SDK is stopping): the play fails instead of holding this task.
        ZV_MEDIA_LOG("start play failed: " + id + " " + noMediaIdText());
        mediaFailed(id, noMediaIdText(), kNoMediaIdCode);
        return;
    }
    ZV_MEDIA_LOG("m_playIdSm");
    rooms.addUserPlay(stream.userId(), stream.getStreamId());
    ZV_MEDIA_LOG("m_playIdSm");
    relay.setSpeakerUuid(given.soundInfo().deviceUuid());
    auto* worker = new ZvPlayThread(timings.streams);
    worker->setMediaCallback(this);
    ZV_MEDIA_LOG("start play:" + id);
    plays.start(id, worker, *profile);
}

void ZvMediaSdkPrivate::stopPlay(const std::string& id) {
    queue("stopPlay", [this, id] { stopPlayTask(id); });
}

void ZvMediaSdkPrivate::stopPlayTask(const std::string& id) {
    ZvPlayThread* worker = plays.take(id);
    if (!worker) return;
    plays.retire(worker);
    publishes.removeLive(id);
    notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
}

void ZvMediaSdkPrivate::stopAllPlay() {
    stopAllDone = false;
    queue("stopAllPlay", [this] { stopAllPlayTask(); });
}

void ZvMediaSdkPrivate::stopAllPlayTask() {
    std::vector<std::string> stopped;
    std::vector<std::string> ended;
    const std::map<std::string, ZvPlayThread*> taken = plays.takeAll();
    stopAllDone = taken.empty();
    for (const auto& entry : taken) {
        // A running play is stopped and told; one that ended by itself is only destroyed.
        (entry.second->isRunning() ? stopped : ended).push_back(entry.first);
        plays.retire(entry.second);
    }
    // Neither stays live.
    for (const std::string& id : ended) publishes.removeLive(id);
    for (const std::string& id : stopped) {
        publishes.removeLive(id);
        notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
    }
    stopAllDone = true;
}

bool ZvMediaSdkPrivate::isStopAllFinished() { return plays.isEmpty(); }

void ZvMediaSdkPrivate::enablePlaySound(const std::string& id, bool on) {
    queue("enablePlaySound",
          [this, id, on] { plays.withPlay(id, [&](ZvPlayThread& w) { w.setEnablePlayAudio(on); }); });
}

void ZvMediaSdkPrivate::enablePlayVideo(const std::string& id, bool on) {
    // Not queued behind the play's start, which may wait for media ids meanwhile.
    plays.setVideo(id, on);
}

bool ZvMediaSdkPrivate::isPlayingByUserId(const std::string& userId) {
    ZV_MEDIA_LOG("m_playIdSm");
    const std::optional<std::string> played = rooms.firstPlayOfUser(userId);
    ZV_MEDIA_LOG("m_playIdSm");
    return played && isPublishing(*played);
}

Stream ZvMediaSdkPrivate::getStreamInfo(const std::string& id) { return rooms.streamInfo(id); }

size_t ZvMediaSdkPrivate::playWorkersForTest() { return plays.count(); }

}  // namespace zuva
