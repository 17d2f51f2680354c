#include "kcpreceiver.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zuva::kcp {

uint16_t Receiver::unusedWindow() const
{
    if (queue_.size() >= window_) {
        return 0;
    }
    return static_cast<uint16_t>(std::min<size_t>(window_ - queue_.size(), 0xFFFF));
}

void Receiver::onPush(const SegmentHeader& header, const char* data)
{
    if (seqDiff(header.sn, next_ + window_) >= 0) {
        return; // beyond the window: neither kept nor acknowledged
    }
    if (acks_.size() < kMaxPendingAcks) {
        acks_.push_back({header.sn, header.ts});
    }
    if (seqDiff(header.sn, next_) < 0) {
        return; // already delivered; the ack above tells the peer again
    }
    auto [at, added] = buffer_.try_emplace(header.sn);
    if (!added) {
        return; // duplicate
    }
    at->second.sn = header.sn;
    at->second.frg = header.frg;
    at->second.data.assign(data, data + header.len);
    moveReady();
}

void Receiver::moveReady()
{
    while (!buffer_.empty() && buffer_.begin()->first == next_ && queue_.size() < window_) {
        queue_.push_back(std::move(buffer_.begin()->second));
        buffer_.erase(buffer_.begin());
        ++next_;
    }
}

int Receiver::peekSize() const
{
    size_t size = 0;
    for (const IncomingSegment& segment : queue_) {
        size += segment.data.size();
        if (size > static_cast<size_t>(INT_MAX)) {
            return -1; // cannot be reported, so it is never handed out
        }
        if (segment.frg == 0) {
            return static_cast<int>(size);
        }
    }
    return -1;
}

int Receiver::take(char* buffer, int len)
{
    if (queue_.empty()) {
        return -1;
    }
    const int size = peekSize();
    if (size < 0) {
        return -2;
    }
    if (size > len || (buffer == nullptr && size > 0)) {
        return -3;
    }
    const bool wasFull = queue_.size() >= window_;
    char* out = buffer;
    for (;;) {
        IncomingSegment& segment = queue_.front();
        const bool last = segment.frg == 0;
        if (!segment.data.empty()) {
            std::memcpy(out, segment.data.data(), segment.data.size());
            out += segment.data.size();
        }
        queue_.pop_front();
        if (last) {
            break;
        }
    }
    moveReady();
    if (wasFull && queue_.size() < window_) {
        windowReopened_ = true;
    }
    return size;
}

bool Receiver::takeWindowReopened()
{
    const bool reopened = windowReopened_;
    windowReopened_ = false;
    return reopened;
}

} // namespace zuva::kcp
