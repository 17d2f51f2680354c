/*
 * Keeps the streams published in the room, and publishes, changes and withdraws this client's own
 * streams and RTMP entries over HTTP. Pushed creations, changes and removals are applied to
 * streamArr, where a stream whose owner is unknown first waits for the user manager's answer. Own
 * publications go through the request pool, and the status id in the reply is stored under a key
 * computed from the published text, which is how a later stop or update finds it. Updates are
 * handed to the room-state manager. stateMutex guards the list and the maps, and is released
 * before receipts are answered or listeners run directly.
 */
#include "Sdk/v3/manager/streammanager.h"

#include <json/json.h>

#include <exception>
#include <utility>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/manager/retrylater.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/statusmanager.h"
#include "Sdk/v3/manager/statusmanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

// The reply's top-level "status_id" when it is a string, else empty.
std::string statusIdOf(const std::string& reply) {
    Json::Value root;
    json::parseObject(reply, root);
    return json::getString(root, "status_id");
}

// What a failed request to the path tells its receipt.
std::string failureText(const HttpRs& result, const char* path) {
    return RoomHttpCall::failureText(result, Url::getInstance()->sdkBaseUrl() + path);
}

// An empty body counts as a failed transfer even if the call succeeded, as there is no code to
// read; a stream publish is then tried again.
bool transferred(const HttpRs& result) { return result.success && !result.replyBody.empty(); }

}  // namespace

// ---- StreamManagerBase ----

StreamManagerBase::StreamManagerBase() = default;
StreamManagerBase::~StreamManagerBase() = default;

// Adding is the same as updating, so a stream pushed twice is held once. The caller of this and
// the other Locked methods must hold stateMutex: they do not take it themselves.
void StreamManagerBase::addStreamLocked(const Stream& stream) { updateStreamLocked(stream); }

// Matches by stream id and puts the new version at the end: a, b, c becomes b, c, a when a is
// updated. An unknown stream is appended, and the result is then an empty Stream.
Stream StreamManagerBase::updateStreamLocked(const Stream& stream) {
    Stream dropped;
    const std::string id = stream.getStreamId();
    for (auto it = streamArr.begin(); it != streamArr.end(); ++it) {
        if (it->getStreamId() == id) {
            dropped = *it;
            // erase ends the iterator, so the entry is copied before it and the loop is left right
            // after.
            streamArr.erase(it);
            break;
        }
    }
    streamArr.push_back(stream);
    return dropped;
}

// Looks by status id, unlike the update and the removal, which compare stream ids: the push that
// ends a stream is matched by its status.
Stream StreamManagerBase::getStreamLocked(const std::string& statusId) const {
    for (const Stream& stream : streamArr) {
        if (stream.getStatus_id() == statusId) return stream;
    }
    return Stream();
}

void StreamManagerBase::removeStreamLocked(const Stream& stream) {
    const std::string id = stream.getStreamId();
    streamArr.remove_if([&id](const Stream& stored) { return stored.getStreamId() == id; });
}

// Callers post this while holding stateMutex, which queues the notifications in the order of the
// list changes. The listener runs later on the notification pool with its own copy, so it may call
// getStreamArr.
void StreamManagerBase::onStreamCreated(const Stream& stream) {
    postToListeners(notifyPool, "StreamManager",
                    [stream](StreamListener* listener) { listener->onStreamCreated(stream); });
}

void StreamManagerBase::onStreamDestroyed(const Stream& stream) {
    postToListeners(notifyPool, "StreamManager",
                    [stream](StreamListener* listener) { listener->onStreamDestroyed(stream); });
}

// ---- StreamManager: life ----

StreamManager::StreamManager() : StreamManager(Timings()) {}

// users keeps the user manager found at construction, so the destructor unregisters at the same
// one even if ZuvaSDKManager::userManager has changed since. That manager has to exist before this
// one for owner lookups to be answered, and has to outlive it.
StreamManager::StreamManager(const Timings& timings)
    : timings(timings),
      lastMediaIdRequest(std::chrono::steady_clock::now()), users(ZuvaSDKManager::userManager) {
    if (users) users->addGetListener(this);
}

StreamManager::~StreamManager() {
    // Done first, so that the user manager no longer holds a pointer to a manager that is being
    // taken apart.
    if (users) users->removeGetListener(this);
    // A retry cut short answers its receipt; then every queued request runs to its end (a retry
    // it would start is refused and answered).
    retries.stop();
    try {
        // The empty task goes in behind the requests already queued, and its future is what the
        // destructor waits on. It has to be committed before close, since a closed pool takes
        // nothing more.
        std::future<void> drained = requestPool.commit([] {});
        requestPool.close();
        drained.wait();
    } catch (const std::exception&) {
        // Already closed: nothing more can be queued.
    }
    // Comes after the wait for the requests, because a running runPublish can still park a
    // receipt.
    for (const auto& parked : takeParkedPublishes()) {
        if (parked.second) parked.second->onError(kDroppedPublish);
    }
}

void StreamManager::log(const char* function, int line, const std::string& text) {
    ZuvaSDK::info(__FILE__, line, function, text);
}


// Also passed by each retry of a publish, so leaving the room during the pause ends the publish
// with kNotInRoom.
bool StreamManager::admitted(const char* function, ReceiptListener* receipt) const {
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    if (userManager && userManager->isLogin()) return true;
    log(function, __LINE__, kNotInRoom);
    if (receipt) receipt->onError(kNotInRoom);
    return false;
}

void StreamManager::queue(std::function<void()> task, ReceiptListener* receipt) {
    try {
        requestPool.commit([task = std::move(task)] {
            // commit hands back a future, which is dropped here, so an exception escaping the task
            // would go unnoticed; it is logged instead.
            try {
                task();
            } catch (const std::exception& error) {
                log("operator()", __LINE__, std::string("StreamManager:request ended early:") + error.what());
            }
        });
    } catch (const std::exception& error) {
        // The task will not run, so the receipt is answered here with the reason.
        log(__FUNCTION__, __LINE__, std::string("StreamManager:request not queued:") + error.what());
        if (receipt) receipt->onError(error.what());
    }
}

void StreamManager::retryLater(std::function<void()> again, ReceiptListener* receipt) {
    // The qualified name reaches the free function, which the member of the same name hides.
    zuva::retryLater(retries, timings.retryDelay, std::move(again), receipt,
                     "StreamManager");
}

// The token is kept beside the body as well: a refusal is recorded with the token that was sent,
// and the session may have been renewed by then.
StreamManager::Request StreamManager::newRequest(Json::Value fields, ReceiptListener* receipt) {
    Request request;
    request.token = RoomHttpCall::session().getSession_token();
    request.receipt = receipt;
    fields["session_token"] = request.token;
    request.body = json::write(fields);
    return request;
}

// Streams and RTMP entries are both published as room states through kAddPath; their requests
// differ in the tag.
StreamManager::Request StreamManager::addRequest(const std::string& text, const char* tag, ReceiptListener* receipt) {
    Json::Value fields(Json::objectValue);
    fields["status_extend"] = text;
    fields["tag"] = tag;
    return newRequest(std::move(fields), receipt);
}

// Computes the key of streamIdMap from the text and the current session id. Publishing, stopping
// and updating all come here, so a stream is found again when its text gives the same stream id.
std::string StreamManager::streamIdOf(const std::string& text) {
    return StreamBean(text, RoomHttpCall::session().getSession_id(), "").toStream().getStreamId();
}

// The swap empties the map in one step under the lock, so a parked receipt goes to one taker.
// Callers answer the receipts after the lock is released, which lets a callback publish again.
std::map<std::string, ReceiptListener*> StreamManager::takeParkedPublishes() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::map<std::string, ReceiptListener*> parked;
    parked.swap(parkedPublishes);
    return parked;
}

// ---- the room's streams ----

std::list<Stream> StreamManager::getStreamArr() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return streamArr;
}

void StreamManager::addStream(const Stream& stream) {
    std::lock_guard<std::mutex> lock(stateMutex);
    addStreamLocked(stream);
}

// The base class is named so that the call does not come back to this method; likewise in the two
// below.
void StreamManager::addListener(StreamListener* listener) { StreamManagerBase::addListener(listener); }
void StreamManager::removeListener(StreamListener* listener) { StreamManagerBase::removeListener(listener); }
void StreamManager::clearListener() { StreamManagerBase::clearListener(); }

void StreamManager::onSecretStreamCreate(const StreamBean& bean) {
    Stream stream = bean.toStream();
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    // For a known owner the stream is completed and announced at once. The user manager is asked
    // before stateMutex is taken, for the same reason as in the lookup at the end.
    if (userManager && userManager->isExistUser(bean.session_id)) {
        stream = userManager->getUser(bean.session_id);
        std::lock_guard<std::mutex> lock(stateMutex);
        addStreamLocked(stream);
        onStreamCreated(stream);
        return;
    }
    bool firstOfOwner = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // operator[] creates an empty list for a new owner, so emptiness has to be read before the
        // push. With two streams of one unknown user, the first finds the list empty and starts a
        // lookup, while the second finds one stream and just waits. The key is the user id,
        // although the lookup goes by session id, because onGetUser finds the list by the user id
        // of the answer.
        std::vector<Stream>& waiting = waitingStreams[bean.getUserId()];
        firstOfOwner = waiting.empty();
        waiting.push_back(stream);
    }
    // One lookup per owner; the owner's later streams wait for the same answer. Asked after the
    // lock is released: the user manager must never wait on this manager's lock.
    if (firstOfOwner && userManager) userManager->getNetUser(bean.session_id);
}

void StreamManager::onGetUser(const User& user) {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto found = waitingStreams.find(user.userId());
    // Answers about users no stream waits for end here, as do those that arrive after
    // onClearStream has dropped the waiting streams.
    if (found == waitingStreams.end()) return;
    // Taken by value: the owner's data is assigned into the copy, which then goes into streamArr.
    for (Stream stream : found->second) {
        stream = user;
        addStreamLocked(stream);
        onStreamCreated(stream);
    }
    // The owner's streams have all been added, so the whole entry goes. A later stream of an owner
    // still unknown starts a new lookup.
    waitingStreams.erase(found);
}

void StreamManager::onSecretStreamDestory(const StreamBean& bean) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The stored stream is found by the status id of the push and then removed by its own stream
    // id. Being a copy, it is still there for the notification after the removal.
    const Stream found = getStreamLocked(bean.status_id);
    log(__FUNCTION__, __LINE__, "stream destory:" + bean.status_id + found.getStatus_id());
    removeStreamLocked(found);
    // Told also when nothing matched: the listeners get an empty stream.
    onStreamDestroyed(found);
}

void StreamManager::onSecretStreamChanged(const Stream& stream) {
    {
        // The lock ends with this block because the listeners are called directly below: one that
        // calls getStreamArr would wait for a mutex its own thread holds.
        std::lock_guard<std::mutex> lock(stateMutex);
        updateStreamLocked(stream);
    }
    forEachListener([&stream](StreamListener* listener) { listener->onStreamChanged(stream); });
}

void StreamManager::onSecretStreamList(const std::list<StreamBean>& beans) {
    // The list goes to the listeners as received; streamArr is neither filled from it nor compared
    // with it.
    std::list<Stream> streams;
    for (const StreamBean& bean : beans) streams.push_back(bean.toStream());
    forEachListener([&streams](StreamListener* listener) { listener->onStreamList(streams); });
}

void StreamManager::onClearStream() {
    // Forgets the status ids of the own publications too, so stopping one of them afterwards
    // answers kNotPublished. Parked publishes are left alone here; onReconnect takes those.
    std::lock_guard<std::mutex> lock(stateMutex);
    streamArr.clear();
    rtmpIdMap.clear();
    waitingStreams.clear();
    streamIdMap.clear();
}

void StreamManager::onReconnect() {
    // The maps are emptied before the receipts are answered, so what a callback publishes anew is
    // not wiped again by this call.
    onClearStream();
    // Every parked publish hears that it was dropped; the facade publishes its streams again.
    for (const auto& parked : takeParkedPublishes()) {
        if (parked.second) parked.second->onError(kDroppedPublish);
    }
}

void StreamManager::clearStreamArr() { onReconnect(); }

// ---- publishing the own streams ----

void StreamManager::sendStream(const std::string& text) { sendStream(text, nullptr); }

void StreamManager::sendStream(const std::string& text, ReceiptListener* receipt) { publishAttempt(text, receipt, 1); }

void StreamManager::publishAttempt(const std::string& text, ReceiptListener* receipt, int attempt) {
    // Runs for retries as well: each attempt checks the room and builds a new request, so it
    // carries the session token of that moment.
    if (!admitted("sendStream", receipt)) return;
    const Request request = addRequest(text, kStreamTag, receipt);
    queue([this, text, request, attempt] { runPublish(text, request, attempt); }, receipt);
}

void StreamManager::runPublish(const std::string& text, const Request& request, int attempt) {
    const HttpRs result = RoomHttpCall::post(kAddPath, request.body, timings.roomCallTimeout);
    ReceiptListener* receipt = request.receipt;
    if (!transferred(result)) {
        RoomHttpCall::recordNoReply(kAddEvent, request.body, result);
        // Either the receipt is answered or a retry is scheduled, not both, so a publish that
        // keeps failing in transfer gets one onError, at the attempt numbered kMaxAttempts.
        const bool lastAttempt = attempt >= kMaxAttempts;
        log("operator()", __LINE__, "StreamManager:public stream failed" + result.getErrorInfo());
        if (lastAttempt && receipt) receipt->onError(failureText(result, kAddPath));
        if (!lastAttempt) {
            retryLater([this, text, receipt, attempt] { publishAttempt(text, receipt, attempt + 1); }, receipt);
        }
        return;
    }
    const std::string failedLine = "StreamManager:public stream failed" + result.replyBody +
                                   " code:" + std::to_string(result.httpCode) +
                                   "url:" + Url::getInstance()->sdkBaseUrl() + kAddPath + " json:" + request.body;
    const int code = ResponseUtils::getCode(result.replyBody);
    if (code != 0) {
        RoomHttpCall::recordRefusal(kAddEvent, request.body, result, request.token);
        log("operator()", __LINE__, failedLine);
        if (code == kSessionInvalidCode) {
            bool parked = false;
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                // emplace keeps an entry that exists: if the same text is already parked, second
                // is false and the newcomer gets onError below, while the receipt parked first
                // stays in place.
                parked = parkedPublishes.emplace(text, receipt).second;
            }
            if (parked) {
                // The session is being renewed; the publish made after it answers this receipt too.
                log("operator()", __LINE__, "StreamManager: disconnect ,reconnect");
                return;
            }
        }
        if (receipt) receipt->onError(failureText(result, kAddPath));
        return;
    }
    const std::string statusId = statusIdOf(result.replyBody);
    // Without a status id the stream could be neither stopped nor updated later, so a reply with
    // code 0 but no id is answered as a failure.
    if (statusId.empty()) {
        log("operator()", __LINE__, failedLine);
        if (receipt) {
            receipt->onError(result.replyBody + "id is empty" + "url:" + Url::getInstance()->sdkBaseUrl() + kAddPath);
        }
        return;
    }
    const std::string streamId = streamIdOf(text);
    ReceiptListener* parkedReceipt = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Publishing the same stream again replaces the older id, so a stop or an update reaches
        // the newest status.
        if (!streamId.empty()) streamIdMap[streamId] = statusId;
        // Looks for an earlier publish of the same text that was parked when its session was
        // refused. It is erased under the lock, so that onReconnect cannot answer its receipt a
        // second time, and is answered below once the lock is free.
        const auto parked = parkedPublishes.find(text);
        if (parked != parkedPublishes.end()) {
            parkedReceipt = parked->second;
            parkedPublishes.erase(parked);
        }
    }
    log("operator()", __LINE__, "StreamManager:public stream was successful" + statusId);
    if (receipt) receipt->onSuccess();
    if (parkedReceipt) parkedReceipt->onSuccess();
}

void StreamManager::stopStream(const std::string& text) { stopStream(text, nullptr); }

void StreamManager::stopStream(const std::string& text, ReceiptListener* receipt) {
    if (!admitted("stopStream", receipt)) return;
    // The id is taken out before the request is sent, so a second stop of the same stream is
    // answered with kNotPublished and sends nothing.
    const std::string statusId = takePublished(streamIdMap, streamIdOf(text), receipt);
    // takePublished has already answered the receipt in this case.
    if (statusId.empty()) return;
    log("stopStream", __LINE__, "stopStream:id:" + statusId);
    queueStop(statusId, receipt, "StreamManager:public stream was successful", "StreamManager:public stream failed");
}

// Serves both id maps. Callers pass the map by reference without holding the lock, so it may be
// read and changed just inside the locked block.
std::string StreamManager::takePublished(std::map<std::string, std::string>& ids, const std::string& key,
                                         ReceiptListener* receipt) {
    std::string statusId;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const auto found = ids.find(key);
        if (found != ids.end()) {
            statusId = found->second;
            ids.erase(found);
        }
    }
    // Not published through this manager (or withdrawn already): nothing to send.
    if (statusId.empty() && receipt) receipt->onError(kNotPublished);
    return statusId;
}

// The two log lines are kept as bare pointers until the task has run, so they must be string
// literals or live as long.
void StreamManager::queueStop(const std::string& statusId, ReceiptListener* receipt, const char* successLine,
                              const char* failureLine) {
    Json::Value fields(Json::objectValue);
    fields["status_id"] = statusId;
    const Request request = newRequest(std::move(fields), receipt);
    queue([this, request, successLine, failureLine] { runStop(request, successLine, failureLine); }, receipt);
}

// Posts once, with no retry: a failed transfer is answered straight away without a text, a refusal
// with the server's reply.
void StreamManager::runStop(const Request& request, const char* successLine, const char* failureLine) {
    const HttpRs result = RoomHttpCall::post(kDeletePath, request.body, timings.roomCallTimeout);
    ReceiptListener* receipt = request.receipt;
    if (!transferred(result)) {
        RoomHttpCall::recordNoReply(kDeleteEvent, request.body, result);
        log("operator()", __LINE__, failureLine + result.getErrorInfo());
        if (receipt) receipt->onError();
        return;
    }
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kDeleteEvent, request.body, result, request.token);
        log("operator()", __LINE__, failureLine + result.replyBody);
        if (receipt) receipt->onError(result.replyBody);
        return;
    }
    log("operator()", __LINE__, successLine);
    if (receipt) receipt->onSuccess();
}

void StreamManager::updateStream(const std::string& text, ReceiptListener* receipt) {
    if (!admitted("updateStream", receipt)) return;
    // The id stays in the map, unlike for a stop, so further updates and the stop still find it.
    forwardUpdate(streamIdMap, streamIdOf(text), text, receipt);
}

void StreamManager::forwardUpdate(const std::map<std::string, std::string>& ids, const std::string& key,
                                  const std::string& text, ReceiptListener* receipt) {
    // Stays empty for an unknown key, which updateStatus refuses. The lock is released before that
    // call, so stateMutex is not held while the other manager works.
    std::string statusId;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const auto found = ids.find(key);
        if (found != ids.end()) statusId = found->second;
    }
    // The room-state manager sends the update and answers the receipt (an empty id included).
    if (StatusManagerListener* statuses = ZuvaSDKManager::statusManager) {
        statuses->updateStatus(statusId, text, receipt);
    } else if (receipt) {
        receipt->onError();
    }
}

// ---- RTMP entries ----

std::string StreamManager::rtmpKey(const std::string& text) {
    Json::Value root;
    if (!json::parseObject(text, root)) return std::string();
    // A missing field counts as 0: aid 5 with vid 7 gives "5_7", and aid 5 alone gives "5_0". A
    // field that is present but cannot be read as an integer gives the empty key.
    int64_t aid = 0;
    int64_t vid = 0;
    if (root.isMember("aid") && !json::tryGetInt64(root, "aid", aid)) return std::string();
    if (root.isMember("vid") && !json::tryGetInt64(root, "vid", vid)) return std::string();
    return std::to_string(aid) + "_" + std::to_string(vid);
}

void StreamManager::sendRtmp(const std::string& text, ReceiptListener* receipt) {
    if (!admitted("sendRtmp", receipt)) return;
    const Request request = addRequest(text, kRtmpTag, receipt);
    // The settings may carry the stream key: only the entry's key reaches the log.
    log("sendRtmp", __LINE__,
        "StreamManager:public stream" + StatusManager::bodyWithoutPayload(request.body) + " rtmp:" + rtmpKey(text));
    queue([this, text, request] { runRtmpPublish(text, request); }, receipt);
}

// Posts once, where runPublish would try again, and parks nothing: a refusal for whatever reason
// goes straight to the receipt.
void StreamManager::runRtmpPublish(const std::string& text, const Request& request) {
    const HttpRs result = RoomHttpCall::post(kAddPath, request.body, timings.roomCallTimeout);
    ReceiptListener* receipt = request.receipt;
    const std::string loggedBody = StatusManager::bodyWithoutPayload(request.body);
    if (!transferred(result)) {
        RoomHttpCall::recordNoReply(kAddEvent, loggedBody, result);
        if (receipt) {
            log("operator()", __LINE__, "StreamManager:public stream failed");
            receipt->onError();
        }
        return;
    }
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kAddEvent, loggedBody, result, request.token);
        log("operator()", __LINE__, "StreamManager:public stream failed" + result.replyBody);
        if (receipt) receipt->onError(result.replyBody);
        return;
    }
    const std::string statusId = statusIdOf(result.replyBody);
    const std::string key = rtmpKey(text);
    // An empty key is not stored, because settings without a readable key would otherwise all
    // share one entry.
    if (!statusId.empty() && !key.empty()) {
        std::lock_guard<std::mutex> lock(stateMutex);
        rtmpIdMap[key] = statusId;
    }
    log("operator()", __LINE__, "StreamManager:rtmp stream was successful" + result.replyBody);
    if (receipt) receipt->onSuccess();
}

void StreamManager::stopRtmp(const std::string& text, ReceiptListener* receipt) {
    if (!admitted("stopRtmp", receipt)) return;
    // Just aid and vid have to match the published entry; the other settings in the text may
    // differ.
    const std::string statusId = takePublished(rtmpIdMap, rtmpKey(text), receipt);
    if (statusId.empty()) return;
    log("stopRtmp", __LINE__, "stopStream rtmp:id:" + statusId);
    queueStop(statusId, receipt, "StreamManager:stop rtmp was successful", "StreamManager:stop rtmp stream failed");
}

void StreamManager::updateRtmp(const std::string& text, ReceiptListener* receipt) {
    if (!admitted("updateRtmp", receipt)) return;
    // The new text serves twice: its aid and vid find the status id, and the whole of it is sent
    // as the new payload.
    forwardUpdate(rtmpIdMap, rtmpKey(text), text, receipt);
}

// ---- media ids ----

void StreamManager::getMediaIs(const std::string& indexExtend, int num) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const auto now = std::chrono::steady_clock::now();
        // mediaIdRequested lets the first call through, since lastMediaIdRequest starts at
        // construction time. Later calls are dropped silently until the interval has passed,
        // counted from the last accepted call: with an interval of 1000 ms, a call after 400 ms
        // returns and one after 1000 ms goes on. Checking and setting under one lock keeps two
        // threads from both passing.
        if (mediaIdRequested && now - lastMediaIdRequest < timings.mediaIdInterval) return;
        mediaIdRequested = true;
        lastMediaIdRequest = now;
    }
    Json::Value root(Json::objectValue);
    root["index_extend"] = indexExtend;
    root["num"] = num;
    root["session_token"] = RoomHttpCall::session().getSession_token();
    root["tag"] = kMediaIdTag;
    const std::string body = json::write(root);
    log("getMediaIs", __LINE__, "StreamManager:getMediaIs start");
    // There is no receipt for this request: the result reaches the listeners through onMediaIds,
    // and a failed transfer is just recorded and logged.
    queue([this, body] { runMediaIds(body); }, nullptr);
}

void StreamManager::runMediaIds(const std::string& body) {
    const HttpRs result = RoomHttpCall::post(kMediaIdPath, body, timings.roomCallTimeout);
    if (!transferred(result)) {
        RoomHttpCall::recordNoReply(kMediaIdEvent, body, result);
        log("operator()", __LINE__, "StreamManager:getMediaIs rtmp stream failed");
        return;
    }
    log("operator()", __LINE__, "StreamManager:getMediaIs rtmp" + result.replyBody);
    Json::Value reply;
    if (!json::parse(result.replyBody, reply)) {
        log("operator()", __LINE__, "StreamManager:getMediaIs json failed");
        return;
    }
    // The ids are expected as a bare JSON array, with no code to check first; valid JSON of
    // another shape ends here without a callback.
    if (!reply.isArray()) return;
    // Elements are judged one by one: [12, -1, 2.5, "x"] leaves just 12.
    std::list<unsigned int> ids;
    for (const Json::Value& element : reply) {
        // Anything but a whole number that fits is no media id.
        if (element.isUInt()) ids.push_back(element.asUInt());
    }
    // Listeners are not called with an empty list, so onMediaIds brings at least one id.
    if (ids.empty()) return;
    forEachListener([&ids](StreamListener* listener) { listener->onMediaIds(ids); });
}

}  // namespace zuva
