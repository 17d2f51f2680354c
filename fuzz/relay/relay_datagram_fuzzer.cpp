// Feeds datagrams from eight senders to the relay's reading functions, routing table and
// retransmission requests (players' NACKs, publishers' resends), the way the relay's thread uses
// them, with the clock stepping forward. Input: records of
// [sender byte][clock step byte][u16 length][datagram].
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "relayprotocol.h"
#include "relayroutes.h"
#include "retransmitrequests.h"

using namespace orvane::localserver;

namespace {

constexpr int kSenders = 8;
constexpr auto kSilence = std::chrono::milliseconds(5000);
// Capacity of the sequence buffer in handle, and so also the upper bound for the count that
// rtcpNackedSequences may return.
constexpr int kMaxSequences = 6375;

void check(bool condition) {
    if (!condition) std::abort();
}

// Runs after each datagram. Besides the size limits it requires every stream in the table to have
// a publisher or at least one player, so a stream that loses both must be removed.
void checkLimits(const RelayRoutes& routes) {
    check(routes.streamCount() <= RelayRoutes::kMaxStreams);
    check(routes.peerCount() <= RelayRoutes::kMaxPeers);
    for (const RelayRoutes::Stream& stream : routes.streams()) {
        check(stream.playerCount <= RelayRoutes::kMaxPlayersPerStream);
        check(stream.published || stream.playerCount > 0);
    }
}

// Takes one datagram along the path of its kind. Each parser that rejects its input ends the call
// at once, so the routes and the retransmission requests see only values that were read
// successfully.
void handle(RelayRoutes& routes, RetransmitRequests& retransmits, const uint8_t* data, size_t size,
            const sockaddr_in& from, RelayRoutes::Clock::time_point now) {
    switch (relay::classify(data, size)) {
        case relay::DatagramKind::Control: {
            relay::ControlHeader header;
            if (!relay::readControlHeader(data, size, header)) return;
            // Header and body must cover the datagram exactly, with no bytes left over and none
            // read past its end.
            check(header.body + header.bodySize == data + size);
            relay::SsrcList list;
            if (!relay::readSsrcList(header.body, header.bodySize, relay::kMaxPlaySsrcs, list)) return;
            check(list.count >= 1 && list.count <= relay::kMaxPlaySsrcs);
            routes.heard(from, now);
            // A publish request that lists more than kMaxPublishSsrcs streams matches no branch
            // and leaves the routes as they are, although its sender has been reported as heard.
            if (header.type == relay::kPublish && list.count <= relay::kMaxPublishSsrcs) {
                if (routes.publish(from, list, now) == RelayRoutes::Outcome::Accepted) {
                    // Only an accepted request promises that each listed stream exists, which is
                    // why the result of find is used directly here and in the play branch.
                    for (int i = 0; i < list.count; ++i) check(routes.find(list.ssrc[i])->published);
                }
            } else if (header.type == relay::kPlay) {
                if (routes.play(from, list, now) == RelayRoutes::Outcome::Accepted) {
                    for (int i = 0; i < list.count; ++i) check(routes.find(list.ssrc[i])->hasPlayer(from));
                }
            } else if (header.type == relay::kStop) {
                routes.stop(from, list);
            }
            // Leaves 16 bytes for the answer's text after the header. It is written for every
            // control datagram with a readable list, whatever its type.
            uint8_t answer[relay::kControlHeaderBytes + 16];
            const size_t written = relay::writeAnswer(answer, sizeof answer, relay::kRefuse, header.requestId,
                                                      relay::kRefuseMalformed, "text");
            check(written <= sizeof answer);
            return;
        }
        case relay::DatagramKind::Rtp: {
            uint32_t ssrc = 0;
            if (!relay::rtpSsrc(data, size, ssrc)) return;
            routes.heard(from, now);
            RelayRoutes::Stream* stream = routes.find(ssrc);
            // A stream can be in the table with players only; media for it, or for an unknown
            // SSRC, asks for no retransmission.
            if (stream && stream->published) {
                sockaddr_in askers[RelayRoutes::kMaxPlayersPerStream];
                size_t count = 0;
                retransmits.retransmission(ssrc, relay::rtpSequence(data), stream->sequence, askers,
                                           RelayRoutes::kMaxPlayersPerStream, count, now);
                check(count <= RelayRoutes::kMaxPlayersPerStream);
            }
            return;
        }
        case relay::DatagramKind::Rtcp: {
            uint32_t sender = 0;
            if (!relay::rtcpSenderSsrc(data, size, sender)) return;
            uint32_t named[16];
            const int count = relay::rtcpMediaSsrcs(data, size, named, 16);
            check(count >= -1 && count <= 16);
            // A count of -1 simply skips the loop, which works because both sides of the
            // comparison are signed.
            for (int i = 0; i < count; ++i) {
                (void)routes.find(named[i]);
                // Static to keep the large array off the stack. Each pass overwrites it, and only
                // the first asked entries belong to the current SSRC.
                static uint16_t sequences[kMaxSequences];
                const int asked = relay::rtcpNackedSequences(data, size, named[i], sequences, kMaxSequences);
                check(asked >= -1 && asked <= kMaxSequences);
                if (asked > 0) retransmits.ask(named[i], from, sequences, asked, now);
                check(retransmits.pending(now) <= RetransmitRequests::kCapacity);
            }
            return;
        }
        case relay::DatagramKind::Other:
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Tables and clock start afresh for each input, so a failure can be repeated from that input
    // alone.
    RelayRoutes routes;
    RetransmitRequests retransmits;
    sockaddr_in senders[kSenders] = {};
    for (int i = 0; i < kSenders; ++i) {
        senders[i].sin_family = AF_INET;
        // Senders alternate between two loopback addresses, each with its own port. Senders 0 and
        // 2 share an address and differ only in port, so peers must be told apart by both.
        senders[i].sin_addr.s_addr = htonl(0x7F000001u + static_cast<uint32_t>(i % 2));
        senders[i].sin_port = htons(static_cast<uint16_t>(40000 + i));
    }
    RelayRoutes::Clock::time_point now{};
    size_t offset = 0;
    while (size - offset >= 4) {
        const sockaddr_in& from = senders[data[offset] % kSenders];
        // A step is 0 to 12750 ms. A byte of 100 gives 5000 ms, enough to reach kSilence in one
        // record.
        now += std::chrono::milliseconds(data[offset + 1] * 50);
        size_t length = static_cast<size_t>(data[offset + 2]) << 8 | data[offset + 3];
        offset += 4;
        // The length is big-endian and cut to what is left: bytes 1 and 44 ask for 300, but with
        // 120 remaining the datagram has 120. This keeps offset from passing size, so the unsigned
        // subtraction in the loop condition cannot wrap.
        length = length < size - offset ? length : size - offset;
        handle(routes, retransmits, data + offset, length, from, now);
        offset += length;
        // Must come before the expiry check below: once silent peers are dropped, the next expiry
        // has to lie strictly after now, so a peer due exactly at now must already be gone. With
        // no peers left, the answer is the largest time point.
        routes.forgetSilent(now, kSilence);
        checkLimits(routes);
        const auto next = routes.nextExpiry(kSilence);
        check(routes.peerCount() == 0 ? next == RelayRoutes::Clock::time_point::max() : next > now);
    }
    return 0;
}
