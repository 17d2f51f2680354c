#include "tcpsignalserver.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "socketaddress.h"
#include "transportlink.h"
#include "wireframe.h"

namespace orvane {
namespace localserver {

namespace {

constexpr int kListenBacklog = 128;
constexpr int kMaxConnections = 1024;
// A connection whose unsent pushes pile up beyond this is ended (a reader that stopped reading).
constexpr size_t kMaxQueuedBytes = 32u * 1024u * 1024u;
constexpr size_t kReadChunk = 65536;
// poll() sleeps until a socket is ready: stop(), queued frames, closes and fault modes all wake it.
constexpr int kPollNoTimeout = -1;

}  // namespace

// The send side of a connection is guarded by the link's mutex, so the thread that queues a push
// (an HTTP call's, say) writes it straight to an idle socket; the transport thread sends only what
// the socket could not take at once. The socket is closed under the same mutex.
class TcpSignalServer::Link : public TransportLink {
public:
    Link(int fd, std::string peer, std::shared_ptr<Wakeup> wakeup)
        : TransportLink(std::move(peer), std::move(wakeup)), fd_(fd) {}

    const char* transport() const override { return "tcp"; }
    bool setDatagramLoss(int, uint32_t) override { return false; }

    // Transport thread only.
    int fd() const { return fd_; }
    std::string inbound;

    // Why the connection must end now, or empty.
    std::string pendingClose() const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closeRequested_) return closeReason_;
        if (closeAfterFlush_ && outbox_.empty()) return "session ended by the server";
        return std::string();
    }
    bool hasOutput() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return !outbox_.empty();
    }
    // Sends what the socket takes of the queued bytes; false (and `reason`) when the socket failed.
    bool flush(std::string& reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t sent = 0;
        const bool ok = sendSome(outbox_.data(), outbox_.size(), sent, reason);
        outbox_.erase(0, sent);
        return ok;
    }
    // Closes the socket; a push queued afterwards is only kept until the link goes.
    void closeSocket() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (socketClosed_) return;
        socketClosed_ = true;
        ::close(fd_);
    }

private:
    bool queueFrameLocked(const std::vector<char>& frame) override {
        size_t sent = 0;
        std::string ignored;  // a failed socket is found and reported by the transport thread
        if (outbox_.empty() && !socketClosed_ && !stats_.frozen) {
            sendSome(frame.data(), frame.size(), sent, ignored);
            if (sent == frame.size()) return false;
        }
        outbox_.append(frame.data() + sent, frame.size() - sent);
        if (outbox_.size() > kMaxQueuedBytes) {
            closeRequested_ = true;
            closeReason_ = "send queue over " + std::to_string(kMaxQueuedBytes) + " bytes";
        }
        return true;
    }

    // Runs with mutex_ held; `sent` counts the bytes the socket took.
    bool sendSome(const char* data, size_t size, size_t& sent, std::string& reason) {
        while (sent < size && !socketClosed_) {
            const ssize_t n = send(fd_, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                reason = std::string("send failed: ") + std::strerror(errno);
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    const int fd_;
    bool socketClosed_ = false;
    std::string outbox_;  // bytes of whole frames not yet taken by the socket
};

TcpSignalServer::TcpSignalServer(SignalService& service, ServerLog& log) : TransportServer(service, log, "tcp") {}

TcpSignalServer::~TcpSignalServer() { stop(); }

bool TcpSignalServer::start(const std::string& host, int port, std::string& error) {
    sockaddr_in address{};
    if (!readAddress(host, port, address, error)) return false;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    if (listenFd_ < 0 || setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, kListenBacklog) != 0) {
        error = socketError("cannot listen on", host, port);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    startThread(listenFd_);
    return true;
}

void TcpSignalServer::stop() {
    stopThread();
    while (!links_.empty()) closeLink(links_.begin()->first, "server stopping");
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void TcpSignalServer::run() {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Link>> polled;
    while (running()) {
        // Connections the model or an admin call asked to end.
        std::vector<std::pair<int, std::string>> ending;
        for (const auto& entry : links_) {
            const std::string reason = entry.second->pendingClose();
            if (!reason.empty()) ending.emplace_back(entry.first, reason);
        }
        for (const auto& item : ending) closeLink(item.first, item.second);

        fds.clear();
        polled.clear();
        fds.push_back({wakeup_->fd(), POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const auto& entry : links_) {
            if (entry.second->frozen()) continue;  // a frozen link is neither read nor written
            short events = POLLIN;
            if (entry.second->hasOutput()) events |= POLLOUT;
            fds.push_back({entry.first, events, 0});
            polled.push_back(entry.second);
        }
        const int ready = poll(fds.data(), fds.size(), kPollNoTimeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            logSystemError("poll failed");
            break;
        }
        if (fds[0].revents & POLLIN) wakeup_->drain();
        if (fds[1].revents & POLLIN) acceptConnections();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Link& link = *polled[i - 2];
            std::string reason;
            bool keep = true;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) keep = readFrom(link, reason);
            if (keep && (fds[i].revents & POLLOUT)) keep = writeTo(link, reason);
            if (!keep) closeLink(link.fd(), reason);
        }
    }
}

void TcpSignalServer::acceptConnections() {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                logSystemError("accept failed");
            }
            return;
        }
        if (links_.size() >= static_cast<size_t>(kMaxConnections)) {
            log_.line("tcp: refused " + peerText(address) + ": " + std::to_string(kMaxConnections) +
                      " connections open");
            ::close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // pushes are small and urgent
        auto link = std::make_shared<Link>(fd, peerText(address), wakeup_);
        links_[fd] = link;
        service_.linkOpened(link);
    }
}

bool TcpSignalServer::readFrom(Link& link, std::string& reason) {
    char chunk[kReadChunk];
    const ssize_t got = recv(link.fd(), chunk, sizeof chunk, 0);
    if (got == 0) {
        reason = "peer closed the connection";
        return false;
    }
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
        reason = std::string("receive failed: ") + std::strerror(errno);
        return false;
    }
    link.inbound.append(chunk, static_cast<size_t>(got));

    size_t offset = 0;
    while (link.inbound.size() - offset >= static_cast<size_t>(wire::kHeaderSize)) {
        const char* frame = link.inbound.data() + offset;
        const int32_t bodyLength = wire::bodyLength(frame);
        if (bodyLength < 0 || bodyLength > wire::kMaxBodySize) {
            reason = "frame header announces " + std::to_string(bodyLength) + " body bytes";
            return false;
        }
        const size_t frameSize = static_cast<size_t>(wire::kHeaderSize) + static_cast<size_t>(bodyLength);
        if (link.inbound.size() - offset < frameSize) break;
        const uint8_t type = static_cast<uint8_t>(frame[0]);
        const std::string body(frame + wire::kHeaderSize, static_cast<size_t>(bodyLength));
        offset += frameSize;
        link.countFrameIn();
        service_.linkPacket(link.id(), type, body);
    }
    link.inbound.erase(0, offset);
    return true;
}

bool TcpSignalServer::writeTo(Link& link, std::string& reason) { return link.flush(reason); }

void TcpSignalServer::closeLink(int fd, const std::string& reason) {
    const std::shared_ptr<Link> link = takeLink(links_, fd);
    if (!link) return;
    link->closeSocket();
    reportClosed(*link, reason);
}

}  // namespace localserver
}  // namespace orvane
