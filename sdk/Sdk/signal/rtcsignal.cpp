#include "Sdk/signal/rtcsignal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Sdk/signal/packagebean.h"
#include "Sdk/zuvasdk.h"

using zuva::kMaxPackageSize;
using zuva::kPackageHeaderSize;

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool isTransientError(int err) { return err == EINTR || err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

RtcSignal::RtcSignal(RtcSignalObserve* observe, const std::list<CServer>& servers)
    : lastKeepAlive(Clock::now()),
      sendBuffer(kMaxPackageSize),
      observer(observe),
      serverList(servers) {}

RtcSignal::~RtcSignal() { StopRtcSignal(); }

int RtcSignal::StartRtcSingnal() {
    if (running) {
        return 0;
    }
    if (thread.joinable()) {
        thread.join();  // an earlier run that was stopped from its own thread
    }
    running = true;
    try {
        thread = std::thread(&RtcSignal::RtcSignalThread, this);
    } catch (const std::system_error& e) {
        running = false;
        ZV_INFO(std::string("RtcSignal:cannot start the transport thread: ") + e.what());
        return -1;
    }
    return 0;
}

int RtcSignal::StopRtcSignal() {
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        running = false;
    }
    pauseCond.notify_all();
    // From an observer call the thread ends by itself once it sees the flag.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
    return 0;
}

int RtcSignal::GetRtcSignalStatus(int& size, int& delay, bool& connectedNow) {
    msgQueue.status(size, delay);
    connectedNow = connected;
    return 0;
}

int RtcSignal::PutMsgToList(char* data, int len, unsigned int msgId, int level) {
    return msgQueue.put(data, len, msgId, level);
}

void RtcSignal::ClearMsg(int level) { msgQueue.clearBelow(level); }

void RtcSignal::ClearAllMsg() { msgQueue.clearAll(); }

void RtcSignal::reConnectServer() { reconnectRequested = true; }

void RtcSignal::setNetworkConnected(bool connectedNow) { networkConnected = connectedNow; }

void* RtcSignal::RtcSignalThread(void* self) {
    static_cast<RtcSignal*>(self)->Run();
    return nullptr;
}

void RtcSignal::Run() {
    while (running) {
        reconnectRequested = false;
        if (ConnectToServer() == 0) {
            failedAttempts = 0;
            if (observer) {
                observer->SignalStatusCallBack(0, serverIp, static_cast<int>(serverPort));
            }
            while (running && !reconnectRequested) {
                KeepAlive();
                if (SendAndRecv() != 0) {
                    break;
                }
            }
        } else if (sock == -1) {
            // Refused or unanswered: next server at once, but never spin when every server fails quickly.
            ++failedAttempts;
            if (failedAttempts >= static_cast<int>(std::max<size_t>(serverList.size(), 1))) {
                failedAttempts = 0;
                PauseUnlessStopped(kFailedRoundPauseMs);
            }
            continue;
        }
        if (running && !reconnectRequested && observer) {
            observer->SignalStatusCallBack(-1, serverIp, static_cast<int>(serverPort));
        }
        connected = false;
        CloseSocket();
        PauseUnlessStopped(kReconnectPauseMs);
    }
    connected = false;
    CloseSocket();
}

int RtcSignal::ConnectToServer() {
    if (serverList.empty()) {
        return -1;
    }
    while (!networkConnected && running) {
        PauseUnlessStopped(kNetworkWaitMs);
    }
    if (!running) {
        return -1;
    }

    const CServer next = serverList.front();
    serverList.pop_front();
    serverList.push_back(next);
    serverIp = next.ip;
    serverPort = static_cast<unsigned int>(next.port) & 0xFFFFu;

    // A frame half sent or half received on an earlier connection is dropped.
    frames.reset();
    sendLength = 0;
    sentCount = 0;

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
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0 ||
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0) {
        ZV_INFO(std::string("RtcSignal:socket options failed:") + std::strerror(errno));
        return -1;  // the socket stays open: the loop handles it as a lost session
    }
    if (connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
        connected = true;
        return 0;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        ZV_INFO("RtcSignal:connect to " + serverIp + ":" + std::to_string(serverPort) + " failed:" +
                std::strerror(errno));
        CloseSocket();
        return -1;
    }
    return WaitForConnect();
}

int RtcSignal::WaitForConnect() {
    connectStart = Clock::now();
    while (running) {
        pollfd waitFor{sock, POLLOUT, 0};
        const int ready = poll(&waitFor, 1, kConnectPollMs);
        if (ready > 0) {
            int err = 0;
            socklen_t errLength = sizeof(err);
            if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &errLength) < 0) {
                err = errno;
            }
            if (err == 0) {
                connected = true;
                return 0;
            }
            ZV_INFO("RtcSignal:connect to " + serverIp + ":" + std::to_string(serverPort) + " failed:" +
                    std::strerror(err));
            CloseSocket();
            return -1;
        }
        if (ready < 0 && errno != EINTR) {
            ZV_INFO(std::string("RtcSignal:waiting for connect failed:") + std::strerror(errno));
            CloseSocket();
            return -1;
        }
        if (msSince(connectStart) >= connectGiveUpMs) {
            ZV_INFO("RtcSignal:no answer from " + serverIp + ":" + std::to_string(serverPort));
            CloseSocket();
            connected = false;
            return -1;
        }
    }
    return -1;  // stopped: the loop closes the socket
}

void RtcSignal::KeepAlive() {
    if (msSince(lastKeepAlive) <= keepAliveIntervalMs) {
        return;
    }
    lastKeepAlive = Clock::now();
    static const char kPingFrame[kPackageHeaderSize] = {zuva::C2S_PING, 0, 0, 0, 0};
    msgQueue.pushFrontIfEmpty(kPingFrame, kPackageHeaderSize, kPingMsgId, kPingLevel);
}

int RtcSignal::SendAndRecv() {
    if (reconnectRequested) {
        return -1;
    }
    if (sentCount == sendLength) {
        sentCount = 0;
        sendLength = 0;
        TakeNextMsg();
    }
    const bool sending = sentCount < sendLength;
    pollfd waitFor{sock, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&waitFor, 1, kSocketWaitMs) <= 0) {
        return reconnectRequested ? -1 : 0;
    }
    // An error or hang-up shows as readable, and the receive step then sees it.
    if ((waitFor.revents & (POLLIN | POLLHUP | POLLERR)) && RecvMsg() != 0) {
        return -1;
    }
    int result = 0;
    if (sending && (waitFor.revents & POLLOUT)) {
        result = SendMsg();
    }
    return (result != 0 || reconnectRequested) ? -1 : 0;
}

bool RtcSignal::TakeNextMsg() {
    const std::shared_ptr<CMsg> msg = msgQueue.popFront();
    if (!msg) {
        return false;
    }
    std::memcpy(sendBuffer.data(), msg->data.data(), static_cast<size_t>(msg->length));
    sendLength = msg->length;
    sentCount = 0;
    sendingMsgId = msg->msgId;
    return true;
}

int RtcSignal::RecvMsg() {
    const ssize_t count = recv(sock, frames.space(), frames.wanted(), 0);
    if (count == 0) {
        ZV_INFO("RtcSignal:server " + serverIp + ":" + std::to_string(serverPort) + " closed the connection");
        return -1;
    }
    if (count < 0) {
        if (isTransientError(errno)) {
            return 0;
        }
        ZV_INFO(std::string("RtcSignal:recv failed:") + std::strerror(errno));
        return -1;
    }
    const bool frameOk = frames.received(static_cast<size_t>(count), [this](char* frame, int length) {
        if (observer) {
            observer->SignalMsgCallBack(frame, length, 0);
        }
    });
    if (!frameOk) {
        ZV_INFO("RtcSignal:bad frame length:" + std::to_string(frames.announcedLength()));
        return -1;
    }
    return 0;
}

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
        if (isTransientError(errno)) {
            return 0;
        }
        ZV_INFO(std::string("RtcSignal:send failed:") + std::strerror(errno));
        return -1;
    }
    sentCount += static_cast<int>(count);
    if (sentCount == sendLength && observer) {
        observer->SentMsgCallBack(sendingMsgId, 0, sendBuffer.data(), sendLength);
    }
    return 0;
}

void RtcSignal::CloseSocket() {
    if (sock >= 0) {
        close(sock);
        sock = -1;
    }
}

void RtcSignal::PauseUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
}
