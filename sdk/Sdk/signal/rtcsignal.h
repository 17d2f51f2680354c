#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Keeps one TCP connection to one server of a list (round robin) on a thread of its own: sends the
// queued frames one after another, cuts the received stream into frames, pings when quiet, and
// reports frames, connection states and completed sends to the observer.
class RtcSignal {
public:
    static constexpr int kKeepAliveIntervalMs = 3000;  // ping when this long has passed since the last decision
    static constexpr int kConnectGiveUpMs = 4000;      // a connect with no answer is dropped
    static constexpr int kConnectPollMs = 5;           // a pending connect checks for stop this often
    static constexpr int kSocketWaitMs = 100;          // longest wait for socket readiness per step
    static constexpr int kReconnectPauseMs = 100;      // pause after a session ends
    static constexpr int kNetworkWaitMs = 100;         // step while the network is down
    static constexpr int kFailedRoundPauseMs = 100;    // pause after every server of the list failed

    RtcSignal(RtcSignalObserve* observe, const std::list<CServer>& servers);
    // Stops the transport if it still runs.
    ~RtcSignal();

    RtcSignal(const RtcSignal&) = delete;
    RtcSignal& operator=(const RtcSignal&) = delete;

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
    // Drops the current connection at the next step, without a status report, and goes on with the next server.
    void reConnectServer();
    // While false no new connection attempt starts.
    void setNetworkConnected(bool connected);

    // Test-only: shorter timings.
    void setKeepAliveIntervalForTest(int ms) { keepAliveIntervalMs = ms; }
    void setConnectGiveUpForTest(int ms) { connectGiveUpMs = ms; }

private:
    static void* RtcSignalThread(void* self);
    void Run();
    int ConnectToServer();
    int WaitForConnect();
    void KeepAlive();
    int SendAndRecv();
    int RecvMsg();
    int SendMsg();
    bool TakeNextMsg();
    void CloseSocket();
    // Sleeps ms, or less when the transport is stopped meanwhile.
    void PauseUnlessStopped(int ms);

    std::atomic<bool> running{false};
    std::thread thread;
    int sock = -1;
    std::string serverIp;
    unsigned int serverPort = 0;
    std::atomic<bool> connected{false};
    std::chrono::steady_clock::time_point connectStart;
    std::chrono::steady_clock::time_point lastKeepAlive;
    unsigned int sendingMsgId = 0;
    std::vector<char> sendBuffer;
    int sendLength = 0;
    int sentCount = 0;
    zuva::FrameCutter frames;  // the received stream, cut into frames
    RtcSignalObserve* observer;
    SignalMsgQueue msgQueue;
    std::list<CServer> serverList;
    std::atomic<bool> reconnectRequested{false};
    std::atomic<bool> networkConnected{true};

    int failedAttempts = 0;  // consecutive failed attempts, for the pause after a failed round
    std::atomic<int> keepAliveIntervalMs{kKeepAliveIntervalMs};
    std::atomic<int> connectGiveUpMs{kConnectGiveUpMs};
    std::mutex pauseMutex;  // lets a stop cut a pause short
    std::condition_variable pauseCond;
};
