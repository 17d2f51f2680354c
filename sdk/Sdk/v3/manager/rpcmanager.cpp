/*
 * Sends the room's remote calls and hands received ones to the listeners. An outgoing call is
 * packed into a Call, checked against the user's room state, then posted to the send worker as an
 * HTTP request or passed to the signalling connection as a packet. Out of the room, a call other
 * than a session unicast goes to the wait worker, which runs the same path again with retry set. A
 * request without a reply comes back through a paused re-send until its kind's budget is spent.
 * Received calls are delivered at once or parked by sender until the member is known. roomEpoch
 * and stopping end the waits.
 */
#include "Sdk/v3/manager/rpcmanager.h"

#include <json/json.h>

#include <system_error>
#include <thread>
#include <utility>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/signalmanager.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

const char* const kLoginFirst = "RpcManager:Please login to the room first";

}  // namespace

struct RpcManager::HttpKindInfo {
    const char* path;
    uint32_t event;
    const char* successLine;
    const char* failedLine;  // server error; also the start of the broadcast's no-reply line
    bool errorWithReply;     // the receipt hears the server's reply with a server error
};

RpcManager::RpcManager(SignalManager* signal) : RpcManager(signal, Timings()) {}

RpcManager::RpcManager(SignalManager* signal, const Timings& timings)
    : timings(timings), signal(signal), users(ZuvaSDKManager::userManager) {
    // Registered in the body, when all members are built, because onGetUser() may come from
    // another thread right away.
    if (users) users->addGetListener(this);
}

RpcManager::~RpcManager() {
    if (users) users->removeGetListener(this);
    // Set before stopMutex is taken and released: a waiter that still saw false is inside wait_for
    // by then, so the notify reaches it. Without that empty lock the wake-up could fall between
    // its check and its sleep.
    stopping = true;
    { std::lock_guard<std::mutex> lock(stopMutex); }
    stopWake.notify_all();
    // Re-sends end first because they feed both queues. The wait queue follows, since a held call
    // may still post a request, and the send queue answers what is left with onError() once
    // stopping is set.
    resends.stop();
    waitQueue.waitAll();
    sendQueue.waitAll();
    // A request that ended meanwhile may have held its call once more; it is answered now.
    waitQueue.waitAll();
    // Waits for the deliveries other threads (the dispatcher, the user manager) have in progress.
    RpcManagerBase::clearListener();
}

// ---- what the kinds differ in ----

const RpcManager::HttpKindInfo& RpcManager::infoOf(Kind kind) {
    static const HttpKindInfo broadcast{kBroadcastPath, kBroadcastEvent, "RpcManager:The broadcast RPC was successful",
                                        "RpcManager:The broadcast RPC failed", true};
    static const HttpKindInfo unicast{kUnicastPath, kUnicastEvent, "RpcManager:The sendUnicastRpc RPC was successful",
                                      "RpcManager:The sendUnicastRpc message failed", false};
    static const HttpKindInfo removal{kSnapshotRemovalPath, kSnapshotRemovalEvent,
                                      "RpcManager:removeSnapshot was successful", "RpcManager:removeSnapshot failed",
                                      true};
    // Shares the unicast's log lines; the path and the error event tell the two apart.
    static const HttpKindInfo session{kSessionUnicastPath, kSessionUnicastEvent,
                                      "RpcManager:The sendUnicastRpc RPC was successful",
                                      "RpcManager:The sendUnicastRpc message failed", false};
    switch (kind) {
        case Kind::Unicast:
            return unicast;
        case Kind::SnapshotRemoval:
            return removal;
        case Kind::SessionUnicast:
            return session;
        // Stands for Broadcast. The packet kinds have no entry here, as runPacketCall() does not
        // ask for one.
        default:
            return broadcast;
    }
}

// Returns a reference so that callers count down and refill the shared counter in place. Session
// unicasts must not come here: they have no budget and would fall into the broadcast's.
int& RpcManager::budgetOf(Kind kind) {
    switch (kind) {
        case Kind::Unicast:
            return rpcUNums;
        case Kind::SnapshotRemoval:
            return snapshotSNums;
        default:
            return rpcSNums;
    }
}

// ---- listeners and lists ----

void RpcManager::addListener(RpcListener* listener) { RpcManagerBase::addListener(listener); }
void RpcManager::removeListener(RpcListener* listener) { RpcManagerBase::removeListener(listener); }
void RpcManager::clearListener() { RpcManagerBase::clearListener(); }

std::list<Rpc> RpcManager::getRpcArr() const {
    std::lock_guard<std::mutex> lock(rpcArrMutex);
    return rpcArr;
}

void RpcManager::clearRpc() {
    {
        std::lock_guard<std::mutex> lock(rpcArrMutex);
        rpcArr.clear();
    }
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        for (auto it = pendingRpcs.begin(); it != pendingRpcs.end();) {
            // Drops what is still parked, but not a batch deliverParked() has already taken out.
            // With 3 calls taken and 2 arrived since, the 2 are dropped and the 3 still reach the
            // listeners.
            it->second.calls.clear();
            // An entry being delivered is removed by its deliverer once it finds it empty.
            it = it->second.delivering ? std::next(it) : pendingRpcs.erase(it);
        }
    }
    // Held calls of the room just left end at their next look.
    ++roomEpoch;
}

// roomEpoch is left as it is, so calls held across a reconnect still match their room and go out
// afterwards.
void RpcManager::onReconnect() {
    std::lock_guard<std::mutex> lock(rpcArrMutex);
    rpcArr.clear();
}

std::list<std::string> RpcManager::getRemoveSnapList() {
    std::lock_guard<std::mutex> lock(removeSnapMutex);
    return removeSnapList;
}

std::list<std::string> RpcManager::getAddSnapList() {
    std::lock_guard<std::mutex> lock(addSnapMutex);
    return addSnapList;
}

// A held or re-sent call passes here again on each run, so a key already present must not be added
// twice. Keys keep the order in which they were first asked for.
static void addOnce(std::mutex& mutex, std::list<std::string>& list, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& present : list) {
        if (present == key) return;
    }
    list.push_back(key);
}

static void removeKey(std::mutex& mutex, std::list<std::string>& list, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    list.remove(key);
}

void RpcManager::noteSnapshotAsked(const Call& call) {
    if (call.kind == Kind::Broadcast && !call.key.empty()) addOnce(addSnapMutex, addSnapList, call.key);
    // A removal is noted whatever its key, the empty one too.
    if (call.kind == Kind::SnapshotRemoval) addOnce(removeSnapMutex, removeSnapList, call.key);
}

// Reached only after a reply with code 0. The key of a call that was refused or given up stays
// listed until a later call of the same kind and key succeeds.
void RpcManager::noteSnapshotConfirmed(const Call& call) {
    if (call.kind == Kind::Broadcast && !call.key.empty()) removeKey(addSnapMutex, addSnapList, call.key);
    if (call.kind == Kind::SnapshotRemoval) removeKey(removeSnapMutex, removeSnapList, call.key);
}

// ---- public sends ----

void RpcManager::sendBroadcastRpc(const std::string& message, long long type, int delay) {
    sendBroadcastRpc(message, type, delay, nullptr);
}

void RpcManager::sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    // An empty key makes it a plain broadcast: buildBody() leaves out "snapshot" and no key is
    // listed as asked for.
    sendBroadcastRpc(message, std::string(), type, delay, receipt);
}

void RpcManager::sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type, int delay,
                                  ReceiptListener* receipt) {
    sendPrivateBroadcastRpc(message, snapshotKey, type, delay, receipt, false);
}

void RpcManager::removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt) {
    removePrivateSnapshot(snapshotKey, receipt, false);
}

void RpcManager::sendUnicastRpc(const std::string& message, long long type, int delay,
                                const std::string& receiverSessionId) {
    sendUnicastRpc(message, type, delay, receiverSessionId, nullptr);
}

void RpcManager::sendUnicastRpc(const std::string& message, long long type, int delay,
                                const std::string& receiverSessionId, ReceiptListener* receipt) {
    sendPrivateUnicastRpc(message, type, delay, receiverSessionId, receipt, false);
}

void RpcManager::sendTcpBroadcastRpc(const std::string& message, long long type, int delay) {
    sendTcpBroadcastRpc(message, type, delay, nullptr);
}

void RpcManager::sendTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) {
    sendPrivateTcpBroadcastRpc(message, type, delay, receipt, false);
}

void RpcManager::sendTcpUnicastRpc(const std::string& message, long long type, int delay,
                                   const std::string& receiverSessionId) {
    sendTcpUnicastRpc(message, type, delay, receiverSessionId, nullptr);
}

void RpcManager::sendTcpUnicastRpc(const std::string& message, long long type, int delay,
                                   const std::string& receiverSessionId, ReceiptListener* receipt) {
    sendPrivateTcpUnicastRpc(message, type, delay, receiverSessionId, receipt, false);
}

RpcManager::Call RpcManager::newCall(Kind kind, ReceiptListener* receipt, bool retry, const std::string& message,
                                     long long type, int delay, const std::string& toSessionId) {
    Call call;
    call.kind = kind;
    call.message = message;
    call.type = type;
    call.delay = delay;
    call.toSessionId = toSessionId;
    // The receipt is not owned and may be called much later from a worker thread, so the caller
    // must keep it alive until its outcome has come.
    call.receipt = receipt;
    call.retry = retry;
    // Ties the call to the present room. Made at epoch 2, it is dropped if clearRpc() has raised
    // the count to 3 by the time roomEnded() compares them.
    call.room = roomEpoch;
    call.roomWanted = roomIsWanted();
    return call;
}

void RpcManager::sendPrivateBroadcastRpc(const std::string& message, const std::string& key, long long type, int delay,
                                         ReceiptListener* receipt, bool retry) {
    Call call = newCall(Kind::Broadcast, receipt, retry, message, type, delay);
    call.key = key;
    runHttpCall(std::move(call));
}

void RpcManager::removePrivateSnapshot(const std::string& key, ReceiptListener* receipt, bool retry) {
    Call call = newCall(Kind::SnapshotRemoval, receipt, retry);
    call.key = key;
    runHttpCall(std::move(call));
}

void RpcManager::sendPrivateUnicastRpc(const std::string& message, long long type, int delay,
                                       const std::string& toSessionId, ReceiptListener* receipt, bool retry) {
    runHttpCall(newCall(Kind::Unicast, receipt, retry, message, type, delay, toSessionId));
}

void RpcManager::sendPrivateTcpBroadcastRpc(const std::string& message, long long type, int delay,
                                            ReceiptListener* receipt, bool retry) {
    runPacketCall(newCall(Kind::PacketBroadcast, receipt, retry, message, type, delay));
}

void RpcManager::sendPrivateTcpUnicastRpc(const std::string& message, long long type, int delay,
                                          const std::string& toSessionId, ReceiptListener* receipt, bool retry) {
    runPacketCall(newCall(Kind::PacketUnicast, receipt, retry, message, type, delay, toSessionId));
}

void RpcManager::sendUnicastSessionRpc(const std::string& message, long long type, int delay,
                                       const std::string& receiverSessionId, ReceiptListener* receipt) {
    if (!inRoom()) {
        // Not held: a session unicast is meant for the session as it is now.
        ZV_INFO(kLoginFirst);
        if (receipt) receipt->onError();
        return;
    }
    const Call call = newCall(Kind::SessionUnicast, receipt, false, message, type, delay, receiverSessionId);
    // Read once and passed along with the body, so that a refusal is recorded with the very token
    // the request carried.
    const std::string token = RoomHttpCall::session().getSession_token();
    const std::string body = buildBody(call, token);
    ZV_INFO("RpcManager:sendUnicastRpc" + body);
    // The task holds copies because it runs after this method has returned. The captured this
    // stays valid, as the destructor drains the queue before the members go.
    sendQueue.post([this, call, body, token] { runHttpRequest(call, body, token); });
}

// Builds the JSON for HTTP and packet kinds alike. A broadcast of "hi" with type 1, delay 0 and
// key "board" gives message, type, delay, snapshot and session_token; a removal of "board" gives
// just snapshot and session_token.
std::string RpcManager::buildBody(const Call& call, const std::string& token) const {
    Json::Value body(Json::objectValue);
    if (call.kind == Kind::SnapshotRemoval) {
        body["snapshot"] = call.key;
    } else {
        body["message"] = call.message;
        body["type"] = static_cast<Json::Int64>(call.type);
        body["delay"] = call.delay;
        if (call.kind == Kind::Broadcast && !call.key.empty()) body["snapshot"] = call.key;
        if (call.kind == Kind::Unicast || call.kind == Kind::SessionUnicast || call.kind == Kind::PacketUnicast) {
            body["to_session_id"] = call.toSessionId;
        }
    }
    body["session_token"] = token;
    return json::write(body);
}

// ---- HTTP kinds ----

bool RpcManager::readyToSend(Call& call) {
    // Checked before inRoom(): the user may already be in another room, and a call from the
    // earlier one must not go out there.
    if (roomEnded(call)) {
        abandon(call, "RpcManager:the room of the call was left");
        return false;
    }
    if (inRoom()) return true;
    // A first run must not block the caller's thread, so the call moves to the wait worker. The
    // rerun has retry set and goes on to the blocking wait below.
    if (!call.retry) {
        ZV_INFO(kLoginFirst);
        hold(call);
        return false;
    }
    ZV_INFO("RpcManager:failed waite connect");
    // Blocks the wait worker, or the re-send thread when a call that was once held is being sent
    // again.
    if (waitForRoom(call)) return true;
    abandon(call, "RpcManager:the room of the call was left");
    return false;
}

void RpcManager::runHttpCall(Call call) {
    // Noted before the room check, so that the key of a held call is already listed while it
    // waits.
    noteSnapshotAsked(call);
    if (!readyToSend(call)) return;
    if (call.retry) ZV_INFO("RpcManager:failed retry");
    // Read after any wait for the room, since the join may have brought a new token. Each re-send
    // builds its body afresh for the same reason.
    const std::string token = RoomHttpCall::session().getSession_token();
    const std::string body = buildBody(call, token);
    if (call.kind == Kind::Unicast) ZV_INFO("RpcManager:sendUnicastRpc" + body);
    sendQueue.post([this, call, body, token] { runHttpRequest(call, body, token); });
}

void RpcManager::runHttpRequest(const Call& call, const std::string& body, const std::string& token) {
    // Requests still queued when the manager ends are answered here without touching the network,
    // which keeps the destructor's wait short.
    if (stopping) {
        abandon(call, "RpcManager:stopped");
        return;
    }
    const HttpKindInfo& info = infoOf(call.kind);
    // The server is read now: after a change of server the call goes to the new one.
    const HttpRs result = RoomHttpCall::post(info.path, body, timings.roomCallTimeout);
    // A successful exchange with an empty body counts as no reply, because there is no code to
    // read from it.
    if (!result.success || result.replyBody.empty()) {
        onNoReply(call, body, result, result.url);
        return;
    }
    // Any reply, even one with an error code, refills the budget, which counts only attempts
    // without a reply. Session unicasts are left out because budgetOf() would give them the
    // broadcast's counter.
    if (call.kind != Kind::SessionUnicast) budgetOf(call.kind) = kRetryBudget;
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        onServerError(call, body, token, result);
        return;
    }
    ZV_INFO(info.successLine);
    // The list is updated before the receipt is told, so a receipt that reads getAddSnapList() or
    // getRemoveSnapList() no longer finds the confirmed key through this call.
    noteSnapshotConfirmed(call);
    if (call.receipt) call.receipt->onSuccess();
}

void RpcManager::onServerError(Call call, const std::string& body, const std::string& token, const HttpRs& result) {
    const HttpKindInfo& info = infoOf(call.kind);
    RoomHttpCall::recordRefusal(info.event, body, result, token);
    ZV_INFO(std::string(info.failedLine) + (info.errorWithReply ? result.replyBody : std::string()));
    // A call that already has retry set is not held again but hears the error, so a server that
    // keeps refusing cannot send it round without end.
    if (call.kind != Kind::SessionUnicast && !call.retry && !inRoom()) {
        // Refused because the user is out of the room: sent again once the user is in, and only
        // that outcome is told, so the receipt hears one.
        hold(std::move(call));
        return;
    }
    if (!call.receipt) return;
    if (info.errorWithReply) {
        call.receipt->onError(result.replyBody);
    } else {
        call.receipt->onError();
    }
}

void RpcManager::onNoReply(Call call, const std::string& body, const HttpRs& result, const std::string& url) {
    const HttpKindInfo& info = infoOf(call.kind);
    // A session unicast gets one attempt: it is neither held nor re-sent, so its receipt hears the
    // failure at once.
    if (call.kind == Kind::SessionUnicast) {
        RoomHttpCall::recordNoReply(info.event, body, result);
        ZV_INFO(info.failedLine);
        if (call.receipt) call.receipt->onError();
        return;
    }
    // Held calls that were run again do not stop here. They go on to spend the budget even when
    // the user has dropped out once more.
    if (!inRoom() && !call.retry) {
        // Out of the room: the server stays and the budget is kept for when the user is back.
        hold(std::move(call));
        return;
    }
    RoomHttpCall::recordNoReply(info.event, body, result);
    switch (call.kind) {
        case Kind::Broadcast:
            ZV_INFO(info.failedLine + RoomHttpCall::failureText(result, url));
            break;
        case Kind::Unicast:
            ZV_INFO("RpcManager:sendUnicastRpc failed" + result.getErrorInfo());
            break;
        default:
            ZV_INFO(std::string(info.failedLine) + result.getErrorInfo());
            break;
    }
    int& budget = budgetOf(call.kind);
    // From 4, failures leave 3, 2 and 1, each with a re-send, and the fourth gives up at 0. Calls
    // of a kind share the count: if A and B fail in turn, A takes it to 3, B to 2, A to 1, and B
    // gives up after two attempts.
    if (--budget > 0) {
        startResend(call);
        return;
    }
    // Refilled so that the next call of this kind starts with the full number of attempts.
    budget = kRetryBudget;
    if (call.receipt) call.receipt->onError(RoomHttpCall::failureText(result, url));
}

void RpcManager::startResend(const Call& call) {
    bool started = false;
    try {
        // The pause runs off the send worker, so other requests go out meanwhile. The call is
        // captured by value because the caller's copy ends with its task.
        started = resends.start([this, call] {
            if (!resends.sleepFor(timings.resendDelay)) {
                abandon(call, "RpcManager:stopped");
                return;
            }
            // Goes through the whole path again, including the room check, so a re-send whose room
            // was left during the pause is given up.
            runHttpCall(call);
        });
    } catch (const std::system_error&) {
        started = false;
    }
    // Covers both a refused start and a thread that could not be created; the receipt would
    // otherwise hear nothing.
    if (!started) abandon(call, "RpcManager:stopped");
}

// ---- packet kinds ----

void RpcManager::runPacketCall(Call call) {
    if (!readyToSend(call)) return;
    const std::string body = buildBody(call, RoomHttpCall::session().getSession_token());
    const char type = call.kind == Kind::PacketBroadcast ? C2S_BROADCAST_RPC : C2S_UNICAST_RPC;
    const int queued = sendPacket(type, body);
    if (!call.receipt) return;
    // Zero means the signal manager took the packet. The receipt hears of that handover and not of
    // a server reply, and a failure is not sent again. In the room, this happens before the public
    // send method returns.
    if (queued == 0) {
        call.receipt->onSuccess();
    } else {
        call.receipt->onError();
    }
}

int RpcManager::sendPacket(char type, const std::string& body) {
    PackageBean packet(type, body);
    // The signal manager given at construction wins; otherwise the process-wide one is looked up
    // for each packet.
    SignalManager* target = signal ? signal : SignalManager::getInstance();
    // The length covers header and body, as the frame buffer holds both.
    return target->SendMsg(packet.frameBuffer.data(), packet.bodyLength + kPackageHeaderSize, 1, target->getMsgId());
}

// ---- held calls ----

void RpcManager::hold(Call call) {
    if (stopping) {
        abandon(call, "RpcManager:stopped");
        return;
    }
    // Marks the rerun so that readyToSend() waits for the room instead of holding the call again.
    call.retry = true;
    try {
        waitQueue.post([this, call]() {
            if (call.kind == Kind::PacketBroadcast || call.kind == Kind::PacketUnicast) {
                runPacketCall(call);
            } else {
                runHttpCall(call);
            }
        });
    } catch (const std::exception&) {
        // If the queue cannot take the task, this is the last place that can still answer the
        // receipt.
        abandon(call, "RpcManager:stopped");
    }
}

bool RpcManager::waitForRoom(Call& call) {
    while (!inRoom()) {
        // Looked at on each round, so a call made before any join is bound to its room while
        // polling. Without a join, clearRpc() or a stop, the wait goes on.
        if (stopping || roomEnded(call)) return false;
        if (!sleepUnlessStopping(timings.roomPollInterval)) return false;
    }
    // The room can be left and another one joined within a single poll pause. The loop then ends
    // with the user in a room, though not the one this call was made for.
    if (roomEnded(call)) return false;
    // A packet unicast goes at once; the others let the join settle.
    if (call.kind == Kind::PacketUnicast) return true;
    return sleepUnlessStopping(timings.afterJoinDelay);
}

bool RpcManager::roomEnded(Call& call) {
    // Catches a room forgotten through clearRpc(), even if the next one is already joined.
    if (call.room != roomEpoch) return true;
    const bool wanted = roomIsWanted();
    // Catches a room left without a new epoch. A call made before any join starts with false,
    // turns true once a room is wanted, and ends here when that room is no longer wanted.
    if (call.roomWanted && !wanted) return true;
    // A call made before any join belongs to the room joined next.
    if (wanted) call.roomWanted = true;
    return false;
}

bool RpcManager::sleepUnlessStopping(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(stopMutex);
    // wait_for returns the predicate's value, so the result is true after the full pause and false
    // as soon as stopping is set, including when it was set beforehand.
    return !stopWake.wait_for(lock, duration, [this] { return stopping.load(); });
}

void RpcManager::abandon(const Call& call, const char* why) {
    ZV_INFO(why);
    if (call.receipt) call.receipt->onError();
}

bool RpcManager::inRoom() const {
    // Read anew on each check instead of using the pointer kept for registration. Without a user
    // manager the user counts as out of the room.
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    return userManager && userManager->isLogin();
}

bool RpcManager::roomIsWanted() const {
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    // Unlike inRoom(), this tells whether the call's room still counts, and not whether a call may
    // go out now.
    return userManager && userManager->isLogined();
}

// ---- receiving ----

void RpcManager::onSecretRpcReceive(const RpcReceiveBean& bean) {
    Rpc rpc = bean.toRpc();
    const std::string sender = rpc.getSend_session_id();
    // Kept: a call without a sender is delivered as it came (the client checks roles itself).
    if (sender.empty()) {
        deliver(rpc);
        return;
    }
    UserManagerListener* userManager = ZuvaSDKManager::userManager;
    // The choice is made under pendingMutex and acted on after its release. Listeners and the user
    // manager may come back into this class, for example through onGetUser(), and the mutex is not
    // recursive.
    bool deliverNow = false;
    bool fetch = false;
    bool parkedSenderKnown = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        const auto found = pendingRpcs.find(sender);
        if (found == pendingRpcs.end()) {
            // Without a user manager nobody could fetch the member, so the call is delivered as it
            // came.
            if (!userManager || userManager->isExistUser(sender)) {
                deliverNow = true;
            } else {
                // The first call from an unknown sender creates the entry and starts the fetch.
                // Later ones find the entry and only queue, so a burst causes one fetch.
                pendingRpcs[sender].calls.push_back(rpc);
                fetch = true;
            }
        } else if (found->second.calls.size() >= kMaxParkedPerSender) {
            // The newest call is the one dropped: with 100 waiting, the 101st is lost and the
            // earlier ones keep their places.
            ZV_INFO("RpcManager:too many calls wait for their sender, dropped one of " + sender);
            return;
        } else {
            // Behind the calls already waiting, so the sender's order holds.
            found->second.calls.push_back(rpc);
            // While another thread is delivering, its next round picks this call up, so nothing
            // more needs doing here.
            parkedSenderKnown = !found->second.delivering && userManager && userManager->isExistUser(sender);
        }
    }
    if (deliverNow) {
        // Puts the sender's member record on the call, as deliverParked() does for parked ones.
        if (userManager) rpc = userManager->getUser(sender);
        deliver(rpc);
    } else if (fetch) {
        userManager->getNetUser(sender);
    } else if (parkedSenderKnown) {
        // The member arrived without the fetch answering (a member push, or a failed fetch).
        deliverParked(sender, userManager->getUser(sender));
    }
}

// Also comes for members nobody waits for; without a parked entry it has no effect.
void RpcManager::onGetUser(const User& user) { deliverParked(user.getSession_id(), user); }

void RpcManager::deliverParked(const std::string& senderSessionId, const User& sender) {
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        const auto found = pendingRpcs.find(senderSessionId);
        if (found == pendingRpcs.end() || found->second.delivering) return;
        // Claims the entry for this thread. A second deliverer returns above, as two at once could
        // hand over one sender's calls out of order.
        found->second.delivering = true;
    }
    // Calls that arrive meanwhile join the entry and go out in the next round, in order.
    while (true) {
        std::vector<Rpc> batch;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            const auto found = pendingRpcs.find(senderSessionId);
            if (found == pendingRpcs.end()) return;
            if (found->second.calls.empty()) {
                // Erased under the same lock that found it empty. A call arriving before this
                // joins the entry and gets another round; one arriving after finds no entry and
                // starts afresh, so none is stranded.
                pendingRpcs.erase(found);
                return;
            }
            // Takes the calls and leaves the entry in place and empty, so the listeners run
            // without the lock. With 3 parked and 2 arriving meanwhile, the rounds deliver 3, then
            // 2, and the third finds nothing and ends.
            batch.swap(found->second.calls);
        }
        for (Rpc& rpc : batch) {
            rpc = sender;
            deliver(rpc);
        }
    }
}

void RpcManager::deliver(const Rpc& rpc) {
    // Runs on the thread that brought the call or the member record, so a slow listener holds that
    // thread up.
    forEachListener([&rpc](RpcListener* listener) { listener->onRpcReceive(rpc); });
}

// Snapshots go straight to the listeners, with no sender lookup and no parking.
void RpcManager::onSnapshotReceive(const std::map<std::string, Rpc>& snapshots) {
    forEachListener([&snapshots](RpcListener* listener) { listener->onSnapshotReceive(snapshots); });
}

size_t RpcManager::parkedCount(const std::string& senderSessionId) const {
    std::lock_guard<std::mutex> lock(pendingMutex);
    const auto found = pendingRpcs.find(senderSessionId);
    // Calls already taken out by deliverParked() no longer count, so 0 can be returned while some
    // are still being delivered.
    return found == pendingRpcs.end() ? 0 : found->second.calls.size();
}

}  // namespace zuva
