#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "Sdk/signal/rtcsignal.h"
#include "Sdk/utils/threadpool.h"
#include "Sdk/utils/timer.h"

class RtcUdpSignal;

namespace Json {
class Value;
}

namespace zuva {

class PackageBean;
class RtcSignalObserveImpl;

// Where the signalling core's numbered events go: the event log, unless a test installs another.
class SignalEventSink {
public:
    virtual ~SignalEventSink() = default;
    virtual void logInfo(uint32_t code, const std::string& msg, bool now) = 0;
    virtual void logError(uint32_t code, const std::string& msg) = 0;
};

// The signalling core: owns the current transport (TCP or KCP over UDP), queues outgoing frames on
// it, dispatches every received packet by type to the room managers on one worker in arrival
// order, checks the server's package index for gaps, hands connection states to the connect
// manager and watches the link (ping check, keep check, queue report).
class SignalManager {
public:
    static constexpr int kServerType = 1;              // the only server type the transports report
    static constexpr int kReportIntervalMs = 10000;    // queue report
    static constexpr int kKeepCheckIntervalMs = 1000;  // keep check, while it runs
    static constexpr int kPingCheckDelayMs = 6000;     // ping check after a ping left
    static constexpr int kPingSilenceLimitMs = 5000;   // more silence than this at the ping check: link dead
    static constexpr int kKeepSilenceLimitMs = 7000;   // this much silence at a keep check: link dead
    static constexpr int kQueueEventThreshold = 5;     // queue sizes above this are an event
    static constexpr uint32_t kEventQueueBacklog = 1016;
    static constexpr uint32_t kEventTransportLost = 1017;
    static constexpr uint32_t kEventKeepAliveTimeout = 1018;

    static_assert(kReportIntervalMs == 10000 && kKeepCheckIntervalMs == 1000, "queue report 10 s, keep check 1 s");
    static_assert(kPingCheckDelayMs == 6000 && kPingSilenceLimitMs == 5000 && kKeepSilenceLimitMs == 7000,
                  "ping check 6 s after a ping, dead after 5 s (ping check) or 7 s (keep check) of silence");

    // Its periods, and those of the transports it makes.
    struct Timings {
        int reportIntervalMs = kReportIntervalMs;
        int keepCheckIntervalMs = kKeepCheckIntervalMs;
        int pingCheckDelayMs = kPingCheckDelayMs;
        int pingSilenceLimitMs = kPingSilenceLimitMs;
        int keepSilenceLimitMs = kKeepSilenceLimitMs;
        SignalTransportBase::Timings transport;
    };

    // The process-wide instance: the signalling SDK's owner's, made on first use after the event log.
    static SignalManager* getInstance();

    // Own timings and event sink (null: the event log).
    explicit SignalManager(const Timings& timings, SignalEventSink* events = nullptr);
    ~SignalManager();
    // Ends the transports, the worker and the timers for good (the signalling SDK's shut-down);
    // the destructor does the same. Never from the worker or a transport thread.
    void shutdown();

    SignalManager(const SignalManager&) = delete;
    SignalManager& operator=(const SignalManager&) = delete;

    // A new TCP transport (not started) for the list, replacing the TCP one; 0.
    int SetServerList(const std::list<CServer>& servers);
    // A new UDP transport (not started) for the list, replacing the UDP one; 0.
    int setUdpServerList(const std::list<CServer>& servers);
    unsigned serverSize();
    // Starts the TCP transport, or else the UDP one; 0, or -1 when its thread cannot start.
    int startService();
    int createService(int);
    int startUpdService();
    // Stops and frees the TCP transport, or else the UDP one; 0.
    int StopService();
    int CloseService(int);
    int stopUdpService();
    // Drops the current connection of each transport; it goes on with its next server.
    void reconnectTcp();
    void setNetworkConnected(bool connected);
    // Queues a copy of a frame on the TCP transport, or else the UDP one. 0 when queued; -1 when
    // there is no transport or the frame is longer than the largest frame.
    int SendMsg(char* data, int len, int, unsigned int msgId);
    // A fresh message id; any thread.
    unsigned int getMsgId();
    bool isUdp();
    void removeId(unsigned int msgId);

    static void cancelLastIndex();
    static std::string getLastIndex();
    // Reports a gap in the server's package index to the connect manager.
    static void checkPackageIndex(const Json::Value& push, bool indexOnly);
    // A session push begins the index chain of its session: what an earlier session counted is no gap.
    static void startPackageIndex(const Json::Value& push);

    // The dispatcher; takes ownership of the packet. Runs on the dispatch worker.
    void msgCallBack(int serverType, PackageBean* packet);
    // Connection state of a transport. Runs on the dispatch worker.
    void statusCallBack(int serverType, int status, std::string ip, int port);

    void startKeepTimer();
    void stopKeepTimer();
    void startSignalKeepTimer();
    void stopSignalKeepTimer();
    bool isLinkUp() const { return linkUp; }

    // Accepted and ignored.
    int SetKeepAliveTime(int);
    int SetConnectOverTime(int);
    int SetMaxMagBufSize(int);

private:
    friend class RtcSignalObserveImpl;

    // Runs task on the dispatch worker; dropped (with a line) once the manager is going away.
    void post(const char* function, std::function<void()> task);
    void onPingSent();
    void onPong();
    void onSessionOffPacket(const std::string& body);
    void streamStep(char type, const Json::Value& push, const std::string& body);
    void pingCheck();
    void keepCheck();
    void restartKeepCheck();
    void queueReport();
    int waitSizeForEvent();
    void logEventInfo(uint32_t code, const std::string& msg, bool now);
    void logEventError(uint32_t code, const std::string& msg);
    int64_t msSinceLastRecv() const;

    const Timings timings;
    SignalEventSink* eventSink;  // null: the event log
    RtcSignal* tcpSignal = nullptr;
    RtcUdpSignal* udpSignal = nullptr;
    std::list<unsigned int> failedIds;
    std::mutex failedMutex;
    std::atomic<unsigned int> nextMsgId{0};
    std::unique_ptr<RtcSignalObserveImpl> observer;
    Timer reportTimer;
    Timer keepTimer;
    Timer signalKeepTimer;
    std::atomic<int64_t> lastRecvTime{0};  // steady-clock ms of the last packet with a type
    std::mutex tcpMutex;
    std::mutex udpMutex;
    std::atomic<bool> linkUp{false};
    std::atomic<unsigned> serverCount{0};
    std::atomic<bool> udpMode{false};
    std::unique_ptr<ThreadPool> pool;

    static std::string lastIndex;
    static std::mutex lastIndexMutex;
};

}  // namespace zuva
