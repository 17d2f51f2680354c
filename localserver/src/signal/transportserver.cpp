/*
 * Common start and stop path of the socket servers. A derived server first checks its address with
 * readAddress(), binds its own socket and then passes it to startThread(), which launches run().
 * Stopping pairs a flag with a wake-up, because the thread may be blocked in poll() when the
 * request comes.
 */
#include "transportserver.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "socketaddress.h"

namespace orvane {
namespace localserver {

TransportServer::TransportServer(SignalService& service, ServerLog& log, std::string transport)
    : service_(service), log_(log), wakeup_(std::make_shared<Wakeup>()), transport_(std::move(transport)) {}

bool TransportServer::readAddress(const std::string& host, int port, sockaddr_in& address, std::string& error) const {
    if (!wakeup_->valid()) {
        error = "cannot create the wake-up descriptor";
        return false;
    }
    if (port < 0 || port > 65535 || !ipv4Address(host, port, address)) {
        error = transport_ + ": not an IPv4 address and port: " + host + ":" + std::to_string(port);
        return false;
    }
    return true;
}

std::string TransportServer::socketError(const std::string& what, const std::string& host, int port) const {
    return transport_ + ": " + what + " " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
}

void TransportServer::startThread(int boundFd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // A socket bound to port 0 has its real port only after bind, so it is read back from the
    // kernel.
    getsockname(boundFd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Set before the thread exists, so run() cannot see false at its first check.
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void TransportServer::stopThread() {
    // Makes a stop without a start, or a second stop, do nothing.
    if (!thread_.joinable()) return;
    running_ = false;
    wakeup_->wake();
    thread_.join();
}

void TransportServer::logSystemError(const std::string& what) {
    log_.line(transport_ + ": " + what + ": " + std::strerror(errno));
}

void TransportServer::reportClosed(const SessionLink& link, const std::string& reason) {
    log_.line(std::string(link.transport()) + " link " + std::to_string(link.id()) + " from " + link.peer() +
              " closed: " + reason);
    service_.linkClosed(link.id(), reason);
}

}  // namespace localserver
}  // namespace orvane
