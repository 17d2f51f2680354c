#pragma once

// Local HTTP services for tests, on 127.0.0.1 at free ports: a cpp-httplib server that a test
// gives its own routes, and a scriptable stand-in for the room HTTP service and the event log's
// upload address.

#include <httplib.h>
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "waitfor.h"

namespace zvtest {

Json::Value parseJson(const std::string& text);

// A cpp-httplib server (plain or TLS) on 127.0.0.1 at a free port, served by its own thread.
template <typename ServerType = httplib::Server>
class LocalHttpServer {
public:
    template <typename... Args>
    explicit LocalHttpServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    ServerType& routes() { return server_; }

    // Binds (the socket listens from here on) and starts serving.
    int start() {
        // stop() waits for kept-alive connections to idle out (5 s by default).
        server_.set_keep_alive_timeout(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that has begun accepting.
        waitFor([this] { return server_.is_running(); });
        return port_;
    }
    // Stops serving (after the requests being answered) and ends the server's threads.
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    ServerType server_;
    std::thread thread_;
    int port_ = -1;
};

// The room HTTP service on 127.0.0.1, started at construction. Every POST is kept; the reply
// comes from the handler set for its path (default {"errorcode":0}). Uploads of the event log go
// to pushUrl() and are kept apart (default reply {"code":0}).
class HttpStandIn {
public:
    struct Call {
        std::string path;  // without the leading slash, e.g. "room/user/add.do"
        std::string raw;
        Json::Value body;
        std::string host;
        Clock::time_point at;
    };
    struct Reply {
        int status = 200;
        std::string body = R"({"errorcode":0})";
    };
    using Handler = std::function<Reply(const Call&)>;

    HttpStandIn();
    ~HttpStandIn();
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    // Stops serving (after the requests being answered) and ends the server's threads.
    void stop();
    int port() const { return server.port(); }
    std::string pushUrl(const std::string& scheme = "http") const;

    // Scripting the replies.
    void on(const std::string& path, Handler handler);
    void reply(const std::string& path, const std::string& body, int status = 200);
    void replyToUploads(int status, const std::string& body);
    // Every reply, uploads included, goes out this much later.
    void delayReplies(milliseconds delay);

    // The calls other than uploads.
    std::vector<Call> callsTo(const std::string& path) const;
    size_t countOf(const std::string& path) const { return callsTo(path).size(); }
    size_t callCount() const;
    bool waitCalls(const std::string& path, size_t n, milliseconds limit = kWaitLimit) const;

    // The bodies uploaded, and the event-log records in them.
    std::vector<std::string> uploads() const;
    std::string allUploads() const;
    std::vector<Json::Value> uploadedRecords() const;
    // The records uploaded with the given code.
    std::vector<Json::Value> events(uint32_t code) const;
    bool waitEvents(uint32_t code, size_t n, milliseconds limit = kWaitLimit) const;

private:
    static constexpr const char* kPushPath = "v1/clientproducer/pushdata";

    void answer(const httplib::Request& request, httplib::Response& response);

    mutable std::mutex mutex;
    std::vector<Call> calls;
    std::vector<std::string> uploadBodies;
    std::map<std::string, Handler> handlers;
    Reply uploadReply{200, R"({"code":0})"};
    milliseconds delay{0};
    // Last, so that it stops before the records it writes go.
    LocalHttpServer<> server;
};

}  // namespace zvtest
