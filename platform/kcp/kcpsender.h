#pragma once

#include <algorithm>

#include "kcprttestimator.h"
#include "kcpsegment.h"
#include "kcpseqring.h"

namespace zuva::kcp {

// Every receive window is at least this many segments, so a message of fewer fragments can
// always be reassembled by any peer.
constexpr uint32_t kMinReceiveWindow = 128;
constexpr uint32_t kMaxMessageFragments = kMinReceiveWindow - 1;
// Fast retransmissions of one segment before only its time-out resends it.
constexpr uint32_t kFastResendLimit = 5;

struct RetransmitPolicy {
    uint32_t nodelay = 0;     // 0 doubling RTO, 1 grows by half of its own, 2 by half of the estimate
    uint32_t fastResend = 0;  // later acknowledgements that trigger a resend, 0 off
    uint32_t fastLimit = kFastResendLimit;
};

struct TransmitResult {
    bool fastRetransmitted = false;
    bool timedOut = false;
};

// The sending half: messages waiting for the window, segments in flight and their resends.
// Segments live in one ring by sequence number: [una, next) in flight, [next, end) queued, each
// numbered in the order it will be sent.
class Sender {
public:
    // Queues one message as segments of at most mss bytes; the bytes queued, or a negative refusal.
    int queueMessage(const char* data, int len, uint32_t mss, bool stream);

    void acknowledgeBelow(uint32_t una);
    void acknowledge(uint32_t sn);
    // Counts an acknowledgement of sn (sent at ts) against every older segment in flight.
    void countLaterAck(uint32_t sn, uint32_t ts);

    uint32_t oldestUnacknowledged() const { return una_; }
    uint32_t inFlight() const { return nextSn_ - una_; }
    size_t waiting() const { return unacked_ + (end_ - nextSn_); }

    // Moves queued segments into flight while fewer than window are unacknowledged.
    void admit(uint32_t window, uint32_t conv, uint32_t now);

    // Calls send(segment) for every segment due at now: first transmission, time-out or
    // fast retransmission.
    template <class Send>
    TransmitResult transmitDue(uint32_t now, uint32_t rto, const RetransmitPolicy& policy, Send&& send);

    // Earliest time a segment in flight needs a resend, if any.
    bool nextResend(uint32_t& at) const;

private:
    bool inFlightRange(uint32_t sn) const { return seqDiff(sn, una_) >= 0 && seqDiff(sn, nextSn_) < 0; }
    void markAcked(OutgoingSegment& segment);
    // Moves una past the acknowledged segments at the front.
    void refreshUna();

    SeqRing<OutgoingSegment> segments_;
    uint32_t una_ = 0;
    uint32_t nextSn_ = 0;
    uint32_t end_ = 0;
    size_t unacked_ = 0;  // segments in flight not yet acknowledged
};

template <class Send>
TransmitResult Sender::transmitDue(uint32_t now, uint32_t rto, const RetransmitPolicy& policy, Send&& send) {
    TransmitResult result;
    const uint32_t extraFirstWait = policy.nodelay == 0 ? (rto >> 3) : 0;
    for (uint32_t sn = una_; sn != nextSn_; ++sn) {
        OutgoingSegment& segment = segments_.at(sn);
        if (segment.acked) {
            continue;
        }
        bool due = false;
        if (segment.transmissions == 0) {
            due = true;
            segment.transmissions = 1;
            segment.rto = rto;
            segment.resendAt = now + segment.rto + extraFirstWait;
        } else if (seqDiff(now, segment.resendAt) >= 0) {
            due = true;
            ++segment.transmissions;
            if (policy.nodelay == 0) {
                segment.rto += std::max(segment.rto, rto);
            } else {
                const uint32_t step = policy.nodelay < 2 ? segment.rto : rto;
                segment.rto += step / 2;
            }
            // Capped so that endless resends cannot overflow the timer.
            segment.rto = std::min(segment.rto, kRtoMax);
            segment.resendAt = now + segment.rto;
            result.timedOut = true;
        } else if (policy.fastResend > 0 && segment.fastAck >= policy.fastResend &&
                   (policy.fastLimit == 0 || segment.transmissions <= policy.fastLimit)) {
            due = true;
            ++segment.transmissions;
            segment.fastAck = 0;
            segment.resendAt = now + segment.rto;
            result.fastRetransmitted = true;
        }
        if (due) {
            segment.header.ts = now;
            send(segment);
        }
    }
    return result;
}

}  // namespace zuva::kcp
