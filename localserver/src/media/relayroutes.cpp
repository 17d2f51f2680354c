/*
 * Keeps two tables that must agree: streams by SSRC, each with one publisher and its players, and
 * peers by address with the time each was last heard. Registration checks every limit before it
 * writes to either table, then stamps the peer. Stopping and expiry take addresses out of streams
 * and erase a stream once it has neither publisher nor player. The rule that holds it together is
 * that an address used by any stream also has a peer entry.
 */
#include "relayroutes.h"

#include <algorithm>

#include "socketaddress.h"

namespace orvane {
namespace localserver {

// Only the first `playerCount` slots count; the slots after them may still hold addresses of
// players already removed.
bool RelayRoutes::Stream::hasPlayer(const sockaddr_in& address) const {
    for (size_t i = 0; i < playerCount; ++i) {
        if (sameAddress(players[i], address)) return true;
    }
    return false;
}

RelayRoutes::RelayRoutes() {
    // Sized once for the limits, so registering never rehashes.
    streams_.reserve(kMaxStreams);
    peers_.reserve(kMaxPeers);
}

// Packs address and port, both left in network byte order, into the low 48 bits, so a key serves
// for equality, not for ordering. The cast comes before the shift because a 32-bit value would
// lose its upper half.
uint64_t RelayRoutes::keyOf(const sockaddr_in& address) {
    return static_cast<uint64_t>(address.sin_addr.s_addr) << 16 | address.sin_port;
}

// An address already known passes even when the table is full, so at 1024 peers the existing ones
// can still register more SSRCs.
bool RelayRoutes::canTakeNewPeer(const sockaddr_in& from) const {
    return peers_.count(keyOf(from)) > 0 || peers_.size() < kMaxPeers;
}

// Counts each unknown SSRC once: for {7, 7, 9} with 9 already known the result is 1. Without the
// repeat check a list could be refused for room it does not need.
size_t RelayRoutes::newStreamsNeeded(const relay::SsrcList& ssrcs) const {
    size_t needed = 0;
    for (int i = 0; i < ssrcs.count; ++i) {
        bool repeated = false;
        for (int j = 0; j < i; ++j) repeated = repeated || ssrcs.ssrc[j] == ssrcs.ssrc[i];
        if (!repeated && streams_.count(ssrcs.ssrc[i]) == 0) ++needed;
    }
    return needed;
}

RelayRoutes::Outcome RelayRoutes::publish(const sockaddr_in& from, const relay::SsrcList& ssrcs,
                                          Clock::time_point now) {
    for (int i = 0; i < ssrcs.count; ++i) {
        const Stream* stream = find(ssrcs.ssrc[i]);
        // The flag is tested first because a stopped stream keeps its old publisher address, which
        // must not block a new one.
        if (stream && stream->published && !sameAddress(stream->publisher, from)) return Outcome::PublishedElsewhere;
    }
    if (streams_.size() + newStreamsNeeded(ssrcs) > kMaxStreams || !canTakeNewPeer(from)) return Outcome::Full;
    for (int i = 0; i < ssrcs.count; ++i) {
        // Creates the stream or reuses one that players opened earlier; their slots are left as
        // they are.
        Stream& stream = streams_[ssrcs.ssrc[i]];
        stream.ssrc = ssrcs.ssrc[i];
        stream.published = true;
        stream.publisher = from;
        // With a fresh sequence the publisher's next packet counts as new media whatever its
        // number, even when the same address publishes again.
        stream.sequence = RetransmitRequests::Sequence();
    }
    peers_[keyOf(from)] = now;
    return Outcome::Accepted;
}

RelayRoutes::Outcome RelayRoutes::play(const sockaddr_in& from, const relay::SsrcList& ssrcs, Clock::time_point now) {
    for (int i = 0; i < ssrcs.count; ++i) {
        const Stream* stream = find(ssrcs.ssrc[i]);
        // A player already in the stream needs no slot, so repeating a request succeeds even at 64
        // players.
        if (stream && !stream->hasPlayer(from) && stream->playerCount >= kMaxPlayersPerStream) return Outcome::Full;
    }
    if (streams_.size() + newStreamsNeeded(ssrcs) > kMaxStreams || !canTakeNewPeer(from)) return Outcome::Full;
    for (int i = 0; i < ssrcs.count; ++i) {
        Stream& stream = streams_[ssrcs.ssrc[i]];
        stream.ssrc = ssrcs.ssrc[i];
        // Tested again for each entry, so an SSRC named twice in one list still takes one slot.
        if (!stream.hasPlayer(from)) stream.players[stream.playerCount++] = from;
    }
    peers_[keyOf(from)] = now;
    return Outcome::Accepted;
}

void RelayRoutes::stop(const sockaddr_in& from, const relay::SsrcList& ssrcs) {
    const uint64_t key = keyOf(from);
    for (int i = 0; i < ssrcs.count; ++i) {
        auto it = streams_.find(ssrcs.ssrc[i]);
        if (it == streams_.end()) continue;
        Stream& stream = it->second;
        if (stream.published && keyOf(stream.publisher) == key) stream.published = false;
        removePlayer(stream, key);
        // A stream that still has players outlives its publisher, so they stay registered for the
        // next one. `stream` dangles after the erase and must not be used past this point.
        if (!stream.published && stream.playerCount == 0) streams_.erase(it);
    }
    // The address may still publish or play SSRCs outside this list; dropping its peer entry then
    // would break the rule that streams name only known peers.
    if (!referenced(key)) peers_.erase(key);
}

// Refreshes known addresses only; an entry is created by publishing or playing, never by traffic
// alone.
bool RelayRoutes::heard(const sockaddr_in& from, Clock::time_point now) {
    auto it = peers_.find(keyOf(from));
    if (it == peers_.end()) return false;
    it->second = now;
    return true;
}

const RelayRoutes::Stream* RelayRoutes::find(uint32_t ssrc) const {
    auto it = streams_.find(ssrc);
    return it == streams_.end() ? nullptr : &it->second;
}

RelayRoutes::Stream* RelayRoutes::find(uint32_t ssrc) {
    auto it = streams_.find(ssrc);
    return it == streams_.end() ? nullptr : &it->second;
}

size_t RelayRoutes::forgetSilent(Clock::time_point now, Clock::duration silence) {
    size_t forgotten = 0;
    for (auto it = peers_.begin(); it != peers_.end();) {
        // Inclusive, to match `nextExpiry`: a peer last heard at 5 s with a silence of 10 s goes
        // at exactly 15 s.
        if (now - it->second >= silence) {
            it = peers_.erase(it);
            ++forgotten;
        } else {
            ++it;
        }
    }
    // Streams name only addresses found in `peers_`, so with no peer erased there is nothing to
    // clean in them.
    if (forgotten == 0) return 0;
    for (auto it = streams_.begin(); it != streams_.end();) {
        Stream& stream = it->second;
        if (stream.published && peers_.count(keyOf(stream.publisher)) == 0) stream.published = false;
        // Compacts in place and keeps the order: A, B, C with B forgotten becomes A, C with `kept`
        // at 2.
        size_t kept = 0;
        for (size_t i = 0; i < stream.playerCount; ++i) {
            if (peers_.count(keyOf(stream.players[i])) > 0) stream.players[kept++] = stream.players[i];
        }
        stream.playerCount = kept;
        it = !stream.published && stream.playerCount == 0 ? streams_.erase(it) : std::next(it);
    }
    return forgotten;
}

RelayRoutes::Clock::time_point RelayRoutes::nextExpiry(Clock::duration silence) const {
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& peer : peers_) earliest = std::min(earliest, peer.second + silence);
    return earliest;
}

std::vector<RelayRoutes::Stream> RelayRoutes::streams() const {
    std::vector<Stream> all;
    all.reserve(streams_.size());
    for (const auto& entry : streams_) all.push_back(entry.second);
    // The map has no useful order, so sorting by SSRC makes the listing repeatable.
    std::sort(all.begin(), all.end(), [](const Stream& a, const Stream& b) { return a.ssrc < b.ssrc; });
    return all;
}

// Scans every stream, since peers hold no list of their own SSRCs.
bool RelayRoutes::referenced(uint64_t key) const {
    for (const auto& entry : streams_) {
        const Stream& stream = entry.second;
        if (stream.published && keyOf(stream.publisher) == key) return true;
        for (size_t i = 0; i < stream.playerCount; ++i) {
            if (keyOf(stream.players[i]) == key) return true;
        }
    }
    return false;
}

void RelayRoutes::removePlayer(Stream& stream, uint64_t key) {
    size_t kept = 0;
    for (size_t i = 0; i < stream.playerCount; ++i) {
        if (keyOf(stream.players[i]) != key) stream.players[kept++] = stream.players[i];
    }
    stream.playerCount = kept;
}

}  // namespace localserver
}  // namespace orvane
