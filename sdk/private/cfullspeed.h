#pragma once

// The media servers' UDP speed test. Every server echoes what it receives. A run first probes each
// candidate twice with a small datagram and ranks those that answered by round trip; then, server
// by server in that order, it sends paced bursts of full-size datagrams for a fixed time and works
// out loss, round trip, jitter and the send and receive rates. Results go to a CFullSpeedCallBack
// on the run's send thread.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuva {

// One candidate server.
struct stServer {
    std::string host;      // dotted IPv4 address, never resolved as a name
    int32_t port = 0;      // UDP port
    int64_t sendTime = 0;  // ms of the system clock when the probe went out
    int64_t recvTime = 0;  // ms when its first probe echo arrived
    bool answered = false;
    int64_t rtt = 0;  // recvTime - sendTime
};

// Orders servers by round trip, smaller first.
struct CmpareServer {
    bool operator()(const stServer& a, const stServer& b) const { return a.rtt < b.rtt; }
};

// Ranks servers by round trip; equal round trips keep their order.
void rankByRoundTrip(std::list<stServer>& servers);

// The results of a run, in the order they come.
class CFullSpeedCallBack {
public:
    virtual ~CFullSpeedCallBack() = default;
    virtual void OnOneServerFinished(const std::string& host, int port, int rtt, int loss, int jitter, int up,
                                     int down) = 0;
    virtual void OnAllServerFinished() = 0;
    virtual void OnFirstTest(std::list<stServer> servers) = 0;
};

// How a run spreads its datagrams: `burstSize` datagrams every `intervalMs`, `count` in all.
struct FullSpeedPacing {
    int32_t intervalMs = 0;
    int32_t count = 0;
    int32_t burstSize = 0;
};
// Pacing for `rate` kilobytes (of 1000 bytes) per second for `seconds` with datagrams of `size`
// bytes; all numbers positive (checked by the caller).
FullSpeedPacing fullSpeedPacing(int32_t rate, int32_t seconds, int32_t size);

class CFullSpeed {
public:
    // Probe answers and late burst echoes are waited for this long.
    static constexpr int kProbeWaitMs = 1500;
    static constexpr int kLateEchoWaitMs = 1500;
    static constexpr int kBaseIntervalMs = 20;
    static constexpr int kReceiveWaitMs = 10;
    static constexpr int kSocketBufferBytes = 1048576;
    static constexpr int kProbeSize = 20;
    // The trailer both datagrams end in: tag or 1, int32 index (little-endian), 0xFF.
    static constexpr int kTrailerSize = 6;

    static_assert(kProbeWaitMs == 1500 && kLateEchoWaitMs == 1500, "probe answers and late echoes: 1.5 s each");

    enum Phase { Idle = 0, Probing = 1, ProbeFinished = 2, Bursts = 3 };

    struct Timings {
        int probeWaitMs = kProbeWaitMs;
        int lateEchoWaitMs = kLateEchoWaitMs;
    };

    CFullSpeed() : CFullSpeed(Timings()) {}
    explicit CFullSpeed(const Timings& timings) : timings(timings) {}
    // Stops a run that is still going and joins its threads.
    ~CFullSpeed();
    CFullSpeed(const CFullSpeed&) = delete;
    CFullSpeed& operator=(const CFullSpeed&) = delete;

    // Moves every server of `servers` into the candidates (the list ends empty), then stores the
    // parameters: 0, or -1 when one of them is 0 or negative (nothing more is stored then). While
    // a run has not been stopped yet: -1, and `servers` is left as it is.
    int SetFullSpeed(std::list<stServer>& servers, int rate, int seconds, int size, CFullSpeedCallBack* callback,
                     int tag);
    // Computes the pacing and starts a run; returns at once. -1 for bad parameters, no datagram
    // to send, or a run that has not been stopped yet.
    int StartFullSpeed();
    // Ends the run (a probe or late-echo wait under way still ends), joins its threads, forgets the
    // candidates. Called on a thread of the run itself (from a callback), it only asks the run to end.
    void StopFullSpeed();
    // The receive thread's body: makes the socket, starts the send thread, receives until the send
    // thread is done, then closes the socket. -1 when the socket cannot be made; the run then ends
    // with OnAllServerFinished alone.
    int DoFullSpeedRecv();

    FullSpeedPacing pacing() const;
    int phase() const { return m_phase.load(); }
    // Whether the run waits for late echoes after a server's bursts.
    bool inLateEchoWait() const { return m_lateEchoWait.load(); }

    // Test-only: the next runs' sockets cannot be made (as when the process has no descriptor
    // left, which the sanitizers' own runtime does not survive).
    void refuseSocketsForTest(bool refuse) { refuseSockets = refuse; }

private:
    // One burst datagram of the server under test: send side written by the send thread, receive
    // side by the receive thread.
    struct PacketRecord {
        std::atomic<bool> sent{false};
        std::atomic<bool> received{false};
        std::atomic<int64_t> sendTime{0};
        std::atomic<int64_t> recvTime{0};
        std::atomic<int32_t> recvCount{0};
    };
    // Probe marks of one candidate.
    struct ServerMark {
        std::atomic<int64_t> sendTime{0};
        std::atomic<int64_t> recvTime{0};
        std::atomic<bool> answered{false};
    };

    void sendThreadBody();
    void probe();
    // Sends the server's datagrams; false when the run was stopped meanwhile.
    bool sendBursts(const stServer& server);
    void reportStatistics(const stServer& server);
    void clearRecords();
    void handleEcho(const uint8_t* data, int length, uint64_t source);
    void sendTo(const uint8_t* data, int length, uint64_t destination) const;
    bool onRunThread() const;

    std::mutex control;                                // Set, Start and Stop against each other
    std::list<stServer> m_list;                        // ranked; send thread only during a run
    std::vector<std::unique_ptr<stServer>> m_servers;  // candidates, index = position
    std::unique_ptr<ServerMark[]> m_marks;             // one per candidate
    std::vector<uint64_t> m_addresses;                 // candidates' IPv4 address and port, 0: unusable
    CFullSpeedCallBack* m_callback = nullptr;
    std::thread m_recvThread;
    std::thread m_sendThread;  // started and joined by the receive thread
    std::atomic<std::thread::id> m_recvThreadId{};
    std::atomic<std::thread::id> m_sendThreadId{};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_sendDone{false};
    bool m_started = false;  // a run's threads exist until StopFullSpeed joins them
    int m_socket = -1;
    int32_t m_rate = 0;
    int32_t m_seconds = 0;
    int32_t m_size = 0;
    int32_t m_tag = 1;
    int32_t m_interval = 0;
    int32_t m_count = 0;
    int32_t m_burstSize = 0;
    std::unique_ptr<PacketRecord[]> m_records;
    std::atomic<int> m_phase{Idle};
    std::atomic<bool> m_lateEchoWait{false};
    std::atomic<uint64_t> m_underTest{0};  // address of the server whose bursts are echoed now
    const Timings timings;
    std::atomic<bool> refuseSockets{false};
};

}  // namespace zuva
