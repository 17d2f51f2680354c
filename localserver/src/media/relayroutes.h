#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "relayprotocol.h"
#include "retransmitrequests.h"

namespace orvane {
namespace localserver {

// Who publishes and who plays each SSRC on one relay, and when each address was last heard.
// Registration may allocate; looking a route up for a packet does not. Not thread-safe: the
// relay's thread owns it.
class RelayRoutes {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kMaxStreams = 256;
    static constexpr size_t kMaxPlayersPerStream = 64;
    // Every address the routes hold counts once, however many SSRCs it publishes or plays.
    static constexpr size_t kMaxPeers = 1024;

    struct Stream {
        uint32_t ssrc = 0;
        bool published = false;
        sockaddr_in publisher{};
        std::array<sockaddr_in, kMaxPlayersPerStream> players{};
        size_t playerCount = 0;
        // Where the publisher's sequence stands, to tell retransmissions from new media.
        RetransmitRequests::Sequence sequence;

        bool hasPlayer(const sockaddr_in& address) const;
    };

    enum class Outcome { Accepted, Full, PublishedElsewhere };

    RelayRoutes();

    // All or nothing: either every SSRC of the list is registered for `from`, or none is.
    Outcome publish(const sockaddr_in& from, const relay::SsrcList& ssrcs, Clock::time_point now);
    Outcome play(const sockaddr_in& from, const relay::SsrcList& ssrcs, Clock::time_point now);
    // `from` stops publishing and playing these SSRCs.
    void stop(const sockaddr_in& from, const relay::SsrcList& ssrcs);
    // Notes that `from` was heard; false when the routes do not know it.
    bool heard(const sockaddr_in& from, Clock::time_point now);
    const Stream* find(uint32_t ssrc) const;
    Stream* find(uint32_t ssrc);

    // Forgets every address silent for `silence` or longer (and the streams left empty); returns
    // the number of addresses forgotten.
    size_t forgetSilent(Clock::time_point now, Clock::duration silence);
    // The earliest moment an address may fall silent for `silence`; max() when nobody is known.
    Clock::time_point nextExpiry(Clock::duration silence) const;

    // Calls f(const Stream&) for every stream, in no order, without copying.
    template <typename F>
    void forEachStream(F f) const {
        for (const auto& entry : streams_) f(entry.second);
    }

    size_t streamCount() const { return streams_.size(); }
    size_t peerCount() const { return peers_.size(); }
    std::vector<Stream> streams() const;

    static uint64_t keyOf(const sockaddr_in& address);

private:
    bool canTakeNewPeer(const sockaddr_in& from) const;
    size_t newStreamsNeeded(const relay::SsrcList& ssrcs) const;
    bool referenced(uint64_t key) const;
    void removePlayer(Stream& stream, uint64_t key);

    std::unordered_map<uint32_t, Stream> streams_;
    std::unordered_map<uint64_t, Clock::time_point> peers_;
};

}  // namespace localserver
}  // namespace orvane
