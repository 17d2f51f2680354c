#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "transportserver.h"

namespace orvane {
namespace localserver {

// Signalling sessions over KCP on one UDP socket: one thread reads every datagram, drives every
// conversation (keyed by conversation id and peer address) and writes what KCP hands out. Each KCP
// message is one frame; a message longer than the frame limit, or whose header does not match its
// size, ends the conversation.
class KcpSignalServer : public TransportServer {
public:
    // A conversation that stays silent this long is ended (clients ping every 3 s).
    static constexpr std::chrono::milliseconds kIdleTimeout{30000};
    static_assert(kIdleTimeout.count() == 30000, "a silent UDP conversation ends after 30 s");
    struct Timings {
        std::chrono::milliseconds idleTimeout = kIdleTimeout;
    };

    KcpSignalServer(SignalService& service, ServerLog& log, const Timings& timings);
    ~KcpSignalServer() override;

    bool start(const std::string& host, int port, std::string& error);
    void stop();

private:
    class Link;
    using Key = std::tuple<uint32_t, uint32_t, uint16_t>;  // conversation, IPv4 address, port

    void run() override;
    void receiveDatagrams(uint32_t now);
    // Drives one conversation and lowers timeoutMs to when it next has something due.
    void driveLink(const Key& key, Link& link, uint32_t now, int& timeoutMs);
    void closeLink(Key key, const std::string& reason, uint32_t now);  // by value: callers pass map keys

    int fd_ = -1;
    const Timings timings_;
    std::map<Key, std::shared_ptr<Link>> links_;  // touched only by the thread
    std::map<Key, uint32_t> retired_;             // ended conversations whose datagrams are ignored, until
};

}  // namespace localserver
}  // namespace orvane
