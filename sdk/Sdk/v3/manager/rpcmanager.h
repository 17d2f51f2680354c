#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Sdk/utils/httper.h"
#include "Sdk/v3/manager/getuserlistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/roomhttpcall.h"
#include "Sdk/v3/manager/rpclistener.h"
#include "Sdk/v3/manager/rpcmanagerlistener.h"
#include "Sdk/v3/manager/secret/secretrpcmanagerlistener.h"
#include "Sdk/v3/manager/sendqueue.h"

namespace zuva {

class SignalManager;
class UserManagerListener;

// The remote-call listeners and the call list that getRpcArr() copies.
class RpcManagerBase : public Manager<RpcListener*> {
protected:
    ~RpcManagerBase() = default;

    mutable std::mutex rpcArrMutex;
    std::list<Rpc> rpcArr;  // guarded by rpcArrMutex; received calls are not kept here
};

// Carries the room's remote calls: broadcasts (optionally kept by the server as a snapshot under a
// key), unicasts and session unicasts over the room HTTP service, one request at a time on the
// manager's send worker with a change of server and a re-send after a failure; two variants go as
// packets on the signalling connection. Calls made while the user is out of the room are held on
// the wait worker and sent once the user is in.
//
// Received calls reach every RpcListener with the sender's member record; calls from a sender the
// user manager does not hold yet wait (at most kMaxParkedPerSender of them) until it has fetched
// the member, or handed out the join reply that names it, and calls onGetUser.
//
// Every request with a receipt hears exactly one outcome. A held call belongs to the room it was
// made in: when that room is left or forgotten (logout, disConnect) it hears onError() and is
// dropped instead of going into the next room.
class RpcManager : public RpcManagerListener,
                   public RpcManagerBase,
                   public SecretRpcManagerListener,
                   public GetUserListener {
public:
    static constexpr const char* kBroadcastPath = "room/rpc/broadcast.do";
    static constexpr const char* kUnicastPath = "room/rpc/unicast.do";
    static constexpr const char* kSessionUnicastPath = "session/rpc/unicast.do";
    static constexpr const char* kSnapshotRemovalPath = "room/snapshot/delete.do";
    // Error events of a failed HTTP attempt.
    static constexpr uint32_t kUnicastEvent = 1007;
    static constexpr uint32_t kSessionUnicastEvent = 1008;
    static constexpr uint32_t kBroadcastEvent = 1009;
    static constexpr uint32_t kSnapshotRemovalEvent = 1010;
    // Attempts without reply a kind may spend (shared by its calls) before a call gives up.
    static constexpr int kRetryBudget = 4;
    // Pause before an attempt without reply is made again.
    static constexpr std::chrono::milliseconds kResendDelay{1000};
    // A held call looks this often whether the user is in the room ...
    static constexpr std::chrono::milliseconds kRoomPollInterval{20};
    // ... and, having waited, lets the join settle this long before it goes out.
    static constexpr std::chrono::milliseconds kAfterJoinDelay{200};
    // Received calls kept per sender while the sender's member record is being fetched.
    static constexpr size_t kMaxParkedPerSender = 100;
    static_assert(kResendDelay.count() == 1000 && kRoomPollInterval.count() == 20 && kAfterJoinDelay.count() == 200,
                  "re-sends 1 s apart; a held call looks every 20 ms and waits 0.2 s after the join");

    struct Timings {
        std::chrono::milliseconds resendDelay = kResendDelay;
        std::chrono::milliseconds roomPollInterval = kRoomPollInterval;
        std::chrono::milliseconds afterJoinDelay = kAfterJoinDelay;
        std::chrono::milliseconds roomCallTimeout = RoomHttpCall::kTimeout;
    };

    // Registers with the user manager of ZuvaSDKManager to hear of fetched members. Packets go to
    // `signal`, or to SignalManager::getInstance() when it is null.
    explicit RpcManager(SignalManager* signal = nullptr);
    RpcManager(SignalManager* signal, const Timings& timings);
    // Answers every call still held or waiting to be re-sent with onError(), waits for the
    // requests and deliveries in flight and unregisters.
    ~RpcManager() override;

    RpcManager(const RpcManager&) = delete;
    RpcManager& operator=(const RpcManager&) = delete;

    // RpcManagerListener
    std::list<Rpc> getRpcArr() const override;
    // Empties the call list and forgets the room: parked calls are dropped and held calls end.
    void clearRpc() override;
    void sendBroadcastRpc(const std::string& message, long long type, int delay) override;
    void sendTcpBroadcastRpc(const std::string& message, long long type, int delay) override;
    void sendBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) override;
    void sendBroadcastRpc(const std::string& message, const std::string& snapshotKey, long long type, int delay,
                          ReceiptListener* receipt) override;
    void sendTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt) override;
    void removeSnapshot(const std::string& snapshotKey, ReceiptListener* receipt) override;
    void sendUnicastRpc(const std::string& message, long long type, int delay,
                        const std::string& receiverSessionId) override;
    void sendTcpUnicastRpc(const std::string& message, long long type, int delay,
                           const std::string& receiverSessionId) override;
    void sendUnicastRpc(const std::string& message, long long type, int delay, const std::string& receiverSessionId,
                        ReceiptListener* receipt) override;
    void sendUnicastSessionRpc(const std::string& message, long long type, int delay,
                               const std::string& receiverSessionId, ReceiptListener* receipt) override;
    void sendTcpUnicastRpc(const std::string& message, long long type, int delay, const std::string& receiverSessionId,
                           ReceiptListener* receipt) override;
    void addListener(RpcListener* listener) override;
    void removeListener(RpcListener* listener) override;
    void clearListener() override;
    std::list<std::string> getRemoveSnapList() override;
    std::list<std::string> getAddSnapList() override;

    // SecretRpcManagerListener
    void onSecretRpcReceive(const RpcReceiveBean& bean) override;
    void onSnapshotReceive(const std::map<std::string, Rpc>& snapshots) override;
    // Empties the call list; held and parked calls stay.
    void onReconnect() override;

    // GetUserListener
    void onGetUser(const User& user) override;

    // Test-only: the number of calls parked for the sender.
    size_t parkedCount(const std::string& senderSessionId) const;

private:
    enum class Kind { Broadcast, Unicast, SnapshotRemoval, SessionUnicast, PacketBroadcast, PacketUnicast };

    // One outgoing call with everything needed to make it again.
    struct Call {
        Kind kind = Kind::Broadcast;
        std::string message;
        std::string key;  // snapshot key (broadcast, removal)
        long long type = 0;
        int delay = 0;
        std::string toSessionId;
        ReceiptListener* receipt = nullptr;  // not owned
        bool retry = false;                  // run again from the wait worker, or a re-send of such a run
        uint64_t room = 0;                   // roomEpoch when the call was made
        bool roomWanted = false;             // a room was joined or being re-joined when it was made
    };

    // What the HTTP kinds differ in (paths, events, log lines).
    struct HttpKindInfo;
    static const HttpKindInfo& infoOf(Kind kind);

    // Calls received from one sender whose member record is being fetched.
    struct Parked {
        std::vector<Rpc> calls;
        bool delivering = false;  // some thread is handing them to the listeners
    };

    void sendPrivateBroadcastRpc(const std::string& message, const std::string& key, long long type, int delay,
                                 ReceiptListener* receipt, bool retry);
    void removePrivateSnapshot(const std::string& key, ReceiptListener* receipt, bool retry);
    void sendPrivateUnicastRpc(const std::string& message, long long type, int delay, const std::string& toSessionId,
                               ReceiptListener* receipt, bool retry);
    void sendPrivateTcpBroadcastRpc(const std::string& message, long long type, int delay, ReceiptListener* receipt,
                                    bool retry);
    void sendPrivateTcpUnicastRpc(const std::string& message, long long type, int delay, const std::string& toSessionId,
                                  ReceiptListener* receipt, bool retry);

    Call newCall(Kind kind, ReceiptListener* receipt, bool retry, const std::string& message = std::string(),
                 long long type = 0, int delay = 0, const std::string& toSessionId = std::string());
    // True when the call may go out now, having waited for the room if it is a held one; otherwise
    // the call is held or, when its room ended, given up.
    bool readyToSend(Call& call);
    // Broadcasts, unicasts and removals: bookkeeping, room check, then the request on the send worker.
    void runHttpCall(Call call);
    void runPacketCall(Call call);
    void runHttpRequest(const Call& call, const std::string& body, const std::string& token);
    void onServerError(Call call, const std::string& body, const std::string& token, const HttpRs& result);
    void onNoReply(Call call, const std::string& body, const HttpRs& result, const std::string& url);
    std::string buildBody(const Call& call, const std::string& token) const;

    // Queues the call on the wait worker, which runs it again with the retry flag once the user is in.
    void hold(Call call);
    // Blocks until the user is in the call's room; false when that room ended or the manager stops.
    bool waitForRoom(Call& call);
    // True when the room the call belongs to was left or forgotten; a call made before any join
    // is bound here to the room being joined.
    bool roomEnded(Call& call);
    void startResend(const Call& call);
    // Tells the receipt that the call was given up.
    static void abandon(const Call& call, const char* why);
    bool sleepUnlessStopping(std::chrono::milliseconds duration);

    int& budgetOf(Kind kind);
    void noteSnapshotAsked(const Call& call);
    void noteSnapshotConfirmed(const Call& call);

    void deliver(const Rpc& rpc);
    // Hands the calls parked for the sender to the listeners, in arrival order, as `sender`'s.
    void deliverParked(const std::string& senderSessionId, const User& sender);

    bool inRoom() const;
    bool roomIsWanted() const;
    int sendPacket(char type, const std::string& body);

    const Timings timings;
    SignalManager* signal;       // null: the process-wide signal manager
    UserManagerListener* users;  // the user manager registered with; not owned

    mutable std::mutex pendingMutex;
    std::map<std::string, Parked> pendingRpcs;  // sender session id -> calls, guarded by pendingMutex

    std::mutex removeSnapMutex;
    std::list<std::string> removeSnapList;  // removals asked for and not yet confirmed
    std::mutex addSnapMutex;
    std::list<std::string> addSnapList;  // snapshot broadcasts asked for and not yet confirmed

    // Failure budgets of the kinds that re-send; touched only on the send worker.
    int rpcSNums = kRetryBudget;
    int snapshotSNums = kRetryBudget;
    int rpcUNums = kRetryBudget;

    // Counts the rooms forgotten by clearRpc(); a held call of an earlier count is dropped.
    std::atomic<uint64_t> roomEpoch{0};
    std::atomic<bool> stopping{false};
    std::mutex stopMutex;  // with stopWake, cuts the waits short when the manager ends
    std::condition_variable stopWake;

    SendQueue sendQueue;
    SendQueue waitQueue;
    OwnedThreads resends;
};

}  // namespace zuva
