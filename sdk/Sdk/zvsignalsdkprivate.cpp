/*
 * Carries out the signalling operations that need state of their own: log-in, room, own streams
 * and RTMP entries. An operation reads the manager pointers it needs from ZuvaSDKManager, lets
 * managersReady refuse it when one is missing or the SDK is shut down, updates the fields under
 * the mutex, and calls the manager after releasing it. A successful join reaches onLoginResult,
 * which starts a worker that waits, copies the kept lists and sends them again. The start and
 * shut-down flags are shared by the whole process, not held per object, because the checks on them
 * are static.
 */
#include "Sdk/zvsignalsdkprivate.h"

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "Sdk/loginroom.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/tool.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/v3/manager/connectmanagerlistener.h"
#include "Sdk/v3/manager/streammanagerlistener.h"
#include "Sdk/v3/manager/usermanagerlistener.h"
#include "Sdk/v3/manager/zuvasdkmanager.h"
#include "Sdk/zuvasdk.h"

namespace zuva {

namespace {

// One decimal id of an RTMP stream id: digits only, at most an unsigned 32-bit value.
bool parseMediaId(const std::string& text, Json::UInt& id) {
    // The largest accepted id, 4294967295, has ten digits, so longer text is refused before
    // conversion and strtoull cannot overflow. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits: "4294967295" passes and "4294967296" is refused here.
    if (value > 0xFFFFFFFFull) return false;
    id = static_cast<Json::UInt>(value);
    return true;
}

}  // namespace

ZvSignalSdkPrivate::ZvSignalSdkPrivate() : ZvSignalSdkPrivate(Timings()) {}

ZvSignalSdkPrivate::ZvSignalSdkPrivate(const Timings& timings) : timings(timings) {}

// The passes use this object's mutex and lists, so they must have ended before the fields are
// destroyed.
ZvSignalSdkPrivate::~ZvSignalSdkPrivate() { republishers.stop(); }

namespace {
// Goes from false to true once and is not set back here. It is atomic because managersReady reads
// it without a lock.
std::atomic<bool> sdkShutDown{false};

// Separate from the per-object mutex, since whenStarted and markStarted are static and work
// without an instance.
std::mutex startMutex;
bool started = false;                              // guarded by startMutex
std::vector<std::function<void()>> registrations;  // guarded by startMutex: waiting for the start
}  // namespace

// The test of `started` and the queueing share one lock. Otherwise a registration could be added
// just after markStarted had emptied the queue, and would never run.
void ZvSignalSdkPrivate::whenStarted(std::function<void()> registration) {
    {
        std::lock_guard<std::mutex> lock(startMutex);
        if (!started) {
            registrations.push_back(std::move(registration));
            return;
        }
    }
    // Called without the lock, so a registration may itself call whenStarted without deadlocking.
    registration();
}

// Takes the waiting registrations out under the lock and runs them outside it, in the order they
// were added. A second call finds `started` set and does nothing, so no registration runs twice.
void ZvSignalSdkPrivate::markStarted() {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard<std::mutex> lock(startMutex);
        if (started) return;
        started = true;
        waiting.swap(registrations);
    }
    for (auto& registration : waiting) registration();
}

bool ZvSignalSdkPrivate::shutDown() { return sdkShutDown.load(); }

void ZvSignalSdkPrivate::markShutDown() { sdkShutDown = true; }

// Shut-down is tested before `present`, so after a shutdown the reason given is the shut-down and
// not a missing initSdk.
bool ZvSignalSdkPrivate::managersReady(bool present, const char* operation, ReceiptListener* receipt) {
    if (sdkShutDown.load()) {
        refuse(operation, "the signalling SDK is shut down", receipt);
        return false;
    }
    if (present) return true;
    refuse(operation, "call initSdk first", receipt);
    return false;
}

// Builds one text for both the log and the receipt, such as "ZvSignalSdk:joinRoom refused: call
// initSdk first". The receipt is called on the caller's own thread before the operation returns,
// so callers must not hold the mutex here.
void ZvSignalSdkPrivate::refuse(const char* operation, const std::string& why, ReceiptListener* receipt) {
    const std::string text = std::string("ZvSignalSdk:") + operation + " refused: " + why;
    ZV_INFO(text);
    if (receipt) receipt->onError(text);
}

// ---- log-in and identity ---------------------------------------------------------------------

void ZvSignalSdkPrivate::login(const std::string& newUserId, ReceiptListener* receipt) {
    // The static pointer is copied once, so the check below and the later calls work on the same
    // value.
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    if (!managersReady(connect, "login", receipt)) return;
    ZuvaLog::getInstance()->setUserInfo(newUserId, "");
    // A connect while a session exists would be refused: the old session goes first.
    if (connect->isConnect()) connect->disconnect();
    {
        // The new id is stored before connecting, so a joinRoom made in answer to the log-in
        // already reads it.
        std::lock_guard<std::mutex> lock(mutex);
        userId = newUserId;
    }
    connect->connect(newUserId, "", LoginRoom::create(receipt));
}

std::string ZvSignalSdkPrivate::getUserId() const {
    std::lock_guard<std::mutex> lock(mutex);
    return userId;
}

int ZvSignalSdkPrivate::getSelfRole() const {
    std::lock_guard<std::mutex> lock(mutex);
    return role;
}

// Changes only the value kept here, which getMediaIdsJson sends; nothing goes to the room. The
// next joinRoom overwrites it with the role of the member it is given.
void ZvSignalSdkPrivate::setRole(int newRole) {
    std::lock_guard<std::mutex> lock(mutex);
    role = newRole;
}

// Gives the room of the latest joinRoom, set before the outcome of that join is known. leaveRoom
// does not clear it.
std::string ZvSignalSdkPrivate::getCurrentRoomId() const {
    std::lock_guard<std::mutex> lock(mutex);
    return roomId;
}

std::string ZvSignalSdkPrivate::getCurrentRoomName() const {
    std::lock_guard<std::mutex> lock(mutex);
    return roomName;
}

// ---- the room --------------------------------------------------------------------------------

void ZvSignalSdkPrivate::joinRoom(const User& user, const std::string& newRoomId, const std::string& newRoomName,
                                  ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (!managersReady(users, "joinRoom", receipt)) return;
    ZuvaLog::getInstance()->setUserInfo(user.userId(), user.userNickName());
    ZuvaLog::getInstance()->setRoomInfo(newRoomId, newRoomName, user.role());

    std::string loginUserId;
    {
        // Role, room id and room name change under one lock, so getMediaIdsJson cannot pair the
        // new room with the role of the previous join. The log-in id is copied out here so that
        // the lock is free before the manager is called.
        std::lock_guard<std::mutex> lock(mutex);
        role = user.role();
        loginUserId = userId;
        roomId = newRoomId;
        roomName = newRoomName;
    }
    // The room knows this member by the id it logged in with, whatever the record says.
    User self(user);
    self.setUserId(loginUserId);
    self.setLoginId(loginUserId);
    self.setSdk(kJoinSdk);
    // The own record is set before the join is requested, and the join text comes from that same
    // record, so both carry the log-in id.
    users->setMySelfUser(self);
    users->login(newRoomId, self.getUserExtendJson(), receipt);
}

void ZvSignalSdkPrivate::leaveRoom(ReceiptListener* receipt) {
    UserManagerListener* users = ZuvaSDKManager::userManager;
    if (managersReady(users, "leaveRoom", receipt)) users->logout(receipt);
    // Reached even when the manager call was refused, so the own streams and entries are forgotten
    // in either case. The room id, room name and role stay as they were.
    std::lock_guard<std::mutex> lock(mutex);
    streams.clear();
    rtmps.clear();
}

std::string ZvSignalSdkPrivate::getMediaIdsJson() const {
    Json::Value request(Json::objectValue);
    {
        // The three fields are read together under the lock; the key belongs to ZuvaSDKManager and
        // is read outside it.
        std::lock_guard<std::mutex> lock(mutex);
        request["room_id"] = roomId;
        request["user_id"] = userId;
        request["role"] = role;
    }
    request["app_key"] = ZuvaSDKManager::organizationCipher;
    return json::write(request);
}

void ZvSignalSdkPrivate::getMediaIds() {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!managersReady(streamManager, "getMediaIds")) return;
    // getMediaIdsJson locks the mutex itself. std::mutex is not recursive, so this method must not
    // hold it here.
    streamManager->getMediaIs(getMediaIdsJson(), kMediaIdCount);
}

// ---- own streams -----------------------------------------------------------------------------

void ZvSignalSdkPrivate::startPublishStream(const Stream& stream, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    UserManagerListener* users = ZuvaSDKManager::userManager;
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    // All three managers are needed, so one missing pointer refuses the whole operation before
    // anything is remembered.
    if (!managersReady(streamManager && users && connect, "startPublishStream", receipt)) return;

    // What goes out carries the own member as the room knows it now.
    Stream outgoing(stream);
    // Member data and session id are filled in at each send. After a reconnect, republish comes
    // through here again and so picks up the session of that moment.
    outgoing.setUser_extend(users->getSelfUser().getUser_extend());
    outgoing.setSession_id(connect->getSession().getSession_id());
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string streamId = stream.getStreamId();
        bool listed = false;
        for (const Stream& own : streams) {
            if (own.getStreamId() == streamId) listed = true;
        }
        // The list keeps the caller's stream, not the filled-in copy. A stream id already listed
        // is not added again and its first version stays, but the request is still sent. Listing
        // comes before sending and does not depend on the result.
        if (!listed) streams.push_back(stream);
    }
    streamManager->sendStream(outgoing.getJson(), receipt);
}

void ZvSignalSdkPrivate::stopPublishStream(const Stream& stream, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    UserManagerListener* users = ZuvaSDKManager::userManager;
    ConnectManagerListener* connect = ZuvaSDKManager::connectManager;
    if (!managersReady(streamManager && users && connect, "stopPublishStream", receipt)) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string streamId = stream.getStreamId();
        // Removed before the request goes out, so a later re-join does not publish the stream
        // again even if the stop request fails.
        streams.remove_if([&streamId](const Stream& own) { return own.getStreamId() == streamId; });
    }
    Stream outgoing(stream);
    outgoing = users->getSelfUser();
    outgoing.setSession_id(connect->getSession().getSession_id());
    // Sent also for a stream this client never listed: the room may still hold it.
    streamManager->stopStream(outgoing.getJson(), receipt);
}

void ZvSignalSdkPrivate::updateStream(const Stream& stream, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!managersReady(streamManager, "updateStream", receipt)) return;
    // Sends the stream as given and leaves the kept list alone, so a re-join publishes the stream
    // as it was started.
    streamManager->updateStream(stream.getJson(), receipt);
}

// ---- RTMP entries ----------------------------------------------------------------------------

bool ZvSignalSdkPrivate::buildRtmpText(const std::string& streamId, const std::string& json, std::string& text,
                                       std::string& why) {
    // Splits the id, checks both halves and merges them into the JSON object. For "12_34" with an
    // empty json the result holds just "aid" 12 and "vid" 34. "12", "12_34_5" and "12_x" are
    // refused, and `text` is then left unset.
    const std::vector<std::string> ids = Tool::split(streamId, "_");
    Json::UInt aid = 0;
    Json::UInt vid = 0;
    if (ids.size() != 2 || !parseMediaId(ids[0], aid) || !parseMediaId(ids[1], vid)) {
        why = "stream id \"" + streamId + "\" is not <aid>_<vid>";
        return false;
    }
    Json::Value entry(Json::objectValue);
    if (!json.empty() && !json::parseObject(json, entry)) {
        why = "RTMP text is not a JSON object";
        return false;
    }
    // Written after parsing, so the ids from the stream id replace an "aid" or "vid" the caller's
    // JSON already had.
    entry["aid"] = aid;
    entry["vid"] = vid;
    text = json::write(entry);
    return true;
}

void ZvSignalSdkPrivate::startRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!managersReady(streamManager, "startRtmp", receipt)) return;
    std::string text;
    std::string why;
    if (!buildRtmpText(streamId, json, text, why)) {
        refuse("startRtmp", why, receipt);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Starting the same stream id again replaces the kept text. It is kept before it is sent,
        // whatever the receipt hears later.
        rtmps[streamId] = text;
    }
    streamManager->sendRtmp(text, receipt);
}

void ZvSignalSdkPrivate::updateRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!managersReady(streamManager, "updateRtmp", receipt)) return;
    // A local answer for this one stream id; it hides the file-level `started`, which concerns
    // initSdk.
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        started = rtmps.count(streamId) > 0;
    }
    if (!started) {
        refuse("updateRtmp", "no RTMP entry for " + streamId, receipt);
        return;
    }
    std::string text;
    std::string why;
    if (!buildRtmpText(streamId, json, text, why)) {
        refuse("updateRtmp", why, receipt);
        return;
    }
    // The kept entry stays the started one: a re-join publishes that.
    streamManager->updateRtmp(text, receipt);
}

void ZvSignalSdkPrivate::stopRtmp(const std::string& streamId, ReceiptListener* receipt) {
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!managersReady(streamManager, "stopRtmp", receipt)) return;
    // Empty serves as "not found": a kept text always holds at least "aid" and "vid", so it is
    // never empty.
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Lookup, copy and removal happen under one lock, so of two simultaneous stops for the
        // same id only one sends the request and the other is refused. The text must be copied
        // before erase invalidates the iterator.
        auto entry = rtmps.find(streamId);
        if (entry != rtmps.end()) {
            text = entry->second;
            rtmps.erase(entry);
        }
    }
    if (text.empty()) {
        refuse("stopRtmp", "no RTMP entry for " + streamId, receipt);
        return;
    }
    streamManager->stopRtmp(text, receipt);
}

// ---- re-publishing ---------------------------------------------------------------------------

void ZvSignalSdkPrivate::onLoginResult(bool success, const std::string& /*message*/) {
    if (!success) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With no own stream kept, no worker is started.
        if (streams.empty()) return;
    }
    // Starting a thread can throw std::system_error. It is caught here so that it does not reach
    // the user manager, which called this listener.
    try {
        if (!republishers.start([this] { republish(); })) ZV_INFO("ZvSignalSdk:re-publishing has stopped");
    } catch (const std::system_error& error) {
        ZV_INFO(std::string("ZvSignalSdk:no re-publishing: ") + error.what());
    }
}

void ZvSignalSdkPrivate::republish() {
    // Runs on a worker thread, so the wait does not hold up the caller of onLoginResult. A false
    // result ends the pass before anything is sent.
    if (!republishers.sleepFor(timings.republishDelay)) return;
    std::list<Stream> own;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Works on a copy because startPublishStream locks the same mutex and may touch the same
        // list; looping over `streams` under the lock would deadlock.
        own = streams;
    }
    for (const Stream& stream : own) {
        startPublishStream(stream, nullptr);
        if (UserManagerListener* users = ZuvaSDKManager::userManager) users->getUsers(nullptr);
    }
    std::map<std::string, std::string> entries;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied only after the streams have been sent, so entries started or stopped in the
        // meantime are taken into account.
        entries = rtmps;
    }
    StreamManagerListener* streamManager = ZuvaSDKManager::streamManager;
    if (!streamManager) return;
    // The kept texts already contain their ids and go out unchanged. Calling startRtmp instead
    // would only build and store them again.
    for (const auto& entry : entries) streamManager->sendRtmp(entry.second, nullptr);
}

void ZvSignalSdkPrivate::stopRepublishing() { republishers.stop(); }


// Returns a copy made under the lock, so the caller can walk through it while other threads
// publish or stop streams.
std::list<Stream> ZvSignalSdkPrivate::ownStreams() const {
    std::lock_guard<std::mutex> lock(mutex);
    return streams;
}

std::map<std::string, std::string> ZvSignalSdkPrivate::rtmpEntries() const {
    std::lock_guard<std::mutex> lock(mutex);
    return rtmps;
}

size_t ZvSignalSdkPrivate::runningRepublishers() const { return republishers.runningCount(); }

}  // namespace zuva
