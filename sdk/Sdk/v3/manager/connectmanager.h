#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/connectmanagerbase.h"
#include "Sdk/v3/manager/loadserverlistener.h"
#include "Sdk/v3/manager/ownedthreads.h"

class CServer;

namespace zuva {

class NetManager;
class SignalManager;
class SignalEventSink;

// Turns a login for a user id into a live signalling session: gets the server list from the
// server selection, hands it to the signal manager's transport (UDP when the select reply names a
// UDP port, else TCP), answers the transport's status reports, completes the session (over UDP
// with its own subscribe packet, over TCP with an HTTP subscribe after the session push) and keeps
// it alive across transport losses: dropping lost servers, reloading the list, falling back from
// UDP to TCP and restarting the transport. Session events go to the ConnectListener objects.
class ConnectManager : public ConnectManagerBase {
public:
    // Pause before a requested transport reconnect, and the step of the wait for the network.
    static constexpr int kReconnectDelayMs = 500;
    static constexpr int kNetworkWaitStepMs = 500;
    // Time-out of the HTTP subscribe that completes a TCP session.
    static constexpr int kSubscribeTimeoutMs = 5000;
    // How long the first UDP link may stay without a session push before the connect falls back to
    // TCP: as long as the TCP subscribe request may take.
    static constexpr int kUdpSessionWaitMs = kSubscribeTimeoutMs;
    // How long a connect may go without a completed session before it is given up. A TCP server
    // that refuses or never answers the connect is not reported by the transport, which retries
    // for ever; a first connect would then never be answered.
    static constexpr int kFirstConnectDeadlineMs = 30000;
    // Pause before a server-list reload when the list loaded by the previous reload was lost as
    // well without a session: servers that refuse at once would otherwise be reloaded and
    // redialled in a tight loop.
    static constexpr int kRepeatedReloadPauseMs = 1000;
    // A session recovery that has brought no session within the reconnect delay and the subscribe's
    // time no longer holds back a new one.
    static_assert(kReconnectDelayMs == 500 && kSubscribeTimeoutMs == 5000 && kUdpSessionWaitMs == 5000 &&
                      kFirstConnectDeadlineMs == 30000 && kRepeatedReloadPauseMs == 1000,
                  "reconnect after 0.5 s, subscribe within 5 s, UDP session push within 5 s, a first session "
                  "within 30 s, a repeated reload after 1 s");

    // Its periods.
    struct Timings {
        int reconnectDelayMs = kReconnectDelayMs;  // also the step of the wait for the network
        int subscribeTimeoutMs = kSubscribeTimeoutMs;
        int udpSessionWaitMs = kUdpSessionWaitMs;
        int firstConnectDeadlineMs = kFirstConnectDeadlineMs;
        int repeatedReloadPauseMs = kRepeatedReloadPauseMs;
    };

    // Values handed to the signal manager at connect (it accepts and ignores them).
    static constexpr int kConnectOverTime = 2;
    static constexpr int kMaxMsgBufSize = 102400;
    static constexpr int kKeepAliveTime = 8;
    // Numbered events.
    static constexpr uint32_t kEventSubscribeFailed = 1013;
    static constexpr uint32_t kEventTransportKind = 1022;
    // restartMark while a restart ordered by reconnectTcp() is under way.
    static constexpr int kRestartPending = -1;

    // Own server selection, signal manager, timings and event sink (null: the event log).
    ConnectManager(NetManager& net, SignalManager& signal, const Timings& timings, SignalEventSink* events = nullptr);
    // Calls shutdown().
    ~ConnectManager() override;
    ConnectManager(const ConnectManager&) = delete;
    ConnectManager& operator=(const ConnectManager&) = delete;

    // ---- public side ----
    bool isConnect() override;
    bool isConnecting() override;
    void connect(const std::string& userId, const std::string& sessionExtend, ReceiptListener* receipt) override;
    void disconnect() override;
    void reconnectTcp() override;
    bool checkHttp(const std::string& reply, const std::string& sessionValue) override;
    void reconnectSignalTcp() override;
    void reGetServer() override;
    void setNetworkIsConnect(bool connected) override;
    bool networkIsConnected() override;
    Session getSession() override;
    std::list<std::string> getServerArr() const override;
    void setServer(std::string server) override;

    // ---- internal side ----
    void onConnectStatusChanged(int serverType, int status, const std::string& ip, int port) override;
    void onConnectSuccess(int serverType, const SessionBean& session) override;
    void onConnectPackageLost() override;
    void onServerArrChanged() override;
    void onSessionOff() override;
    void onSessionFailed() override;
    void onServerArrFinshed(int count) override;

    // Stops listening to the server selection, waits for every background job of this manager and
    // stops the transport. Nothing is started afterwards. Idempotent.
    void shutdown();

private:
    // Answers the server selection for connect and reGetServer.
    class TmpLoadServerListener : public LoadServerListener {
    public:
        explicit TmpLoadServerListener(ConnectManager& owner) : owner(owner) {}
        void onLoadServerSuccess() override { owner.onServersLoaded(); }

    private:
        ConnectManager& owner;
    };

    void onServersLoaded();
    // Hands the selection's list to the transport: UDP when the select reply named a UDP port.
    void handOverServers();
    void changeToTcp();
    // Falls back to TCP when the first UDP link brings no session push in time.
    void watchFirstUdpSession();
    // Fails the connect when no session has been completed within the deadline.
    void watchFirstConnectDeadline();
    void checkConnect(const std::string& address);
    void restartTransport();
    // What the transport status reports lead to.
    void onConnected(int serverType);
    void onDisConnected(int serverType);
    void sendUdpSubscribe(int serverType);
    void subscribeTask(const std::string& body, const std::string& url, const SessionBean& session, uint64_t attempt);
    void completeSession(const SessionBean& session);
    void startReLogin();
    // Reconnects after a loss of the session whose token is `lostToken` (empty: the current one).
    void recoverLostSession(const std::string& lostToken);
    // One recovery of a lost session at a time. While one is under way (and younger than the reconnect
    // delay and the subscribe's time) the caller's trigger joins it; a trigger about a session that has
    // been replaced meanwhile is stale. The recovery ends with the next completed session, or when the
    // connection ends.
    enum class Recovery { Started, Joined, SessionReplaced };
    Recovery beginRecovery(const std::string& lostToken);
    void endRecovery();
    // Marks the transport's own move to another link (after a loss) as the recovery under way.
    void noteTransportRecovering();
    void answerReceipt(bool success);
    void logEventInfo(uint32_t code, const std::string& msg);
    void logEventError(uint32_t code, const std::string& msg);
    // Runs job on a background thread of this manager (nothing runs once it is being destroyed).
    void runInBackground(std::function<void()> job);
    int delayMs() const { return timings.reconnectDelayMs; }

    NetManager& net;
    SignalManager& signal;
    const Timings timings;
    SignalEventSink* events;
    TmpLoadServerListener loadListener{*this};

    std::atomic<bool> connecting{false};
    // The transport is up and its session (push, then subscribe over TCP) is on the way: callers
    // such as a room join wait for it instead of being refused.
    std::atomic<bool> sessionPending{false};
    std::atomic<ReceiptListener*> receipt{nullptr};
    std::mutex stateLock;  // guards pendingServer and udpClientId
    std::string pendingServer;
    std::string udpClientId;
    std::atomic<int> restartMark{0};
    std::mutex checkLock;  // serialises checkConnect
    std::atomic<bool> sessionOff{false};
    std::atomic<bool> networkUp{true};
    std::atomic<bool> serverLoaded{false};
    std::atomic<bool> firstConnect{true};
    std::atomic<bool> reconnecting{false};
    std::atomic<bool> udpSessionOk{false};
    // Counts connects and endings, so that a subscribe answered after its session ended is dropped.
    std::atomic<uint64_t> attempt{0};
    std::atomic<uint64_t> loadAttempt{0};  // the attempt a server-list load was asked for
    std::atomic<bool> shutDown{false};
    // From connect() until disconnect() or the session's end: status reports that arrive later
    // come from a transport already stopped and are ignored.
    std::atomic<bool> transportWanted{false};
    // The wait for the first UDP session push of a connect: not started, running, ended by the
    // push, or ended by the fall-back to TCP (whichever comes first wins).
    enum UdpWait { kUdpWaitIdle, kUdpWaitArmed, kUdpWaitSessionCame, kUdpWaitFellBack };
    std::atomic<int> udpWait{kUdpWaitIdle};
    std::atomic<bool> reloadedWithoutSession{false};  // a loss reloaded the list, no session since
    std::atomic<uint64_t> connectCount{0};            // tells a connect's deadline from a later connect's
    std::mutex fallbackLock;                          // one change to TCP at a time
    std::mutex recoveryLock;                          // a recovery's start against the change of session
    std::atomic<int64_t> recoveryStartedMs{0};        // steady-clock start of the recovery under way; 0: none
    // Counts the transport's link reports: a delayed reconnect whose link has been replaced meanwhile
    // (the transport moved on by itself) restarts nothing.
    std::atomic<uint64_t> linkReports{0};
    // Counts the links the transport got up: a list reload asked for by a loss is dropped once the
    // transport has reached a server again by itself.
    std::atomic<uint64_t> linksUp{0};

    OwnedThreads threads;
};

}  // namespace zuva
