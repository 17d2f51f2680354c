#include "httplistener.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace orvane {
namespace localserver {

namespace {

constexpr size_t kKeepAliveRequests = 100000;
// Only a listener that cannot start waits this long: its worker threads are all started before it
// accepts, which takes seconds under the thread sanitizer on a loaded machine.
constexpr std::chrono::seconds kStartLimit(30);

// True for a connection accepted on host:port (a listening socket or a connection made from here
// to that port has another local end).
bool acceptedOn(int sock, const std::string& host, int port) {
    int listening = 0;
    socklen_t size = sizeof(listening);
    if (getsockopt(sock, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) return false;
    sockaddr_in local{};
    size = sizeof(local);
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET) return false;
    if (ntohs(local.sin_port) != port) return false;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) != 1 || address.s_addr == htonl(INADDR_ANY) ||
           address.s_addr == local.sin_addr.s_addr;
}

// httplib's stop() joins every worker, and a worker on an idle kept-alive connection waits out the
// keep-alive time without looking at stop(): each stop took up to kKeepAlive. Ending the reading
// side of the listener's connections ends those waits at once, while a request being answered
// still gets its reply. Each descriptor is checked and shut through a duplicate of its own, so one
// closed and reused meanwhile is never touched.
void endReadingOfConnections(const std::string& host, int port) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    while (const dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(folder)) continue;
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) continue;
        if (acceptedOn(copy, host, port)) shutdown(copy, SHUT_RD);
        close(copy);
    }
    closedir(folder);
}

}  // namespace

HttpListener::HttpListener() = default;

HttpListener::~HttpListener() { stop(); }

bool HttpListener::start(const std::string& host, int port, const Settings& settings,
                         const std::function<void(httplib::Server&)>& install, std::string& error) {
    stop();
    host_ = host;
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
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        return framing_.admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                                 : httplib::Server::HandlerResponse::Handled;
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

void HttpListener::stop() {
    if (!server_) return;
    server_->stop();
    endReadingOfConnections(host_, port_);
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace localserver
}  // namespace orvane
