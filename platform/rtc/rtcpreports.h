// The RTCP the engine sends and reads: sender reports from a publisher, receiver reports,
// picture-loss requests and NACKs from a player, and the receive statistics a receiver report
// carries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ave {
namespace rtcp {

using Clock = std::chrono::steady_clock;

struct ReportBlock {
    uint32_t ssrc = 0;
    uint8_t fractionLost = 0;  // of 256
    int32_t cumulativeLost = 0;
    uint32_t highestSequence = 0;
    uint32_t jitter = 0;                      // RTP timestamp units
    uint32_t lastSenderReport = 0;            // middle 32 bits of the NTP time of the last SR
    uint32_t delaySinceLastSenderReport = 0;  // 1/65536 s
};

struct Packet {
    std::vector<ReportBlock> blocks;                           // from receiver (and sender) reports
    std::vector<uint32_t> pictureLossSsrcs;                    // media SSRCs of PLI feedback
    std::vector<std::pair<uint32_t, uint16_t>> nacks;          // (media SSRC, lost sequence number)
    std::vector<std::pair<uint32_t, uint32_t>> senderReports;  // (SSRC, middle NTP bits)
};

// The wall clock as the middle 32 bits of an NTP timestamp (1/65536 s).
uint32_t ntpMiddleNow();

std::vector<uint8_t> senderReport(uint32_t ssrc, uint32_t rtpTimestamp, uint32_t packets, uint32_t octets);
std::vector<uint8_t> receiverReport(uint32_t senderSsrc, const ReportBlock& block);
std::vector<uint8_t> pictureLossIndication(uint32_t senderSsrc, uint32_t mediaSsrc);
// A generic NACK (RFC 4585) asking for these sequence numbers, packed into lost-id-and-bitmask
// entries; empty when `sequences` is.
std::vector<uint8_t> genericNack(uint32_t senderSsrc, uint32_t mediaSsrc, const std::vector<uint16_t>& sequences);

// Reads a compound packet; false when it is malformed (nothing is read past its end). At most
// kMaxNacks sequence numbers are read from its NACKs.
constexpr size_t kMaxNacks = 1024;
bool parse(const uint8_t* data, size_t size, Packet& packet);

// Round trip from a report block as seen at its receiver (the media sender), ms; 0 when unknown.
uint32_t roundTripMs(const ReportBlock& block, uint32_t nowNtpMiddle);

// Receive statistics of one SSRC (RFC 3550 appendix A.1, A.3 and A.8). A sender that stops and
// starts again (its microphone reset) numbers its packets afresh: a jump of more than kMaxDropout is
// taken as that restart once a second packet follows it, and the counts start again, rather than
// reported as the thousands of packets it skipped.
class ReceiverStats {
public:
    explicit ReceiverStats(uint32_t clockRate) : clockRate_(clockRate) {}
    void onPacket(uint16_t sequence, uint32_t rtpTimestamp, Clock::time_point arrival);
    void onSenderReport(uint32_t ntpMiddle, Clock::time_point arrival);
    bool hasPackets() const { return received_ > 0; }
    // The block for the next report; resets the interval counts.
    ReportBlock makeBlock(uint32_t ssrc, Clock::time_point now);
    uint32_t jitterMs() const;

    static constexpr uint16_t kMaxDropout = 3000;
    static constexpr uint16_t kMaxMisorder = 100;

private:
    void restart(uint16_t sequence);

    uint32_t clockRate_;
    bool started_ = false;
    bool jumped_ = false;          // a packet far off the sequence came; the next must follow it
    uint16_t afterJump_ = 0;
    uint16_t maxSequence_ = 0;
    uint32_t cycles_ = 0;
    uint32_t baseSequence_ = 0;
    uint32_t received_ = 0;
    uint32_t expectedPrior_ = 0, receivedPrior_ = 0;
    double jitter_ = 0;
    bool haveTransit_ = false;
    int64_t lastTransit_ = 0;
    Clock::time_point origin_ = Clock::now();
    uint32_t lastSenderReport_ = 0;
    Clock::time_point lastSenderReportArrival_{};
};

}  // namespace rtcp
}  // namespace ave
