#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "relaycounters.h"

namespace orvane {
namespace localserver {

// How a host answers the datagrams it echoes (the speed test's probes and bursts).
enum class EchoMode {
    Echo,         // every datagram back once
    Drop,         // none back
    DropShare,    // a seeded share withheld
    Duplicate,    // every datagram back twice
    Delay,        // every datagram back after a fixed time
    SecondProbe,  // of each sender's probes only every second one back; bursts as usual
};

struct EchoFault {
    EchoMode mode = EchoMode::Echo;
    int percent = 0;  // DropShare: 0..100
    uint32_t seed = 1;
    int delayMs = 0;  // Delay: 0..kMaxEchoDelayMs
};

constexpr int kMaxEchoDelayMs = 10000;
const char* echoModeName(EchoMode mode);
bool echoModeFromName(const std::string& name, EchoMode& mode);

// Sends echoes on the relay's socket under the host's echo fault. setFault() and fault() may be
// called from any thread; the rest only from the relay's thread.
class EchoResponder {
public:
    using Clock = std::chrono::steady_clock;

    // The speed test's probe is this long; its bursts are longer.
    static constexpr size_t kProbeBytes = 20;
    // Datagrams held by the delay mode at once; more are withheld and counted.
    static constexpr size_t kDelaySlots = 1024;

    EchoResponder(RelayCounters& counters, size_t maxDatagramBytes);

    void setFault(const EchoFault& fault);
    EchoFault fault() const;

    void echo(int fd, const uint8_t* data, size_t size, const sockaddr_in& to, Clock::time_point now);
    // When the oldest delayed echo is due; max() when none waits.
    Clock::time_point nextDue() const;
    void sendDue(int fd, Clock::time_point now);

private:
    struct Delayed {
        Clock::time_point due;
        sockaddr_in to{};
        size_t size = 0;
        size_t offset = 0;  // into buffer_
    };

    void refreshFault();
    bool takesProbe(const sockaddr_in& from);
    void send(int fd, const uint8_t* data, size_t size, const sockaddr_in& to);
    void delay(const uint8_t* data, size_t size, const sockaddr_in& to, Clock::time_point due);

    RelayCounters& counters_;
    const size_t maxDatagramBytes_;

    mutable std::mutex mutex_;
    EchoFault shared_;
    std::atomic<uint64_t> generation_{0};

    // Relay thread only.
    uint64_t seenGeneration_ = 0;
    EchoFault fault_;
    std::mt19937 random_;
    std::unordered_map<uint64_t, uint32_t> probesSeen_;
    std::vector<uint8_t> buffer_;  // kDelaySlots datagrams, allocated when first needed
    std::vector<Delayed> ring_;
    size_t head_ = 0;
    size_t queued_ = 0;
};

}  // namespace localserver
}  // namespace orvane
