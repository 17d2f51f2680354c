#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace orvane {
namespace localserver {

// One HTTP server (cpp-httplib) on a thread of its own: bound, running when start() returns,
// stopped and joined by stop() or destruction.
class HttpListener {
public:
    struct Settings {
        size_t workers = 8;
        size_t maxBodyBytes = 100000;
    };

    HttpListener();
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // `install` registers the handlers before the server listens. Port 0 picks a free port.
    bool start(const std::string& host, int port, const Settings& settings,
               const std::function<void(httplib::Server&)>& install, std::string& error);
    void stop();
    // The bound port (kept after stop()).
    int port() const { return port_; }
    bool running() const { return server_ != nullptr; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    // Read by handlers on the server's worker threads, which httplib starts inside its uninstrumented
    // library (the sanitizer sees no order from here to them).
    std::atomic<int> port_{0};
};

}  // namespace localserver
}  // namespace orvane
