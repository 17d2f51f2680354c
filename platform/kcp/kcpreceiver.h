#pragma once

#include <vector>

#include "kcpsegment.h"
#include "kcpseqring.h"

namespace zuva::kcp {

struct PendingAck {
    uint32_t sn;
    uint32_t ts;
};

// The receiving half: out-of-order segments, the in-order queue the application reads
// messages from, and the acknowledgements still to send. Both live in one ring by sequence
// number: [read, next) received in order and waiting for the application, from next on the
// segments that arrived early.
class Receiver {
public:
    // Acknowledgements kept between two flushes; beyond it a flood of pushes is acknowledged
    // only by the una of later segments, so memory stays bounded.
    static constexpr size_t kMaxPendingAcks = 65536;

    explicit Receiver(uint32_t window) : window_(window) {}

    void setWindow(uint32_t window) { window_ = window; }
    uint32_t window() const { return window_; }
    // First sequence number not yet received in order (the una we announce).
    uint32_t next() const { return next_; }
    // Free receive window announced to the peer.
    uint16_t unusedWindow() const;

    // A data segment from the peer; acknowledged when it lies below the window's end.
    void onPush(const SegmentHeader& header, const char* data);

    const std::vector<PendingAck>& pendingAcks() const { return acks_; }
    void clearAcks() { acks_.clear(); }

    int peekSize() const;
    // The next whole message into buffer: its size, or -1 none, -2 incomplete, -3 too small.
    // A peek copies the message and leaves it queued.
    int take(char* buffer, int len, bool peek = false);

    // True once after the application made room in a full receive queue.
    bool takeWindowReopened();

private:
    uint32_t queued() const { return next_ - read_; }
    bool holds(uint32_t sn) const {
        const IncomingSegment& slot = ring_.at(sn);
        return slot.present && slot.sn == sn;
    }
    void moveReady();

    uint32_t window_;
    uint32_t read_ = 0;
    uint32_t next_ = 0;
    SeqRing<IncomingSegment> ring_;
    std::vector<PendingAck> acks_;
    bool windowReopened_ = false;
};

}  // namespace zuva::kcp
