#pragma once

// One HTTP connection on a plain socket, for tests that send what a client library would not: a
// body the server refused, framing in doubt, requests in whole chunks. Replies are read one at a
// time, interim ones ("100 Continue") included.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace orvane {
namespace localserver {

class HttpConnection {
public:
    HttpConnection(const std::string& host, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        timeval limit{20, 0};  // generous: only a broken exchange waits this long
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~HttpConnection() { ::close(fd_); }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // True when all of `bytes` went out.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (connected_ && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return connected_;
    }

    // The status of the next whole reply (its body by its Content-Length); -1 when the connection
    // ends before one.
    int nextStatus() {
        size_t headEnd;
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!receive()) return -1;
        }
        const std::string head = pending_.substr(0, headEnd + 4);
        size_t length = 0;
        const size_t field = head.find("Content-Length: ");
        if (field != std::string::npos) length = std::stoul(head.substr(field + 16));
        while (pending_.size() < head.size() + length) {
            if (!receive()) return -1;
        }
        lastBody_ = pending_.substr(head.size(), length);
        pending_.erase(0, head.size() + length);
        return head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : -1;
    }
    // The body of the reply nextStatus() read last.
    const std::string& lastBody() const { return lastBody_; }

    // True when the server closed the connection with nothing more to say.
    bool closedByServer() { return pending_.empty() && !receive(); }

private:
    bool receive() {
        char buffer[4096];
        const ssize_t got = connected_ ? ::recv(fd_, buffer, sizeof buffer, 0) : -1;
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int fd_;
    bool connected_ = false;
    std::string pending_;
    std::string lastBody_;
};

}  // namespace localserver
}  // namespace orvane
