#pragma once

// The connect tests' own HTTP server, whose answers each test scripts request by request.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sockets.h"
#include "waitfor.h"

namespace zvtest {

// Sessions connect, retry and back off over several seconds: the connect tests wait longer than the
// shared default.
constexpr milliseconds kConnectWaitLimit{8000};

// A small HTTP/1.1 server on its own thread whose answers a test scripts per request: the
// responder returns the JSON body of a 200 reply, or nothing to drop the connection unanswered
// (a failed transfer for the client). A TLS handshake is recorded and dropped.
class ScriptedHttp {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        bool tls = false;
        Clock::time_point at;
    };
    using Responder = std::function<std::optional<std::string>(const Request&, size_t index)>;

    explicit ScriptedHttp(Responder responder, const std::string& ip = "127.0.0.1", int port = 0)
        : responder_(std::move(responder)), port_(port) {
        fd_ = listenOn(ip, port_);
        if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedHttp() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

    static Responder always(const std::string& body) {
        return [body](const Request&, size_t) { return std::optional<std::string>(body); };
    }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            handle(client);
            close(client);
        }
    }

    // Reads until the predicate holds on the received text, the peer closes or 2 s pass.
    static bool readUntil(int client, std::string& data, const std::function<bool(const std::string&)>& done) {
        const auto deadline = Clock::now() + milliseconds(2000);
        char buffer[4096];
        while (!done(data)) {
            if (Clock::now() >= deadline) return false;
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 20) <= 0) continue;
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    void handle(int client) {
        Request request;
        request.at = Clock::now();
        std::string data;
        readUntil(client, data, [](const std::string& d) { return !d.empty(); });
        if (!data.empty() && static_cast<unsigned char>(data[0]) == 0x16) {
            request.tls = true;
            record(request);
            return;
        }
        if (!readUntil(client, data, [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; }))
            return;
        const size_t headEnd = data.find("\r\n\r\n");
        const std::string head = data.substr(0, headEnd);
        const size_t firstSpace = head.find(' ');
        const size_t secondSpace = head.find(' ', firstSpace + 1);
        request.method = head.substr(0, firstSpace);
        request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        size_t length = 0;
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("content-length:");
        if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
        readUntil(client, data, [&](const std::string& d) { return d.size() >= headEnd + 4 + length; });
        request.body = data.substr(headEnd + 4, length);
        const size_t index = record(request);
        const std::optional<std::string> body = responder_(request, index);
        if (!body) return;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n" + *body;
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    size_t record(const Request& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        return requests_.size() - 1;
    }

    Responder responder_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace zvtest
