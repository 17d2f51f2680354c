// One stream's UDP link to its media relay: asks the relay to accept the stream (resending until
// it answers or the wait runs out), keeps it alive, carries RTP/RTCP both ways on one socket, and
// tells its owner once when the relay has gone silent. A link can move to another relay without
// its owner noticing anything but the new address.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "relayprotocol.h"

namespace ave {

class RelayLink {
public:
    enum class Role { Publish, Play };
    struct Handlers {
        // RTP or RTCP from the relay, on the link's thread.
        std::function<void(const uint8_t* data, size_t size)> media;
        // The relay was silent for the silence time; once until something is heard again.
        std::function<void()> silent;
        // Every keep-alive interval (the owner sends its RTCP reports then).
        std::function<void()> tick;
    };
    using Clock = std::chrono::steady_clock;

    RelayLink(Role role, std::vector<uint32_t> ssrcs, Handlers handlers);
    ~RelayLink();
    RelayLink(const RelayLink&) = delete;
    RelayLink& operator=(const RelayLink&) = delete;

    // Opens the socket and asks host:port to accept the stream: AVE_OK once it did, else
    // AVE_ERR_REFUSED, AVE_ERR_NO_ANSWER or AVE_ERR_NETWORK (the link is then idle).
    int open(const std::string& host, int port);
    // Asks another relay; on ACCEPT traffic moves there and the old relay hears STOP. On failure
    // the link stays where it was.
    int moveTo(const std::string& host, int port);
    // Sends RTP or RTCP to the relay in use (nothing before open succeeded or while dropping).
    void send(const uint8_t* data, size_t size);
    // Test control: every datagram either way is dropped.
    void setDropping(bool dropping) { dropping_ = dropping; }

    std::string host() const;
    long sentCount() const { return sent_; }
    long receivedCount() const { return received_; }
    void countReceiverReport() { ++receiverReports_; }
    long receiverReportCount() const { return receiverReports_; }
    // Recovery figures of the stream (see avetest::LinkCounters).
    void countKeyFrameRequest() { ++keyFrameRequests_; }
    long keyFrameRequestCount() const { return keyFrameRequests_; }
    void countRetransmissions(long count) { retransmissions_ += count; }
    long retransmissionCount() const { return retransmissions_; }

private:
    struct Pending {
        uint32_t requestId = 0;
        bool answered = false;
        relay::Answer answer;
    };

    int handshake(const sockaddr_in& target);
    void run();
    void receiveAll(Clock::time_point now);
    void handleDatagram(const uint8_t* data, size_t size, const sockaddr_in& from, Clock::time_point now);
    void sendTo(const std::vector<uint8_t>& datagram, const sockaddr_in& to);
    // Wakes the link's thread to look at its state again.
    void wake();
    bool refusedByTestControl(const std::string& host) const;
    relay::Type requestType() const { return role_ == Role::Publish ? relay::kPublish : relay::kPlay; }

    const Role role_;
    const std::vector<uint32_t> ssrcs_;
    const Handlers handlers_;
    int fd_ = -1;
    int wakeFds_[2] = {-1, -1};

    mutable std::mutex mutex_;  // guards everything below up to the thread
    std::condition_variable answered_;
    sockaddr_in relay_{};
    std::string host_;
    bool connected_ = false;
    Pending pending_;
    uint32_t nextRequestId_ = 1;
    Clock::time_point lastHeard_{};
    bool silentReported_ = false;
    bool stopping_ = false;

    std::atomic<bool> dropping_{false};
    std::atomic<long> sent_{0}, received_{0}, receiverReports_{0}, keyFrameRequests_{0}, retransmissions_{0};
    std::thread thread_;
};

// Resolves an IPv4 host name or address; false when it cannot.
bool resolveIpv4(const std::string& host, int port, sockaddr_in& address);

}  // namespace ave
