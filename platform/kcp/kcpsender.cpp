/*
 * Moves segments through one ring by advancing three wrapping marks, kept in the order una_,
 * nextSn_, end_. Queueing fills slots at end_, admit stamps them and advances nextSn_, and
 * acknowledgements flag slots until una_ can slide over the flagged front. unacked_ drops with
 * each flag, so it can be lower than the distance from una_ to nextSn_ while acknowledgements have
 * gaps.
 */
#include "kcpsender.h"

#include <algorithm>

namespace zuva::kcp {

int Sender::queueMessage(const char* data, int len, uint32_t mss, bool stream) {
    if (len < 0 || (data == nullptr && len > 0)) {
        return -1;
    }
    int queued = 0;
    // Only a segment not yet admitted may grow; one in flight keeps the length it was admitted
    // with.
    if (stream && end_ != nextSn_) {
        // A stream has no message borders: top up the last queued segment first.
        OutgoingSegment& last = segments_.at(end_ - 1);
        if (last.data.size() < mss) {
            const size_t room = mss - last.data.size();
            const size_t take = std::min(room, static_cast<size_t>(len));
            last.data.insert(last.data.end(), data, data + take);
            last.header.len = static_cast<uint32_t>(last.data.size());
            data += take;
            len -= static_cast<int>(take);
            queued = static_cast<int>(take);
        }
        if (len == 0) {
            return queued;
        }
    }
    const uint32_t length = static_cast<uint32_t>(len);
    // With mss 1400, 3000 bytes give 4399 / 1400 = 3 segments of 1400, 1400 and 200 bytes, with
    // frg 2, 1, 0 in message mode. A message of 0 bytes still takes one segment.
    const uint32_t count = length <= mss ? 1 : (length + mss - 1) / mss;
    if (!stream && count > kMaxMessageFragments) {
        return -2;
    }
    // The ring masks numbers without checking them, so without this room a new number could land
    // on the slot of a live segment.
    segments_.reserve(una_, static_cast<size_t>(end_ - una_) + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = std::min(static_cast<uint32_t>(len), mss);
        OutgoingSegment& segment = segments_.at(end_++);
        segment.data.assign(data, data + size);
        segment.header = SegmentHeader();
        segment.header.len = size;
        segment.header.frg = stream ? 0 : static_cast<uint8_t>(count - i - 1);
        segment.acked = false;
        data += size;
        len -= static_cast<int>(size);
        queued += static_cast<int>(size);
    }
    return queued;
}

void Sender::markAcked(OutgoingSegment& segment) {
    // A repeated acknowledgement must not lower unacked_ twice.
    if (!segment.acked) {
        segment.acked = true;
        --unacked_;
    }
}

void Sender::refreshUna() {
    while (una_ != nextSn_ && segments_.at(una_).acked) {
        ++una_;
    }
}

void Sender::acknowledgeBelow(uint32_t una) {
    // Only a una inside the flight moves anything. One that claims segments never sent must not
    // discard data in flight, and one half the number space away must not walk the whole space.
    if (seqDiff(una, una_) <= 0 || seqDiff(nextSn_, una) < 0) {
        return;
    }
    for (uint32_t sn = una_; seqDiff(sn, una) < 0; ++sn) {
        markAcked(segments_.at(sn));
    }
    refreshUna();
}

void Sender::acknowledge(uint32_t sn) {
    if (!inFlightRange(sn)) {
        return;
    }
    markAcked(segments_.at(sn));
    refreshUna();
}

void Sender::countLaterAck(uint32_t sn, uint32_t ts) {
    if (!inFlightRange(sn)) {
        return;
    }
    // With una_ 10 and sn 13, segments 10, 11 and 12 can each gain one count.
    for (uint32_t older = una_; older != sn; ++older) {
        OutgoingSegment& segment = segments_.at(older);
        // Only a segment sent after this one's last transmission tells that this one was lost.
        if (!segment.acked && seqDiff(ts, segment.header.ts) >= 0) {
            ++segment.fastAck;
        }
    }
}

void Sender::admit(uint32_t window, uint32_t conv, uint32_t now) {
    // The window is measured from una_, not from unacked_: with una_ 10 and window 4, nothing past
    // 13 enters until 10 is acknowledged, even if 11 to 13 already are.
    while (nextSn_ != end_ && seqDiff(nextSn_, una_ + window) < 0) {
        OutgoingSegment& segment = segments_.at(nextSn_);
        segment.header.conv = conv;
        segment.header.cmd = kCmdPush;
        segment.header.sn = nextSn_;
        segment.header.ts = now;
        segment.resendAt = now;
        segment.rto = 0;
        // Zero marks a first transmission for transmitDue, and the slot may still hold the count
        // of an earlier number.
        segment.transmissions = 0;
        segment.fastAck = 0;
        segment.acked = false;
        ++nextSn_;
        ++unacked_;
    }
}

bool Sender::nextResend(uint32_t& at) const {
    bool any = false;
    for (uint32_t sn = una_; sn != nextSn_; ++sn) {
        const OutgoingSegment& segment = segments_.at(sn);
        if (segment.acked) {
            continue;
        }
        // When nothing is waiting for an acknowledgement, at keeps the caller's value and only the
        // result tells.
        if (!any || seqDiff(segment.resendAt, at) < 0) {
            at = segment.resendAt;
            any = true;
        }
    }
    return any;
}

}  // namespace zuva::kcp
