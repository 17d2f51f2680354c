#pragma once

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

namespace orvane {
namespace localserver {

// One frame received by a peer.
struct ReceivedPacket {
    uint8_t type = 0;
    std::string body;
    Json::Value json;  // the body parsed (null when it is not JSON)
    std::chrono::steady_clock::time_point at;
};

// A raw signalling client for tests and benchmarks: one connection (TCP, or KCP over UDP) on a
// thread of its own, frames cut by hand, every received frame kept in arrival order (or handed to
// a handler), pings answered by the server counted like any other frame.
class SignalPeer {
public:
    enum class Transport { Tcp, Udp };
    using Handler = std::function<void(const ReceivedPacket&)>;

    virtual ~SignalPeer();

    // Connects without any session handshake (UDP: the first datagram goes out with the first frame).
    static std::unique_ptr<SignalPeer> open(Transport transport, const std::string& host, int port, std::string& error);

    Transport transport() const { return transport_; }
    // Queues one frame (header built here) or raw bytes (TCP only; UDP sends them as one message).
    void sendPacket(char type, const std::string& body);
    void sendRaw(const std::string& bytes);

    // Received frames so far, in order. With a handler set, frames go there instead.
    std::vector<ReceivedPacket> packets() const;
    void setHandler(Handler handler);
    // Waits until `done(packets)` holds; false on time-out.
    bool waitUntil(const std::function<bool(const std::vector<ReceivedPacket>&)>& done,
                   std::chrono::milliseconds timeout) const;
    // Waits for the first frame of `type` after the `skip` earlier ones of that type.
    bool waitForType(uint8_t type, std::chrono::milliseconds timeout, ReceivedPacket* out = nullptr, size_t skip = 0) const;
    // True once the server has ended the connection (TCP: closed; UDP: never, the peer cannot tell).
    bool closedByServer() const { return closedByServer_; }
    bool waitClosed(std::chrono::milliseconds timeout) const;
    void close();

protected:
    explicit SignalPeer(Transport transport) : transport_(transport) {}
    void deliver(uint8_t type, std::string body);
    void markClosed();
    std::deque<std::string> takeOutbox();
    void notifyOutbox();

    const Transport transport_;
    std::atomic<bool> running_{false};
    std::atomic<bool> closedByServer_{false};
    std::thread thread_;
    int wakeFd_ = -1;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedPacket> packets_;
    Handler handler_;
    std::deque<std::string> outbox_;
};

// A peer with a session: connected, subscribed (UDP: packet 'Q'; TCP: the HTTP subscribe) and
// holding its session token and id. Room calls go over HTTP with the token filled in.
class SessionPeer {
public:
    struct Ports {
        std::string host = "127.0.0.1";
        int http = 0;
        int tcp = 0;
        int udp = 0;
    };

    // Opens the connection and completes the session; null with `error` on failure.
    static std::unique_ptr<SessionPeer> connect(SignalPeer::Transport transport, const Ports& ports,
                                                const std::string& userId, std::string& error);
    ~SessionPeer();

    SignalPeer& link() { return *peer_; }
    const std::string& sessionId() const { return sessionId_; }
    const std::string& token() const { return token_; }
    const std::string& userId() const { return userId_; }

    // POSTs `body` plus "session_token" to the path; the reply parsed (null when the transfer
    // failed or the reply is not JSON). `httpStatus` gets the status (0 without an answer).
    Json::Value call(const std::string& path, Json::Value body, int* httpStatus = nullptr);
    Json::Value join(const std::string& roomId, const std::string& userExtend = "{}");
    void setCallTimeout(std::chrono::milliseconds timeout);

private:
    SessionPeer() = default;

    std::unique_ptr<SignalPeer> peer_;
    std::unique_ptr<httplib::Client> http_;
    std::string sessionId_;
    std::string token_;
    std::string userId_;
};

// Plain HTTP helpers for calls without a session (select, probe, admin).
Json::Value httpPostJson(const std::string& host, int port, const std::string& path, const Json::Value& body,
                         int* httpStatus = nullptr);
Json::Value httpGetJson(const std::string& host, int port, const std::string& path, int* httpStatus = nullptr);

}  // namespace localserver
}  // namespace orvane
