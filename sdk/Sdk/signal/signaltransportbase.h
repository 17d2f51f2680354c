#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Sdk/signal/eventwakeup.h"
#include "Sdk/signal/framecutter.h"
#include "Sdk/signal/signalmsgqueue.h"

// One signalling server.
class CServer {
public:
    CServer() = default;
    CServer(std::string ip, int port) : ip(std::move(ip)), port(port) {}

    std::string ip;  // dotted IPv4 address
    int port = 0;    // the low 16 bits are the port
};

// What a signalling transport reports, always on its own thread.
class RtcSignalObserve {
public:
    virtual ~RtcSignalObserve() = default;
    // One complete frame, header included; the bytes are valid during the call only.
    virtual void SignalMsgCallBack(char* data, int len, int) = 0;
    // 0 connected, -1 lost, -2 the last server of a round failed (UDP only).
    virtual void SignalStatusCallBack(int status, std::string ip, int port) = 0;
    // A queued frame has left: result 0 complete, -1 failed.
    virtual void SentMsgCallBack(unsigned int msgId, int result, char* data, int len) = 0;
};

// Message id of the keep-alive ping, and the queue levels of the ping and of ordinary frames.
constexpr unsigned int kPingMsgId = 0xFFFFFFFFu;
constexpr int kPingLevel = 0;
constexpr int kSignalMsgLevel = 1;

// What the TCP and the UDP signalling transport have in common: the transport thread with its
// running flag and stoppable pauses, the outgoing queue with the frame being sent, the received
// frames, the server list taken round robin, the keep-alive ping, and the operations callers use
// on any transport. Each transport runs its own session loop (Run) on the thread, which sleeps
// until its socket is ready, the next timed duty is due or another thread wakes it (a queued
// frame, a stop, a reconnect request, the network coming back).
class SignalTransportBase {
public:
    static constexpr int kKeepAliveIntervalMs = 3000;  // ping when this long has passed since the last decision
    static constexpr int kConnectGiveUpMs = 4000;      // a TCP connect with no answer is dropped
    static_assert(kKeepAliveIntervalMs == 3000, "a ping after 3 s without one");
    static_assert(kConnectGiveUpMs == 4000, "a TCP connect is given up after 4 s");

    // The periods of a transport (the UDP one has no connect of its own to give up).
    struct Timings {
        int keepAliveIntervalMs = kKeepAliveIntervalMs;
        int connectGiveUpMs = kConnectGiveUpMs;
    };

    SignalTransportBase(const SignalTransportBase&) = delete;
    SignalTransportBase& operator=(const SignalTransportBase&) = delete;

    // Starts the thread; 0, or -1 when the thread cannot be created.
    int StartRtcSingnal();
    int GetRtcSignalStatus(int& size, int& delay, bool& connected);
    // Queues a copy of a frame and wakes the thread; -1 (nothing queued) when it is longer than the
    // largest frame.
    int PutMsgToList(char* data, int len, unsigned int msgId, int level);
    // Drops every queued frame whose level is below `level`.
    void ClearMsg(int level);
    void ClearAllMsg();
    // Drops the current connection at the next step, without a status report, and goes on with the next server.
    void reConnectServer();
    // While false no new connection attempt starts.
    void setNetworkConnected(bool connected);

protected:
    // logName starts the transport's log lines.
    SignalTransportBase(const char* logName, RtcSignalObserve* observe, const std::list<CServer>& servers,
                        const Timings& timings);
    // The transport has stopped and joined its thread before this runs: the thread calls into it.
    virtual ~SignalTransportBase() = default;

    // The session loop, on the transport thread, until the running flag is cleared.
    virtual void Run() = 0;
    virtual void ReportStartFailure(const std::system_error& error) = 0;
    // The ping frame to queue now.
    virtual std::vector<char> PingFrame() = 0;

    // Clears the running flag and cuts a pause short; false when it was clear already.
    bool RequestStop();
    // Joins the thread, unless called on it (from an observer call): it then ends by itself once it sees the flag.
    void JoinUnlessOwnThread();
    void JoinThread();
    // Sleeps ms, or less when the transport is stopped meanwhile.
    void PauseUnlessStopped(int ms);
    // Waits until `fd` shows one of `events`, the thread is woken or timeoutMs passes (-1: no
    // limit). The events seen on fd (0 for none); -1 when waiting failed.
    int WaitForSocket(int fd, short events, int timeoutMs);
    // Milliseconds until the next keep-alive decision is due.
    int MsUntilKeepAlive() const;

    // Waits while the network is down, takes the next server of the list and drops a frame half sent
    // or half received on an earlier connection; false when there is no server or the transport stopped.
    bool NextServer();
    // Queues a ping at the front when the keep-alive interval has passed and nothing else waits.
    void KeepAlive();
    // Whether the frame being sent is all out (or there is none); then it is forgotten and the next may be taken.
    bool FrameSent();
    // Takes the next queued frame to send; false when the queue is empty.
    bool TakeNextMsg();
    // Hands every frame the count new bytes complete to the observer; false (logged) on a bad frame length.
    bool DeliverReceived(size_t count);
    void ReportStatus(int status);

    const std::string logName;
    std::atomic<bool> running{false};
    std::string serverIp;
    unsigned int serverPort = 0;
    std::atomic<bool> connected{false};
    unsigned int sendingMsgId = 0;
    std::vector<char> sendBuffer;
    int sendLength = 0;
    int sentCount = 0;
    zuva::FrameCutter frames;  // the received bytes, cut into frames
    RtcSignalObserve* observer;
    const Timings timings;
    SignalMsgQueue msgQueue;
    std::list<CServer> serverList;
    std::atomic<bool> reconnectRequested{false};

    // Milliseconds from start to now on the monotonic clock.
    static int64_t msSince(std::chrono::steady_clock::time_point start);

private:
    static void* RtcSignalThread(void* self);

    std::thread thread;
    zuva::EventWakeup wakeup;
    std::chrono::steady_clock::time_point lastKeepAlive;
    std::atomic<bool> networkConnected{true};
    std::mutex pauseMutex;  // lets a stop cut a pause short
    std::condition_variable pauseCond;
};
