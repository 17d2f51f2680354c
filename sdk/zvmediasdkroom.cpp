// Start results of the workers and the room's stream and member events.

#include <json/json.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "private/zvcamerathread.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

void ZvPublishReceipt::onSuccess() {
    if (answered.exchange(true)) return;
    owner->announcementSucceeded(id);
    owner->releaseReceipt(this);  // last: this object is gone after it
}

void ZvPublishReceipt::onError(const std::string& text) {
    if (answered.exchange(true)) return;
    owner->announcementFailed(id, text);
    owner->releaseReceipt(this);  // last: this object is gone after it
}

void ZvMediaSdkPrivate::releaseReceipt(const ZvPublishReceipt* receipt) {
    std::unique_ptr<ZvPublishReceipt> answered;
    {
        std::lock_guard<std::mutex> lock(receiptMutex);
        auto found =
            std::find_if(receipts.begin(), receipts.end(), [&](const auto& kept) { return kept.get() == receipt; });
        if (found == receipts.end()) return;
        answered = std::move(*found);
        receipts.erase(found);
    }
}

size_t ZvMediaSdkPrivate::receiptsForTest() {
    std::lock_guard<std::mutex> lock(receiptMutex);
    return receipts.size();
}

void ZvMediaSdkPrivate::addLiveId(const std::string& id) {
    std::lock_guard<std::mutex> lock(liveIdMutex);
    if (std::find(liveIds.begin(), liveIds.end(), id) == liveIds.end()) liveIds.push_back(id);
}

void ZvMediaSdkPrivate::removeLiveId(const std::string& id) {
    std::lock_guard<std::mutex> lock(liveIdMutex);
    liveIds.remove(id);
}

// ---- worker results -----------------------------------------------------------------------------

void ZvMediaSdkPrivate::mediaSuccess(const std::string& id) {
    bool publish = false;
    bool retiring = false;
    std::string description;
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        auto found = publishTable.find(id);
        publish = found != publishTable.end();
        retiring = retiringPublishes.count(id) > 0;
        // The worker reports on its own thread, so it is alive meanwhile.
        if (publish) description = found->second->streamJson();
    }
    if (retiring) return;
    if (!publish) {
        addLiveId(id);
        notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, true, "", 0); });
        if (updateStreamList(id)) notify([](ZvMediaListener* listener) { listener->onStreamAll(); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingPublishIds.insert(id);
    }
    Stream stream(ZvSignalSdk::getInstance()->getSelfUser());
    stream.setStreamInfo(description);
    {
        std::lock_guard<std::mutex> lock(publishedStreamMutex);
        publishedStreams[stream.getStreamId()] = stream;
    }
    announce(id, stream);
}

void ZvMediaSdkPrivate::announce(const std::string& id, const Stream& stream) {
    ZvPublishReceipt* receipt = nullptr;
    {
        std::lock_guard<std::mutex> lock(receiptMutex);
        receipts.push_back(std::make_unique<ZvPublishReceipt>(this, id));
        receipt = receipts.back().get();
    }
    ZvSignalSdk::getInstance()->startPublishStream(stream, receipt);
}

bool ZvMediaSdkPrivate::takePending(const std::string& id) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    return pendingPublishIds.erase(id) > 0;
}

void ZvMediaSdkPrivate::announcementSucceeded(const std::string& id) {
    if (!takePending(id)) return;
    addLiveId(id);
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, true, "", 0); });
}

void ZvMediaSdkPrivate::announcementFailed(const std::string& id, const std::string& text) {
    if (!takePending(id)) return;
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, false, text, kAnnounceFailedCode); });
    // Once, whatever the number of listeners.
    stopPublish(id);
}

void ZvMediaSdkPrivate::mediaFailed(const std::string& id, const std::string& text, int code) {
    // The worker is the caller: it is destroyed on another thread once it has ended.
    startJob("failed start clean-up", [this, id] {
        if (ZvPublishThread* worker = takePublish(id)) retirePublish(id, worker);
        retireFailedStart(id);
    });
    Json::Value record(Json::objectValue);
    record["id"] = id;
    record["error"] = text;
    record["code"] = code;
    ZuvaLog::getInstance()->logError(kStartFailedEvent, json::write(record));
    const bool all = updateStreamList(id);
    if (all) notify([](ZvMediaListener* listener) { listener->onStreamAll(); });
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, false, text, code); });
}

bool ZvMediaSdkPrivate::hasFailed(const ZvThread& worker) {
    return !worker.isRunning() || (worker.isInit() && !worker.isSuccess());
}

void ZvMediaSdkPrivate::retireFailedStart(const std::string& id) {
    ZvPlayThread* play = nullptr;
    {
        std::lock_guard<std::mutex> lock(playMutex);
        auto found = playTable.find(id);
        // A stop or a new start may have taken its place meanwhile.
        if (found != playTable.end() && hasFailed(*found->second)) {
            play = found->second;
            playTable.erase(found);
        }
    }
    stopAndDestroy(play);
}

bool ZvMediaSdkPrivate::updateStreamList(const std::string& id) {
    std::lock_guard<std::mutex> lock(streamListMutex);
    const bool hadStreams = !streamList.empty();
    const bool listed = std::any_of(streamList.begin(), streamList.end(),
                                    [&](const Stream& stream) { return stream.getStreamId() == id; });
    if (!listed) return false;
    streamList.remove_if([&](const Stream& stream) { return stream.getStreamId() == id; });
    return hadStreams && streamList.empty();
}

void ZvMediaSdkPrivate::mediaPlayQuit(const std::string& id) {
    writeStdoutLine("mediaPlayQuit:" + id);
    {
        std::lock_guard<std::mutex> lock(roomStreamMutex);
        auto found = roomStreams.find(id);
        if (found == roomStreams.end()) return;
        ZV_MEDIA_LOG("m_playIdSm");
        {
            std::lock_guard<std::mutex> userLock(userPlayMutex);
            auto entry =
                std::find_if(m_playIdSm.begin(), m_playIdSm.end(), [&](const auto& pair) { return pair.second == id; });
            if (entry != m_playIdSm.end()) m_playIdSm.erase(entry);
        }
        ZV_MEDIA_LOG("m_playIdSm");
        roomStreams.erase(found);
    }
    // Cancelled on a thread of its own: the caller may be that very timer.
    startJob("play-quit timer cancel", [this, id] { cancelPlayQuitTimer(id); });
    stopPlay(id);
}

void ZvMediaSdkPrivate::mediaReconnect(const std::string& id, const std::string& json) {
    writeStdoutLine("mediaReconnect:" + json);
    ZvSignalSdk::getInstance()->sendBroadcastRpc(id, kReconnectRpcType, 0, nullptr);
}

void ZvMediaSdkPrivate::onRpcReceive(const Rpc& rpc) {
    if (rpc.getType() != kReconnectRpcType) return;
    // Only a member of the room may make a play reconnect.
    const std::string sender = rpc.getSend_session_id();
    const std::list<User> members = ZvSignalSdk::getInstance()->getUserList();
    const bool member = !sender.empty() && std::any_of(members.begin(), members.end(), [&](const User& user) {
        return user.getSession_id() == sender;
    });
    if (!member) {
        ZV_MEDIA_LOG("reconnect call ignored: the sender is no member of the room");
        return;
    }
    std::lock_guard<std::mutex> lock(playMutex);
    auto found = playTable.find(rpc.getMessage());
    if (found != playTable.end() && found->second->isRunning()) found->second->reconnetPlay();
}

// ---- room streams -------------------------------------------------------------------------------

void ZvMediaSdkPrivate::cancelPlayQuitTimer(const std::string& streamId) {
    std::unique_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> lock(playQuitMutex);
        auto found = playQuitTimers.find(streamId);
        if (found == playQuitTimers.end()) return;
        timer = std::move(found->second);
        playQuitTimers.erase(found);
    }
    timer->Expire();
}

void ZvMediaSdkPrivate::onStreamCreated(const Stream& given) {
    queue("onStreamCreated", [this, stream = given] {
        const std::string id = stream.getStreamId();
        cancelPlayQuitTimer(id);
        std::lock_guard<std::mutex> roomLock(roomStreamMutex);
        std::lock_guard<std::mutex> playLock(playMutex);
        auto played = playTable.find(id);
        if (played == playTable.end()) {
            roomStreams[id] = stream;
            startJob("onStreamCreate notice", [this, id, stream] {
                notify([&](ZvMediaListener* listener) { listener->onStreamCreate(id, stream); });
            });
        } else if (played->second->isRunning()) {
            played->second->getPlayExist();
        }
    });
}

void ZvMediaSdkPrivate::onStreamDestroyed(const Stream& stream) {
    const std::string id = stream.getStreamId();
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        auto entry =
            std::find_if(m_playIdSm.begin(), m_playIdSm.end(), [&](const auto& pair) { return pair.second == id; });
        if (entry != m_playIdSm.end()) m_playIdSm.erase(entry);
    }
    ZV_MEDIA_LOG("m_playIdSm");
    stopPlay(id);
    queue("onStreamDestroyed", [this, id, status = stream.getStatus_id(), info = stream.getStreamInfo()] {
        writeStdoutLine("onStreamDestroyed" + id + status + info);
        std::lock_guard<std::mutex> lock(roomStreamMutex);
        roomStreams.erase(id);
    });
}

void ZvMediaSdkPrivate::onStreamList(const std::list<Stream>& streams) {
    {
        std::lock_guard<std::mutex> lock(streamListMutex);
        streamList = streams;
    }
    // The play lock is taken after the list's is released: a starting play holds it while its
    // worker's result needs the list's.
    std::lock_guard<std::mutex> lock(playMutex);
    for (auto& entry : playTable) {
        const bool listed = std::any_of(streams.begin(), streams.end(),
                                        [&](const Stream& stream) { return stream.getStreamId() == entry.first; });
        if (!listed) entry.second->getPublishExist();
    }
}

// ---- members ------------------------------------------------------------------------------------

// Queued, as the logout below: the signalling thread that reports it delivers chats and members
// too, so it never waits for the locks of the media tables.
void ZvMediaSdkPrivate::onUserOut(const User& user) {
    queue("onUserOut", [this, user] { userOutTask(user); });
}

void ZvMediaSdkPrivate::userOutTask(const User& user) {
    ZV_MEDIA_LOG("m_playIdSm");
    std::multimap<std::string, std::string> copy;
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        copy = m_playIdSm;
    }
    const std::string userId = user.userId();
    bool matched = false;
    for (auto range = copy.equal_range(userId); range.first != range.second; ++range.first) {
        matched = true;
        const std::string streamId = range.first->second;
        {
            std::lock_guard<std::mutex> lock(roomStreamMutex);
            roomStreams.erase(streamId);
        }
        ZV_MEDIA_LOG("stop play:" + streamId);
        stopPlayTask(streamId);
    }
    if (matched) {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        m_playIdSm.erase(userId);
    }
    ZV_MEDIA_LOG("m_playIdSm");
}

void ZvMediaSdkPrivate::onUserDisconnect(const User& user) {
    ZV_MEDIA_LOG("m_playIdSm");
    std::multimap<std::string, std::string> copy;
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        copy = m_playIdSm;
    }
    for (auto range = copy.equal_range(user.userId()); range.first != range.second; ++range.first) {
        const std::string streamId = range.first->second;
        cancelPlayQuitTimer(streamId);
        auto timer = std::make_unique<Timer>();
        timer->StartTimer(timings.playQuitPeriodMs, [this, streamId] { onPlayTimeout(streamId); });
        std::lock_guard<std::mutex> lock(playQuitMutex);
        if (shut.load()) {
            timer->Expire();
            continue;
        }
        playQuitTimers[streamId] = std::move(timer);
    }
    ZV_MEDIA_LOG("m_playIdSm");
}

void ZvMediaSdkPrivate::onPlayTimeout(const std::string& streamId) {
    {
        std::lock_guard<std::mutex> lock(playMutex);
        auto found = playTable.find(streamId);
        if (found != playTable.end()) {
            found->second->getPublishExist();
            return;
        }
    }
    mediaPlayQuit(streamId);
}

void ZvMediaSdkPrivate::onUserIn(const User& /*user*/) {}

void ZvMediaSdkPrivate::onSessionOff() {
    ZV_MEDIA_LOG("onSessionOff");
    onLogout();
}

void ZvMediaSdkPrivate::onLogout() {
    stopAllDone = false;
    queue("onLogout", [this] { logoutTask(); });
}

// The stops run here rather than queued again: a start queued after the logout comes after them.
void ZvMediaSdkPrivate::logoutTask() {
    micResetMark = false;
    speakerResetMark = false;
    micMuted = false;
    ZvMediaHelper::getInstance()->setMicMute(false);
    {
        std::lock_guard<std::mutex> lock(startedPublishMutex);
        startedPublishIds.clear();
    }
    stopAllPublishTask();
    stopAllPlayTask();
    {
        std::lock_guard<std::mutex> lock(liveIdMutex);
        liveIds.clear();
    }
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingPublishIds.clear();
    }
    {
        std::lock_guard<std::mutex> lock(streamListMutex);
        streamList.clear();
    }
    {
        std::lock_guard<std::mutex> lock(roomStreamMutex);
        roomStreams.clear();
    }
    std::map<std::string, std::unique_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> lock(playQuitMutex);
        timers.swap(playQuitTimers);
    }
    for (auto& entry : timers) entry.second->Expire();
    {
        std::lock_guard<std::mutex> lock(userPlayMutex);
        m_playIdSm.clear();
    }
    {
        std::lock_guard<std::mutex> lock(publishedStreamMutex);
        publishedStreams.clear();
    }
    // Previews are stopped as well: a camera left open after the lesson stays lit. A preview whose
    // start was queued before the logout is in the table by now.
    std::vector<std::string> previews;
    {
        std::lock_guard<std::mutex> lock(cameraMutex);
        for (const auto& entry : cameraTable) previews.push_back(entry.first);
    }
    for (const std::string& id : previews) stopPreviewTask(id);
    ZuvaLog::getInstance()->uploadAllLog();
}

size_t ZvMediaSdkPrivate::playQuitTimersForTest() {
    std::lock_guard<std::mutex> lock(playQuitMutex);
    return playQuitTimers.size();
}

}  // namespace zuva
