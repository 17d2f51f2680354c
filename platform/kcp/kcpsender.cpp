#include "kcpsender.h"

#include <algorithm>

namespace zuva::kcp {

int Sender::queueMessage(const char* data, int len, uint32_t mss, bool stream)
{
    if (len < 0 || (data == nullptr && len > 0)) {
        return -1;
    }
    if (stream) {
        // A stream has no message borders: top up the last queued segment first.
        if (!queue_.empty() && queue_.back().data.size() < mss) {
            OutgoingSegment& last = queue_.back();
            const size_t room = mss - last.data.size();
            const size_t take = std::min(room, static_cast<size_t>(len));
            last.data.insert(last.data.end(), data, data + take);
            last.header.len = static_cast<uint32_t>(last.data.size());
            data += take;
            len -= static_cast<int>(take);
        }
        if (len == 0) {
            return 0;
        }
    }
    const uint32_t length = static_cast<uint32_t>(len);
    const uint32_t count = length <= mss ? 1 : (length + mss - 1) / mss;
    if (!stream && count > kMaxMessageFragments) {
        return -2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = std::min(static_cast<uint32_t>(len), mss);
        OutgoingSegment segment;
        segment.data.assign(data, data + size);
        segment.header.len = size;
        segment.header.frg = stream ? 0 : static_cast<uint8_t>(count - i - 1);
        queue_.push_back(std::move(segment));
        data += size;
        len -= static_cast<int>(size);
    }
    return 0;
}

void Sender::refreshUna()
{
    una_ = inFlight_.empty() ? nextSn_ : inFlight_.begin()->first;
}

void Sender::acknowledgeBelow(uint32_t una)
{
    if (seqDiff(una, nextSn_) > 0) {
        return; // claims segments never sent: a forged una must not discard data in flight
    }
    while (!inFlight_.empty() && seqDiff(inFlight_.begin()->first, una) < 0) {
        inFlight_.erase(inFlight_.begin());
    }
    refreshUna();
}

void Sender::acknowledge(uint32_t sn)
{
    if (seqDiff(sn, una_) < 0 || seqDiff(sn, nextSn_) >= 0) {
        return;
    }
    inFlight_.erase(sn);
    refreshUna();
}

void Sender::countLaterAck(uint32_t sn, uint32_t ts)
{
    if (seqDiff(sn, una_) < 0 || seqDiff(sn, nextSn_) >= 0) {
        return;
    }
    for (auto& [segmentSn, segment] : inFlight_) {
        if (seqDiff(segmentSn, sn) >= 0) {
            break;
        }
        // Only a segment sent after this one's last transmission tells that this one was lost.
        if (seqDiff(ts, segment.header.ts) >= 0) {
            ++segment.fastAck;
        }
    }
}

void Sender::admit(uint32_t window, uint32_t conv, uint32_t now)
{
    while (!queue_.empty() && seqDiff(nextSn_, una_ + window) < 0) {
        OutgoingSegment segment = std::move(queue_.front());
        queue_.pop_front();
        segment.header.conv = conv;
        segment.header.cmd = kCmdPush;
        segment.header.sn = nextSn_++;
        segment.header.ts = now;
        segment.resendAt = now;
        segment.transmissions = 0;
        segment.fastAck = 0;
        const uint32_t sn = segment.header.sn;
        inFlight_.emplace_hint(inFlight_.end(), sn, std::move(segment));
    }
    refreshUna();
}

bool Sender::nextResend(uint32_t& at) const
{
    bool any = false;
    for (const auto& entry : inFlight_) {
        const OutgoingSegment& segment = entry.second;
        if (!any || seqDiff(segment.resendAt, at) < 0) {
            at = segment.resendAt;
            any = true;
        }
    }
    return any;
}

} // namespace zuva::kcp
