/*
 * Runs one conversation by joining the sender, receiver, round-trip estimate and congestion
 * window. Incoming datagrams are checked whole, then applied segment by segment, which updates
 * that state and notes what has to be answered. Nothing is sent at that point: flush later writes
 * acknowledgements, window probes and data, in that order, into shared datagrams. update sets the
 * clock and decides when to flush, and its first call is what enables sending. Times are compared
 * by signed difference, so the 32-bit clock may wrap.
 */
#include "kcpengine.h"

#include <algorithm>

namespace zuva::kcp {

Engine::Engine(uint32_t conv, DatagramOutput output) : conv_(conv), output_(std::move(output)) {
    datagram_.resize(mtu_);
}

int Engine::send(const char* data, int len) { return sender_.queueMessage(data, len, mss_, stream_); }

// Walks the headers without changing any state. An empty datagram counts as short, and so does one
// with fewer than 24 bytes left over after its last segment.
int Engine::validate(const unsigned char* data, size_t size) const {
    if (data == nullptr || size < kOverhead) {
        return kShort;
    }
    size_t offset = 0;
    while (offset < size) {
        if (size - offset < kOverhead) {
            return kShort;
        }
        const SegmentHeader header = decodeHeader(data + offset);
        if (header.conv != conv_) {
            return kShort;
        }
        offset += kOverhead;
        // Compared with the bytes left instead of adding len to offset, a sum that could wrap
        // where size_t has 32 bits.
        if (header.len > size - offset) {
            return kBadLength;
        }
        if (header.cmd < kCmdPush || header.cmd > kCmdWindowTell) {
            return kBadCommand;
        }
        // A message of more fragments than the receive queue holds could never be completed.
        if (header.cmd == kCmdPush && !stream_ && header.frg >= receiver_.window()) {
            return kBadFragment;
        }
        offset += header.len;
    }
    return 0;
}

int Engine::input(const char* data, long size) {
    if (size < 0) {
        return kShort;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // The whole datagram is checked first, so a bad one changes nothing.
    const int verdict = validate(bytes, static_cast<size_t>(size));
    if (verdict != 0) {
        return verdict;
    }
    // Kept so that the congestion window grows at most once per datagram, and only if the oldest
    // unacknowledged number really advanced.
    const uint32_t unaBefore = sender_.oldestUnacknowledged();
    sawAck_ = false;
    size_t offset = 0;
    while (offset < static_cast<size_t>(size)) {
        const SegmentHeader header = decodeHeader(bytes + offset);
        applySegment(header, data + offset + kOverhead);
        offset += kOverhead + header.len;
    }
    // Reported once per datagram with the highest number: acknowledgements for 5, 7 and 6 lead to
    // a single call with 7.
    if (sawAck_) {
        sender_.countLaterAck(maxAckSn_, maxAckTs_);
    }
    if (seqDiff(sender_.oldestUnacknowledged(), unaBefore) > 0) {
        congestion_.onProgress(mss_, remoteWindow_);
    }
    return 0;
}

void Engine::applySegment(const SegmentHeader& header, const char* payload) {
    // Each segment carries wnd and una whatever its command, so both are taken before the switch.
    remoteWindow_ = header.wnd;
    sender_.acknowledgeBelow(header.una);
    switch (header.cmd) {
        case kCmdAck:
            // ts is our own send time echoed by the peer. One ahead of the clock gives no
            // round-trip sample, but the segment still counts as acknowledged.
            if (seqDiff(current_, header.ts) >= 0) {
                rtt_.sample(seqDiff(current_, header.ts), interval_);
            }
            sender_.acknowledge(header.sn);
            if (!sawAck_ || seqDiff(header.sn, maxAckSn_) > 0) {
                sawAck_ = true;
                maxAckSn_ = header.sn;
                maxAckTs_ = header.ts;
            }
            break;
        case kCmdPush:
            receiver_.onPush(header, payload);
            break;
        case kCmdWindowAsk:
            tellWindow_ = true;
            break;
        default:  // window tell: its wnd field has been taken above
            break;
    }
}

// The tightest limit wins: with 32 of our own, 128 at the peer and a congestion window of 1, the
// result is 1.
uint32_t Engine::sendWindow() const {
    uint32_t window = std::min(sendWindow_, remoteWindow_);
    if (!noCongestionWindow_) {
        window = std::min(window, congestion_.size());
    }
    return window;
}

void Engine::scheduleProbe() {
    if (remoteWindow_ != 0) {
        probeWait_ = 0;
        probeAt_ = 0;
        return;
    }
    // The first flush that finds the window closed only starts the timer. The ask goes out after
    // 500 ms, and the following gaps are 750, 1125, 1687, 2530 and then 3000 ms.
    if (probeWait_ == 0) {
        probeWait_ = kProbeInitial;
        probeAt_ = current_ + probeWait_;
    } else if (seqDiff(current_, probeAt_) >= 0) {
        probeWait_ = std::max(probeWait_, kProbeInitial);
        probeWait_ = std::min(probeWait_ + probeWait_ / 2, kProbeLimit);
        probeAt_ = current_ + probeWait_;
        askWindow_ = true;
    }
}

void Engine::flush() {
    if (!updated_) {
        return;
    }
    DatagramWriter writer(datagram_, mtu_, output_);

    // One snapshot of the receive state, shared by all segments of this flush.
    SegmentHeader control;
    control.conv = conv_;
    control.wnd = receiver_.unusedWindow();
    control.una = receiver_.next();

    for (const PendingAck& ack : receiver_.pendingAcks()) {
        SegmentHeader header = control;
        header.cmd = kCmdAck;
        header.sn = ack.sn;
        header.ts = ack.ts;
        writer.add(header, nullptr);
    }
    receiver_.clearAcks();

    scheduleProbe();
    if (askWindow_) {
        SegmentHeader header = control;
        header.cmd = kCmdWindowAsk;
        writer.add(header, nullptr);
    }
    // takeWindowReopened stands first because it also clears its flag; behind tellWindow_ it could
    // be skipped, and the next flush would send a second tell.
    if (receiver_.takeWindowReopened() || tellWindow_) {
        SegmentHeader header = control;
        header.cmd = kCmdWindowTell;
        writer.add(header, nullptr);
    }
    askWindow_ = false;
    tellWindow_ = false;

    // The window is computed before this flush's losses are known; they shrink it only for the
    // next flush.
    sender_.admit(sendWindow(), conv_, current_);
    const TransmitResult sent = sender_.transmitDue(current_, rtt_.rto(), policy_, [&](OutgoingSegment& segment) {
        // Stamped at each transmission, so a retransmitted segment carries the present window and
        // una, not those of its first sending.
        segment.header.wnd = control.wnd;
        segment.header.una = control.una;
        writer.add(segment.header, segment.data.data());
    });
    writer.finish();

    if (!noCongestionWindow_) {
        if (sent.fastRetransmitted) {
            congestion_.onFastRetransmit(sender_.inFlight(), policy_.fastResend, mss_);
        }
        // Handled last, so when both kinds of loss occur in one flush the window ends at 1.
        if (sent.timedOut) {
            congestion_.onTimeout(mss_);
        }
    }
}

void Engine::update(uint32_t now) {
    current_ = now;
    // Makes the first call flush at once, since slap becomes 0.
    if (!updated_) {
        updated_ = true;
        nextFlush_ = now;
    }
    int32_t slap = seqDiff(now, nextFlush_);
    if (slap >= kClockJumpLimit || slap < -kClockJumpLimit) {
        nextFlush_ = now;
        slap = 0;
    }
    if (slap >= 0) {
        // With an interval of 100 and a flush due at 1000, a call at 1030 sets the next to 1100. A
        // call at 1250 finds 1100 already past and sets 1350, so missed flushes are not made up in
        // a burst.
        nextFlush_ += interval_;
        if (seqDiff(now, nextFlush_) >= 0) {
            nextFlush_ = now + interval_;
        }
        flush();
    }
}

// Changes nothing, not even after a clock jump. With the next flush at 1100 and a resend due at
// 1070, a call at 1040 returns 1070.
uint32_t Engine::check(uint32_t now) const {
    if (!updated_) {
        return now;
    }
    uint32_t nextFlush = nextFlush_;
    const int32_t slap = seqDiff(now, nextFlush);
    if (slap >= kClockJumpLimit || slap < -kClockJumpLimit) {
        nextFlush = now;
    }
    if (seqDiff(now, nextFlush) >= 0) {
        return now;
    }
    uint32_t wait = static_cast<uint32_t>(seqDiff(nextFlush, now));
    uint32_t resendAt = 0;
    if (sender_.nextResend(resendAt)) {
        const int32_t untilResend = seqDiff(resendAt, now);
        if (untilResend <= 0) {
            return now;
        }
        wait = std::min(wait, static_cast<uint32_t>(untilResend));
    }
    return now + std::min(wait, interval_);
}

void Engine::setNoDelay(int nodelay, int interval, int resend, int nc) {
    if (nodelay >= 0) {
        policy_.nodelay = static_cast<uint32_t>(nodelay);
        rtt_.setMinimum(nodelay != 0 ? kRtoMinNoDelay : kRtoMinNormal);
    }
    if (interval >= 0) {
        interval_ = std::clamp(static_cast<uint32_t>(interval), kMinInterval, kMaxInterval);
    }
    if (resend >= 0) {
        policy_.fastResend = static_cast<uint32_t>(resend);
    }
    if (nc >= 0) {
        noCongestionWindow_ = nc != 0;
    }
}

void Engine::setWindow(int sendWindow, int receiveWindow) {
    // A window is announced in 16 bits, so no peer can use more.
    if (sendWindow > 0) {
        sendWindow_ = std::min(static_cast<uint32_t>(sendWindow), kMaxWindow);
    }
    if (receiveWindow > 0) {
        receiver_.setWindow(std::clamp(static_cast<uint32_t>(receiveWindow), kMinReceiveWindow, kMaxWindow));
    }
}

// A refused value leaves both sizes as they were. The datagram buffer is not resized here;
// DatagramWriter enlarges it at the next flush if needed. The minimum of 50 leaves 26 bytes of
// payload.
int Engine::setMtu(int mtu) {
    if (mtu < static_cast<int>(kMinMtu)) {
        return -1;
    }
    mtu_ = static_cast<uint32_t>(mtu);
    mss_ = mtu_ - kOverhead;
    return 0;
}

}  // namespace zuva::kcp
