/*
 * Builds RTCP packets as byte vectors, reads compound packets back into a Packet, and keeps
 * receive statistics. At a receiver, onPacket and onSenderReport feed ReceiverStats, makeBlock
 * turns its counts into a report block and receiverReport serialises that. At the media sender,
 * parse recovers the block and roundTripMs compares the sender-report time it echoes with
 * ntpMiddleNow. ReceiverStats takes no lock, so calls on one object must not overlap.
 */
#include "rtcpreports.h"

#include <cmath>

#include "bigendian.h"

namespace ave {
namespace rtcp {
namespace {

constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kTransportFeedback = 205;
constexpr uint8_t kPayloadFeedback = 206;
constexpr uint8_t kGenericNackFormat = 1;
constexpr uint8_t kPictureLossFormat = 1;
// Seconds from the NTP epoch (1900) to the Unix epoch (1970).
constexpr uint64_t kNtpUnixOffset = 2208988800ull;

// `words` counts the whole packet in 32-bit words, this header included, but the wire holds one
// less: a receiver report of 8 words writes 7.
void putHeader(std::vector<uint8_t>& out, uint8_t count, uint8_t type, size_t words) {
    out.push_back(static_cast<uint8_t>(0x80 | (count & 0x1F)));
    out.push_back(type);
    out.push_back(static_cast<uint8_t>((words - 1) >> 8));
    out.push_back(static_cast<uint8_t>(words - 1));
}

void putBlock(std::vector<uint8_t>& out, const ReportBlock& block) {
    putU32(out, block.ssrc);
    // The count travels as 24-bit two's complement, so -1 becomes 0xFFFFFF; readBlock extends the
    // sign again.
    const uint32_t lost = static_cast<uint32_t>(block.cumulativeLost) & 0xFFFFFF;
    putU32(out, (uint32_t(block.fractionLost) << 24) | lost);
    putU32(out, block.highestSequence);
    putU32(out, block.jitter);
    putU32(out, block.lastSenderReport);
    putU32(out, block.delaySinceLastSenderReport);
}

ReportBlock readBlock(const uint8_t* data) {
    ReportBlock block;
    block.ssrc = getU32(data);
    block.fractionLost = data[4];
    uint32_t lost = getU32(data + 4) & 0xFFFFFF;
    block.cumulativeLost = (lost & 0x800000) ? static_cast<int32_t>(lost | 0xFF000000) : static_cast<int32_t>(lost);
    block.highestSequence = getU32(data + 8);
    block.jitter = getU32(data + 12);
    block.lastSenderReport = getU32(data + 16);
    block.delaySinceLastSenderReport = getU32(data + 20);
    return block;
}

uint64_t ntpNow() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    uint64_t seconds = static_cast<uint64_t>(micros / 1000000) + kNtpUnixOffset;
    // Scales microseconds to 1/2^32 s: 500000 gives 0x80000000. The remainder is below 2^20, so
    // the shift fits 64 bits.
    uint64_t fraction = (static_cast<uint64_t>(micros % 1000000) << 32) / 1000000;
    return (seconds << 32) | fraction;
}

}  // namespace

// Keeps the low 16 bits of the seconds and the high 16 of the fraction, so it wraps every 65536 s.
uint32_t ntpMiddleNow() { return static_cast<uint32_t>(ntpNow() >> 16); }

std::vector<uint8_t> senderReport(uint32_t ssrc, uint32_t rtpTimestamp, uint32_t packets, uint32_t octets) {
    std::vector<uint8_t> out;
    putHeader(out, 0, kSenderReport, 7);
    putU32(out, ssrc);
    const uint64_t ntp = ntpNow();
    putU32(out, static_cast<uint32_t>(ntp >> 32));
    putU32(out, static_cast<uint32_t>(ntp));
    putU32(out, rtpTimestamp);
    putU32(out, packets);
    putU32(out, octets);
    return out;
}

std::vector<uint8_t> receiverReport(uint32_t senderSsrc, const ReportBlock& block) {
    std::vector<uint8_t> out;
    putHeader(out, 1, kReceiverReport, 8);
    putU32(out, senderSsrc);
    putBlock(out, block);
    return out;
}

std::vector<uint8_t> pictureLossIndication(uint32_t senderSsrc, uint32_t mediaSsrc) {
    std::vector<uint8_t> out;
    putHeader(out, kPictureLossFormat, kPayloadFeedback, 3);
    putU32(out, senderSsrc);
    putU32(out, mediaSsrc);
    return out;
}

std::vector<uint8_t> genericNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& sequences) {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // (lost id, bitmask of the 16 after it)
    for (uint16_t sequence : sequences) {
        bool packed = false;
        for (auto& [lost, mask] : entries) {
            // The distance is modulo 65536, so packing works across the wrap: 2 after 65535 is 3.
            // Losses 100, 101 and 103 become one entry, 100 with mask 0x0005; a repeated number
            // adds nothing.
            const uint16_t after = static_cast<uint16_t>(sequence - lost);
            if (after == 0) packed = true;
            if (after >= 1 && after <= 16) {
                mask = static_cast<uint16_t>(mask | (1u << (after - 1)));
                packed = true;
            }
            if (packed) break;
        }
        if (!packed) entries.emplace_back(sequence, 0);
    }
    std::vector<uint8_t> out;
    if (entries.empty()) return out;
    putHeader(out, kGenericNackFormat, kTransportFeedback, 3 + entries.size());
    putU32(out, senderSsrc);
    putU32(out, mediaSsrc);
    for (const auto& [lost, mask] : entries) putU32(out, uint32_t(lost) << 16 | mask);
    return out;
}

// Appends to `packet` without clearing it, and on false the entries read before the bad part
// remain there.
bool parse(const uint8_t* data, size_t size, Packet& packet) {
    size_t offset = 0;
    while (offset + 4 <= size) {
        const uint8_t* header = data + offset;
        if ((header[0] & 0xC0) != 0x80) return false;
        const uint8_t count = header[0] & 0x1F;
        const uint8_t type = header[1];
        // The field holds words minus one, so length is at least 4 and the loop advances even when
        // the field is 0.
        const size_t length = (size_t(getU16(header + 2)) + 1) * 4;
        if (offset + length > size) return false;
        const uint8_t* body = header + 4;
        const size_t bodySize = length - 4;
        // Stays 0 for packets without report blocks; otherwise it is the body offset of the first
        // block.
        size_t blocksAt = 0;
        if (type == kSenderReport && bodySize >= 24) {
            packet.senderReports.emplace_back(
                getU32(body), static_cast<uint32_t>((getU32(body + 4) << 16) | (getU32(body + 8) >> 16)));
            blocksAt = 24;
        } else if (type == kReceiverReport && bodySize >= 4) {
            blocksAt = 4;
        } else if (type == kPayloadFeedback && count == kPictureLossFormat && bodySize >= 8) {
            packet.pictureLossSsrcs.push_back(getU32(body + 4));
        } else if (type == kTransportFeedback && count == kGenericNackFormat && bodySize >= 8) {
            const uint32_t media = getU32(body + 4);
            for (size_t at = 8; at + 4 <= bodySize; at += 4) {
                const uint16_t lost = getU16(body + at);
                const uint16_t mask = getU16(body + at + 2);
                // Bit -1 stands for the lost id itself and bit 0 for the number after it: 100 with
                // mask 0x0005 yields 100, 101 and 103.
                for (int bit = -1; bit < 16 && packet.nacks.size() < kMaxNacks; ++bit) {
                    if (bit < 0 || (mask & (1u << bit))) packet.nacks.emplace_back(media, uint16_t(lost + 1 + bit));
                }
            }
        }
        if (blocksAt) {
            // The header's count is only a claim, so the body size also bounds the loop.
            for (size_t i = 0; i < count && blocksAt + 24 <= bodySize; ++i, blocksAt += 24)
                packet.blocks.push_back(readBlock(body + blocksAt));
        }
        offset += length;
    }
    // One to three leftover bytes fail here, while an empty input passes.
    return offset == size;
}

uint32_t roundTripMs(const ReportBlock& block, uint32_t nowNtpMiddle) {
    if (block.lastSenderReport == 0) return 0;
    const uint32_t rtt = nowNtpMiddle - block.lastSenderReport - block.delaySinceLastSenderReport;
    // A negative result wraps to a large unsigned value and is caught here. Otherwise 0x8000 units
    // become 500 ms.
    if (rtt > 0x7FFFFFFF) return 0;  // clocks disagree by more than the round trip
    return static_cast<uint32_t>((uint64_t(rtt) * 1000) >> 16);
}

// Leaves received_ at 0 because onPacket then counts this packet itself; jitter_ and the last
// sender report are kept.
void ReceiverStats::restart(uint16_t sequence) {
    started_ = true;
    jumped_ = false;
    maxSequence_ = sequence;
    baseSequence_ = sequence;
    cycles_ = 0;
    received_ = 0;
    expectedPrior_ = 0;
    receivedPrior_ = 0;
    haveTransit_ = false;  // the restarted sender's timestamps start elsewhere too
}

void ReceiverStats::onPacket(uint16_t sequence, uint32_t rtpTimestamp, Clock::time_point arrival) {
    if (!started_) {
        restart(sequence);
    } else {
        const uint16_t delta = static_cast<uint16_t>(sequence - maxSequence_);
        if (delta < kMaxDropout) {
            // A smaller number with a small forward delta means the 16-bit counter wrapped: 65535
            // to 2 is a delta of 3.
            if (sequence < maxSequence_) cycles_ += 0x10000;
            maxSequence_ = sequence;
            jumped_ = false;
        } else if (delta <= 0xFFFF - kMaxMisorder) {
            // Reached for numbers 3000 or more ahead, or more than 100 behind.
            if (!jumped_ || sequence != afterJump_) {
                // A stray packet, or the first of a restarted sender: counted only once the next
                // one follows it.
                jumped_ = true;
                afterJump_ = static_cast<uint16_t>(sequence + 1);
                return;
            }
            restart(sequence);
        }
        // else a duplicate or a packet out of order by less than kMaxMisorder: counted, as received.
    }
    ++received_;
    const int64_t arrivalUnits =
        std::chrono::duration_cast<std::chrono::microseconds>(arrival - origin_).count() * clockRate_ / 1000000;
    // The two clocks have unrelated origins, so only the change in transit means anything. At
    // 90000 Hz, packets 30 ms apart with timestamps 1800 apart give d = 900, raising a zero jitter
    // to 56.25.
    const int64_t transit = arrivalUnits - static_cast<int64_t>(rtpTimestamp);
    if (haveTransit_) {
        const double d = std::fabs(static_cast<double>(transit - lastTransit_));
        // Skips leaps of ten seconds or more, such as a timestamp wrap; lastTransit_ still moves,
        // so the next difference is normal.
        if (d < clockRate_ * 10.0) jitter_ += (d - jitter_) / 16.0;
    }
    lastTransit_ = transit;
    haveTransit_ = true;
}

void ReceiverStats::onSenderReport(uint32_t ntpMiddle, Clock::time_point arrival) {
    lastSenderReport_ = ntpMiddle;
    lastSenderReportArrival_ = arrival;
}

// Needs hasPackets() to be true, since the inclusive count below is 1 even before any packet. Call
// it once per report sent, as each call starts a new interval.
ReportBlock ReceiverStats::makeBlock(uint32_t ssrc, Clock::time_point now) {
    ReportBlock block;
    block.ssrc = ssrc;
    const uint32_t extendedMax = cycles_ + maxSequence_;
    // Both ends count: base 65534 and highest 2 after a wrap give 65538 - 65534 + 1 = 5.
    // Duplicates can push received_ above this, making the loss negative.
    const uint32_t expected = extendedMax - baseSequence_ + 1;
    block.cumulativeLost = static_cast<int32_t>(expected - received_);
    const uint32_t expectedInterval = expected - expectedPrior_;
    const uint32_t receivedInterval = received_ - receivedPrior_;
    expectedPrior_ = expected;
    receivedPrior_ = received_;
    const int64_t lostInterval = int64_t(expectedInterval) - int64_t(receivedInterval);
    // One lost of five expected gives 256 / 5 = 51; duplicates outnumbering losses report 0.
    block.fractionLost =
        (expectedInterval == 0 || lostInterval <= 0) ? 0 : static_cast<uint8_t>((lostInterval << 8) / expectedInterval);
    block.highestSequence = extendedMax;
    block.jitter = static_cast<uint32_t>(jitter_);
    block.lastSenderReport = lastSenderReport_;
    if (lastSenderReport_) {
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(now - lastSenderReportArrival_).count();
        // Half a second becomes 32768. Without a sender report both fields stay 0, which
        // roundTripMs reads as unknown.
        block.delaySinceLastSenderReport = static_cast<uint32_t>((delay << 16) / 1000000);
    }
    return block;
}

// Converts timestamp units to milliseconds: 900 at 90000 Hz is 10.
uint32_t ReceiverStats::jitterMs() const { return static_cast<uint32_t>(jitter_ * 1000.0 / clockRate_); }

}  // namespace rtcp
}  // namespace ave
