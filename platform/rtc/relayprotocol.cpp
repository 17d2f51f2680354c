/*
 * Tells control, RTCP and RTP datagrams on the shared socket apart, and writes and reads the
 * control messages. Multi-byte numbers are big-endian.
 */
#include "relayprotocol.h"

#include "bigendian.h"

namespace ave {
namespace relay {
namespace {

constexpr uint8_t kMagic[4] = {0x5A, 0x56, 0x52, 0x4C};
constexpr size_t kRtpHeaderBytes = 12;
constexpr size_t kRtcpHeaderBytes = 8;

}  // namespace

Kind classify(const uint8_t* data, size_t size) {
    if (size >= 4 && data[0] == kMagic[0] && data[1] == kMagic[1] && data[2] == kMagic[2] && data[3] == kMagic[3])
        return Kind::Control;
    if (size >= kRtcpHeaderBytes && (data[0] & 0xC0) == 0x80) {
        // With the marker bit set, RTP payload types 72 to 78 would give the same byte values, 200
        // to 206, and be taken for RTCP; type 96 with the marker gives 224 and stays RTP.
        if (data[1] >= 200 && data[1] <= 206) return Kind::Rtcp;
        if (size >= kRtpHeaderBytes) return Kind::Rtp;
    }
    return Kind::Other;
}

std::vector<uint8_t> request(Type type, uint32_t requestId, const std::vector<uint32_t>& ssrcs) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    out.push_back(type);
    putU32(out, requestId);
    // The count is one byte, so at most 255 SSRCs fit. With two, the datagram is 4 + 1 + 1 + 4 + 1
    // + 8 = 19 bytes.
    out.push_back(static_cast<uint8_t>(ssrcs.size()));
    for (uint32_t ssrc : ssrcs) putU32(out, ssrc);
    return out;
}

bool parseAnswer(const uint8_t* data, size_t size, Answer& answer) {
    // On false the caller's answer is left untouched.
    if (size < kHeaderBytes || classify(data, size) != Kind::Control || data[4] != kVersion) return false;
    const uint8_t type = data[5];
    if (type != kAccept && type != kRefuse && type != kAlive) return false;
    answer.type = static_cast<Type>(type);
    answer.requestId = getU32(data + 6);
    answer.reason = (type == kRefuse && size > kHeaderBytes) ? data[kHeaderBytes] : 0;
    return true;
}

uint16_t rtpSequence(const uint8_t* data) { return getU16(data + 2); }

uint32_t rtpTimestamp(const uint8_t* data) { return getU32(data + 4); }

uint32_t rtpSsrc(const uint8_t* data) { return getU32(data + 8); }

}  // namespace relay
}  // namespace ave
