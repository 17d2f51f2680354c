#pragma once

// A real HTTP (or, on httplib::SSLServer, HTTPS) server on 127.0.0.1 for the client tests, running
// on a thread of its own. Routes are added before start(); every request is counted by path.

#include <httplib.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

template <typename ServerType = httplib::Server>
class BasicLocalHttpServer {
public:
    // The server's own arguments (an SSLServer's certificate and key files).
    template <typename... Args>
    explicit BasicLocalHttpServer(Args&&... args) : m_server(std::forward<Args>(args)...) {
        // One request per connection: an idle kept-alive client would hold stop() for seconds.
        m_server.set_keep_alive_max_count(1);
        m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_hits[request.path];
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    ~BasicLocalHttpServer() { stop(); }

    ServerType& routes() { return m_server; }

    bool start() {
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) return false;
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only takes effect once the accept loop runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server.is_running();
    }

    void stop() {
        if (!m_thread.joinable()) return;
        m_server.stop();
        m_thread.join();
    }

    QString url(const QString& path) const {
        const QString scheme = std::is_base_of<httplib::SSLServer, ServerType>::value ? "https" : "http";
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path);
    }

    int hits(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_hits.find(path);
        return it == m_hits.end() ? 0 : it->second;
    }

private:
    ServerType m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
};

using LocalHttpServer = BasicLocalHttpServer<>;
using LocalHttpsServer = BasicLocalHttpServer<httplib::SSLServer>;
