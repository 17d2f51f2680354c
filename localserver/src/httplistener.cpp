#include "httplistener.h"

#include <httplib.h>

#include <chrono>

namespace orvane {
namespace localserver {

namespace {

constexpr size_t kKeepAliveRequests = 100000;
// Only a listener that cannot start waits this long: its worker threads are all started before it
// accepts, which takes seconds under the thread sanitizer on a loaded machine.
constexpr std::chrono::seconds kStartLimit(30);

constexpr const char* kLengthHeader = "Content-Length";
constexpr size_t kMaxLengthDigits = 18;

}  // namespace

HttpListener::HttpListener() = default;

HttpListener::~HttpListener() { stop(); }

bool HttpListener::start(const std::string& host, int port, const Settings& settings,
                         const std::function<void(httplib::Server&)>& install, std::string& error) {
    stop();
    host_ = host;
    maxBodyBytes_ = settings.maxBodyBytes;
    {
        const std::lock_guard<std::mutex> lock(checksMutex_);
        checks_.clear();
    }
    connections_ = std::make_shared<IdleConnections>();
    server_.reset(new httplib::Server());
    const size_t workers = settings.workers;
    accepting_ = false;
    server_->new_task_queue = [this, workers] {
        auto* pool = new httplib::ThreadPool(workers);
        // The server accepts right after it has its workers.
        accepting_ = true;
        return pool;
    };
    server_->set_payload_max_length(settings.maxBodyBytes);
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    server_->set_keep_alive_timeout(static_cast<time_t>(kKeepAlive.count()));
    server_->set_pre_routing_handler(
        [this, connections = connections_](const httplib::Request& request, httplib::Response& response) {
            connections->requestStarted(request);
            return framing_.admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                     : httplib::Server::HandlerResponse::Handled;
        });
    // Left to the library, every sender would be told to go on.
    server_->set_expect_100_continue_handler([this](const httplib::Request& request, httplib::Response& response) {
        return continueOrRefuse(request, response);
    });
    server_->set_logger([this, connections = connections_, host = host_](const httplib::Request& request,
                                                                         const httplib::Response& response) {
        connections->replyWritten(request);
        if (response.get_header_value("Connection") == "close") IdleConnections::endAfterReply(request, host, port_);
    });
    server_->set_tcp_nodelay(true);  // replies are small; waiting to coalesce them only adds latency
    port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host.c_str(), port) ? port : -1);
    if (port_ <= 0) {
        error = "http: cannot listen on " + host + ":" + std::to_string(port);
        server_.reset();
        port_ = 0;
        return false;
    }
    if (install) install(*server_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that runs, and a request sent before its workers exist waits for
    // all of them: wait until it accepts.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!accepting_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!accepting_ || !server_->is_running()) {
        error = "http: the listener on " + host + " did not start";
        stop();
        return false;
    }
    return true;
}

void HttpListener::checkBeforeContinue(const std::string& method, const std::string& pattern, HeaderCheck check) {
    const std::lock_guard<std::mutex> lock(checksMutex_);
    checks_.push_back({method, std::regex(pattern), std::move(check)});
}

int HttpListener::continueOrRefuse(const httplib::Request& request, httplib::Response& response) {
    constexpr int kContinue = 100;
    bool admitted = framing_.admit(request, response);
    if (admitted && request.has_header(kLengthHeader)) {
        // The framing admitted only digits, but maybe more of them than a number holds.
        const std::string length = request.get_header_value(kLengthHeader);
        if (length.size() > kMaxLengthDigits || std::stoull(length) > maxBodyBytes_) {
            response.status = 413;
            response.set_content("the body is over the limit of " + std::to_string(maxBodyBytes_) + " bytes\n",
                                 "text/plain");
            admitted = false;
        }
    }
    if (admitted) {
        // The route's pattern is matched on a copy whose path its matches point into.
        httplib::Request matched = request;
        HeaderCheck check;
        {
            const std::lock_guard<std::mutex> lock(checksMutex_);
            for (const RouteCheck& route : checks_) {
                if (route.method == request.method && std::regex_match(matched.path, matched.matches, route.pattern)) {
                    check = route.check;
                    break;
                }
            }
        }
        admitted = !check || check(matched, response);
    }
    if (admitted) return kContinue;
    if (response.status < 400) response.status = 400;
    // The body is never read: the connection ends after the refusal, gracefully (IdleConnections).
    if (response.get_header_value("Connection") != "close") response.set_header("Connection", "close");
    // The library writes this reply without a length of its own.
    response.set_header("Content-Length", std::to_string(response.body.size()));
    framing_.refuseRestOfConnection(request);
    return response.status;
}

void HttpListener::stop() {
    if (!server_) return;
    server_->stop();
    connections_->endIdle(host_, port_);
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace localserver
}  // namespace orvane
