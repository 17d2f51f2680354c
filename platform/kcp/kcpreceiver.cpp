/*
 * Turns data segments arriving in any order into whole messages. onPush notes an acknowledgement
 * and stores the segment, and moveReady advances next_ over the unbroken run that follows. take
 * copies from read_ up to the segment whose frg is 0, then advances read_, which may let stored
 * segments move up.
 */
#include "kcpreceiver.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zuva::kcp {

uint16_t Receiver::unusedWindow() const {
    if (queued() >= window_) {
        return 0;
    }
    return static_cast<uint16_t>(std::min<size_t>(window_ - queued(), 0xFFFF));
}

void Receiver::onPush(const SegmentHeader& header, const char* data) {
    // With next_ at 10 and a window of 128, 137 is accepted and 138 is dropped.
    if (seqDiff(header.sn, next_ + window_) >= 0) {
        return;  // beyond the window: neither kept nor acknowledged
    }
    if (acks_.size() < kMaxPendingAcks) {
        acks_.push_back({header.sn, header.ts});
    }
    if (seqDiff(header.sn, next_) < 0) {
        return;  // already delivered; the ack above tells the peer again
    }
    // Counts the slots from read_ through this segment: read_ 5 and sn 9 need 5.
    ring_.reserve(read_, static_cast<size_t>(header.sn - read_) + 1);
    IncomingSegment& slot = ring_.at(header.sn);
    if (slot.present && slot.sn == header.sn) {
        return;  // duplicate
    }
    slot.present = true;
    slot.sn = header.sn;
    slot.frg = header.frg;
    slot.data.assign(data, data + header.len);
    moveReady();
}

void Receiver::moveReady() {
    // Stops at a full queue even if the next segment is here, which holds back the announced una
    // until the application reads.
    while (queued() < window_ && holds(next_)) {
        ++next_;
    }
}

int Receiver::peekSize() const {
    size_t size = 0;
    for (uint32_t sn = read_; sn != next_; ++sn) {
        const IncomingSegment& segment = ring_.at(sn);
        size += segment.data.size();
        if (size > static_cast<size_t>(INT_MAX)) {
            return -1;  // cannot be reported, so it is never handed out
        }
        if (segment.frg == 0) {
            return static_cast<int>(size);
        }
    }
    return -1;
}

int Receiver::take(char* buffer, int len, bool peek) {
    if (read_ == next_) {
        return -1;
    }
    const int size = peekSize();
    if (size < 0) {
        return -2;
    }
    // Checked before anything is copied, so a refused call leaves the message intact.
    if (size > len || (buffer == nullptr && size > 0)) {
        return -3;
    }
    const bool wasFull = queued() >= window_;
    char* out = buffer;
    for (uint32_t sn = read_;; ++sn) {
        IncomingSegment& segment = ring_.at(sn);
        const bool last = segment.frg == 0;
        if (!segment.data.empty()) {
            std::memcpy(out, segment.data.data(), segment.data.size());
            out += segment.data.size();
        }
        if (!peek) {
            segment.present = false;
            read_ = sn + 1;
        }
        if (last) {
            break;
        }
    }
    if (peek) {
        return size;
    }
    // Segments that arrived early may fill the queue again at once; the peer is told of a reopened
    // window only if room remains after that.
    moveReady();
    if (wasFull && queued() < window_) {
        windowReopened_ = true;
    }
    return size;
}

bool Receiver::takeWindowReopened() {
    const bool reopened = windowReopened_;
    windowReopened_ = false;
    return reopened;
}

}  // namespace zuva::kcp
