#include "localserver.h"

#include <httplib.h>

#include <chrono>

namespace orvane {
namespace localserver {

namespace {

// Held no-reply calls occupy a worker each, so the pool is generous.
constexpr size_t kHttpWorkers = 64;
// The client's own frame limit bounds a request body too.
constexpr size_t kMaxRequestBodyBytes = 100000;
constexpr size_t kKeepAliveRequests = 100000;
// An idle kept-alive connection holds a worker this long, and stop() waits for it.
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::chrono::seconds kHttpStartLimit(5);

}  // namespace

LocalServer::LocalServer(const LocalServerOptions& options)
    : options_(options),
      service_(log_),
      api_(service_, faults_, log_),
      tcp_(service_, log_),
      kcp_(service_, log_),
      media_(log_, faults_) {
    log_.setQuiet(options.quiet);
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::addRoutes(std::function<void(httplib::Server&)> install) {
    extraRoutes_.push_back(std::move(install));
}

bool LocalServer::start(std::string& error) {
    if (started_) return true;
    if (!tcp_.start(options_.host, options_.tcpPort, error)) return false;
    if (!kcp_.start(options_.host, options_.udpPort, error)) {
        tcp_.stop();
        return false;
    }
    if (options_.media && !media_.start(options_.mediaPort, options_.mediaHosts, error)) {
        kcp_.stop();
        tcp_.stop();
        return false;
    }

    http_.reset(new httplib::Server());
    http_->new_task_queue = [] { return new httplib::ThreadPool(kHttpWorkers); };
    http_->set_payload_max_length(kMaxRequestBodyBytes);
    http_->set_keep_alive_max_count(kKeepAliveRequests);
    http_->set_keep_alive_timeout(kKeepAliveSeconds);
    http_->set_tcp_nodelay(true);  // replies are small; waiting to coalesce them only adds latency
    if (options_.httpPort == 0) {
        httpPort_ = http_->bind_to_any_port(options_.host);
    } else {
        httpPort_ = http_->bind_to_port(options_.host.c_str(), options_.httpPort) ? options_.httpPort : -1;
    }
    if (httpPort_ <= 0) {
        error = "http: cannot listen on " + options_.host + ":" + std::to_string(options_.httpPort);
        http_.reset();
        media_.stop();
        kcp_.stop();
        tcp_.stop();
        return false;
    }

    service_.setServerAddress(options_.host, tcp_.port(), kcp_.port());
    SelectSettings select;
    select.advertiseUdp = options_.advertiseUdp;
    api_.setSelect(select);
    api_.setHost(options_.host);
    api_.setPorts(httpPort_, tcp_.port(), kcp_.port());
    for (const std::string& path : options_.selectPaths) api_.addSelectPath(path);
    api_.install(*http_);
    if (options_.media) media_.install(*http_);
    for (const auto& install : extraRoutes_) install(*http_);

    httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() only reaches a server that runs, so wait until it does.
    const auto deadline = std::chrono::steady_clock::now() + kHttpStartLimit;
    while (!http_->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!http_->is_running()) {
        error = "http: the listener did not start";
        http_->stop();
        httpThread_.join();
        http_.reset();
        media_.stop();
        kcp_.stop();
        tcp_.stop();
        return false;
    }
    started_ = true;
    log_.line(listeningLine());
    return true;
}

void LocalServer::stop() {
    if (!started_) return;
    started_ = false;
    faults_.shutdown();
    http_->stop();
    if (httpThread_.joinable()) httpThread_.join();
    tcp_.stop();
    kcp_.stop();
    media_.stop();
    log_.line("stopped");
}

std::string LocalServer::listeningLine() const {
    return "orvane-localserver listening host=" + options_.host + " http_port=" + std::to_string(httpPort_) +
           " tcp_port=" + std::to_string(tcp_.port()) + " udp_port=" + std::to_string(kcp_.port()) +
           (options_.media ? " media_port=" + std::to_string(media_.port()) +
                                 " media_hosts=" + std::to_string(media_.relays().size())
                           : std::string());
}

}  // namespace localserver
}  // namespace orvane
