/*
 * Keeps the signalling model, made of sessions, rooms, member statuses and snapshots, and turns
 * what clients send into pushes to other clients. Input arrives as link events from the transports
 * or as HTTP calls picked by path, and both routes end in the same room handlers, which check the
 * request, change the model and queue frames through push(). The entry points that touch the model
 * take one non-recursive mutex, and the helpers and handlers below them rely on it being held. A
 * TCP link gets its session on opening, a UDP link only with its first valid subscribe packet.
 * Ending a session is done in two steps: endSession() announces it and asks the link to close, and
 * the later linkClosed() removes it from the maps.
 */
#include "signalservice.h"

#include <algorithm>
#include <chrono>

#include "Sdk/utils/jsonutil.h"
#include "wireframe.h"

namespace orvane {
namespace localserver {

namespace {

// Session tokens are 128 random bits, session ids 64.
constexpr size_t kTokenHexDigits = 32;
constexpr size_t kSessionIdHexDigits = 16;
// Largest batch of media ids one request may ask for.
constexpr int kMaxMediaIdsPerRequest = 1000;

// Remote-call kinds in the pushed record's "send_type".
enum SendType { kSendTypeBroadcast = 0, kSendTypeUnicast = 1, kSendTypeSessionUnicast = 2 };

// Wall clock rather than a steady one, because the value goes out to clients as the time of a chat
// or remote-call record. chatRecord() multiplies it by 1000000, which still fits 64 signed bits:
// about 1.7e12 ms becomes 1.7e18 ns, with the limit near 9.2e18.
int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Printable ASCII except the space is shown as a quoted character, anything else as two hex
// digits. Type 0x41 gives 'A'; type 0xFD gives 0xFD, from the high half 15 (F) and the low half 13
// (D).
std::string typeName(uint8_t type) {
    if (type >= 0x21 && type < 0x7F) return std::string("'") + static_cast<char>(type) + "'";
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[type >> 4] + digits[type & 15];
}

// Compact JSON writes a number, boolean or null in fewer characters than this.
constexpr size_t kLongestScalarText = 32;
// jsoncpp writes a control character as \uXXXX; any other byte is written as it is.
constexpr size_t kLongestEscape = 6;

// An upper bound of the length of the compact JSON text of `value`, found without writing it.
size_t compactTextBound(const Json::Value& value) {
    // The bound may be too high but must not be too low, since fitsInFrame() accepts a body on it
    // alone. For {"tag":"a"} it gives 2 for the braces, 2 + 18 + 2 for the name with its quotes,
    // colon and comma, and 2 + 6 for the value: 32, where the real text has 11 characters.
    switch (value.type()) {
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // Yields pointers into the value instead of a copy, and taking the length as their
            // difference also counts zero bytes inside the string.
            value.getString(&begin, &end);
            return 2 + kLongestEscape * static_cast<size_t>(end - begin);
        }
        case Json::arrayValue: {
            size_t bound = 2;
            // The extra 1 is the comma after each item. The last item has none, so the sum stays
            // on the high side.
            for (const Json::Value& item : value) bound += compactTextBound(item) + 1;
            return bound;
        }
        case Json::objectValue: {
            size_t bound = 2;
            for (auto it = value.begin(); it != value.end(); ++it) {
                const char* nameEnd = nullptr;
                const char* name = it.memberName(&nameEnd);
                bound += 2 + kLongestEscape * static_cast<size_t>(nameEnd - name) + 2 + compactTextBound(*it);
            }
            return bound;
        }
        default:
            return kLongestScalarText;
    }
}

// An entry excludes a session by naming either its token or its session id. Anything but an array
// excludes nobody.
bool excluded(const Json::Value& exclusions, const std::string& token, const std::string& sessionId) {
    if (!exclusions.isArray()) return false;
    for (const Json::Value& entry : exclusions) {
        // asString() throws on an array or object entry, so entries that are not strings are
        // passed over instead of ending the whole broadcast.
        if (!entry.isString()) continue;
        const std::string value = entry.asString();
        if (value == token || value == sessionId) return true;
    }
    return false;
}

}  // namespace

SignalService::SignalService(ServerLog& log) : log_(log), random_(std::random_device{}()) {}

// pushSession() reads these values when it builds its body, so a later change reaches only the
// sessions pushed after it.
void SignalService::setServerAddress(const std::string& ip, int tcpPort, int udpPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    serverIp_ = ip;
    tcpPort_ = tcpPort;
    udpPort_ = udpPort;
}

// ---- transports -------------------------------------------------------------------------------

void SignalService::linkOpened(const std::shared_ptr<SessionLink>& link) {
    std::lock_guard<std::mutex> lock(mutex_);
    // transport() returns a C string; without the std::string the comparison would be between
    // pointers, not texts.
    if (std::string(link->transport()) == "tcp") {
        Session& session = createSession(link);
        log_.line("session " + session.sessionId + " opened on tcp link " + std::to_string(link->id()) + " from " +
                  link->peer());
        pushSession(session);
    } else {
        // The map shares ownership of the link until subscribeOverUdp() moves it into a session or
        // linkClosed() drops it. Until then the link can get pongs but takes part in no room.
        waitingLinks_[link->id()] = link;
        log_.line("udp link " + std::to_string(link->id()) + " from " + link->peer() + " waits for its subscribe");
    }
}

// A link either has a session, waits for its subscribe, or is unknown here; session is null in the
// last two cases. Ping and subscribe are handled before the session check because a waiting UDP
// link has to be able to send both.
void SignalService::linkPacket(uint64_t linkId, uint8_t type, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = nullptr;
    auto tokenIt = tokenByLink_.find(linkId);
    if (tokenIt != tokenByLink_.end()) session = sessionByToken(tokenIt->second);
    // Tested first so that a quiet log also saves the work of redacting the body and building the
    // line.
    if (!log_.quiet()) {
        const std::string from = session ? "session " + session->sessionId : "link " + std::to_string(linkId);
        log_.line("packet " + typeName(type) + " from " + from + " " + ServerLog::redact(body));
    }

    if (type == static_cast<uint8_t>(wire::kPing)) {
        answerPing(linkId, session);
    } else if (type == static_cast<uint8_t>(wire::kSubscribe)) {
        subscribeOverUdp(linkId, session, body);
    } else if (!session) {
        logPacketRefused(nullptr, type, "no session on this link yet");
    } else {
        roomPacket(*session, type, body);
    }
}

// Finds the link through its session or among the waiting ones, and stays silent when it is in
// neither place. The pong is sent directly rather than through push(), so it has no body and
// leaves the session's running index alone.
void SignalService::answerPing(uint64_t linkId, Session* session) {
    std::shared_ptr<SessionLink> link = session ? session->link : nullptr;
    auto waiting = waitingLinks_.find(linkId);
    if (!link && waiting != waitingLinks_.end()) link = waiting->second;
    if (!link) return;
    link->sendPacket(wire::kPong, std::string());
    log_.line("push 0xFD to " + (session ? "session " + session->sessionId : "link " + std::to_string(linkId)));
}

// The first valid subscribe creates the session; a later one on the same link finds it, overwrites
// the user data and pushes the session record again with the same token and session id.
void SignalService::subscribeOverUdp(uint64_t linkId, Session* session, const std::string& body) {
    const uint8_t type = static_cast<uint8_t>(wire::kSubscribe);
    auto waiting = waitingLinks_.find(linkId);
    if (session && std::string(session->link->transport()) != "udp") {
        logPacketRefused(session, type, "subscribe packets belong to udp links");
        return;
    }
    if (!session && waiting == waitingLinks_.end()) {
        logPacketRefused(nullptr, type, "subscribe on a link that does not take one");
        return;
    }
    Json::Value request;
    // Checked before any session is created, so a link whose first subscribe is malformed stays in
    // the waiting map and can try again.
    if (!zuva::json::parse(body, request) || !request.isObject()) {
        logPacketRefused(session, type, "body is not a JSON object");
        return;
    }
    if (!session) {
        // createSession() gets a reference to the pointer held in the waiting map, so the entry
        // may be erased only afterwards. From here on the link is known by its session alone,
        // which keeps linkClosed() from treating it as still waiting.
        session = &createSession(waiting->second);
        waitingLinks_.erase(waiting);
    }
    session->userId = zuva::json::getString(request, "use_id");
    session->sessionExtend = zuva::json::getString(request, "session_extend");
    session->clientId = zuva::json::getString(request, "client_id");
    session->subscribed = true;
    log_.line("session " + session->sessionId + " subscribed on udp for user " + session->userId);
    pushSession(*session);
}

void SignalService::roomPacket(Session& session, uint8_t type, const std::string& body) {
    // Packets run the same handlers as the HTTP calls, but nothing is sent back for them: a
    // refusal shows up only in the log.
    const bool rpc =
        type == static_cast<uint8_t>(wire::kBroadcastRpc) || type == static_cast<uint8_t>(wire::kUnicastRpc);
    const bool pkg =
        type == static_cast<uint8_t>(wire::kBroadcastPkg) || type == static_cast<uint8_t>(wire::kUnicastPkg);
    if (!rpc && !pkg) {
        logPacketRefused(&session, type, "not a packet type the server takes");
        return;
    }
    Json::Value request;
    if (!zuva::json::parse(body, request) || !request.isObject()) {
        logPacketRefused(&session, type, "body is not a JSON object");
        return;
    }
    // Remote-call packets name their session; a token of another session is refused.
    const std::string token = zuva::json::getString(request, "session_token");
    // A missing token is accepted because the link the packet came on already determines the
    // session. The token is compared only for the two remote-call types.
    if (rpc && !token.empty() && token != session.token) {
        logPacketRefused(&session, type, "session token is not this link's");
        return;
    }

    Json::Value result;
    if (type == static_cast<uint8_t>(wire::kBroadcastRpc)) {
        result = rpcBroadcast(session, request);
    } else if (type == static_cast<uint8_t>(wire::kUnicastRpc)) {
        result = rpcUnicast(session, request);
    } else if (type == static_cast<uint8_t>(wire::kBroadcastPkg)) {
        // The exclusion list travels only now and then; it holds until the next one.
        const Json::Value& exclusions = zuva::json::getArray(request, "other_than_session_ids");
        // The list is kept per session and only for packets; the HTTP call uses just the list in
        // its own request. After a packet with ["a"], packets without the field still leave out a,
        // and a packet with an empty array clears the list.
        if (exclusions.isArray()) session.pkgExclusions = exclusions;
        result = pkgBroadcastExcluding(session, request, session.pkgExclusions);
    } else {
        result = pkgUnicast(session, request);
    }
    // The result is examined only for the log line; its other fields are discarded.
    const int code = zuva::json::getInt(result, "errorcode");
    if (code != kCallOk) {
        logPacketRefused(&session, type,
                         "errorcode " + std::to_string(code) + " " + zuva::json::getString(result, "errormsg"));
    }
}

void SignalService::linkClosed(uint64_t linkId, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A link that was still waiting has no session, token or room place, so removing the map entry
    // is all the cleanup it needs.
    if (waitingLinks_.erase(linkId) > 0) {
        log_.line("udp link " + std::to_string(linkId) + " closed before its subscribe: " + reason);
        return;
    }
    auto it = tokenByLink_.find(linkId);
    // An unknown link id is ignored, so a second report for the same link does nothing.
    if (it == tokenByLink_.end()) return;
    // Copied because dropSession() erases the map entry this string lives in; a reference would
    // dangle before that call returned.
    const std::string token = it->second;
    dropSession(token, reason);
}

// ---- HTTP ---------------------------------------------------------------------------------------

Json::Value SignalService::subscribe(const Json::Value& request) {
    // The client names its session by the id it got in the session push on its TCP link. Unlike
    // the UDP subscribe, this neither creates a session nor pushes the record again.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string sessionId = zuva::json::getString(request, "session_id");
    Session* session = sessionById(sessionId);
    if (!session) return error(kCallUnknownSession, "unknown session id");
    session->userId = zuva::json::getString(request, "use_id");
    session->sessionExtend = zuva::json::getString(request, "session_extend");
    session->subscribed = true;
    log_.line("session " + session->sessionId + " subscribed on tcp for user " + session->userId);
    return ok();
}

// Built on first use, which C++ makes thread-safe, and constant afterwards, so it can be read
// without the mutex. The handlers share one signature; a new call needs only an entry here to be
// found by isRoomCall(), roomCallPaths() and roomCall().
const std::map<std::string, SignalService::CallHandler>& SignalService::callTable() {
    static const std::map<std::string, CallHandler> table = {
        {"room/user/add.do", &SignalService::joinRoom},
        {"room/user/select.do", &SignalService::selectUsers},
        {"room/user/update.do", &SignalService::updateUser},
        {"room/user/delete.do", &SignalService::leaveRoomCall},
        {"room/chat/broadcast.do", &SignalService::chatBroadcast},
        {"room/chat/unicast.do", &SignalService::chatUnicast},
        {"room/rpc/broadcast.do", &SignalService::rpcBroadcast},
        {"room/rpc/unicast.do", &SignalService::rpcUnicast},
        {"session/rpc/unicast.do", &SignalService::sessionRpcUnicast},
        {"room/snapshot/delete.do", &SignalService::snapshotDelete},
        {"room/status/add.do", &SignalService::statusAdd},
        {"room/status/delete.do", &SignalService::statusDelete},
        {"room/status/update.do", &SignalService::statusUpdate},
        {"only/index.do", &SignalService::mediaIds},
        {"room/pkg/broadcast.do", &SignalService::pkgBroadcast},
        {"room/pkg/unicast.do", &SignalService::pkgUnicast},
    };
    return table;
}

bool SignalService::isRoomCall(const std::string& path) { return callTable().count(path) > 0; }

const std::vector<std::string>& SignalService::roomCallPaths() {
    // Filled once from the table, so the paths come out in the map's sorted order.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> all;
        for (const auto& entry : callTable()) all.push_back(entry.first);
        return all;
    }();
    return paths;
}

// An unknown path is refused before the token is looked at, so that error does not depend on who
// calls.
Json::Value SignalService::roomCall(const std::string& path, const Json::Value& request) {
    auto handler = callTable().find(path);
    if (handler == callTable().end()) return error(kCallBadRequest, "unknown call");
    // Held until the handler returns, so each call sees and changes the model as one step.
    // Handlers therefore must not call the public methods that lock again, which would deadlock.
    // Pushing under the lock is fine because links only queue.
    std::lock_guard<std::mutex> lock(mutex_);
    Session* caller = sessionByToken(zuva::json::getString(request, "session_token"));
    // A session that another took the place of is ended; only its link is still closing.
    if (!caller || !caller->takenOverBy.empty()) return error(kCallUnknownSession, "unknown session token");
    return (this->*(handler->second))(*caller, request);
}

// An empty or unknown token gives a default-constructed identity.
SessionIdentity SignalService::identifyToken(const std::string& token) const {
    std::lock_guard<std::mutex> lock(mutex_);
    SessionIdentity identity;
    auto it = sessions_.find(token);
    if (token.empty() || it == sessions_.end()) return identity;
    identity.known = true;
    identity.sessionId = it->second.sessionId;
    identity.userId = it->second.userId;
    return identity;
}

SessionIdentity SignalService::identifySessionId(const std::string& sessionId) const {
    std::string token;
    {
        // The inner scope releases the mutex before identifyToken() takes it again; a std::mutex
        // cannot be locked twice by one thread. If the session goes away between the two locks,
        // the second lookup misses and the default identity is returned.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tokenBySessionId_.find(sessionId);
        if (it == tokenBySessionId_.end()) return SessionIdentity();
        token = it->second;
    }
    return identifyToken(token);
}

// ---- admin --------------------------------------------------------------------------------------

Json::Value SignalService::describeSessions() const {
    // The list includes sessions that are ending but whose link has not closed yet; one that was
    // replaced in its room shows the newer session's id in taken_over_by. UDP links still waiting
    // for their subscribe are not listed.
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value list(Json::arrayValue);
    for (const auto& entry : sessions_) {
        const Session& session = entry.second;
        const LinkStats stats = session.link->stats();
        Json::Value item(Json::objectValue);
        item["session_id"] = session.sessionId;
        item["user_id"] = session.userId;
        item["transport"] = session.link->transport();
        item["peer"] = session.link->peer();
        item["room_sdk_id"] = session.roomId;
        item["subscribed"] = session.subscribed;
        item["taken_over_by"] = session.takenOverBy;
        item["last_index"] = Json::UInt64(session.lastIndex);
        item["frames_in"] = Json::UInt64(stats.framesIn);
        item["frames_out"] = Json::UInt64(stats.framesOut);
        item["datagrams_dropped"] = Json::UInt64(stats.datagramsDropped);
        item["frozen"] = stats.frozen;
        item["loss_percent"] = stats.lossPercent;
        list.append(item);
    }
    Json::Value reply = ok();
    reply["sessions"] = list;
    return reply;
}

// Returns shared pointers so that the caller can work on the links after the mutex is released,
// even if a session is dropped meanwhile. An empty selector matches nothing.
std::vector<std::shared_ptr<SessionLink>> SignalService::linksOf(const SessionSelector& selector) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<SessionLink>> links;
    for (const auto& entry : sessions_) {
        const Session& session = entry.second;
        if (selector.matches(session.sessionId, session.userId)) links.push_back(session.link);
    }
    return links;
}

int SignalService::endSessions(const SessionSelector& selector) {
    std::lock_guard<std::mutex> lock(mutex_);
    int ended = 0;
    for (auto& entry : sessions_) {
        Session& session = entry.second;
        if (!selector.matches(session.sessionId, session.userId)) continue;
        // Only queues the notice and asks for the close, so the map being walked does not change.
        // The entries go later through linkClosed(); a repeated request before that counts the
        // same sessions again.
        endSession(session);
        ++ended;
    }
    return ended;
}

// Counts sessions until their link has closed, ending ones included, but not waiting UDP links.
size_t SignalService::sessionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.size();
}

// ---- model --------------------------------------------------------------------------------------

std::string SignalService::newId(size_t hexDigits) {
    static const char digits[] = "0123456789abcdef";
    std::string id;
    while (id.size() < hexDigits) {
        // One draw feeds up to 16 digits, four bits each, lowest bits first. A 32-digit token
        // takes two draws, a 16-digit session id one.
        uint64_t bits = random_();
        for (int i = 0; i < 16 && id.size() < hexDigits; ++i, bits >>= 4) id.push_back(digits[bits & 15]);
    }
    return id;
}

SignalService::Session& SignalService::createSession(const std::shared_ptr<SessionLink>& link) {
    std::string token;
    // Drawn again while taken: with a token in use, the operator[] below would return the existing
    // session and overwrite it.
    do {
        token = newId(kTokenHexDigits);
    } while (sessions_.count(token) > 0);
    std::string sessionId;
    do {
        sessionId = newId(kSessionIdHexDigits);
    } while (tokenBySessionId_.count(sessionId) > 0);

    // The returned reference stays valid while other sessions are added, because standard maps do
    // not move their elements. The entry here and those in the two index maps belong together:
    // dropSession() removes all three.
    Session& session = sessions_[token];
    session.token = token;
    session.sessionId = sessionId;
    session.link = link;
    tokenBySessionId_[sessionId] = token;
    tokenByLink_[link->id()] = token;
    return session;
}

void SignalService::pushSession(Session& session) {
    Json::Value body(Json::objectValue);
    body["session_token"] = session.token;
    body["session_id"] = session.sessionId;
    body["server_ip"] = serverIp_;
    const bool udp = std::string(session.link->transport()) == "udp";
    // The client is told the port of the transport it is connected on. The client id is added only
    // when the session has one, which comes from a UDP subscribe.
    body["server_port"] = udp ? udpPort_ : tcpPort_;
    if (!session.clientId.empty()) body["client_id"] = session.clientId;
    push(session, wire::kSession, body);
}

// Takes the body by value because the index pair added to it differs for each receiver, while
// callers such as pushToRoom() hand the same body to many.
void SignalService::push(Session& to, char type, Json::Value body) {
    // Every push but the package push carries the member's running index pair.
    std::string indexText;
    if (type != wire::kPkg) {
        // The pair chains one push to the next: with lastIndex 4 this push carries last_index "4"
        // and current_index "5", and the following one "5" and "6". Package pushes leave the count
        // unchanged. Since the mutex is held until the frame is queued, frames leave in index
        // order.
        body["last_index"] = std::to_string(to.lastIndex);
        ++to.lastIndex;
        body["current_index"] = std::to_string(to.lastIndex);
        indexText = " index " + std::to_string(to.lastIndex);
    }
    const std::string text = zuva::json::write(body);
    to.link->sendPacket(type, text);
    if (!log_.quiet()) {
        log_.line("push " + typeName(static_cast<uint8_t>(type)) + " to session " + to.sessionId + indexText + " " +
                  ServerLog::redact(text));
    }
}

// An empty exceptSessionId skips nobody, since session ids are not empty. Member ids that no
// longer lead to a session are passed over.
void SignalService::pushToRoom(const Room& room, char type, const Json::Value& body,
                               const std::string& exceptSessionId) {
    for (const std::string& memberId : room.members) {
        if (memberId == exceptSessionId) continue;
        if (Session* member = sessionById(memberId)) push(*member, type, body);
    }
}

// Reads the size of the member list, so it has to be called after the list was changed. All
// members get the count, including one that has just joined.
void SignalService::pushMemberCount(const Room& room) {
    Json::Value count(Json::objectValue);
    count["value"] = Json::Int64(room.members.size());
    pushToRoom(room, wire::kUserCount, count, std::string());
}

SignalService::Session* SignalService::sessionByToken(const std::string& token) {
    if (token.empty()) return nullptr;
    auto it = sessions_.find(token);
    return it == sessions_.end() ? nullptr : &it->second;
}

SignalService::Session* SignalService::sessionById(const std::string& sessionId) {
    auto it = tokenBySessionId_.find(sessionId);
    return it == tokenBySessionId_.end() ? nullptr : sessionByToken(it->second);
}

// The test for an empty room matters: two sessions outside any room both have an empty roomId and
// would otherwise count as members of the same room. The caller itself is a member too.
SignalService::Session* SignalService::memberOfRoom(const Session& caller, const std::string& sessionId) {
    Session* member = sessionById(sessionId);
    if (!member || caller.roomId.empty() || member->roomId != caller.roomId) return nullptr;
    return member;
}

// The pointer leads into the room map and is good only until leaveRoom() forgets that room, so
// look it up again after such a call.
SignalService::Room* SignalService::roomOf(const Session& session) {
    if (session.roomId.empty()) return nullptr;
    auto it = rooms_.find(session.roomId);
    return it == rooms_.end() ? nullptr : &it->second;
}

// An empty or unknown id yields end(), which callers must test. Adding or erasing statuses
// invalidates the iterator.
std::vector<SignalService::Status>::iterator SignalService::findStatus(Room& room, const std::string& statusId) {
    if (statusId.empty()) return room.statuses.end();
    return std::find_if(room.statuses.begin(), room.statuses.end(),
                        [&](const Status& status) { return status.statusId == statusId; });
}

// Members left behind see the departed member's statuses deleted first, then the departure, then
// the new count. The room may be erased at the end, so no reference to it may be used after the
// call.
void SignalService::leaveRoom(Session& session, LeaveKind kind) {
    auto roomIt = rooms_.find(session.roomId);
    // Cleared after the lookup, which needs the id, and even if the room is not found, so the
    // session is outside any room in every case.
    session.roomId.clear();
    if (roomIt == rooms_.end()) return;
    Room& room = roomIt->second;
    // Done before the pushes below, so the leaving session receives none of them and the count no
    // longer includes it.
    room.members.erase(std::remove(room.members.begin(), room.members.end(), session.sessionId), room.members.end());

    // A member's statuses (its streams among them) go with it.
    std::vector<Status> gone;
    auto owned = [&](const Status& status) { return status.sessionId == session.sessionId; };
    // Copied out before the removal, because remove_if leaves the elements behind the kept ones in
    // an unspecified state.
    std::copy_if(room.statuses.begin(), room.statuses.end(), std::back_inserter(gone), owned);
    room.statuses.erase(std::remove_if(room.statuses.begin(), room.statuses.end(), owned), room.statuses.end());
    for (const Status& status : gone) pushToRoom(room, wire::kStatusDelete, statusKeyJson(status), std::string());

    Json::Value out(Json::objectValue);
    out["session_id"] = session.sessionId;
    pushToRoom(room, kind == LeaveKind::Left ? wire::kUserOut : wire::kUserDisconnect, out, std::string());
    pushMemberCount(room);

    // Snapshots outlive their members; an empty room without any is forgotten.
    if (room.members.empty() && room.snapshots.empty()) rooms_.erase(roomIt);
}

// Leaves a user one place per room: when user u7 joins room R from a second session, the first one
// is put out of R, while a session of u7 in another room stays. Sessions without a user id are
// exempt, or all anonymous members would replace each other.
void SignalService::takeOverRoomPlace(const Session& joining, const std::string& roomId) {
    if (joining.userId.empty()) return;
    for (auto& entry : sessions_) {
        Session& older = entry.second;
        if (&older == &joining || older.userId != joining.userId || older.roomId != roomId) continue;
        log_.line("session " + older.sessionId + " of user " + older.userId + " taken over in room " + roomId +
                  " by session " + joining.sessionId);
        // Leaving first means the older session gets only the session-off notice, not the news of
        // its own departure. It also empties its roomId, so dropSession() does not announce the
        // departure a second time when the link closes. takenOverBy then makes roomCall() refuse
        // its token.
        leaveRoom(older, LeaveKind::Disconnected);
        older.takenOverBy = joining.sessionId;
        endSession(older);
    }
}

void SignalService::endSession(Session& session) {
    Json::Value body(Json::objectValue);
    body["session_id"] = session.sessionId;
    push(session, wire::kSessionOff, body);
    // Not close(), which drops queued frames and with them the notice just pushed. The session
    // stays in the maps until the transport reports the link closed.
    session.link->closeAfterFlush();
}

void SignalService::dropSession(const std::string& token, const std::string& reason) {
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return;
    Session& session = it->second;
    log_.line("session " + session.sessionId + " ended: " + reason);
    // The room is told while the session still exists, and the session's own entry is erased last,
    // because leaveRoom() and the two index removals read from it.
    if (!session.roomId.empty()) leaveRoom(session, LeaveKind::Disconnected);
    tokenByLink_.erase(session.link->id());
    tokenBySessionId_.erase(session.sessionId);
    sessions_.erase(it);
}

Json::Value SignalService::memberJson(const Session& member) const {
    Json::Value item(Json::objectValue);
    item["room_sdk_id"] = member.roomId;
    item["session_id"] = member.sessionId;
    item["session_extend"] = member.sessionExtend;
    item["user_extend"] = member.userExtend;
    return item;
}

Json::Value SignalService::statusJson(const Status& status) {
    Json::Value item = statusKeyJson(status);
    item["status_extend"] = status.statusExtend;
    return item;
}

// Holds what identifies a status without its extend text; deletions push just this, while
// additions and updates push the full record of statusJson().
Json::Value SignalService::statusKeyJson(const Status& status) {
    Json::Value item(Json::objectValue);
    item["session_id"] = status.sessionId;
    item["status_id"] = status.statusId;
    item["tag"] = status.tag;
    return item;
}

Json::Value SignalService::joinReply(const Room& room) const {
    Json::Value reply = ok();
    Json::Value users(Json::arrayValue);
    for (const std::string& memberId : room.members) {
        // Goes through the maps directly because sessionById() is not const. Ids without a session
        // are left out of the list.
        auto tokenIt = tokenBySessionId_.find(memberId);
        if (tokenIt == tokenBySessionId_.end()) continue;
        users.append(memberJson(sessions_.at(tokenIt->second)));
    }
    reply["user_list"] = users;
    Json::Value statuses(Json::objectValue);
    for (const Status& status : room.statuses) {
        // operator[] creates a null entry for a tag seen for the first time, which the next line
        // turns into an array. Two statuses with tag "a" end up as one array of two under "a".
        Json::Value& group = statuses[status.tag];
        if (group.isNull()) group = Json::Value(Json::arrayValue);
        group.append(statusJson(status));
    }
    reply["status_map"] = statuses;
    Json::Value snapshots(Json::objectValue);
    for (const auto& entry : room.snapshots) snapshots[entry.first] = entry.second;
    reply["snapshot_map"] = snapshots;
    return reply;
}

Json::Value SignalService::ok() {
    Json::Value reply(Json::objectValue);
    reply["errorcode"] = kCallOk;
    return reply;
}

bool SignalService::succeeded(const Json::Value& reply) { return zuva::json::getInt(reply, "errorcode") == kCallOk; }

Json::Value SignalService::error(int code, const std::string& message) {
    Json::Value reply(Json::objectValue);
    reply["errorcode"] = code;
    reply["errormsg"] = message;
    return reply;
}

// Handlers ask this before they change the model or push, so a refused request leaves no trace.
// The allowance for the index pair is 75 characters: 35 for names and punctuation and 20 for each
// of two largest 64-bit numbers. It is counted for package pushes too, which carry no pair.
bool SignalService::fitsInFrame(const Json::Value& body) {
    static const std::string longestIndex = std::to_string(UINT64_MAX);
    static const size_t indexPairLength =
        std::string(",\"current_index\":\"\",\"last_index\":\"\"").size() + 2 * longestIndex.size();
    const size_t limit = static_cast<size_t>(wire::kMaxBodySize);
    // Most pushes are far below the limit: then the bound decides without writing the text.
    if (compactTextBound(body) + indexPairLength <= limit) return true;
    // Reached only when the bound is over the limit, which does not yet mean the text is: the
    // bound takes six characters for each string byte, though a plain letter needs one. Writing
    // the text with the longest indexes gives the exact answer.
    Json::Value withIndexes = body;
    withIndexes["last_index"] = longestIndex;
    withIndexes["current_index"] = longestIndex;
    return zuva::json::write(withIndexes).size() <= limit;
}

Json::Value SignalService::tooLargeError() {
    // A push over the frame limit would make every receiver drop its connection.
    return error(kCallBadRequest, "too large for a push");
}

std::string SignalService::addresseeId(const Json::Value& request) {
    return zuva::json::getString(request, "to_session_id");
}

// An empty receiver id marks a message to the whole room.
Json::Value SignalService::chatRecord(const Session& from, const std::string& to, const Json::Value& request) {
    Json::Value chat(Json::objectValue);
    chat["send_session_id"] = from.sessionId;
    chat["receive_session_id"] = to;
    // The chat record's time is in nanoseconds: the client divides it by 10^9 for its seconds.
    chat["add_time"] = Json::Int64(nowMillis() * 1000000);
    chat["message"] = zuva::json::getString(request, "message");
    return chat;
}

Json::Value SignalService::pkgRecord(const Json::Value& request) {
    Json::Value pkg(Json::objectValue);
    pkg["body"] = zuva::json::getString(request, "body");
    return pkg;
}

// The time here is in milliseconds, unlike the chat record's nanoseconds. The same record serves
// as push body and as stored snapshot.
Json::Value SignalService::rpcRecord(const Session& from, const std::string& to, const Json::Value& request,
                                     int sendType) const {
    Json::Value record(Json::objectValue);
    record["send_session_id"] = from.sessionId;
    record["receive_session_id"] = to;
    record["add_time"] = Json::Int64(nowMillis());
    record["message"] = zuva::json::getString(request, "message");
    record["type"] = Json::Int64(zuva::json::getInt64(request, "type"));
    record["delay"] = zuva::json::getInt(request, "delay");
    record["send_type"] = sendType;
    return record;
}

void SignalService::logPacketRefused(const Session* session, uint8_t type, const std::string& why) {
    log_.line("packet " + typeName(type) + (session ? " of session " + session->sessionId : std::string()) +
              " dropped: " + why);
}

// ---- room calls (mutex_ held) ---------------------------------------------------------------------

Json::Value SignalService::joinRoom(Session& caller, const Json::Value& request) {
    const std::string roomId = zuva::json::getString(request, "room_sdk_id");
    if (roomId.empty()) return error(kCallBadRequest, "room_sdk_id missing");
    const std::string userExtend = zuva::json::getString(request, "user_extend");

    // The arrival record is built from a copy, so a profile that is too large is refused before
    // anyone is put out of the room or the caller leaves its old one.
    Session joining = caller;
    joining.roomId = roomId;
    joining.userExtend = userExtend;
    const Json::Value arrival = memberJson(joining);
    if (!fitsInFrame(arrival)) return tooLargeError();

    // Comes before the reply is built, so the caller's member list no longer shows the older
    // session of the same user. It runs on a repeated join as well.
    takeOverRoomPlace(caller, roomId);
    if (caller.roomId == roomId) {
        // Joining the room one is in again only refreshes the profile.
        Room& room = rooms_[roomId];
        if (caller.userExtend != userExtend) {
            caller.userExtend = userExtend;
            Json::Value changed(Json::objectValue);
            changed["session_id"] = caller.sessionId;
            changed["user_extend"] = userExtend;
            // Needs no size check of its own: its two fields are also part of the arrival record
            // checked above. The push happens only if the profile really changed.
            pushToRoom(room, wire::kUserUpdate, changed, std::string());
        }
        return joinReply(room);
    }
    // A session is in one room at a time, so the old room hears of the departure before the new
    // one hears of the arrival.
    if (!caller.roomId.empty()) leaveRoom(caller, LeaveKind::Left);

    // Creates the room on its first join. The lookup has to follow the two steps above, since
    // either can erase a room, the takeover even this very one when the older session was alone in
    // it.
    Room& room = rooms_[roomId];
    room.members.push_back(caller.sessionId);
    caller.roomId = roomId;
    caller.userExtend = userExtend;
    // The caller is left out because it finds itself in the join reply; the member count that
    // follows goes to it as well.
    pushToRoom(room, wire::kUserIn, arrival, caller.sessionId);
    pushMemberCount(room);
    return joinReply(room);
}

Json::Value SignalService::selectUsers(Session& caller, const Json::Value& request) {
    const Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    const std::string sessionId = zuva::json::getString(request, "session_id");
    // Without a session id the whole member list is returned under user_list; with one, that
    // member's fields stand directly in the reply beside the errorcode.
    if (sessionId.empty()) {
        Json::Value reply = ok();
        reply["user_list"] = joinReply(*room)["user_list"];
        return reply;
    }
    const Session* member = memberOfRoom(caller, sessionId);
    if (!member) return error(kCallNoSuchMember, "no such member in this room");
    Json::Value reply = memberJson(*member);
    reply["errorcode"] = kCallOk;
    return reply;
}

Json::Value SignalService::updateUser(Session& caller, const Json::Value& request) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    std::string sessionId = zuva::json::getString(request, "session_id");
    // Without a session id the caller changes its own profile. The id goes through the same
    // membership check either way.
    if (sessionId.empty()) sessionId = caller.sessionId;
    Session* member = memberOfRoom(caller, sessionId);
    if (!member) return error(kCallNoSuchMember, "no such member in this room");
    Json::Value changed(Json::objectValue);
    changed["session_id"] = member->sessionId;
    changed["user_extend"] = zuva::json::getString(request, "user_extend");
    // The size is checked before the member is touched, so a refused update leaves the old profile
    // in place.
    if (!fitsInFrame(changed)) return tooLargeError();
    member->userExtend = changed["user_extend"].asString();
    // The caller learns of its own change from the push too.
    pushToRoom(*room, wire::kUserUpdate, changed, std::string());
    return ok();
}

Json::Value SignalService::leaveRoomCall(Session& caller, const Json::Value&) {
    // Leaving is idempotent: a member that is out already is out.
    if (!caller.roomId.empty()) leaveRoom(caller, LeaveKind::Left);
    return ok();
}

Json::Value SignalService::chatBroadcast(Session& caller, const Json::Value& request) {
    // A room chat reaches its sender too, as a school's room delivers it: the sender's chat panel
    // shows a message only when the room hands it back, so both sides see one history in one order.
    return pushInCallersRoom(caller, Audience::WholeRoom, wire::kChat, chatRecord(caller, std::string(), request));
}

// Only the addressee gets the message; unlike a room chat, it is not handed back to the sender.
Json::Value SignalService::chatUnicast(Session& caller, const Json::Value& request) {
    return pushToAddressee(caller, request, wire::kChat, chatRecord(caller, addresseeId(request), request));
}

Json::Value SignalService::rpcBroadcast(Session& caller, const Json::Value& request) {
    const Json::Value record = rpcRecord(caller, std::string(), request, kSendTypeBroadcast);
    const Json::Value reply = pushInCallersRoom(caller, Audience::OthersInRoom, wire::kRpc, record);
    // A named record is kept for members that join later.
    const std::string key = zuva::json::getString(request, "snapshot");
    // A successful reply means the caller is in a room, so roomOf() cannot return null here. A
    // record with the same name replaces the earlier one, and joinReply() hands the stored records
    // out as snapshot_map.
    if (succeeded(reply) && !key.empty()) roomOf(caller)->snapshots[key] = record;
    return reply;
}

Json::Value SignalService::rpcUnicast(Session& caller, const Json::Value& request) {
    const std::string to = addresseeId(request);
    return pushToAddressee(caller, request, wire::kRpc, rpcRecord(caller, to, request, kSendTypeUnicast));
}

Json::Value SignalService::sessionRpcUnicast(Session& caller, const Json::Value& request) {
    const std::string to = addresseeId(request);
    if (to.empty()) return error(kCallBadRequest, "to_session_id missing");
    // Looked up among all sessions, not just the room's. A caller in room A reaches sessions in A
    // and those in no room; a caller in no room reaches only the latter. An unknown id and one in
    // another room give the same error.
    Session* target = sessionById(to);
    // A session outside any room may be addressed; a member of another room may not.
    if (!target || (!target->roomId.empty() && target->roomId != caller.roomId)) {
        return error(kCallNoSuchMember, "no such session reachable from here");
    }
    const Json::Value record = rpcRecord(caller, to, request, kSendTypeSessionUnicast);
    if (!fitsInFrame(record)) return tooLargeError();
    push(*target, wire::kRpc, record);
    return ok();
}

Json::Value SignalService::snapshotDelete(Session& caller, const Json::Value& request) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    // Deleting a name that is not stored changes nothing and still succeeds.
    room->snapshots.erase(zuva::json::getString(request, "snapshot"));
    return ok();
}

Json::Value SignalService::statusAdd(Session& caller, const Json::Value& request) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    Status status;
    status.tag = zuva::json::getString(request, "tag");
    if (status.tag.empty()) return error(kCallBadRequest, "tag missing");
    status.sessionId = caller.sessionId;
    // The number is only read here and counted up after the size check, so a refused status uses
    // none up. The counter is shared by all rooms, which keeps ids distinct between them: with the
    // counter at 7 the id is "st7".
    status.statusId = "st" + std::to_string(nextStatusId_);
    status.statusExtend = zuva::json::getString(request, "status_extend");
    if (!fitsInFrame(statusJson(status))) return tooLargeError();
    ++nextStatusId_;
    room->statuses.push_back(status);
    // The others learn the new status id from this push, the caller from status_id in its reply.
    pushToRoom(*room, wire::kStatusAdd, statusJson(status), caller.sessionId);
    Json::Value reply = ok();
    reply["status_id"] = status.statusId;
    return reply;
}

Json::Value SignalService::statusDelete(Session& caller, const Json::Value& request) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    const std::string statusId = zuva::json::getString(request, "status_id");
    auto it = findStatus(*room, statusId);
    if (it == room->statuses.end()) return error(kCallNoSuchStatus, "no such status");
    // Copied because the erase invalidates the iterator, and the push needs the status's key
    // fields afterwards.
    const Status status = *it;
    room->statuses.erase(it);
    pushToRoom(*room, wire::kStatusDelete, statusKeyJson(status), caller.sessionId);
    return ok();
}

Json::Value SignalService::statusUpdate(Session& caller, const Json::Value& request) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    const std::string statusId = zuva::json::getString(request, "status_id");
    auto it = findStatus(*room, statusId);
    if (it == room->statuses.end()) return error(kCallNoSuchStatus, "no such status");
    // The change is made on a copy and written back only once it is known to fit; until then the
    // room keeps the old text. Only the extend text can change, not the tag or the owner.
    Status changed = *it;
    changed.statusExtend = zuva::json::getString(request, "status_extend");
    if (!fitsInFrame(statusJson(changed))) return tooLargeError();
    *it = changed;
    pushToRoom(*room, wire::kStatusUpdate, statusJson(changed), caller.sessionId);
    return ok();
}

// On success the reply is a bare array without an errorcode, unlike the other calls. With the
// counter at 10, num 3 returns [10, 11, 12] and the next request starts at 13. The session is not
// used, but roomCall() has still required a valid token.
Json::Value SignalService::mediaIds(Session&, const Json::Value& request) {
    const int count = zuva::json::getInt(request, "num");
    if (count < 1 || count > kMaxMediaIdsPerRequest) return error(kCallBadRequest, "num out of range");
    Json::Value ids(Json::arrayValue);
    for (int i = 0; i < count; ++i) ids.append(Json::UInt64(nextMediaId_++));
    return ids;
}

Json::Value SignalService::pkgBroadcast(Session& caller, const Json::Value& request) {
    return pkgBroadcastExcluding(caller, request, zuva::json::getArray(request, "other_than_session_ids"));
}

// Shared by the HTTP call, which passes its own list, and the packet path, which passes the list
// remembered for the session.
Json::Value SignalService::pkgBroadcastExcluding(Session& caller, const Json::Value& request,
                                                 const Json::Value& exclusions) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    const Json::Value pkg = pkgRecord(request);
    if (!fitsInFrame(pkg)) return tooLargeError();
    // The sender is not left out by itself: it gets its own package back unless the exclusions
    // name it. That is why this loop does not use pushToRoom(), which can skip only one session.
    for (const std::string& memberId : room->members) {
        Session* member = sessionById(memberId);
        if (member && !excluded(exclusions, member->token, member->sessionId)) push(*member, wire::kPkg, pkg);
    }
    return ok();
}

Json::Value SignalService::pkgUnicast(Session& caller, const Json::Value& request) {
    return pushToAddressee(caller, request, wire::kPkg, pkgRecord(request));
}

// Checks room and size before the first push, so a broadcast goes either to its whole audience or
// to nobody.
Json::Value SignalService::pushInCallersRoom(Session& caller, Audience audience, char type, const Json::Value& body) {
    Room* room = roomOf(caller);
    if (!room) return error(kCallNotInRoom, "not in a room");
    if (!fitsInFrame(body)) return tooLargeError();
    pushToRoom(*room, type, body, audience == Audience::WholeRoom ? std::string() : caller.sessionId);
    return ok();
}

Json::Value SignalService::pushToAddressee(Session& caller, const Json::Value& request, char type,
                                           const Json::Value& body) {
    // The checks run from the caller to the addressee to the size, and the first that fails
    // decides the error; nothing is queued unless all pass. The addressee has to be in the
    // caller's room, in contrast to sessionRpcUnicast().
    if (!roomOf(caller)) return error(kCallNotInRoom, "not in a room");
    const std::string to = addresseeId(request);
    if (to.empty()) return error(kCallBadRequest, "to_session_id missing");
    Session* member = memberOfRoom(caller, to);
    if (!member) return error(kCallNoSuchMember, "no such member in this room");
    if (!fitsInFrame(body)) return tooLargeError();
    push(*member, type, body);
    return ok();
}

}  // namespace localserver
}  // namespace orvane
