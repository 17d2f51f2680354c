#include "idleconnections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace orvane {
namespace localserver {

namespace {

// What the sender of a refused request still sends after the reply is read and dropped, this much
// and this long at most. A socket closed with bytes unread resets the connection, and a reset can
// take the reply with it before the sender has read it.
constexpr size_t kLingerBytes = 16u << 20;
constexpr std::chrono::milliseconds kLingerTime(2000);
constexpr size_t kLingerChunkBytes = 64u << 10;

// Ends the sending side after the reply, so the sender stops sending and reads it, then reads what
// comes until the sender closes or a limit is reached. A stop of the listener (endIdle) ends the
// wait at once.
void linger(int sock) {
    ::shutdown(sock, SHUT_WR);
    std::unique_ptr<char[]> buffer(new char[kLingerChunkBytes]);
    const auto deadline = std::chrono::steady_clock::now() + kLingerTime;
    size_t dropped = 0;
    while (dropped < kLingerBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{sock, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = ::recv(sock, buffer.get(), kLingerChunkBytes, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (got <= 0) break;
        dropped += static_cast<size_t>(got);
    }
}

std::string connectionKey(const std::string& remoteAddress, int remotePort, int localPort) {
    return remoteAddress + " " + std::to_string(remotePort) + " " + std::to_string(localPort);
}

// The key of a connection accepted on host:port; empty for any other descriptor (a listening
// socket, a connection made from here to that port, not a socket at all).
std::string acceptedOn(int sock, const std::string& host, int port) {
    int listening = 0;
    socklen_t size = sizeof(listening);
    if (getsockopt(sock, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) return {};
    sockaddr_in local{};
    size = sizeof(local);
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) return {};
    if (ntohs(local.sin_port) != port) return {};
    in_addr wanted{};
    if (inet_pton(AF_INET, host.c_str(), &wanted) == 1 && wanted.s_addr != htonl(INADDR_ANY) &&
        wanted.s_addr != local.sin_addr.s_addr) {
        return {};
    }
    sockaddr_in remote{};
    size = sizeof(remote);
    char address[INET_ADDRSTRLEN] = {};
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&remote), &size) != 0 ||
        !inet_ntop(AF_INET, &remote.sin_addr, address, sizeof(address))) {
        return {};
    }
    return connectionKey(address, ntohs(remote.sin_port), port);
}

// Calls `end` with each descriptor (and a duplicate of it) of a connection accepted on host:port
// whose key `wanted` accepts. Each descriptor is checked through a duplicate of its own, so one
// closed and reused meanwhile is never touched.
void endConnections(const std::string& host, int port, const std::function<bool(const std::string&)>& wanted,
                    const std::function<void(int fd, int copy)>& end) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(folder)) continue;
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        const std::string key = acceptedOn(copy, host, port);
        if (!key.empty() && wanted(key)) end(fd, copy);
        close(copy);
    }
    closedir(folder);
}

std::string keyOf(const httplib::Request& request) {
    return connectionKey(request.remote_addr, request.remote_port, request.local_port);
}

}  // namespace

void IdleConnections::requestStarted(const httplib::Request& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answering_.insert(keyOf(request));
}

void IdleConnections::replyWritten(const httplib::Request& request) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answering_.erase(keyOf(request));
}

void IdleConnections::endIdle(const std::string& host, int port) {
    std::set<std::string> answering;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        answering = answering_;
    }
    endConnections(
        host, port, [&answering](const std::string& found) { return answering.count(found) == 0; },
        [](int, int copy) { shutdown(copy, SHUT_RD); });
}

void IdleConnections::endAfterReply(const httplib::Request& request, const std::string& host, int port) {
    const std::string wanted = keyOf(request);
    endConnections(
        host, port, [&wanted](const std::string& found) { return found == wanted; },
        [](int fd, int copy) {
            linger(copy);
            // Shutting the reading side would still hand out what the socket holds already; the
            // socket itself closes with its last duplicate.
            const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (nothing < 0) return;
            dup3(nothing, fd, O_CLOEXEC);
            close(nothing);
        });
}

}  // namespace localserver
}  // namespace orvane
