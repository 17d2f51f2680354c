#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/signal/framecutter.h"
#include "Sdk/signal/rtcsignal.h"

class UDPSession;

// The KCP-over-UDP signalling transport: the same job, operations and observer as RtcSignal, but
// every frame travels as one KCP message to one server of a list (round robin), on a thread of
// its own that polls KCP about every millisecond.
class RtcUdpSignal {
public:
    static constexpr int kKeepAliveIntervalMs = 3000;  // ping when this long has passed since the last decision
    static constexpr int kPollPauseMs = 1;             // pause between two steps of a session
    static constexpr int kReconnectPauseMs = 100;      // pause after a failed attempt or an ended session
    static constexpr int kNetworkWaitMs = 100;         // step while the network is down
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

    RtcUdpSignal(RtcSignalObserve* observe, const std::list<CServer>& servers);
    // Stops the transport if it still runs.
    ~RtcUdpSignal();

    RtcUdpSignal(const RtcUdpSignal&) = delete;
    RtcUdpSignal& operator=(const RtcUdpSignal&) = delete;

    // Starts the thread; 0, or -1 when the thread cannot be created.
    int StartRtcSingnal();
    // Stops and joins the thread (within about 100 ms); 0.
    int StopRtcSignal();
    int GetRtcSignalStatus(int& size, int& delay, bool& connected);
    // Queues a copy of a frame; -1 (nothing queued) when it is longer than the largest frame.
    int PutMsgToList(char* data, int len, unsigned int msgId, int level);
    // Drops every queued frame whose level is below `level`.
    void ClearMsg(int level);
    void ClearAllMsg();
    // Drops the current session at the next step, without a status report, and goes on with the next server.
    void reConnectServer();
    // While false no new connection attempt starts.
    void setNetworkConnected(bool connected);
    // KCP segments of the current session still waiting to be sent or acknowledged, as of the
    // transport's last step; 0 without a session. Any thread.
    int getWaitSendKcpSize();
    // The session's error report: asks for the next server (silently, unless the server never
    // answered on this link: then it counts as a failed attempt).
    void udpError(int err);

    // Test-only: shorter timings.
    void setKeepAliveIntervalForTest(int ms) { keepAliveIntervalMs = ms; }

private:
    static void* RtcSignalThread(void* self);
    void Run();
    int ConnectToServer();
    void ReleaseSession();
    void KeepAlive();
    int SendAndRecv();
    int RecvMsg();
    int SendMsg();
    bool TakeNextMsg();
    void PublishWaitSend();
    void ReportLoss(int attemptsTaken);
    bool LinkFailedUnanswered() const;
    // Sleeps ms, or less when the transport is stopped meanwhile.
    void PauseUnlessStopped(int ms);

    std::atomic<bool> running{false};
    std::thread thread;
    UDPSession* session = nullptr;  // transport thread only (and the destructor)
    std::string serverIp;
    unsigned int serverPort = 0;
    std::atomic<bool> connected{false};
    std::chrono::steady_clock::time_point lastKeepAlive;
    unsigned int sendingMsgId = 0;
    std::vector<char> sendBuffer;
    int sendLength = 0;
    int sentCount = 0;
    zuva::FrameCutter frames;  // received messages, cut into frames
    RtcSignalObserve* observer;
    SignalMsgQueue msgQueue;
    std::list<CServer> serverList;
    int attemptsLeft = 0;
    std::atomic<bool> reconnectRequested{false};
    std::atomic<bool> networkConnected{true};

    std::atomic<int> waitSendSegments{0};  // the session's backlog for other threads
    std::atomic<int> keepAliveIntervalMs{kKeepAliveIntervalMs};
    std::mutex pauseMutex;  // lets a stop cut a pause short
    std::condition_variable pauseCond;
};

// The session's error callback: `user` is the transport. Runs on the transport thread.
void callBackUdpError(void* user, int err);
