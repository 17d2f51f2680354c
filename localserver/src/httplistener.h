#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "idleconnections.h"
#include "requestframing.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvane {
namespace localserver {

// One HTTP server (cpp-httplib) on a thread of its own: bound and accepting when start() returns,
// stopped and joined by stop() or destruction. Requests whose framing is in doubt are refused
// before any handler runs (RequestFraming). A sender that waits for "100 Continue" before its body
// (curl does for every large one) is told first whatever its headers already refuse: bad framing,
// a body over the limit, what a route's header check says. A reply that ends its connection lets
// the sender read it (IdleConnections).
class HttpListener {
public:
    // An idle kept-alive connection holds a worker this long (stop() ends such waits at once).
    static constexpr std::chrono::seconds kKeepAlive{2};

    struct Settings {
        size_t workers = 8;
        size_t maxBodyBytes = 100000;
    };

    HttpListener();
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // A check of a request's headers before its body is read: true lets it on, false refuses it with
    // `response` set. `request.matches` holds the route's pattern matched against the path.
    using HeaderCheck = std::function<bool(const httplib::Request& request, httplib::Response& response)>;

    // `install` registers the handlers before the server listens. Port 0 picks a free port.
    bool start(const std::string& host, int port, const Settings& settings,
               const std::function<void(httplib::Server&)>& install, std::string& error);
    void stop();
    // The bound port (kept after stop()).
    int port() const { return port_; }
    bool running() const { return server_ != nullptr; }
    // For a handler that answers without reading the body: later requests on that connection are
    // refused, since the library would read the body's bytes as one.
    void refuseRestOfConnection(const httplib::Request& request) { framing_.refuseRestOfConnection(request); }
    // Runs `check` on a `method` request whose path matches `pattern` (as the route's own) before
    // "100 Continue" is sent: a refusal is answered in its place. Call from `install`. The route's
    // handler checks again, as most senders send the body at once.
    void checkBeforeContinue(const std::string& method, const std::string& pattern, HeaderCheck check);

private:
    struct RouteCheck {
        std::string method;
        std::regex pattern;
        HeaderCheck check;
    };
    // The answer to "Expect: 100-continue": 100, or the status of a refusal set in `response`.
    int continueOrRefuse(const httplib::Request& request, httplib::Response& response);

    RequestFraming framing_{kKeepAlive};
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    // Made again with each start; the server's handlers hold it too.
    std::shared_ptr<IdleConnections> connections_;
    std::string host_;
    size_t maxBodyBytes_ = 0;
    // Filled by `install`, read on the workers.
    std::mutex checksMutex_;
    std::vector<RouteCheck> checks_;
    // Read by handlers on the server's worker threads, which httplib starts inside its uninstrumented
    // library (the sanitizer sees no order from here to them).
    std::atomic<int> port_{0};
    // Set on the server's thread once its workers are started.
    std::atomic<bool> accepting_{false};
};

}  // namespace localserver
}  // namespace orvane
