#pragma once

// Helpers of the utility tests only: a recording HTTP proxy and running a program. The shared ones
// (temporary folders, local HTTP servers, loopback sockets) come from the SDK test support.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "httpstandin.h"
#include "programs.h"
#include "sockets.h"
#include "tempdir.h"

namespace zvtest {

// A stand-in HTTP proxy: records the request line of each request and answers 200 "proxied".
class RecordingProxy {
public:
    RecordingProxy() {
        fd_ = listenOn("127.0.0.1", port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingProxy() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    std::vector<std::string> requestLines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string head;
            char buffer[1024];
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                pollfd readable{client, POLLIN, 0};
                if (poll(&readable, 1, 50) <= 0) continue;
                const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                lines_.push_back(head.substr(0, head.find("\r\n")));
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied";
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Runs a program with an argument list (no shell); true when it exits with 0.
inline bool runProgram(const std::vector<std::string>& args) {
    std::string ignored;
    return runProgramOutput(args, {}, ignored) == 0;
}

}  // namespace zvtest
