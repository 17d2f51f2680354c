// Playing operations of the media SDK.

#include <algorithm>
#include <thread>

#include "private/zvplaythread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

void ZvMediaSdkPrivate::startPlay(const std::string& id, const ZvMediaProfile& profile) {
    queue("startPlay", [this, id, profile] { startPlayTask(id, profile); });
}

void ZvMediaSdkPrivate::startPlayTask(const std::string& id, const ZvMediaProfile& given) {
    closeSoundTest();
    std::lock_guard<std::mutex> roomLock(roomStreamMutex);
    auto announced = roomStreams.find(id);
    if (announced == roomStreams.end()) return;
    std::lock_guard<std::mutex> playLock(playMutex);
    auto running = playTable.find(id);
    if (running != playTable.end()) {
        ZV_MEDIA_LOG("find play id ,reconnect" + id);
        running->second->reconnetPlay();
        return;
    }
    const Stream stream = announced->second;
    ZV_MEDIA_LOG("m_playIdSm");
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        m_playIdSm.emplace(stream.userId(), stream.getStreamId());
    }
    ZV_MEDIA_LOG("m_playIdSm");
    const ZvMediaProfile profile = ZvMediaHelper::getInstance()->getProfile(stream, given);
    setSpeakerUuid(given.soundInfo().deviceUuid());
    auto* worker = new ZvPlayThread(timings.streams);
    worker->setMediaCallback(this);
    playTable[id] = worker;
    ZV_MEDIA_LOG("start play:" + id);
    worker->startPlay(profile);
    while (!worker->isInit()) std::this_thread::sleep_for(kWorkerPoll);
    if (!worker->isSuccess()) {
        playTable.erase(id);
        stopAndDestroy(worker);
    }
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
    std::multimap<std::string, std::string> copy;
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        copy = m_playIdSm;
    }
    ZV_MEDIA_LOG("m_playIdSm");
    auto found = copy.find(userId);
    return found != copy.end() && isPublishing(found->second);
}

Stream ZvMediaSdkPrivate::getStreamInfo(const std::string& id) {
    std::lock_guard<std::mutex> publishedLock(publishedStreamMutex);
    auto own = publishedStreams.find(id);
    if (own != publishedStreams.end()) return own->second;
    std::lock_guard<std::mutex> roomLock(roomStreamMutex);
    auto room = roomStreams.find(id);
    if (room != roomStreams.end()) return room->second;
    return Stream();
}

size_t ZvMediaSdkPrivate::playWorkersForTest() {
    std::lock_guard<std::mutex> lock(playMutex);
    return playTable.size();
}

}  // namespace zuva
