#pragma once

#include <atomic>
#include <system_error>
#include <vector>

#include "Sdk/signal/signaltransportbase.h"

class UDPSession;

// The KCP-over-UDP signalling transport: the same job, operations and observer as RtcSignal, but
// every frame travels as one KCP message to one server of a list (round robin), on a thread of
// its own. The thread sleeps until a datagram arrives, a frame is queued, a stop or reconnect is
// asked for, KCP has a resend due or the next ping is; a frame handed to KCP is flushed at once.
class RtcUdpSignal : public SignalTransportBase {
public:
    static constexpr int kReconnectPauseMs = 100;  // pause after a failed attempt or an ended session
    // KCP settings of every session.
    static constexpr int kKcpNoDelay = 1;
    static constexpr int kKcpIntervalMs = 10;
    static constexpr int kKcpFastResend = 2;
    static constexpr int kKcpNoCongestionWindow = 1;
    static constexpr int kKcpSendWindow = 1000;
    static constexpr int kKcpRecvWindow = 1000;
    static constexpr int kKcpMtu = 1200;
    static constexpr int kDscp = 46;  // expedited forwarding: type-of-service byte 0xB8
    // No further frame is handed to KCP while this many segments still wait to be sent or
    // acknowledged: a stalled server backs traffic up in the queue, where it is counted and can be
    // cleared, not inside KCP.
    static constexpr int kMaxKcpBacklogSegments = kKcpSendWindow;

    RtcUdpSignal(RtcSignalObserve* observe, const std::list<CServer>& servers, const Timings& timings = Timings());
    // Stops the transport if it still runs.
    ~RtcUdpSignal() override;

    // Stops and joins the thread (within about 100 ms); 0, also when it was not running.
    int StopRtcSignal();
    // KCP segments of the current session still waiting to be sent or acknowledged, as of the
    // transport's last step; 0 without a session. Any thread.
    int getWaitSendKcpSize();
    // The session's error report: asks for the next server (silently, unless the server never
    // answered on this link: then it counts as a failed attempt).
    void udpError(int err);

private:
    void Run() override;
    void ReportStartFailure(const std::system_error& error) override;
    std::vector<char> PingFrame() override;
    int ConnectToServer();
    void ReleaseSession();
    int SendAndRecv();
    int RecvMsg();
    int SendMsg();
    // Hands queued frames to KCP while its backlog allows; -1 when KCP refused one.
    int SendQueued();
    // How long the thread may sleep when nothing arrives: until KCP or the keep-alive is due.
    int NextWakeMs() const;
    void PublishWaitSend();
    void ReportLoss(int attemptsTaken);
    bool LinkFailedUnanswered() const;

    UDPSession* session = nullptr;  // transport thread only (and the destructor)
    int attemptsLeft = 0;
    std::atomic<int> waitSendSegments{0};  // the session's backlog for other threads
};

// The session's error callback: `user` is the transport. Runs on the transport thread.
void callBackUdpError(void* user, int err);
