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

// Freed here, outside the publishes' lock.
void ZvMediaSdkPrivate::releaseReceipt(const ZvPublishReceipt* receipt) { publishes.releaseReceipt(receipt); }

size_t ZvMediaSdkPrivate::receiptsForTest() { return publishes.receiptCount(); }

// ---- worker results -----------------------------------------------------------------------------

void ZvMediaSdkPrivate::mediaSuccess(const std::string& id) {
    std::string description;
    const PublishRegistry::Reporter reporter = publishes.reporter(id, description);
    if (reporter == PublishRegistry::Reporter::Retiring) return;
    if (reporter == PublishRegistry::Reporter::None) {
        publishes.addLive(id);
        notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, true, "", 0); });
        if (rooms.unlist(id)) notify([](ZvMediaListener* listener) { listener->onStreamAll(); });
        return;
    }
    publishes.markPending(id);
    if (hooks.beforeAnnounce) hooks.beforeAnnounce(id);
    Stream stream(ZvSignalSdk::getInstance()->getSelfUser());
    stream.setStreamInfo(description);
    rooms.addPublished(stream);
    announce(id, stream);
}

void ZvMediaSdkPrivate::announce(const std::string& id, const Stream& stream) {
    ReceiptListener* receipt = publishes.keepReceipt(std::make_unique<ZvPublishReceipt>(this, id));
    ZvSignalSdk::getInstance()->startPublishStream(stream, receipt);
}

void ZvMediaSdkPrivate::announcementSucceeded(const std::string& id) {
    if (!publishes.confirmPending(id)) return;
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, true, "", 0); });
}

void ZvMediaSdkPrivate::announcementFailed(const std::string& id, const std::string& text) {
    if (!publishes.takePending(id)) return;
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, false, text, kAnnounceFailedCode); });
    // Once, whatever the number of listeners.
    stopPublish(id);
}

void ZvMediaSdkPrivate::mediaFailed(const std::string& id, const std::string& text, int code) {
    // The worker is the caller: it is destroyed on another thread once it has ended.
    startJob("failed start clean-up", [this, id] {
        if (ZvPublishThread* worker = publishes.take(id)) publishes.retire(id, worker);
        retireFailedStart(id);
    });
    Json::Value record(Json::objectValue);
    record["id"] = id;
    record["error"] = text;
    record["code"] = code;
    ZuvaLog::getInstance()->logError(kStartFailedEvent, json::write(record));
    const bool all = rooms.unlist(id);
    if (all) notify([](ZvMediaListener* listener) { listener->onStreamAll(); });
    notify([&](ZvMediaListener* listener) { listener->onStreamResult(id, false, text, code); });
}

void ZvMediaSdkPrivate::retireFailedStart(const std::string& id) { stopAndDestroy(plays.takeFailed(id)); }

void ZvMediaSdkPrivate::mediaPlayQuit(const std::string& id) {
    writeStdoutLine("mediaPlayQuit:" + id);
    if (!rooms.dropQuitStream(id)) return;
    ZV_MEDIA_LOG("m_playIdSm");
    ZV_MEDIA_LOG("m_playIdSm");
    // The caller may be that very timer: destroyed from its own task, it does not wait for itself.
    cancelPlayQuitTimer(id);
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
    plays.withPlay(rpc.getMessage(), [](ZvPlayThread& w) {
        if (w.isRunning()) w.reconnetPlay();
    });
}

// ---- room streams -------------------------------------------------------------------------------

void ZvMediaSdkPrivate::cancelPlayQuitTimer(const std::string& streamId) {
    if (std::unique_ptr<Timer> timer = rooms.takePlayQuitTimer(streamId)) timer->Expire();
}

void ZvMediaSdkPrivate::expireAll(RoomStreams::Timers timers) {
    for (auto& entry : timers) entry.second->Expire();
}

void ZvMediaSdkPrivate::onStreamCreated(const Stream& given) {
    queue("onStreamCreated", [this, stream = given] {
        const std::string id = stream.getStreamId();
        // First: a quit timer firing now drops the stream's earlier announcement, and the cancel
        // waits for it, so it never drops this one.
        cancelPlayQuitTimer(id);
        const bool played = plays.withPlay(id, [](ZvPlayThread& w) {
            if (w.isRunning()) w.getPlayExist();
        });
        if (played) return;
        // Plays start on this task pool only: none starts between the check and this.
        rooms.addRoomStream(stream);
        startJob("onStreamCreate notice", [this, id, stream] {
            notify([&](ZvMediaListener* listener) { listener->onStreamCreate(id, stream); });
        });
    });
}

void ZvMediaSdkPrivate::onStreamDestroyed(const Stream& stream) {
    const std::string id = stream.getStreamId();
    rooms.forgetPlay(id);
    ZV_MEDIA_LOG("m_playIdSm");
    stopPlay(id);
    queue("onStreamDestroyed", [this, id, status = stream.getStatus_id(), info = stream.getStreamInfo()] {
        writeStdoutLine("onStreamDestroyed" + id + status + info);
        rooms.dropRoomStream(id);
    });
}

void ZvMediaSdkPrivate::onStreamList(const std::list<Stream>& streams) {
    rooms.setStreamList(streams);
    plays.forEach([&](const std::string& id, ZvPlayThread& w) {
        const bool listed = std::any_of(streams.begin(), streams.end(),
                                        [&](const Stream& stream) { return stream.getStreamId() == id; });
        if (!listed) w.getPublishExist();
    });
}

// ---- members ------------------------------------------------------------------------------------

// Queued, as the logout below: the signalling thread that reports it delivers chats and members
// too, so it never waits for the locks of the media tables.
void ZvMediaSdkPrivate::onUserOut(const User& user) {
    queue("onUserOut", [this, user] { userOutTask(user); });
}

void ZvMediaSdkPrivate::userOutTask(const User& user) {
    ZV_MEDIA_LOG("m_playIdSm");
    const std::string userId = user.userId();
    const std::vector<std::string> streamIds = rooms.playsOfUser(userId);
    for (const std::string& streamId : streamIds) {
        rooms.dropRoomStream(streamId);
        ZV_MEDIA_LOG("stop play:" + streamId);
        stopPlayTask(streamId);
    }
    if (!streamIds.empty()) rooms.forgetUser(userId);
    ZV_MEDIA_LOG("m_playIdSm");
}

void ZvMediaSdkPrivate::onUserDisconnect(const User& user) {
    ZV_MEDIA_LOG("m_playIdSm");
    for (const std::string& streamId : rooms.playsOfUser(user.userId())) {
        cancelPlayQuitTimer(streamId);
        auto timer = std::make_unique<Timer>();
        timer->StartTimer(timings.playQuitPeriodMs, [this, streamId] { onPlayTimeout(streamId); });
        // Handed back when the shut-down has closed the timers, or when it replaced one set
        // meanwhile.
        if (std::unique_ptr<Timer> left = rooms.addPlayQuitTimer(streamId, std::move(timer))) left->Expire();
    }
    ZV_MEDIA_LOG("m_playIdSm");
}

void ZvMediaSdkPrivate::onPlayTimeout(const std::string& streamId) {
    if (plays.withPlay(streamId, [](ZvPlayThread& w) { w.getPublishExist(); })) return;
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
    relay.forgetSession();
    mediaHelper.setMicMute(false);
    publishes.clearStarted();
    stopAllPublishTask();
    stopAllPlayTask();
    publishes.forgetAnnouncements();
    expireAll(rooms.clear());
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

size_t ZvMediaSdkPrivate::playQuitTimersForTest() { return rooms.playQuitTimerCount(); }

}  // namespace zuva
