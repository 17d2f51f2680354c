/*
 * Serves a loopback TCP port from one thread that accepts connections, reads the current one and
 * cuts its bytes into recorded frames. Test threads send and shut down directly on the current
 * session's socket, while an abort is handed to the loop thread through a flag. The peer's mutex
 * guards the session list, the current session and the records; the unfinished bytes of a session
 * belong to the loop thread alone. Two further helpers give ports where a connect hangs or is
 * refused.
 */
#include "tcp_loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace zvtest {

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
// `port`.
int listenOn(int backlog, int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

// One accepted connection. The peer's list holds each session until the peer is destroyed, so a
// session's number stays valid and its descriptor is normally closed only then.
struct TcpLoopbackPeer::Session {
    explicit Session(int fd) : fd(fd) {}
    ~Session() {
        if (fd >= 0) {
            close(fd);
        }
    }
    int fd;                     // closed early only by the loop thread, for an abort
    std::string pending;        // bytes not yet cut into a frame; loop thread only
    bool clientClosed = false;  // guarded by the peer's mutex
    Clock::time_point closedAt;
};

// A short gap lets each piece leave as a segment of its own.
TcpLoopbackPeer::TcpLoopbackPeer() : LoopbackPeer(std::chrono::microseconds(300)) {
    // The socket must be listening before the thread starts, since loop() polls it at once.
    listenFd = listenOn(16, listenPort);
    thread = std::thread(&TcpLoopbackPeer::loop, this);
}

TcpLoopbackPeer::~TcpLoopbackPeer() {
    // The thread polls listenFd and uses the sessions, so it has to end before either goes away.
    stopThread();
    close(listenFd);
}

bool TcpLoopbackPeer::clientClosed(int session) {
    std::lock_guard<std::mutex> lock(mutex);
    return session < static_cast<int>(sessions.size()) && sessions[session]->clientClosed;
}

Clock::time_point TcpLoopbackPeer::clientClosedAt(int session) {
    std::lock_guard<std::mutex> lock(mutex);
    return sessions.at(session)->closedAt;
}

// Hands out a shared pointer, so the Session object outlives the lock even if `current` changes
// meanwhile.
std::shared_ptr<TcpLoopbackPeer::Session> TcpLoopbackPeer::currentSession() {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

bool TcpLoopbackPeer::sendRaw(const std::string& bytes) {
    const auto session = currentSession();
    if (!session) {
        return false;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
        // would end the test process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = send(session->fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void TcpLoopbackPeer::closeSession() {
    std::lock_guard<std::mutex> lock(mutex);
    if (current) {
        // Only shut down, not closed: the Session still owns the descriptor. Clearing `current`
        // keeps readFrom() from counting this end as the client's.
        shutdown(current->fd, SHUT_RDWR);
        current.reset();
    }
}

// The loop thread does the closing, as it is the one polling and reading the descriptor; this call
// waits until the flag is cleared again.
void TcpLoopbackPeer::abortSession() {
    abortRequested = true;
    waitFor([&] { return !abortRequested; });
}

void TcpLoopbackPeer::shutdownWrite() {
    const auto session = currentSession();
    if (session) {
        shutdown(session->fd, SHUT_WR);
    }
}

void TcpLoopbackPeer::loop() {
    while (!stopping) {
        if (abortRequested) {
            std::lock_guard<std::mutex> lock(mutex);
            if (current) {
                // Lingering for zero seconds makes close() drop unsent data and send a reset
                // instead of a FIN.
                const linger reset{1, 0};
                setsockopt(current->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
                close(current->fd);
                // Keeps the destructor from closing the number a second time, when it may already
                // belong to another socket.
                current->fd = -1;
                current.reset();
            }
            abortRequested = false;
        }
        const auto session = currentSession();
        // poll() ignores a negative descriptor, so the second slot stays idle without a session or
        // while reading is switched off.
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (session && readingEnabled) {
            fds[1].fd = session->fd;
        }
        // The 10 ms limit bounds how long a stop, an abort or a new session waits to be noticed.
        if (poll(fds, 2, 10) <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            acceptOne();
        }
        // Any event counts, not just POLLIN, so that a hang-up or error also reaches recv().
        if (fds[1].fd >= 0 && fds[1].revents) {
            readFrom(session);
        }
    }
}

void TcpLoopbackPeer::acceptOne() {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto session = std::make_shared<Session>(fd);
    // The list entry and the start time are added under one lock, so session n has the same index
    // in both.
    std::lock_guard<std::mutex> lock(mutex);
    sessions.push_back(session);
    recordSessionStart();
    if (closeOnAccept) {
        shutdown(fd, SHUT_RDWR);
        current.reset();
    } else {
        current = session;
    }
}

void TcpLoopbackPeer::readFrom(const std::shared_ptr<Session>& session) {
    char buffer[65536];
    const ssize_t n = recv(session->fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (n <= 0) {
        // Closed by the transport (or reset); a session the peer itself ended is not the transport's doing.
        if (current == session) {
            session->clientClosed = true;
            session->closedAt = Clock::now();
            current.reset();
        }
        return;
    }
    session->pending.append(buffer, static_cast<size_t>(n));
    int index = 0;
    // The position in the list is the session number that its frames are recorded under.
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (sessions[i] == session) {
            index = static_cast<int>(i);
        }
    }
    while (session->pending.size() >= static_cast<size_t>(zuva::kPackageHeaderSize)) {
        const int32_t length = zuva::PackageBean::readBodyLength(session->pending.data());
        // A negative length counts as 0, so the bare header is recorded as a frame. With 12 bytes
        // pending and a length of 2, 7 are cut off and 5 stay for the next turn.
        const size_t whole = zuva::kPackageHeaderSize + static_cast<size_t>(length < 0 ? 0 : length);
        if (session->pending.size() < whole) {
            break;
        }
        recordFrame(index, session->pending.substr(0, whole));
        session->pending.erase(0, whole);
    }
}

SilentTcpServer::SilentTcpServer() {
    listenFd = listenOn(0, listenPort);
    // One connection fills the zero-length accept queue; later SYNs go unanswered.
    fillerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(listenPort));
    if (connect(fillerFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        throw std::runtime_error("filler connect failed");
    }
}

// The filler connection is held until here because it is what keeps the accept queue full.
SilentTcpServer::~SilentTcpServer() {
    close(fillerFd);
    close(listenFd);
}

// Takes a port the kernel just found free and closes its listener, so that connects to it are
// refused.
int refusingPort() {
    int port = 0;
    const int fd = listenOn(1, port);
    close(fd);
    return port;
}

}  // namespace zvtest
