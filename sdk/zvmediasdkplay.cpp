// Playing operations of the media SDK.

#include <algorithm>

#include "private/zvplaythread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

void ZvMediaSdkPrivate::startPlay(const std::string& id, const ZvMediaProfile& profile) {
    queue("startPlay", [this, id, profile] { startPlayTask(id, profile); });
}

// The worker is entered and started under the locks; its set-up (server attempts, gaps) runs on its
// own thread and ends in mediaSuccess or mediaFailed, so this task never waits for it.
void ZvMediaSdkPrivate::startPlayTask(const std::string& id, const ZvMediaProfile& given) {
    deviceTests.stopSound();
    // Copied out: a publisher quitting meanwhile drops the room stream and queues the stop of this
    // play behind this task, so no play outlives its announcement.
    const std::optional<Stream> announced = rooms.roomStream(id);
    if (!announced) return;
    std::lock_guard<std::mutex> playLock(playMutex);
    auto running = playTable.find(id);
    if (running != playTable.end()) {
        ZvPlayThread* earlier = running->second;
        if (!hasFailed(*earlier)) {
            ZV_MEDIA_LOG("find play id ,reconnect" + id);
            earlier->reconnetPlay();
            return;
        }
        // Its start failed and its clean-up has not come yet: replaced by a new start.
        playTable.erase(running);
        startJob("failed play clean-up", [earlier] { stopAndDestroy(earlier); });
    }
    const Stream& stream = *announced;
    ZV_MEDIA_LOG("m_playIdSm");
    rooms.addUserPlay(stream.userId(), stream.getStreamId());
    ZV_MEDIA_LOG("m_playIdSm");
    const ZvMediaProfile profile = ZvMediaHelper::getInstance()->getProfile(stream, given);
    setSpeakerUuid(given.soundInfo().deviceUuid());
    auto* worker = new ZvPlayThread(timings.streams);
    worker->setMediaCallback(this);
    playTable[id] = worker;
    ZV_MEDIA_LOG("start play:" + id);
    worker->startPlay(profile);
}

void ZvMediaSdkPrivate::stopPlay(const std::string& id) {
    queue("stopPlay", [this, id] { stopPlayTask(id); });
}

void ZvMediaSdkPrivate::stopPlayTask(const std::string& id) {
    ZvPlayThread* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(playMutex);
        auto found = playTable.find(id);
        if (found == playTable.end()) return;
        worker = found->second;
        stopAndDestroy(worker);
        playTable.erase(found);
    }
    removeLiveId(id);
    notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
}

void ZvMediaSdkPrivate::stopAllPlay() {
    stopAllDone = false;
    queue("stopAllPlay", [this] { stopAllPlayTask(); });
}

void ZvMediaSdkPrivate::stopAllPlayTask() {
    std::vector<std::string> stopped;
    std::vector<std::string> ended;
    {
        std::lock_guard<std::mutex> lock(playMutex);
        stopAllDone = playTable.empty();
        for (auto& entry : playTable) {
            // A running play is stopped and told; one that ended by itself is only destroyed.
            (entry.second->isRunning() ? stopped : ended).push_back(entry.first);
            stopAndDestroy(entry.second);
        }
        playTable.clear();
    }
    // Neither stays live.
    for (const std::string& id : ended) removeLiveId(id);
    for (const std::string& id : stopped) {
        removeLiveId(id);
        notify([&](ZvMediaListener* listener) { listener->onStreamDestory(id); });
    }
    stopAllDone = true;
}

bool ZvMediaSdkPrivate::isStopAllFinished() {
    std::lock_guard<std::mutex> lock(playMutex);
    return playTable.empty();
}

void ZvMediaSdkPrivate::enablePlaySound(const std::string& id, bool on) {
    queue("enablePlaySound", [this, id, on] {
        std::lock_guard<std::mutex> lock(playMutex);
        auto found = playTable.find(id);
        if (found != playTable.end()) found->second->setEnablePlayAudio(on);
    });
}

bool ZvMediaSdkPrivate::isPlayingByUserId(const std::string& userId) {
    ZV_MEDIA_LOG("m_playIdSm");
    const std::optional<std::string> played = rooms.firstPlayOfUser(userId);
    ZV_MEDIA_LOG("m_playIdSm");
    return played && isPublishing(*played);
}

Stream ZvMediaSdkPrivate::getStreamInfo(const std::string& id) { return rooms.streamInfo(id); }

size_t ZvMediaSdkPrivate::playWorkersForTest() {
    std::lock_guard<std::mutex> lock(playMutex);
    return playTable.size();
}

}  // namespace zuva
