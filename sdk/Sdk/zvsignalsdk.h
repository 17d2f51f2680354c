#pragma once

#include <list>
#include <string>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/v3/manager/chatlistener.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/loglistener.h"
#include "Sdk/v3/manager/pkglistener.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/rpclistener.h"
#include "Sdk/v3/manager/statuslistener.h"
#include "Sdk/v3/manager/streamlistener.h"
#include "Sdk/v3/manager/userlistener.h"
#include "Sdk/zvexport.h"

namespace zuva {

class ZvSignalSdkPrivate;

// The one entry point of the signalling services: start-up, log-in, the room, its members, chat,
// remote calls and snapshots, packages, room states, the own streams and RTMP entries, media ids
// and listener registration. Almost everything is handed to one manager; results come through the
// receipts and listeners those managers call. initSdk must come before any other operation but
// getInstance, setCustomServer and setNetworkProxy.
//
// Null listeners and receipts are accepted everywhere: an add or remove of null does nothing and a
// null receipt means no result is wanted. A receipt must stay valid until it has heard its outcome.
class ZV_EXPORT ZvSignalSdk {
public:
    static ZvSignalSdk* getInstance();
    // Shorter periods for the process's signalling parts, as "name=milliseconds,..." (for example
    // "keepAliveMs=300,reconnectDelayMs=50"); only before getInstance() or any other use. False (and
    // nothing changes) on an unknown name, a bad value, or once a part exists. Tests and the programs
    // they start use it; the product keeps the defaults.
    static bool configureTimings(const std::string& text);

    ZvSignalSdk(const ZvSignalSdk&) = delete;
    ZvSignalSdk& operator=(const ZvSignalSdk&) = delete;

    // ---- start and configuration ----
    // organizationKey: 32 lower-case hex characters; versionNumber: the application's SDK version
    // number; serverGroup: sent with the server-select request (empty: none).
    void initSdk(const std::string& organizationKey, int versionNumber, const std::string& serverGroup);
    // A complete server-select URL that replaces the built-in one; empty: the built-in one.
    void setCustomServer(const std::string& url);
    // Every later HTTP request goes through this proxy.
    void setNetworkProxy(const std::string& host, int port);
    // Ends the signalling SDK for the rest of the process: waits for calls under way, stops and joins
    // every thread of its managers, transports, server loading, re-publishing and event log, then
    // destroys the managers. Later calls are refused with a log line (a receipt hears onError once)
    // and listeners hear nothing more. Idempotent; call it after ZvMediaSdk::shutdown(), from the
    // application's thread, never from a listener. The process's ZvSdkOwner calls it
    // as it ends (zvsdkowner.h).
    void shutdown();
    bool isShutDown() const;

    // ---- listeners ----
    void addUserListener(UserListener* listener);
    void removeUserListener(UserListener* listener);
    void addConnectListener(ConnectListener* listener);
    void removeConnectListener(ConnectListener* listener);
    void addRpcListener(RpcListener* listener);
    void removeRpcListener(RpcListener* listener);
    void addPkgListener(PkgListener* listener);
    void removePkgListener(PkgListener* listener);
    void addStreamListener(StreamListener* listener);
    void removeStreamListener(StreamListener* listener);
    void addStatusListener(StatusListener* listener);
    void removeStatusListener(StatusListener* listener);
    void addChatListener(ChatListener* listener);
    void removeChatListener(ChatListener* listener);
    void addLogListener(LogListener* listener);
    void removeLogListener(LogListener* listener);

    // ---- session and identity ----
    // Drops a connected session first, then opens one for the user id. The receipt hears
    // onSuccess once the server has granted the session, onError when it is refused or given up.
    void login(const std::string& userId, ReceiptListener* receipt);
    void disconnect();
    void logout();  // the same as disconnect()
    void reconnectTcp();
    void setNetworkIsConnected(bool connected);
    bool isUdp() const;
    bool isLogin() const;
    std::string getUserId();
    std::string getSelfSessionId() const;
    int getSelfRole();
    void setRole(int role);

    // ---- members ----
    User getSelfUser();
    std::list<User> getUserList() const;
    User getUserBySessionId(const std::string& sessionId);
    void getUsers(ReceiptListener* receipt);
    void updateUser(const User& user, ReceiptListener* receipt);
    bool isJoinedRoom() const;

    // ---- messages ----
    void sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt);
    // Also kept by the server as the room's snapshot under snapshotKey.
    void sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type, int delay,
                          ReceiptListener* receipt);
    void removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt);
    void sendTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt);
    void sendUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId, int delay,
                        ReceiptListener* receipt);
    void sendUnicastSessionRpc(const std::string& message, long long type, const std::string& receiverSessionId,
                               int delay, ReceiptListener* receipt);
    void sendTcpUnicastRpc(const std::string& message, long long type, const std::string& receiverSessionId, int delay,
                           ReceiptListener* receipt);
    void sendBroadcastChat(const std::string& message, ReceiptListener* receipt);
    void sendUnicastChat(const std::string& message, const std::string& receiverSessionId, ReceiptListener* receipt);
    void sendBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt);
    void sendTcpBroadcastPkg(const std::string& message, long long type, ReceiptListener* receipt);
    void sendUnicastPkg(const std::string& message, long long type, const std::string& receiverSessionId,
                        ReceiptListener* receipt);
    void sendStatus(const std::string& tag, const std::string& statusExtend, ReceiptListener* receipt);
    void stopStatus(const std::string& statusId, ReceiptListener* receipt);

    // ---- room and own streams ----
    // Joins as the given member, with the log-in user id as its "user_id" and "login_id".
    void joinRoom(const User& user, const std::string& roomId, const std::string& roomName, ReceiptListener* receipt);
    // Leaves the room and forgets the own streams and RTMP entries.
    void leaveRoom(ReceiptListener* receipt);
    std::string getCurrentRoomId();
    std::string getCurrentRoomName();
    // Asks for media ids; they arrive through StreamListener::onMediaIds.
    void getMediaIds();
    std::string getMediaIdsJson();
    // The own streams and RTMP entries are remembered and published again after every re-join.
    void startPublishStream(const Stream& stream, ReceiptListener* receipt);
    void stopPublishStream(const Stream& stream, ReceiptListener* receipt);
    void updateStream(const Stream& stream, ReceiptListener* receipt);
    // streamId: "<aid>_<vid>"; json: a JSON object (empty: {}) that gets "aid" and "vid" added.
    void startRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt);
    void updateRtmp(const std::string& streamId, const std::string& json, ReceiptListener* receipt);
    void stopRtmp(const std::string& streamId, ReceiptListener* receipt);

private:
    friend class SignalSdkParts;
    // Made and destroyed by the process's signalling parts (its ZvSdkOwner).
    ZvSignalSdk();
    ~ZvSignalSdk();

    ZvSignalSdkPrivate* const d;
};

}  // namespace zuva
