#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvane {
namespace localserver {

// What one relay did with the datagrams it received; read from any thread.
enum class RelayCounter : size_t {
    Received,            // every datagram read from the socket
    RtpForwarded,        // RTP copies sent to players
    RtcpForwarded,       // RTCP copies sent to players or publishers
    Controls,            // control datagrams answered
    Refused,             // of those, answered REFUSE
    Echoed,              // echo copies sent
    Forgotten,           // addresses forgotten after their silence
    DroppedShort,        // too short for their kind
    DroppedOversized,    // longer than the relay takes
    DroppedVersion,      // control datagrams of another version too short to answer
    DroppedMalformed,    // RTP/RTCP whose headers do not fit, answers sent to the relay
    DroppedUnknownSsrc,  // media for an SSRC nobody publishes or plays here
    DroppedNotSender,    // media from an address that neither publishes nor plays what it names
    DroppedByFault,      // the host's traffic is dropped on purpose
    EchoDropped,         // echo copies withheld by the host's echo fault (or a full delay line)
    SendFailed,          // copies the socket would not take
    DroppedByLoss,       // RTP copies lost on purpose by a stream's loss fault
    Retransmitted,       // retransmitted RTP copies sent to the players that asked for them
    DroppedUnasked,      // retransmissions nobody (still) asked for
    DroppedFeedback,     // NACKs beyond a player's share of outstanding requests (a storm)
    kCount
};

class RelayCounters {
public:
    void add(RelayCounter counter, uint64_t amount = 1) {
        values_[static_cast<size_t>(counter)].fetch_add(amount, std::memory_order_relaxed);
    }
    uint64_t get(RelayCounter counter) const {
        return values_[static_cast<size_t>(counter)].load(std::memory_order_relaxed);
    }
    // The counter's name in the admin listing ("rtp_forwarded", ...).
    static const char* name(RelayCounter counter);

private:
    std::array<std::atomic<uint64_t>, static_cast<size_t>(RelayCounter::kCount)> values_{};
};

}  // namespace localserver
}  // namespace orvane
