#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <system_error>
#include <vector>

#include "Sdk/signal/signaltransportbase.h"

// Keeps one TCP connection to one server of a list (round robin) on a thread of its own: sends the
// queued frames one after another, cuts the received stream into frames, pings when quiet, and
// reports frames, connection states and completed sends to the observer. The thread sleeps until
// the socket is ready, a frame is queued, a stop or reconnect is asked for or the next ping is due.
class RtcSignal : public SignalTransportBase {
public:
    static constexpr int kMaxReadsPerWake = 64;      // then the thread sends before it reads on
    static constexpr int kReconnectPauseMs = 100;    // pause after a session ends
    static constexpr int kFailedRoundPauseMs = 100;  // pause after every server of the list failed

    RtcSignal(RtcSignalObserve* observe, const std::list<CServer>& servers, const Timings& timings = Timings());
    // Stops the transport if it still runs.
    ~RtcSignal() override;

    // Stops and joins the thread (within about 100 ms); 0.
    int StopRtcSignal();

private:
    void Run() override;
    void ReportStartFailure(const std::system_error& error) override;
    std::vector<char> PingFrame() override;
    int ConnectToServer();
    int WaitForConnect();
    int SendAndRecv();
    int RecvMsg();
    int SendMsg();
    // Sends queued frames while the socket takes them; -1 when the connection broke.
    int SendQueued();
    void CloseSocket();

    int sock = -1;
    std::chrono::steady_clock::time_point connectStart;
    int failedAttempts = 0;  // consecutive failed attempts, for the pause after a failed round
};
