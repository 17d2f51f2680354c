/*
 * Sends this client's room states to the server over HTTP and, separately, keeps the states the
 * server pushes. A publish or an update goes from its attempt method, which checks the room and
 * builds the body, through the request queue to its run method, which posts it and either answers
 * the receipt or schedules the next attempt; a removal takes a similar way but is posted once. A
 * successful request does not touch the stored map, which changes through the onSecret callbacks
 * and onClearStatus alone. One mutex guards that map, and listeners and receipts are called with
 * it released.
 */
#include "Sdk/v3/manager/statusmanager.h"

#include <json/json.h>

#include <exception>
#include <utility>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/url.h"
#include "Sdk/v3/entity/api/streambean.h"
#include "Sdk/v3/manager/retrylater.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

// ---- StatusManagerBase ----

StatusManagerBase::StatusManagerBase() = default;
StatusManagerBase::~StatusManagerBase() = default;

// A status id already present is not looked for: the same id added twice under one tag is held
// twice, and a single removal takes out the older entry.
void StatusManagerBase::addStatus(const Status& status) {
    const std::string tag = status.getTag();
    if (tag.empty()) return;
    std::lock_guard<std::mutex> lock(statusMutex);
    statusMap[tag].push_back(status);
}

// Searches the list of the status's own tag, so both tag and id must match what is stored. The
// result is a copy of the stored entry, not of the argument.
Status StatusManagerBase::removeStatus(const Status& status) {
    std::lock_guard<std::mutex> lock(statusMutex);
    const auto list = statusMap.find(status.getTag());
    if (list == statusMap.end()) return Status();
    const std::string id = status.getStatus_id();
    Status removed;
    for (auto it = list->second.begin(); it != list->second.end(); ++it) {
        if (it->getStatus_id() == id) {
            // Copied out first, because erase destroys the element. It also ends the iterator, so
            // the loop must stop before ++it.
            removed = *it;
            list->second.erase(it);
            break;
        }
    }
    // A tag whose last status has gone loses its key, so the map holds no empty lists.
    if (list->second.empty()) statusMap.erase(list);
    return removed;
}

// The map is keyed by tag, so finding a status by id alone means walking the lists. A copy is
// returned because a reference would outlive the lock.
Status StatusManagerBase::getStatus(const std::string& statusId) const {
    std::lock_guard<std::mutex> lock(statusMutex);
    for (const auto& entry : statusMap) {
        for (const Status& status : entry.second) {
            if (status.getStatus_id() == statusId) return status;
        }
    }
    return Status();
}

// The tag of current picks the list, so a change cannot move a status to another tag. Because the
// new version goes to the end, a list a, b, c becomes b, c, a after a change of a.
Status StatusManagerBase::changeStatus(const Status& current) {
    std::lock_guard<std::mutex> lock(statusMutex);
    const auto list = statusMap.find(current.getTag());
    if (list == statusMap.end()) return Status();
    const std::string id = current.getStatus_id();
    for (auto it = list->second.begin(); it != list->second.end(); ++it) {
        if (it->getStatus_id() == id) {
            Status previous = *it;
            list->second.erase(it);
            list->second.push_back(current);
            return previous;
        }
    }
    return Status();
}

// Gives out a snapshot: later pushes do not show in it, and the caller can walk it without the
// lock.
std::list<Status> StatusManagerBase::statusesOf(const std::string& tag) const {
    std::lock_guard<std::mutex> lock(statusMutex);
    const auto list = statusMap.find(tag);
    return list == statusMap.end() ? std::list<Status>() : list->second;
}

void StatusManagerBase::clearStatusMap() {
    std::lock_guard<std::mutex> lock(statusMutex);
    statusMap.clear();
}

// The lambda holds its own copy of the status, since it runs later on the notification thread,
// when the argument may be gone.
void StatusManagerBase::onStatusAdd(const Status& status) {
    postToListeners(notifyPool, "StatusManager",
                    [status](StatusListener* listener) { listener->onStatusAdded(status); });
}

void StatusManagerBase::onStatusDelete(const Status& status) {
    postToListeners(notifyPool, "StatusManager",
                    [status](StatusListener* listener) { listener->onStatusDeleted(status); });
}

// ---- StatusManager ----

StatusManager::StatusManager() : StatusManager(Timings()) {}

StatusManager::StatusManager(const Timings& timings) : timings(timings) {}

StatusManager::~StatusManager() {
    // A retry cut short answers its receipt; requests still running end (and may answer) first.
    retries.stop();
    // The queued tasks capture this and read timings, so they must have ended before the members
    // are destroyed.
    requests.waitAll();
}

void StatusManager::log(const char* function, int line, const std::string& text) {
    ZuvaSDK::info(__FILE__, line, function, text);
}

// Retries of a publish or an update pass here too, so one whose room was left during the pause
// ends with onError instead of another request. With a null receipt just the log line remains.
bool StatusManager::admitted(const char* function, ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (users && users->isLogin()) return true;
    log(function, __LINE__, kNotInRoom);
    if (receipt) receipt->onError();
    return false;
}

// Masks the top-level field: {"status_extend":"abc","tag":"rtmp"} keeps its tag and gets "***" as
// payload. Text that is not a JSON object comes back unchanged.
std::string StatusManager::bodyWithoutPayload(const std::string& body) {
    Json::Value root;
    if (!json::parseObject(body, root)) return body;
    if (root.isMember("status_extend")) root["status_extend"] = "***";
    return json::write(root);
}


void StatusManager::commitRequest(std::function<void()> task, ReceiptListener* receipt) {
    try {
        requests.post(std::move(task));
    } catch (const std::exception& error) {
        // The task would have answered the receipt but will not run now, so the answer is given
        // here.
        log(__FUNCTION__, __LINE__, std::string("StatusManager:request not queued:") + error.what());
        if (receipt) receipt->onError();
    }
}

void StatusManager::retryLater(std::function<void()> again, ReceiptListener* receipt) {
    // The zuva:: is needed: a plain retryLater would resolve to this member function, which hides
    // the free one.
    zuva::retryLater(retries, timings.retryDelay, std::move(again), receipt,
                     "StatusManager");
}

// ---- listeners and stored states ----

std::list<Status> StatusManager::getStatusArr(const std::string& tag) {
    // No status is stored under an empty tag, so the answer is known without taking the lock.
    if (tag.empty()) return {};
    return statusesOf(tag);
}

// Names the base class because a plain addListener here would call this override again without
// end. The same holds for the two methods below.
void StatusManager::addListener(StatusListener* listener) { StatusManagerBase::addListener(listener); }
void StatusManager::removeListener(StatusListener* listener) { StatusManagerBase::removeListener(listener); }
void StatusManager::clearListener() { StatusManagerBase::clearListener(); }

// ---- publishing ----

void StatusManager::pushStatus(const std::string& tag, const std::string& statusExtend) {
    pushStatus(tag, statusExtend, nullptr);
}

void StatusManager::pushStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt) {
    // Attempts count from 1, which is what the comparison with kMaxAttempts in runPush expects.
    pushAttempt(tag, statusExtend, receipt, 1);
}

void StatusManager::pushAttempt(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt,
                                int attempt) {
    if (!admitted("pushStatus", receipt)) return;
    // Read anew for each attempt, so that a retry after the session has changed sends the current
    // token. The same value travels on to runPush, because a refusal is recorded with the token
    // that was sent.
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value root(Json::objectValue);
    root["session_token"] = token;
    root["status_extend"] = statusExtend;
    root["tag"] = tag;
    const std::string body = json::write(root);
    log("pushStatus", __LINE__, "StatusManager:pushStatus:" + (tag == kRtmpTag ? bodyWithoutPayload(body) : body));
    // The strings are captured by value since the task outlives this call. The receipt is a bare
    // pointer, so its owner must keep it alive until it has been answered, which may be after
    // several retries.
    commitRequest([this, tag, statusExtend, body, token, receipt,
                   attempt] { runPush(tag, statusExtend, body, token, receipt, attempt); },
                  receipt);
}

void StatusManager::runPush(const std::string& tag, const std::string& statusExtend, const std::string& body,
                            const std::string& token, ReceiptListener* receipt, int attempt) {
    const HttpRs result = RoomHttpCall::post(kAddPath, body, timings.roomCallTimeout);
    // success covers the transfer alone; the server's own verdict is the code in the reply. A
    // refusal is final, and just a failed transfer leads to another attempt.
    if (result.success) {
        log("operator()", __LINE__, "StatusManager:pushStatus was successful" + result.replyBody);
        if (ResponseUtils::getCode(result.replyBody) != 0) {
            // Refused by the server: not published, so the caller hears of it.
            RoomHttpCall::recordRefusal(kAddEvent, body, result, token);
            if (receipt) receipt->onError(result.replyBody);
            return;
        }
        // The receipt gets the id from the reply, which is what deleteStatus and updateStatus take
        // as their argument.
        Json::Value reply;
        json::parseObject(result.replyBody, reply);
        if (receipt) receipt->onSuccess(json::getString(reply, "status_id"));
        return;
    }
    // Recorded for each failed attempt, so a publish that fails five times leaves five events.
    RoomHttpCall::recordNoReply(kAddEvent, body, result);
    log("operator()", __LINE__, "StatusManager:pushStatus failed" + result.getErrorInfo());
    // With kMaxAttempts at 5, attempts 1 to 4 go on to the retry below and the fifth answers the
    // receipt, so a publish that keeps failing has paused four times.
    if (attempt >= kMaxAttempts) {
        if (receipt) {
            receipt->onError(RoomHttpCall::failureText(result, Url::getInstance()->sdkBaseUrl() + kAddPath));
        }
        return;
    }
    // The payload is passed on rather than the finished body, because pushAttempt builds a new
    // body with the token of that moment.
    retryLater([this, tag, statusExtend, receipt, attempt] { pushAttempt(tag, statusExtend, receipt, attempt + 1); },
               receipt);
}

// ---- removing ----

void StatusManager::deleteStatus(const std::string& statusId) { deleteStatus(statusId, nullptr); }

void StatusManager::deleteStatus(const std::string& statusId, ReceiptListener* receipt) {
    // The room check comes before the id check, so outside a room an empty id gets the plain
    // onError of admitted and not kEmptyStatusId.
    if (!admitted("deleteStatus", receipt)) return;
    if (statusId.empty()) {
        // Nothing to send; the caller still hears that nothing was removed.
        if (receipt) receipt->onError(kEmptyStatusId);
        return;
    }
    const std::string token = RoomHttpCall::session().getSession_token();
    Json::Value root(Json::objectValue);
    root["session_token"] = token;
    root["status_id"] = statusId;
    const std::string body = json::write(root);
    log("deleteStatus", __LINE__, "StatusManager:deleteStatus:id:" + statusId);
    commitRequest([this, body, token, receipt] { runDelete(body, token, receipt); }, receipt);
}

// Posts once and answers the receipt in each branch: a refusal passes on the server's reply, a
// failed transfer gives no text. The stored status stays until onSecretStatusDelete takes it out.
void StatusManager::runDelete(const std::string& body, const std::string& token, ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kDeletePath, body, timings.roomCallTimeout);
    if (result.success) {
        if (ResponseUtils::getCode(result.replyBody) != 0) {
            RoomHttpCall::recordRefusal(kDeleteEvent, body, result, token);
            log("operator()", __LINE__, "StatusManager:deleteStatus failed" + result.replyBody);
            if (receipt) receipt->onError(result.replyBody);
            return;
        }
        log("operator()", __LINE__, "StatusManager:deleteStatus was successful");
        if (receipt) receipt->onSuccess();
        return;
    }
    RoomHttpCall::recordNoReply(kDeleteEvent, body, result);
    log("operator()", __LINE__, "StatusManager:deleteStatus failed");
    if (receipt) receipt->onError();
}

// ---- updating ----

void StatusManager::updateStatus(const std::string& statusId, const std::string& statusExtend,
                                 ReceiptListener* receipt) {
    updateAttempt(statusId, statusExtend, receipt, 1);
}

void StatusManager::updateAttempt(const std::string& statusId, const std::string& statusExtend,
                                  ReceiptListener* receipt, int attempt) {
    if (!admitted("updateStatus", receipt)) return;
    const std::string token = RoomHttpCall::session().getSession_token();
    // StreamManager relies on this check: for a stream it holds no id for, it passes an empty one
    // and leaves the answer to this method.
    if (statusId.empty()) {
        if (receipt) receipt->onError(kEmptyStatusId);
        return;
    }
    Json::Value root(Json::objectValue);
    root["session_token"] = token;
    root["status_extend"] = statusExtend;
    root["status_id"] = statusId;
    const std::string body = json::write(root);
    log("updateStatus", __LINE__, "updateStatus:id:" + statusId);
    commitRequest([this, statusId, statusExtend, body, token, receipt,
                   attempt] { runUpdate(statusId, statusExtend, body, token, receipt, attempt); },
                  receipt);
}

void StatusManager::runUpdate(const std::string& statusId, const std::string& statusExtend, const std::string& body,
                              const std::string& token, ReceiptListener* receipt, int attempt) {
    const HttpRs result = RoomHttpCall::post(kUpdatePath, body, timings.roomCallTimeout);
    // The payload may be an RTMP entry's settings: it stays out of the log and the events.
    const std::string loggedBody = bodyWithoutPayload(body);
    if (result.success) {
        log("operator()", __LINE__,
            "StatusManager:updateStatus was successful" + result.getErrorInfo() + " json:" + loggedBody);
        // A nonzero code is the server's refusal and ends the update without a retry, even on the
        // first attempt.
        if (ResponseUtils::getCode(result.replyBody) != 0) {
            RoomHttpCall::recordRefusal(kUpdateEvent, loggedBody, result, token);
            log("operator()", __LINE__, "StatusManager:updateStatus failed");
            if (receipt) receipt->onError(result.replyBody);
            return;
        }
        if (receipt) {
            log("operator()", __LINE__, "StatusManager:updateStatus was successful");
            receipt->onSuccess();
        }
        return;
    }
    RoomHttpCall::recordNoReply(kUpdateEvent, loggedBody, result);
    // The same count as for a publish, five attempts in all, but the last failure is answered
    // without a text.
    if (attempt >= kMaxAttempts) {
        if (receipt) {
            log("operator()", __LINE__, "StatusManager:updateStatus failed");
            receipt->onError();
        }
        return;
    }
    // Goes back through updateAttempt, which checks the room again and puts the current token into
    // a new body.
    retryLater([this, statusId, statusExtend, receipt,
                attempt] { updateAttempt(statusId, statusExtend, receipt, attempt + 1); },
               receipt);
}

// ---- pushes ----

void StatusManager::onSecretStatusAdd(const StatusAddBean& bean) {
    // The map is filled before the notification is queued, so a listener that reads the states
    // back finds the new one, unless a later push has already removed it.
    const Status status = bean.toStatus();
    addStatus(status);
    // Told also when it has no tag and was not kept.
    onStatusAdd(status);
}

void StatusManager::onSecretStatusDelete(const StatusDeleteBean& bean) {
    // Listeners are handed the stored status and not the one built from the push. A stored status
    // has a tag, since addStatus refuses one without, so an empty tag here means that nothing
    // matched and nobody is told.
    const Status removed = removeStatus(bean.toStatus());
    if (!removed.getTag().empty()) onStatusDelete(removed);
}

void StatusManager::onSecretStatusChanged(const StatusUpdateBean& bean) {
    // The push names the status by id, so the tag comes from the stored copy. Changing that copy
    // leaves the map as it was until changeStatus swaps it in and hands back the old version.
    Status current = getStatus(bean.status_id);
    current.setStatus_extend(bean.status_extend);
    const Status previous = changeStatus(current);
    // The locals are captured by reference, so the listeners have to run before this call returns;
    // adds and removals go through the notification thread with a copy instead.
    forEachListener([&previous, &current](StatusListener* listener) { listener->onStatusChanged(previous, current); });
    log(__FUNCTION__, __LINE__,
        "update status:" + (current.getTag() == kRtmpTag ? std::string("***") : current.getStatus_extend()));
    // A changed stream status also concerns the stream manager: its payload is turned back into a
    // stream, which replaces the entry with the same stream id there.
    if (current.getTag() != kStreamTag) return;
    if (SecretStreamManagerListener* streams = ZuvaSDKManager::secretStreamManagerListener) {
        streams->onSecretStreamChanged(StreamBean(current.getStatus_extend(), "", current.getStatus_id()).toStream());
    }
}

// Empties the map without telling the listeners: no onStatusDeleted is sent for the states
// dropped.
void StatusManager::onClearStatus() { clearStatusMap(); }

}  // namespace zuva
