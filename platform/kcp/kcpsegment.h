#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuva::kcp {

// Bytes of header in front of every segment.
constexpr uint32_t kOverhead = 24;

enum Command : uint8_t {
    kCmdPush = 81,
    kCmdAck = 82,
    kCmdWindowAsk = 83,
    kCmdWindowTell = 84,
};

struct SegmentHeader {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;   // message mode: fragments still to follow, 0 on the last
    uint16_t wnd = 0;  // sender's free receive window in segments
    uint32_t ts = 0;   // send time in ms; an ack echoes the acknowledged segment's ts
    uint32_t sn = 0;
    uint32_t una = 0;  // every segment below it has been received
    uint32_t len = 0;
};

// Writes the 24 header bytes, little-endian.
void encodeHeader(const SegmentHeader& header, unsigned char* out);
// Reads 24 header bytes; the caller makes sure they are there.
SegmentHeader decodeHeader(const unsigned char* in);

// Sequence numbers and timestamps wrap around, so they are compared by signed distance.
inline int32_t seqDiff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

// Orders sequence numbers that lie less than half the number space apart, which holds for
// every window this engine keeps.
struct SeqLess {
    bool operator()(uint32_t a, uint32_t b) const { return seqDiff(a, b) < 0; }
};

// A data segment on the sending side, with its retransmission state.
struct OutgoingSegment {
    SegmentHeader header;
    std::vector<char> data;
    uint32_t resendAt = 0;
    uint32_t rto = 0;
    uint32_t fastAck = 0;  // later segments acknowledged since the last transmission
    uint32_t transmissions = 0;
    bool acked = false;  // in flight, but acknowledged out of order
};

// A data segment on the receiving side.
struct IncomingSegment {
    uint32_t sn = 0;
    uint8_t frg = 0;
    bool present = false;  // holds segment sn (a slot is reused for later numbers)
    std::vector<char> data;
};

}  // namespace zuva::kcp
