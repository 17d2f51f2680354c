#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "serverlog.h"
#include "sessionlink.h"

namespace orvane {
namespace localserver {

// Error codes of the room calls. 0 success and 5 (unknown session token) are what the client acts on;
// the others only tell a test what was refused.
enum CallError {
    kCallOk = 0,
    kCallBadRequest = 1,    // broken JSON, wrong root, a required member missing
    kCallNotInRoom = 2,     // the caller has not joined a room
    kCallNoSuchMember = 3,  // the addressed session is not in the caller's room
    kCallNoSuchStatus = 4,  // the status id is not held by the caller's room
    kCallUnknownSession = 5,
};

// Who a call or a link belongs to, for the fault rules.
struct SessionIdentity {
    bool known = false;
    std::string sessionId;
    std::string userId;
};

// The sessions, the rooms and every push. One mutex guards the whole model; pushes are queued on the
// member's link while it is held, so each member receives its pushes in index order and no room's
// event is ever addressed to a member of another room.
class SignalService {
public:
    explicit SignalService(ServerLog& log);

    // Address that the session push names as the server of the session.
    void setServerAddress(const std::string& ip, int tcpPort, int udpPort);

    // Transports. A TCP link gets its session at once; a UDP link gets it with its subscribe packet.
    void linkOpened(const std::shared_ptr<SessionLink>& link);
    void linkPacket(uint64_t linkId, uint8_t type, const std::string& body);
    void linkClosed(uint64_t linkId, const std::string& reason);

    // HTTP. Paths are given without the leading slash ("room/user/add.do").
    Json::Value subscribe(const Json::Value& request);
    static bool isRoomCall(const std::string& path);
    static const std::vector<std::string>& roomCallPaths();
    // The reply of a room call; the media-id call answers a JSON array.
    Json::Value roomCall(const std::string& path, const Json::Value& request);

    SessionIdentity identifyToken(const std::string& token) const;
    SessionIdentity identifySessionId(const std::string& sessionId) const;

    // Admin.
    Json::Value describeSessions() const;
    std::vector<std::shared_ptr<SessionLink>> linksOf(const SessionSelector& selector) const;
    // Pushes the session-off packet and closes the link once it has left. Returns the sessions ended.
    int endSessions(const SessionSelector& selector);

    size_t sessionCount() const;

private:
    struct Session {
        std::string token;
        std::string sessionId;
        std::shared_ptr<SessionLink> link;
        uint64_t lastIndex = 0;
        std::string userId;
        std::string sessionExtend;
        std::string userExtend;
        std::string clientId;
        std::string roomId;
        bool subscribed = false;
        std::string takenOverBy;                      // the session of the same user that took its place in the room
        Json::Value pkgExclusions{Json::arrayValue};  // kept from the last packet broadcast that named them
    };
    struct Status {
        std::string sessionId;
        std::string statusId;
        std::string tag;
        std::string statusExtend;
    };
    struct Room {
        std::vector<std::string> members;  // session ids in join order
        std::vector<Status> statuses;      // in publishing order
        std::map<std::string, Json::Value> snapshots;
    };
    enum class LeaveKind { Left, Disconnected };
    using CallHandler = Json::Value (SignalService::*)(Session&, const Json::Value&);

    static const std::map<std::string, CallHandler>& callTable();

    // All private members below run with mutex_ held.
    Session& createSession(const std::shared_ptr<SessionLink>& link);
    void pushSession(Session& session);
    void push(Session& to, char type, Json::Value body);
    void pushToRoom(const Room& room, char type, const Json::Value& body, const std::string& exceptSessionId);
    void pushMemberCount(const Room& room);
    Session* sessionByToken(const std::string& token);
    Session* sessionById(const std::string& sessionId);
    Session* memberOfRoom(const Session& caller, const std::string& sessionId);
    Room* roomOf(const Session& session);
    // end() when the room holds no status of this id.
    std::vector<Status>::iterator findStatus(Room& room, const std::string& statusId);
    void leaveRoom(Session& session, LeaveKind kind);
    // One user is one member of a room: the user's other sessions in the room give their place to
    // the one joining, leaving as disconnected, and are ended as a log-in elsewhere ends them.
    void takeOverRoomPlace(const Session& joining, const std::string& roomId);
    // Pushes the session-off packet; the link closes once it has left.
    void endSession(Session& session);
    void dropSession(const std::string& token, const std::string& reason);
    std::string newId(size_t hexDigits);
    Json::Value memberJson(const Session& member) const;
    Json::Value joinReply(const Room& room) const;
    static Json::Value statusJson(const Status& status);
    // What names a status: enough for the push telling that it is gone.
    static Json::Value statusKeyJson(const Status& status);
    static Json::Value ok();
    static bool succeeded(const Json::Value& reply);
    static Json::Value error(int code, const std::string& message);
    // Whether a push of this body (with the longest index pair) stays within the frame limit.
    static bool fitsInFrame(const Json::Value& body);
    static Json::Value tooLargeError();
    // The session a unicast call names.
    static std::string addresseeId(const Json::Value& request);
    static Json::Value chatRecord(const Session& from, const std::string& to, const Json::Value& request);
    static Json::Value pkgRecord(const Json::Value& request);
    Json::Value rpcRecord(const Session& from, const std::string& to, const Json::Value& request, int sendType) const;
    void logPacketRefused(const Session* session, uint8_t type, const std::string& why);

    Json::Value joinRoom(Session& caller, const Json::Value& request);
    Json::Value selectUsers(Session& caller, const Json::Value& request);
    Json::Value updateUser(Session& caller, const Json::Value& request);
    Json::Value leaveRoomCall(Session& caller, const Json::Value& request);
    Json::Value chatBroadcast(Session& caller, const Json::Value& request);
    Json::Value chatUnicast(Session& caller, const Json::Value& request);
    Json::Value rpcBroadcast(Session& caller, const Json::Value& request);
    Json::Value rpcUnicast(Session& caller, const Json::Value& request);
    Json::Value sessionRpcUnicast(Session& caller, const Json::Value& request);
    Json::Value snapshotDelete(Session& caller, const Json::Value& request);
    Json::Value statusAdd(Session& caller, const Json::Value& request);
    Json::Value statusDelete(Session& caller, const Json::Value& request);
    Json::Value statusUpdate(Session& caller, const Json::Value& request);
    Json::Value mediaIds(Session& caller, const Json::Value& request);
    Json::Value pkgBroadcast(Session& caller, const Json::Value& request);
    Json::Value pkgUnicast(Session& caller, const Json::Value& request);
    Json::Value pkgBroadcastExcluding(Session& caller, const Json::Value& request, const Json::Value& exclusions);
    // The room-call shapes: a push to the members of the caller's room (the caller itself included or
    // not), and a push to the one member the request names; each checks the caller's room, the
    // addressee and the frame limit first.
    enum class Audience { OthersInRoom, WholeRoom };
    Json::Value pushInCallersRoom(Session& caller, Audience audience, char type, const Json::Value& body);
    Json::Value pushToAddressee(Session& caller, const Json::Value& request, char type, const Json::Value& body);
    void answerPing(uint64_t linkId, Session* session);
    void subscribeOverUdp(uint64_t linkId, Session* session, const std::string& body);
    void roomPacket(Session& session, uint8_t type, const std::string& body);

    ServerLog& log_;
    mutable std::mutex mutex_;
    std::string serverIp_ = "127.0.0.1";
    int tcpPort_ = 0;
    int udpPort_ = 0;
    std::map<std::string, Session> sessions_;  // by token
    std::map<std::string, std::string> tokenBySessionId_;
    std::map<uint64_t, std::string> tokenByLink_;                    // links that have a session
    std::map<uint64_t, std::shared_ptr<SessionLink>> waitingLinks_;  // UDP links before their subscribe
    std::map<std::string, Room> rooms_;
    uint64_t nextStatusId_ = 1;
    uint64_t nextMediaId_ = 1;
    std::mt19937_64 random_;
};

}  // namespace localserver
}  // namespace orvane
