/*
 * Keeps sent packets in a ring indexed by sequence number modulo kPackets; store overwrites
 * whatever the slot held and take copies it out, both under one mutex.
 */
#include "retransmithistory.h"

#include <cstring>

namespace ave {

void RetransmitHistory::store(const uint8_t* data, size_t size) {
    if (size < 12 || size > kMaxPacketBytes) return;
    const uint16_t sequence = static_cast<uint16_t>(data[2] << 8 | data[3]);
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[sequence % kPackets];
    entry.used = true;
    entry.sequence = sequence;
    entry.size = static_cast<uint16_t>(size);
    entry.resentAt = Clock::time_point{};
    std::memcpy(entry.bytes.data(), data, size);
}

bool RetransmitHistory::take(uint16_t sequence, std::vector<uint8_t>& out, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[sequence % kPackets];
    // The slot may hold a packet 512 numbers away, such as 600 instead of 88, so the full number
    // must match.
    if (!entry.used || entry.sequence != sequence) return false;
    if (entry.resentAt != Clock::time_point{} && now - entry.resentAt < kResendGap) return false;
    entry.resentAt = now;
    out.assign(entry.bytes.begin(), entry.bytes.begin() + entry.size);
    return true;
}

}  // namespace ave
