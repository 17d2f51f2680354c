#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace orvane {
namespace localserver {

// Which player asked (RTCP NACK) for which lost packet of a stream, so that the publisher's
// retransmission reaches only the players that asked; and the line between a retransmission and
// new media. Fixed size, allocates nothing. Not thread-safe: the relay's thread owns it.
class RetransmitRequests {
public:
    using Clock = std::chrono::steady_clock;

    // Requests held at once over all streams and players; the oldest gives way.
    static constexpr size_t kCapacity = 1024;
    // Requests one player may hold per stream: beyond it a NACK storm is refused.
    static constexpr size_t kMaxPerPlayer = 128;
    // A request not answered within this is forgotten.
    static constexpr std::chrono::milliseconds kLifetime{1000};
    // Sequence numbers up to this far behind the newest count as retransmissions; further behind
    // means the publisher started a new sequence.
    static constexpr uint16_t kWindow = 1024;
    // Unasked retransmissions in a row that mean the publisher started a new sequence after all.
    static constexpr int kUnaskedRestart = 8;

    // Where a stream's sequence stands (kept in the relay's route of the stream).
    struct Sequence {
        bool started = false;
        uint16_t newest = 0;
        int unaskedRun = 0;
    };

    // `player` asks for these numbers of `ssrc`: all are noted, or none when they would exceed the
    // player's share (false).
    bool ask(uint32_t ssrc, const sockaddr_in& player, const uint16_t* sequences, int count, Clock::time_point now);
    // A packet of the publisher's: false when it is new media (for every player). True when it is a
    // retransmission: `askers` gets the players that asked for it (their requests are used up), at
    // most `capacity`; none when nobody asked.
    bool retransmission(uint32_t ssrc, uint16_t sequence, Sequence& state, sockaddr_in* askers, size_t capacity,
                        size_t& askerCount, Clock::time_point now);
    size_t pending(Clock::time_point now) const;

private:
    struct Request {
        bool used = false;
        uint32_t ssrc = 0;
        uint16_t sequence = 0;
        sockaddr_in player{};
        Clock::time_point at{};
    };
    bool live(const Request& request, Clock::time_point now) const {
        return request.used && now - request.at < kLifetime;
    }

    std::array<Request, kCapacity> requests_{};
    size_t next_ = 0;
};

}  // namespace localserver
}  // namespace orvane
