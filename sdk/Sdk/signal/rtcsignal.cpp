/*
 * Carries signalling frames over one TCP connection at a time. Run connects to the next server,
 * then repeats KeepAlive and SendAndRecv until the link fails, a reconnect is asked for or the
 * transport is stopped. A SendAndRecv pass sends what is queued, sleeps in WaitForSocket and then
 * reads. These steps return 0 to go on and -1 to give up the link; Run decides whether that leads
 * to a report, a pause or just the next server.
 */
#include "Sdk/signal/rtcsignal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Sdk/signal/packagebean.h"
#include "Sdk/signal/socketerrors.h"
#include "Sdk/zuvasdk.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

RtcSignal::RtcSignal(RtcSignalObserve* observe, const std::list<CServer>& servers, const Timings& timings)
    : SignalTransportBase("RtcSignal", observe, servers, timings) {}

// The thread runs this class's overrides and uses its socket, so it has to end before this part of
// the object is gone.
RtcSignal::~RtcSignal() { StopRtcSignal(); }

int RtcSignal::StopRtcSignal() {
    RequestStop();
    // SentMsgCallBack runs on the transport thread, and a stop called from there would wait for
    // itself if it joined.
    JoinUnlessOwnThread();
    return 0;
}

void RtcSignal::ReportStartFailure(const std::system_error& error) {
    ZV_INFO(std::string("RtcSignal:cannot start the transport thread: ") + error.what());
}

void RtcSignal::Run() {
    while (running) {
        // Cleared before connecting: a request made during the pause is met by the new connection,
        // while one made during the connect still ends that link at once.
        reconnectRequested = false;
        if (ConnectToServer() == 0) {
            failedAttempts = 0;
            ReportStatus(0);
            while (running && !reconnectRequested) {
                KeepAlive();
                if (SendAndRecv() != 0) {
                    break;
                }
            }
        } else if (sock == -1) {
            // Refused or unanswered: next server at once, but never spin when every server fails quickly.
            ++failedAttempts;
            // With three servers the pause comes after the third failure in a row; an empty list
            // counts as one server, so it pauses after each try.
            if (failedAttempts >= static_cast<int>(std::max<size_t>(serverList.size(), 1))) {
                failedAttempts = 0;
                PauseUnlessStopped(kFailedRoundPauseMs);
            }
            continue;
        }
        // A stop or a requested reconnect is the caller's own doing and is not reported as a loss.
        if (running && !reconnectRequested) {
            ReportStatus(-1);
        }
        connected = false;
        CloseSocket();
        PauseUnlessStopped(kReconnectPauseMs);
    }
    connected = false;
    CloseSocket();
}

int RtcSignal::ConnectToServer() {
    if (!NextServer()) {
        return -1;
    }

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(serverPort));
    if (inet_pton(AF_INET, serverIp.c_str(), &addr.sin_addr) != 1) {
        ZV_INFO("RtcSignal:not an IPv4 address:" + serverIp);
        return -1;
    }
    sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        sock = -1;
        ZV_INFO(std::string("RtcSignal:socket failed:") + std::strerror(errno));
        return -1;
    }
    const int flags = fcntl(sock, F_GETFL, 0);
    const int reuse = 1;
    // Must come before connect(), which then returns at once, so that a stop need not wait for the
    // system's own connect timeout.
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0 ||
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0) {
        ZV_INFO(std::string("RtcSignal:socket options failed:") + std::strerror(errno));
        return -1;  // the socket stays open: the loop handles it as a lost session
    }
    // Frames are small and wanted at once: no waiting to join them with later bytes.
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &reuse, sizeof(reuse)) < 0) {
        // Costs only latency, so the attempt goes on.
        ZV_INFO(std::string("RtcSignal:TCP_NODELAY failed:") + std::strerror(errno));
    }
    if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
        connected = true;
        return 0;
    }
    // After EINTR the connect carries on in the background, just as with EINPROGRESS, so both are
    // waited for instead of calling connect() again.
    if (errno != EINPROGRESS && errno != EINTR) {
        ZV_INFO("RtcSignal:connect to " + serverIp + ":" + std::to_string(serverPort) +
                " failed:" + std::strerror(errno));
        CloseSocket();
        return -1;
    }
    return WaitForConnect();
}

int RtcSignal::WaitForConnect() {
    connectStart = Clock::now();
    while (running) {
        // Worked out anew on each pass, so early wakeups do not stretch the limit: with a limit of
        // 3000 ms, a wake after 1000 leaves a wait of 2000.
        const int64_t left = timings.connectGiveUpMs - msSince(connectStart);
        const int ready = left > 0 ? WaitForSocket(sock, POLLOUT, static_cast<int>(left)) : 0;
        if (ready > 0) {
            int err = 0;
            socklen_t errLength = sizeof(err);
            // Writable only means that the connect has finished; SO_ERROR tells whether it
            // succeeded.
            if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &errLength) < 0) {
                err = errno;
            }
            if (err == 0) {
                connected = true;
                return 0;
            }
            ZV_INFO("RtcSignal:connect to " + serverIp + ":" + std::to_string(serverPort) +
                    " failed:" + std::strerror(err));
            CloseSocket();
            return -1;
        }
        if (ready < 0) {
            ZV_INFO(std::string("RtcSignal:waiting for connect failed:") + std::strerror(errno));
            CloseSocket();
            return -1;
        }
        // A wait that saw nothing may have been cut short by a wake, so the clock decides. Before
        // the limit the loop goes round again and checks running.
        if (msSince(connectStart) >= timings.connectGiveUpMs) {
            ZV_INFO("RtcSignal:no answer from " + serverIp + ":" + std::to_string(serverPort));
            CloseSocket();
            connected = false;
            return -1;
        }
    }
    return -1;  // stopped: the loop closes the socket
}

// A bare header: the type byte and a body length of 0, without the timestamp that the UDP ping
// carries.
std::vector<char> RtcSignal::PingFrame() { return {zuva::C2S_PING, 0, 0, 0, 0}; }

int RtcSignal::SendAndRecv() {
    if (reconnectRequested) {
        return -1;
    }
    // A frame queued while the link was idle goes out now, not after a wait.
    if (SendQueued() != 0) {
        return -1;
    }
    // Writability is asked for only while a frame is partly sent; an idle socket is nearly always
    // writable, and the wait would return at once in a busy loop.
    const bool sending = sentCount < sendLength;
    const int events = WaitForSocket(sock, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), MsUntilKeepAlive());
    if (events <= 0) {
        // Nothing on the socket: the keep-alive may be due or a frame may have been queued.
        // Returning 0 lets Run call KeepAlive and come back to SendQueued.
        return reconnectRequested ? -1 : 0;
    }
    // An error or hang-up shows as readable, and the receive step then sees it.
    if ((events & (POLLIN | POLLHUP | POLLERR)) && RecvMsg() != 0) {
        return -1;
    }
    return reconnectRequested ? -1 : 0;
}

int RtcSignal::SendQueued() {
    while (running && !reconnectRequested) {
        // A partly sent frame is finished before the next is taken; otherwise the server would
        // read the new frame's bytes as the rest of the old body.
        if (FrameSent() && !TakeNextMsg()) {
            return 0;
        }
        if (SendMsg() != 0) {
            return -1;
        }
        if (sentCount < sendLength) {
            return 0;  // the socket is full: the wait asks for writability
        }
    }
    return 0;
}

// Reads what the socket holds and hands on every frame it completes; each read asks for exactly
// the rest of the current header or body, so at most one frame is buffered.
int RtcSignal::RecvMsg() {
    // The limit keeps a steady inflow from holding up sends and pings. Bytes left in the socket
    // make the next poll() return at once, so they are not lost.
    for (int reads = 0; reads < kMaxReadsPerWake && running && !reconnectRequested; ++reads) {
        const size_t wanted = frames.wanted();
        const ssize_t count = recv(sock, frames.space(), wanted, 0);
        if (count == 0) {
            ZV_INFO("RtcSignal:server " + serverIp + ":" + std::to_string(serverPort) + " closed the connection");
            return -1;
        }
        if (count < 0) {
            if (zuva::isTransientSocketError(errno)) {
                return 0;
            }
            ZV_INFO(std::string("RtcSignal:recv failed:") + std::strerror(errno));
            return -1;
        }
        if (!DeliverReceived(static_cast<size_t>(count))) {
            return -1;
        }
        if (static_cast<size_t>(count) < wanted) {
            return 0;  // the socket is empty
        }
    }
    return 0;
}

// Makes one send call and keeps the progress in sentCount. If the socket takes 60 bytes of a
// 100-byte frame, no callback runs; a later call sends the other 40 and reports the frame.
int RtcSignal::SendMsg() {
    if (sentCount >= sendLength) {
        return 0;
    }
    // MSG_NOSIGNAL: a peer that went away must end the session, not the process.
    const ssize_t count =
        send(sock, sendBuffer.data() + sentCount, static_cast<size_t>(sendLength - sentCount), MSG_NOSIGNAL);
    if (count == 0) {
        ZV_INFO("RtcSignal:send sent nothing");
        return -1;
    }
    if (count < 0) {
        if (zuva::isTransientSocketError(errno)) {
            // sentCount is unchanged, so SendQueued sees an unfinished frame and leaves it for the
            // next writable moment.
            return 0;
        }
        ZV_INFO(std::string("RtcSignal:send failed:") + std::strerror(errno));
        return -1;
    }
    sentCount += static_cast<int>(count);
    // Reported once the system has taken the last byte, which does not mean that the server has
    // received it.
    if (sentCount == sendLength && observer) {
        observer->SentMsgCallBack(sendingMsgId, 0, sendBuffer.data(), sendLength);
    }
    return 0;
}

void RtcSignal::CloseSocket() {
    if (sock >= 0) {
        close(sock);
        // Makes a second call harmless, as the descriptor number may by then belong to another
        // file, and gives Run the -1 it tests for.
        sock = -1;
    }
}
