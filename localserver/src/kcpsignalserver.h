#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "serverlog.h"
#include "signalservice.h"
#include "wakeup.h"

namespace orvane {
namespace localserver {

// Signalling sessions over KCP on one UDP socket: one thread reads every datagram, drives every
// conversation (keyed by conversation id and peer address) and writes what KCP hands out. Each KCP
// message is one frame; a message longer than the frame limit, or whose header does not match its
// size, ends the conversation.
class KcpSignalServer {
public:
    KcpSignalServer(SignalService& service, ServerLog& log);
    ~KcpSignalServer();
    KcpSignalServer(const KcpSignalServer&) = delete;
    KcpSignalServer& operator=(const KcpSignalServer&) = delete;

    bool start(const std::string& host, int port, std::string& error);
    int port() const { return port_; }
    void stop();

    // Test-only: how long a conversation may stay silent before it is ended.
    void setIdleTimeoutForTest(std::chrono::milliseconds timeout) { idleTimeoutMs_ = timeout.count(); }

private:
    class Link;
    using Key = std::tuple<uint32_t, uint32_t, uint16_t>;  // conversation, IPv4 address, port

    void run();
    void receiveDatagrams(uint32_t now);
    void driveLink(const Key& key, Link& link, uint32_t now);
    void closeLink(Key key, const std::string& reason, uint32_t now);  // by value: callers pass map keys

    SignalService& service_;
    ServerLog& log_;
    std::shared_ptr<Wakeup> wakeup_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int64_t> idleTimeoutMs_;
    std::thread thread_;
    std::map<Key, std::shared_ptr<Link>> links_;   // touched only by the thread
    std::map<Key, uint32_t> retired_;              // ended conversations whose datagrams are ignored, until
};

}  // namespace localserver
}  // namespace orvane
