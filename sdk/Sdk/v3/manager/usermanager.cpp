/*
 * Joins and leaves the room over HTTP and keeps the member list up to date from replies and
 * pushes. A join passes from attemptJoin to runJoin on the HTTP tasks and ends in onJoined, a
 * refusal or a retry; waits for the connection and retry pauses run on helper threads. stateMutex
 * guards the join flags, the kept receipt and the member list. Receipts and direct listener calls
 * wait until it is released, while member events are queued under it to follow the list's order.
 * logout and disConnect raise joinGeneration, by which later steps recognise a join whose room was
 * left.
 */
#include "Sdk/v3/manager/usermanager.h"

#include <json/json.h>

#include <algorithm>
#include <map>
#include <utility>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/redact.h"
#include "Sdk/utils/responseutils.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/entity/api/useraddresbean.h"
#include "Sdk/v3/manager/chatmanagerlistener.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/pkgmanagerlistener.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/netmanager.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstatusmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretstreammanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

// Read anew at each use and possibly null, so the callers test the pointer before they use it.
ConnectManagerListener* connectManager() { return ZuvaSDKManager::connectManager; }

// A null connect manager counts as not connected, which sends a join down the same path as a lost
// link.
bool isConnected() {
    ConnectManagerListener* connect = connectManager();
    return connect && connect->isConnect();
}

bool networkUp() {
    ConnectManagerListener* connect = connectManager();
    return connect && connect->networkIsConnected();
}

// A null receipt means that the caller asked for no answer; the refusal is then dropped silently.
void refuse(ReceiptListener* receipt, const std::string& reason) {
    if (receipt) receipt->onError(reason);
}

// Runs a helper job; a listener that throws must not end the process from a helper thread.
template <typename Job>
void runGuarded(Job&& job) {
    // An exception ends the job at the point where it was thrown; the steps after it do not run,
    // and only the log line remains.
    try {
        job();
    } catch (...) {
        ZV_INFO("UserManager: a listener failed");
    }
}

}  // namespace

UserManager::UserManager() : UserManager(Timings()) {}

UserManager::UserManager(const Timings& timings) : timings(timings) {}

// The order matters. Helper jobs can post HTTP tasks, so the helpers are stopped before the tasks
// are waited for. A task that ends during that wait may still answer the kept receipt or try to
// start a helper, so whatever receipt is left is collected last and told that its join is
// abandoned.
UserManager::~UserManager() {
    helpers.stop();
    httpTasks.waitAll();
    rejoinTimer.Expire();
    ReceiptListener* waiting = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        waiting = takeLoginReceiptLocked();
    }
    answerAbandoned(waiting);
}

// ---- queries ----

std::list<User> UserManager::getUserArr() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return userArr;
}

User UserManager::getSelfUser() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return mySelfUser;
}

// A hidden member gives the same empty User as an unknown session id, so callers cannot tell the
// two apart here. isExistUser makes no such difference and finds hidden members too.
User UserManager::getUser(const std::string& sessionId) const {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const User& member : userArr) {
        if (member.getSession_id() != sessionId) continue;
        return isHidden(member) ? User() : member;
    }
    return User();
}

// The session id inside the given user is overwritten with the current one, so the stored self
// always carries the id of the session at the time of this call. The id is fetched before the lock
// is taken, as in the push handlers below.
void UserManager::setMySelfUser(const User& user) {
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    mySelfUser = user;
    mySelfUser.setSession_id(self);
}

bool UserManager::isExistUser(const std::string& sessionId) const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return std::any_of(userArr.begin(), userArr.end(),
                       [&sessionId](const User& member) { return member.getSession_id() == sessionId; });
}

// True only between an accepted join and the next logout, connection loss or re-join. Most room
// requests in this class are refused while it is false.
bool UserManager::isLogin() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return loginDone;
}

// Tells whether a join is to be kept, not whether it is done: after a connection loss loginDone is
// false while loginWanted stays true, until logout or disConnect clears it.
bool UserManager::isLogined() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return loginWanted;
}

bool UserManager::isLogining() { return false; }

void UserManager::setLoginRoomSdkId(const std::string& roomId) {
    std::lock_guard<std::mutex> lock(stateMutex);
    loginRoomSdkId = roomId;
}

void UserManager::setLoginUserExtend(const std::string& userExtend) {
    std::lock_guard<std::mutex> lock(stateMutex);
    loginUserExtend = userExtend;
}

std::string UserManager::getLoginUserExtend() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return loginUserExtend;
}

// ---- listeners ----

void UserManager::addListener(UserListener* listener) { UserManagerBase::addListener(listener); }
void UserManager::addGetListener(GetUserListener* listener) { GetUserManagerBase::addListener(listener); }
void UserManager::removeGetListener(GetUserListener* listener) { GetUserManagerBase::removeListener(listener); }
void UserManager::removeListener(UserListener* listener) { UserManagerBase::removeListener(listener); }
void UserManager::clearListener() {}

// Calls the listeners on the current thread. Call it with stateMutex released: a listener that
// asks for getUserArr, for instance, would otherwise lock a mutex its own thread already holds.
template <typename Call>
void UserManager::raise(Call call) {
    UserManagerBase::forEachListener([&call](UserListener* listener) { call(listener); });
}

void UserManager::raiseLoginResult(bool success, const std::string& message) {
    raise([&](UserListener* listener) { listener->onLoginResult(success, message); });
}

void UserManager::onLoginConnect() {
    raise([](UserListener* listener) { listener->onLoginConnect(); });
}

// ---- the join receipt ----

ReceiptListener* UserManager::adoptLoginReceiptLocked(ReceiptListener* receipt) {
    // Returns the receipt that was pushed out, which the caller must answer after unlocking. With
    // A kept, adopting B returns A; adopting B again returns null, so a receipt still waiting is
    // not told that it was abandoned; adopting null, as reLogin and the retries do, leaves B in
    // place.
    if (!receipt || receipt == loginReceipt) return nullptr;
    ReceiptListener* replaced = loginReceipt;
    loginReceipt = receipt;
    return replaced;
}

// Detaching the receipt under the lock hands it to one taker only, so two threads that finish a
// join at the same moment cannot both answer it.
ReceiptListener* UserManager::takeLoginReceiptLocked() {
    ReceiptListener* receipt = loginReceipt;
    loginReceipt = nullptr;
    return receipt;
}

// Raising the number marks the joins asked for earlier as stale, wherever they are: waiting for
// the connection, pausing before a retry or out at the server. The receipt goes back to the
// caller, to be answered outside the lock.
ReceiptListener* UserManager::abandonJoinLocked() {
    ++joinGeneration;
    return takeLoginReceiptLocked();
}

void UserManager::answerAbandoned(ReceiptListener* receipt) { refuse(receipt, "UserManager: join abandoned"); }

// ---- join ----

void UserManager::login(const std::string& roomId, const std::string& userExtend) {
    login(roomId, userExtend, nullptr);
}

void UserManager::login(const std::string& roomId, const std::string& userExtend, ReceiptListener* receipt) {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The number is fixed when the join is asked for. If it is 4 here and a logout raises it
        // to 5, each later comparison in this join's path sees 4 against 5 and gives the join up.
        generation = joinGeneration;
    }
    attemptJoin(roomId, userExtend, receipt, generation);
}

void UserManager::reLogin() {
    std::string roomId;
    std::string userExtend;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Without this reset attemptJoin would refuse the re-join as already logged in. Room,
        // profile and generation are read under the same lock, so a logout coming afterwards is
        // noticed by its newer generation.
        loginDone = false;
        roomId = loginRoomSdkId;
        userExtend = loginUserExtend;
        generation = joinGeneration;
    }
    // The kept receipt, if one still waits, hears this join's outcome.
    attemptJoin(roomId, userExtend, nullptr, generation);
}

// A join goes one of three ways: with the connection still being made, a helper waits for it; with
// the network down, the join is only remembered; otherwise the request is built and posted. A
// receipt passed in is either kept until the outcome or answered here, and its predecessor is
// answered as abandoned.
void UserManager::attemptJoin(const std::string& roomId, const std::string& userExtend, ReceiptListener* clientReceipt,
                              uint64_t generation) {
    ReceiptListener* replaced = nullptr;
    // Waiting makes sense only while a connection is being made. With no attempt under way the
    // join is refused at once and nothing is stored, so a receipt kept from an earlier join stays
    // where it is.
    if (!isConnected()) {
        ConnectManagerListener* connect = connectManager();
        if (!connect || !connect->isConnecting()) {
            ZV_INFO("UserManager: please first connect");
            refuse(clientReceipt, "UserManager: please first connect");
            return;
        }
        bool left = false;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            left = generation != joinGeneration;
            if (!left) replaced = adoptLoginReceiptLocked(clientReceipt);
        }
        // The room was left (logout, disConnect) since this join was asked for: it is abandoned.
        answerAbandoned(left ? clientReceipt : replaced);
        if (left) return;
        // The receipt is not handed to the helper: it already sits in loginReceipt, where a later
        // logout can find and answer it during the wait.
        helpers.start([this, roomId, userExtend, generation] {
            runGuarded([&] { waitForConnectThenJoin(roomId, userExtend, generation); });
        });
        return;
    }
    // The link counts as connected but the network is down, so no request is sent. Room and
    // profile are stored for reLogin, which reads them from there, and the receipt waits for that
    // join's outcome.
    if (!networkUp()) {
        bool left = false;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            left = generation != joinGeneration;
            if (!left) {
                loginRoomSdkId = roomId;
                loginUserExtend = userExtend;
                loginWanted = true;
                replaced = adoptLoginReceiptLocked(clientReceipt);
            }
        }
        answerAbandoned(left ? clientReceipt : replaced);
        if (!left) ZV_INFO("UserManager: network is disconnect");
        return;
    }

    JoinRequest request;
    request.roomId = roomId;
    request.userExtend = userExtend;
    // The token stays with the request through its whole life, so that a later leave or session
    // check names the session this join was sent with, even if the session has been renewed since.
    request.token = RoomHttpCall::session().getSession_token();
    request.generation = generation;
    {
        // A unique_lock, because the refusals below release it before they answer the receipt. The
        // generation is compared again here, since the connection checks above ran without the
        // lock.
        std::unique_lock<std::mutex> lock(stateMutex);
        if (generation != joinGeneration) {
            lock.unlock();
            answerAbandoned(clientReceipt);
            return;
        }
        // Only the new caller's receipt is refused; the receipt kept for the running join is not
        // touched and still hears that join's outcome.
        if (loginDone || loginBusy) {
            const std::string reason = loginDone ? "UserManager: isLoined" : "UserManager: is logining";
            lock.unlock();
            ZV_INFO(reason);
            refuse(clientReceipt, reason);
            return;
        }
        // Set under the same lock as the check above, so of two simultaneous calls only one gets
        // through. It stays set over the request and its retries and is cleared by runJoin,
        // retryJoin or the last failed attempt.
        loginBusy = true;
        userArr.clear();
        replaced = adoptLoginReceiptLocked(clientReceipt);
    }
    answerAbandoned(replaced);
    raise([](UserListener* listener) { listener->onLogin(); });

    Json::Value body(Json::objectValue);
    body["room_sdk_id"] = roomId;
    body["user_extend"] = userExtend;
    body["session_token"] = request.token;
    request.body = json::write(body);
    httpTasks.post([this, request] { runJoin(request); });
}

void UserManager::waitForConnectThenJoin(const std::string& roomId, const std::string& userExtend,
                                         uint64_t generation) {
    // Sleeps first and checks afterwards, since the caller has just found the connection missing.
    // The wait ends when the helpers are stopped, when the room was left, or when the connection
    // is up.
    do {
        if (!helpers.sleepFor(timings.connectPollInterval)) return;
        // The lock lives only inside the loop body, so it is released before the loop condition
        // asks the connect manager.
        std::lock_guard<std::mutex> lock(stateMutex);
        if (generation != joinGeneration) return;
    } while (!isConnected());
    ZV_INFO("UserManager: please first connect re");
    // The generation goes along because a logout can still slip in after the last check;
    // attemptJoin compares it again. If the connection has dropped once more and is being remade,
    // a new wait begins there.
    attemptJoin(roomId, userExtend, nullptr, generation);
}

void UserManager::runJoin(const JoinRequest& request) {
    const HttpRs result = RoomHttpCall::post(kJoinPath, request.body, timings.roomCallTimeout);
    // Read after the post has returned, because the link may have been lost while the reply was on
    // its way. Even a reply that accepts the join is set aside in that case.
    const bool connected = isConnected();
    const bool network = networkUp();
    if (!connected || !network) {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            loginBusy = false;
            loginFailCount = 0;
        }
        // The outcome no longer counts; the join is made again with the next session.
        keepJoinWanted(request);
        ZV_INFO(!connected ? "UserManager: join room failed is disconnect" : "UserManager: network is disconnect");
        return;
    }
    // Leaves before loginBusy is cleared below: the join remains busy during the retry pause, so
    // another login cannot start beside it.
    if (!result.success) {
        onJoinTransportFailure(request, result);
        return;
    }
    {
        // Cleared before the reply is handled, since both outcomes can lead straight to a new
        // join, from a listener or through a renewed session, and that join would otherwise be
        // refused as still running.
        std::lock_guard<std::mutex> lock(stateMutex);
        loginBusy = false;
        loginFailCount = 0;
    }
    if (ResponseUtils::getCode(result.replyBody) == 0) {
        onJoined(request, result.replyBody);
    } else {
        onJoinRefused(request, result);
    }
}

// Leaves loginReceipt alone, so a receipt that still waits hears the outcome of the next join
// instead of this one.
void UserManager::keepJoinWanted(const JoinRequest& request) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // After logout or disConnect the room was left: nothing is to be re-joined.
    if (request.generation != joinGeneration) return;
    loginRoomSdkId = request.roomId;
    loginUserExtend = request.userExtend;
    loginDone = false;
    loginWanted = true;
}

void UserManager::onJoinTransportFailure(const JoinRequest& request, const HttpRs& result) {
    RoomHttpCall::recordFailure(kJoinEvent, request.body, result, true);
    // One text serves the log, the receipt and the login listeners, so the request body passes
    // through redactSecrets before it is added.
    const std::string failure = result.getErrorInfo() + redactSecrets(request.body);
    bool lastAttempt = false;
    ReceiptListener* receipt = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The failure is counted before the comparison: with a limit of 3, the first two failures
        // lead to a retry and the third ends the join. A reply from the server, or a lost link,
        // sets the count back to 0.
        lastAttempt = ++loginFailCount >= kMaxJoinAttempts;
        if (lastAttempt) {
            loginFailCount = 0;
            loginBusy = false;
            receipt = takeLoginReceiptLocked();
        }
        // Otherwise the join stays busy until the retry sends it again.
    }
    ZV_INFO("UserManager: join room failed" + failure);
    // The receipt is non-null only on the last attempt; after the earlier ones it stays stored and
    // hears nothing yet.
    if (receipt) receipt->onError(failure);
    if (lastAttempt) {
        raiseLoginResult(false, failure);
        return;
    }
    const bool started = helpers.start([this, request] { runGuarded([&] { retryJoin(request); }); });
    // When the helper cannot be started no retry will ever clear the busy flag, so it is cleared
    // here; otherwise later joins would be refused as still running.
    if (!started) {
        std::lock_guard<std::mutex> lock(stateMutex);
        loginBusy = false;
    }
}

void UserManager::retryJoin(const JoinRequest& request) {
    const bool waited = helpers.sleepFor(timings.joinRetryDelay);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Cleared before the early return as well as before the new attempt. With the flag still
        // set, attemptJoin would refuse this very retry as a second join.
        loginBusy = false;
        if (!waited || request.generation != joinGeneration) return;
    }
    // The address is changed before the join is asked for again, so the next attempt does not
    // simply repeat the one that failed.
    NetManager::getInstance()->changeHttpIp();
    attemptJoin(request.roomId, request.userExtend, nullptr, request.generation);
}

void UserManager::onJoined(const JoinRequest& request, const std::string& reply) {
    // Expires the timer that onSecretSelfDisconnect starts, for any accepted answer and ahead of
    // the generation check.
    rejoinTimer.Expire();
    ReceiptListener* receipt = nullptr;
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Checked under the lock logout takes: either logout found the room joined and leaves it, or
        // the room was left before this answer came and the member must not come back to life.
        abandoned = request.generation != joinGeneration;
        // For example, a join sent at generation 4 whose room was left meanwhile finds 5 here: no
        // flag is set, and the server is asked to leave again.
        if (!abandoned) {
            loginRoomSdkId = request.roomId;
            loginUserExtend = request.userExtend;
            loginDone = true;
            loginWanted = true;
            receipt = takeLoginReceiptLocked();
        }
    }
    if (abandoned) {
        leaveAbandonedJoin(request);
        return;
    }
    // loginDone is already set, so a listener that asks for the members or updates its profile
    // from this callback passes the login check. The receipt follows, then the reply's contents,
    // and onLoginEnd marks that they have all been handed out.
    raiseLoginResult(true, std::string());
    ZV_INFO("UserManager:join room success" + reply + "josn:    " + request.body);
    if (receipt) receipt->onSuccess();
    // The list was emptied when the request left: members whose arrival was pushed while the reply
    // was on its way stay, and the reply's members are added beside them.
    handOutJoinReply(UserAddResBean(reply));
    raise([](UserListener* listener) { listener->onLoginEnd(); });
}

// Uses the token the join was sent with, because that is the session the server let in; the
// current session may be another one by now. A failure is only logged, as nobody waits for this
// request.
void UserManager::leaveAbandonedJoin(const JoinRequest& request) {
    // The caller's receipt heard "join abandoned" when the room was left; only the server is told.
    ZV_INFO("UserManager: join answered after the room was left; leaving it again");
    Json::Value body(Json::objectValue);
    body["session_token"] = request.token;
    const HttpRs result = RoomHttpCall::post(kLeavePath, json::write(body), timings.roomCallTimeout);
    if (!result.success || ResponseUtils::getCode(result.replyBody) != 0) {
        ZV_INFO("UserManager: leaving the abandoned join failed " + result.getErrorInfo());
    }
}

void UserManager::handOutJoinReply(const UserAddResBean& reply) {
    // The members come first because what follows refers to them: the stream manager completes a
    // stream with its owner's record from this list and would have to fetch an owner it does not
    // find.
    for (const UserInBean& member : reply.users) onSecretUserIn(member);

    if (SecretStatusManagerListener* statuses = ZuvaSDKManager::secretStatusManagerListener) {
        // The reply carries the room's whole state: nothing of an earlier room may linger.
        statuses->onClearStatus();
        for (const StatusAddBean& status : reply.statuses) statuses->onSecretStatusAdd(status);
    }

    // Snapshots this member has asked to add or remove are not confirmed yet; the remote-call
    // manager keeps its own view of them.
    std::map<std::string, Rpc> snapshots = reply.snapshots;
    // The reply is const, so the filtering works on a copy. A key in either list that the reply
    // does not hold is simply passed over by erase.
    if (RpcManagerListener* rpc = ZuvaSDKManager::rpcManager) {
        for (const std::string& key : rpc->getRemoveSnapList()) snapshots.erase(key);
        for (const std::string& key : rpc->getAddSnapList()) snapshots.erase(key);
    }
    if (SecretRpcManagerListener* rpc = ZuvaSDKManager::secretRpcManagerListener) rpc->onSnapshotReceive(snapshots);

    // The old streams are cleared, the whole list is handed over, and then each stream is
    // announced by itself. The pause after each one blocks this thread, so four streams hold up
    // the rest of the join, onLoginEnd included, for about four pauses; the pause's result is
    // ignored.
    if (SecretStreamManagerListener* streams = ZuvaSDKManager::secretStreamManagerListener) {
        streams->onClearStream();
        streams->onSecretStreamList(reply.streams);
        for (const StreamBean& stream : reply.streams) {
            streams->onSecretStreamCreate(stream);
            helpers.sleepFor(timings.streamCreateSpacing);
        }
    }

    // The room's pushes come over the signalling link, this reply over HTTP: a call, chat or stream
    // of a member may have come first. Its manager parked it for the member, but could not fetch
    // the member before the join was done; the reply names it, so what waited goes out now, after
    // the room's state that it follows.
    for (const UserInBean& member : reply.users) {
        const User user = member.toUser();
        // Hidden members are left out here just as in runSelectOne, so get-listeners are not
        // handed a hidden user by either path.
        if (isHidden(user)) continue;
        GetUserManagerBase::forEachListener([&user](GetUserListener* listener) { listener->onGetUser(user); });
    }
}

// Splits on the server's code: a wrong server moves the connection, an unknown session is renewed,
// and in both cases the join stays wanted and its receipt waits. Only the remaining codes end the
// join and answer its receipt.
void UserManager::onJoinRefused(const JoinRequest& request, const HttpRs& result) {
    const std::string& reply = result.replyBody;
    const int code = ResponseUtils::getCode(reply);
    const std::string error = result.getErrorInfo();
    ZV_INFO("UserManager: join room failed:" + request.body + "error:" + error);
    if (code == kWrongServerCode) {
        Json::Value root;
        json::parseObject(reply, root);
        moveToServers(request, json::getArray(root, "errordata"));
    } else if (code == kSessionInvalidCode) {
        // Comes before checkHttp, so that room and profile are already stored if the renewed
        // session leads to a re-join at once.
        keepJoinWanted(request);
        // The connect manager renews the session the server no longer knows.
        if (ConnectManagerListener* connect = connectManager()) connect->checkHttp(reply, request.token);
    } else {
        // Any other code, also a reply that is not JSON: the join has failed. Its receipt is taken
        // before the result is raised: a listener may ask for the next join at once, whose receipt
        // must not hear this join's failure.
        ReceiptListener* receipt = nullptr;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            receipt = takeLoginReceiptLocked();
        }
        raiseLoginResult(false, "UserManager:join room failed" + error);
        ZV_INFO("UserManager:join room failed" + error + request.body);
        if (receipt) receipt->onError(error + redactSecrets(request.body));
    }
    RoomHttpCall::recordFailure(kJoinEvent, request.body, result, false);
}

// With a server list in the reply the addresses are put in front of the known ones and the link is
// reconnected; without one the connect manager is asked to select servers anew.
void UserManager::moveToServers(const JoinRequest& request, const Json::Value& servers) {
    // The join is made again on the new session, also when the servers are to be selected anew.
    keepJoinWanted(request);
    ConnectManagerListener* connect = connectManager();
    if (!servers.isArray()) {
        if (connect) connect->reGetServer();
        return;
    }
    NetManager* net = NetManager::getInstance();
    std::list<std::string> addresses = net->getCurrentIpArr();
    // Each address is pushed to the front, so the last one named is first in the end: known X, Y
    // and a reply of A, B give B, A, X, Y. Entries that are not strings are skipped, and an
    // address already known then appears twice.
    for (const Json::Value& server : servers) {
        if (server.isString()) addresses.push_front(server.asString());
    }
    ZV_INFO("login failed change server ip:" + json::write(servers));
    net->setCurrentIpArr(addresses);
    if (connect) connect->reconnectTcp();
}

// ---- member list and one member ----

void UserManager::getUsers(ReceiptListener* receipt) {
    size_t known = 0;
    int64_t total = 0;
    bool joined = false;
    {
        // Both counts and the login flag come from one locked section, so the comparison below
        // does not mix two states of the room.
        std::lock_guard<std::mutex> lock(stateMutex);
        joined = loginDone;
        known = userArr.size();
        total = totalNum;
    }
    if (!joined) {
        ZV_INFO("UserManager: please join room");
        refuse(receipt, "UserManager: please join room");
        return;
    }
    ZV_INFO("UserManager: getUsers:" + std::to_string(known) + "nums:" + std::to_string(total));
    // With 3 of 5 members known the list is fetched; with 5 of 5, or 0 of 0 before a count was
    // pushed, no request is sent. A negative total turns into a very large unsigned number and
    // therefore leads to a fetch.
    if (static_cast<uint64_t>(known) >= static_cast<uint64_t>(total)) {
        ZV_INFO("UserManager: getUsers is large");
        // Nothing is missing: the list asked for is already here.
        if (receipt) receipt->onSuccess();
        return;
    }
    ZV_INFO("UserManager: getUsers");
    Json::Value fields(Json::objectValue);
    fields["session_id"] = "";
    const SessionCall call = sessionCall(std::move(fields));
    httpTasks.post([this, call, receipt] { runSelectAll(call.body, call.token, receipt); });
}

// The token is read once and used for both the body and the caller's copy. If the session is
// renewed while the request is queued, the recorded refusal still names the token that was really
// sent.
UserManager::SessionCall UserManager::sessionCall(Json::Value fields) {
    SessionCall call;
    call.token = RoomHttpCall::session().getSession_token();
    fields["session_token"] = call.token;
    call.body = json::write(fields);
    return call;
}

void UserManager::runSelectAll(const std::string& body, const std::string& token, ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kSelectPath, body, timings.roomCallTimeout);
    if (!result.success) {
        RoomHttpCall::recordNoReply(kSelectEvent, body, result);
        ZV_INFO("UserManager: get user info failed" + result.replyBody);
        if (receipt) receipt->onError();
        return;
    }
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kSelectEvent, body, result, token);
        ZV_INFO("UserManager: getUsers info failed" + result.replyBody);
        if (receipt) receipt->onError(result.replyBody);
        return;
    }
    UserAddResBean list;
    list.setUsersJson(result.replyBody);
    // Fetched members go through the same entry as pushed ones, so the hidden-member bookkeeping
    // and the queued events are the same for both. The receipt is answered only after all of them
    // have been handled.
    for (const UserInBean& member : list.users) onSecretUserIn(member);
    if (receipt) receipt->onSuccess();
}

// The answer does not come back to the caller: a member that is found reaches the get-listeners
// through onGetUser. When the request fails, is refused or yields a hidden member, those listeners
// hear nothing.
void UserManager::getNetUser(const std::string& sessionId) {
    if (!isLogin()) {
        ZV_INFO("UserManager: please join room");
        return;
    }
    ZV_INFO("UserManager: getNetUser");
    if (sessionId.empty()) return;
    Json::Value fields(Json::objectValue);
    fields["session_id"] = sessionId;
    const SessionCall call = sessionCall(std::move(fields));
    ZV_INFO("UserManager: getNetUser:" + call.body);
    httpTasks.post([this, call] { runSelectOne(call.body, call.token); });
}

void UserManager::runSelectOne(const std::string& body, const std::string& token) {
    const HttpRs result = RoomHttpCall::post(kSelectPath, body, timings.roomCallTimeout);
    if (!result.success) {
        RoomHttpCall::recordNoReply(kSelectEvent, body, result);
        ZV_INFO("UserManager: get user info failed  json:" + body);
        return;
    }
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kSelectEvent, body, result, token);
        ZV_INFO("UserManager: get user--- info success" + result.replyBody + "json:" + body + " url:" + result.url);
        return;
    }
    // The one member's fields are at the top level of the reply.
    const User user = UserInBean(result.replyBody).toUser();
    if (isHidden(user)) return;
    const std::string self = currentSessionId();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Adding the member and queuing its event happen under one lock, so events keep the order
        // of the list changes even when a push arrives at the same time.
        if (addUserLocked(user, self)) queueUserIn(user);
    }
    // Runs also when addUserLocked reported nothing new: whoever parked something for this member
    // needs the answer even if a push brought the member in first. The lock is released by then,
    // since the listeners may query this manager.
    GetUserManagerBase::forEachListener([&user](GetUserListener* listener) { listener->onGetUser(user); });
}

// ---- update ----

void UserManager::update(const std::string& userExtend, ReceiptListener* receipt) {
    // When the own user has no session id yet, the empty id is passed on and refused by the other
    // overload.
    update(userExtend, getSelfUser().getSession_id(), receipt);
}

void UserManager::update(const std::string& userExtend, const std::string& sessionId, ReceiptListener* receipt) {
    if (!isLogin()) {
        ZV_INFO("UserManager: please join room");
        refuse(receipt, "UserManager: please join room");
        return;
    }
    if (sessionId.empty()) {
        ZV_INFO("UserManager: sessionId is empty");
        refuse(receipt, "UserManager: sessionId is empty");
        return;
    }
    Json::Value fields(Json::objectValue);
    fields["user_extend"] = userExtend;
    fields["session_id"] = sessionId;
    const SessionCall call = sessionCall(std::move(fields));
    httpTasks.post([this, call, receipt] { runUpdate(call.body, call.token, receipt); });
}

// Both kinds of failure answer the receipt without a text; the details go to the log and the
// failure record.
void UserManager::runUpdate(const std::string& body, const std::string& token, ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kUpdatePath, body, timings.roomCallTimeout);
    if (!result.success) {
        RoomHttpCall::recordNoReply(kUpdateEvent, body, result);
        ZV_INFO("UserManager: update userinfo failed" + result.replyBody);
        if (receipt) receipt->onError();
        return;
    }
    if (ResponseUtils::getCode(result.replyBody) != 0) {
        RoomHttpCall::recordRefusal(kUpdateEvent, body, result, token);
        ZV_INFO("UserManager: update userinfo failed" + result.replyBody + body + "url:" + result.getErrorInfo());
        if (receipt) {
            ZV_INFO("UserManager:update userinfo failed");
            receipt->onError();
        }
        return;
    }
    // The member list changes with the server's user-updated push.
    ZV_INFO("UserManager: update user info success" + body + result.url);
    if (receipt) receipt->onSuccess();
}

// ---- leave ----

void UserManager::logout() { logout(nullptr); }

void UserManager::logout(ReceiptListener* receipt) {
    bool joined = false;
    ReceiptListener* abandoned = nullptr;
    {
        // Everything that marks the room as joined or wanted is cleared in one step, before the
        // server is told. From here on room requests are refused, and a connection loss does not
        // bring the join back.
        std::lock_guard<std::mutex> lock(stateMutex);
        loginRoomSdkId.clear();
        loginUserExtend.clear();
        loginWanted = false;
        // Done even when no room is joined. If a join is still out at the server, its receipt
        // hears that it was abandoned, this call's receipt is refused for lack of a room, and the
        // late reply is undone by leaveAbandonedJoin.
        abandoned = abandonJoinLocked();
        joined = loginDone;
        loginDone = false;
    }
    answerAbandoned(abandoned);
    if (!joined) {
        ZV_INFO("UserManager: please login room");
        refuse(receipt, "UserManager: please login room");
        return;
    }
    raise([](UserListener* listener) { listener->onLogout(); });
    const SessionCall call = sessionCall(Json::Value(Json::objectValue));
    httpTasks.post([this, call, receipt] { runLeave(call.body, call.token, receipt); });
}

// Only a confirmed leave clears the room's state, and it does so before the listeners hear the
// result, so they find the lists already empty. The caller's receipt is answered last, on success
// and on failure.
void UserManager::runLeave(const std::string& body, const std::string& token, ReceiptListener* receipt) {
    const HttpRs result = RoomHttpCall::post(kLeavePath, body, timings.roomCallTimeout);
    const auto raiseLeaveResult = [this](bool success) {
        raise([success](UserListener* listener) { listener->onLeaveRoomResult(success); });
    };
    if (!result.success) {
        RoomHttpCall::recordNoReply(kLeaveEvent, body, result);
        raiseLeaveResult(false);
    } else if (ResponseUtils::getCode(result.replyBody) != 0) {
        raiseLeaveResult(false);
        RoomHttpCall::recordRefusal(kLeaveEvent, body, result, token);
    } else {
        ZV_INFO("UserManager:quit room success");
        // logout already forgot the room and abandoned every join asked before it; a join asked
        // since then goes on.
        clearRoomState();
        raiseLeaveResult(true);
        if (receipt) receipt->onSuccess();
        return;
    }
    if (receipt) {
        ZV_INFO("UserManager:quit room failed");
        receipt->onError();
    }
}

// Purely local: no leave request is sent and no logout or leave event is raised. The state is
// cleared at once instead of after a server reply.
void UserManager::disConnect() {
    ReceiptListener* abandoned = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        loginRoomSdkId.clear();
        loginUserExtend.clear();
        loginDone = false;
        loginWanted = false;
        abandoned = abandonJoinLocked();
    }
    answerAbandoned(abandoned);
    clearRoomState();
}

// The own lists are cleared under the lock, but the other managers are called after its release,
// because they may query this one in turn. A manager that is null is skipped.
void UserManager::clearRoomState() {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        userArr.clear();
        hiddenUserIds.clear();
    }
    if (RpcManagerListener* rpc = ZuvaSDKManager::rpcManager) rpc->clearRpc();
    if (ChatManagerListener* chat = ZuvaSDKManager::chatManager) chat->clearChatArr();
    if (StreamManagerListener* stream = ZuvaSDKManager::streamManager) stream->clearStreamArr();
    if (SecretStatusManagerListener* statuses = ZuvaSDKManager::secretStatusManagerListener) statuses->onClearStatus();
    if (PkgManagerListener* pkg = ZuvaSDKManager::pkgManager) pkg->clear();
}

// ---- pushes ----

void UserManager::onSecretUserIn(const UserInBean& bean) {
    const User user = bean.toUser();
    if (isHidden(user)) {
        {
            // A hidden user id is kept once, however often the member is pushed: two pushes of the
            // same member lower the visible count by one, not two. updateNums follows outside this
            // block because it takes the same mutex.
            std::lock_guard<std::mutex> lock(stateMutex);
            const std::string userId = user.userId();
            if (std::find(hiddenUserIds.begin(), hiddenUserIds.end(), userId) == hiddenUserIds.end()) {
                hiddenUserIds.push_back(userId);
            }
        }
        updateNums();
    }
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    if (addUserLocked(user, self)) queueUserIn(user);
}

void UserManager::onSecretUserOut(const UserOutBean& bean) { dropMember(bean.session_id, false); }

void UserManager::onSecretUserDisconnect(const UserDisconnectBean& bean) { dropMember(bean.session_id, true); }

// The flag chooses only which event is queued; the removal is the same for a member who left and
// one whose connection was lost.
void UserManager::dropMember(const std::string& sessionId, bool disconnected) {
    const std::string self = currentSessionId();
    bool hidden = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        const User removed = removeUserLocked(sessionId, self);
        hidden = isHidden(removed);
        if (hidden) hiddenUserIds.remove(removed.userId());
        // An empty session id means that no member was removed, for instance on a second push for
        // the same one, so there is nothing to announce.
        if (!removed.getSession_id().empty()) {
            if (disconnected) {
                queueUserDisconnect(removed);
            } else {
                queueUserOut(removed);
            }
        }
    }
    // Postponed until the lock is gone: updateNums locks stateMutex itself and would block forever
    // if called inside the block above.
    if (hidden) updateNums();
}

void UserManager::onSecretUserChanged(const UserUpdateBean& bean) {
    const User current = bean.toUser();
    const std::string self = currentSessionId();
    std::lock_guard<std::mutex> lock(stateMutex);
    // The list is updated for a hidden member too, but the return below keeps the change from the
    // listeners.
    const User previous = changeUserLocked(current, self);
    if (isHidden(current)) return;
    queueUserChanged(previous, current);
    // A later re-join sends the profile the room knows now.
    const std::string sessionId = current.getSession_id();
    // Compared with the stored own session id, so another member's change leaves the profile for
    // the next join as it is. The empty check keeps an update without an id from matching an own
    // user that has none yet.
    if (!sessionId.empty() && sessionId == mySelfUser.getSession_id()) loginUserExtend = current.getUser_extend();
}

// With 10 in the room and 3 hidden, 7 is reported. When the difference is zero or negative the
// total is reported instead: 2 in the room and 2 hidden gives 2. Expects stateMutex held.
Num UserManager::visibleCountLocked() {
    visibleNum = totalNum - static_cast<int64_t>(hiddenUserIds.size());
    Num num;
    num.setValue(static_cast<long>(visibleNum > 0 ? visibleNum : totalNum));
    return num;
}

void UserManager::raiseUserNum(const Num& num) {
    raise([&num](UserListener* listener) { listener->onUserNumChanged(num); });
}

void UserManager::onSecretUserNumChanged(const NumBean& bean) {
    Num num;
    {
        // Storing the total and deriving the count share one lock, so the hidden members cannot
        // change in between; the listeners are called with the finished number afterwards.
        std::lock_guard<std::mutex> lock(stateMutex);
        totalNum = bean.value;
        num = visibleCountLocked();
    }
    raiseUserNum(num);
}

// Recounts with the total last pushed by the server; it is used when the set of hidden members has
// changed and no new total has come.
void UserManager::updateNums() {
    Num num;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        num = visibleCountLocked();
    }
    raiseUserNum(num);
}

// ---- own session ----

void UserManager::onSecretSelfDisconnect() {
    {
        // The room, the profile and loginWanted are left as they are, since reLogin needs them
        // once the connection is back; only what belonged to the lost session is reset.
        std::lock_guard<std::mutex> lock(stateMutex);
        loginDone = false;
        userArr.clear();
        totalNum = 0;
    }
    // Without a network a late re-join is no surprise, so the watchdog starts only while the
    // network is up. Its callback captures nothing and therefore does not depend on this object.
    if (networkUp()) {
        // Already running: the first loss keeps its deadline.
        rejoinTimer.StartOneTimer(timings.rejoinWatchdogMs,
                                  [] { ZuvaLog::getInstance()->logError(kRejoinWatchdogEvent, ""); });
    }
    raise([](UserListener* listener) { listener->onSelfDisconnect(); });
}

void UserManager::onSecretSelfConnect() {
    bool inRoom = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The room id is emptied by logout and disConnect, so a connection made with no room to
        // return to raises no event.
        inRoom = !loginRoomSdkId.empty();
    }
    if (inRoom) raise([](UserListener* listener) { listener->onSelfConnect(); });
}

// Only the member list is emptied; the login flags and the kept receipt are left to the other
// handlers.
void UserManager::onReconnect() {
    std::lock_guard<std::mutex> lock(stateMutex);
    userArr.clear();
}

}  // namespace zuva
