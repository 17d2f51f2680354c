/*
 * Parses and builds the relay's datagrams with free functions that keep no state. classify() sorts
 * a datagram by its first bytes; the control functions then handle requests and answers, while the
 * RTP and RTCP readers extract the SSRCs and sequence numbers that routing needs. Multi-byte
 * fields are big-endian. The RTCP readers share one walker over compound datagrams, which checks
 * each packet's length before a visitor sees it.
 */
#include "relayprotocol.h"

#include <cstring>

namespace orvane {
namespace localserver {
namespace relay {

namespace {

constexpr uint8_t kRtcpFirst = 200;
constexpr uint8_t kRtcpLast = 206;
constexpr uint8_t kRtcpSenderReport = 200;
constexpr uint8_t kRtcpReceiverReport = 201;
constexpr uint8_t kRtcpTransportFeedback = 205;
constexpr uint8_t kRtcpPayloadFeedback = 206;
constexpr uint8_t kFeedbackFir = 4;
constexpr uint8_t kFeedbackNack = 1;
constexpr size_t kNackEntryBytes = 4;
constexpr size_t kSenderInfoBytes = 20;
constexpr size_t kReportBlockBytes = 24;
constexpr size_t kFeedbackHeaderBytes = 12;
constexpr size_t kFirEntryBytes = 8;

// The top two bits are the version, and 0x80 means version 2, which RTP and RTCP share: 0x81 and
// 0x90 pass, 0x40 does not.
bool isMedia(uint8_t first) { return (first & 0xC0) == 0x80; }

// Calls `visit(packet, packetSize)` for each packet of a compound RTCP datagram; false when one
// does not fit or is no version-2 packet.
template <typename Visit>
bool forEachRtcpPacket(const uint8_t* data, size_t size, Visit visit) {
    size_t offset = 0;
    while (offset < size) {
        if (size - offset < 4 || !isMedia(data[offset])) return false;
        // The length field counts 32-bit words less one, so 7 means 32 bytes. The result is at
        // least 4, which keeps the loop advancing even when the field is 0.
        const size_t length = (static_cast<size_t>(data[offset + 2]) << 8 | data[offset + 3]) * 4 + 4;
        if (length > size - offset) return false;
        // A visitor that returns false ends the walk early, and that still counts as well formed:
        // the packets after it are not checked.
        if (!visit(data + offset, length)) return true;
        offset += length;
    }
    return true;
}

}  // namespace

uint32_t readU32(const uint8_t* data) {
    // The casts come before the shifts because a uint8_t would promote to a signed int, where a
    // high byte of 0x80 or more shifted by 24 reaches the sign bit.
    return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
           static_cast<uint32_t>(data[2]) << 8 | data[3];
}

void writeU32(uint8_t* data, uint32_t value) {
    data[0] = static_cast<uint8_t>(value >> 24);
    data[1] = static_cast<uint8_t>(value >> 16);
    data[2] = static_cast<uint8_t>(value >> 8);
    data[3] = static_cast<uint8_t>(value);
}

DatagramKind classify(const uint8_t* data, size_t size) {
    // The magic is tested before the version bits, so a control datagram is not taken for media
    // whatever its first byte.
    if (size >= sizeof kControlMagic && std::memcmp(data, kControlMagic, sizeof kControlMagic) == 0) {
        return DatagramKind::Control;
    }
    if (size >= 1 && isMedia(data[0])) {
        // The RTCP type sits where RTP keeps its marker bit and payload type, so RTP with the
        // marker set and payload type 72 to 78 reads as RTCP. A single media byte counts as Rtp,
        // and rtpSsrc() then rejects it for its size.
        return size >= 2 && data[1] >= kRtcpFirst && data[1] <= kRtcpLast ? DatagramKind::Rtcp : DatagramKind::Rtp;
    }
    return DatagramKind::Other;
}

// Neither the magic nor the version is checked: classify() covers the first, and the caller must
// judge the second. header.body points into data and lives no longer than that buffer.
bool readControlHeader(const uint8_t* data, size_t size, ControlHeader& header) {
    if (size < kControlHeaderBytes) return false;
    header.version = data[4];
    header.type = data[5];
    header.requestId = readU32(data + 6);
    header.body = data + kControlHeaderBytes;
    header.bodySize = size - kControlHeaderBytes;
    return true;
}

bool readSsrcList(const uint8_t* body, size_t size, int maxCount, SsrcList& list) {
    if (size < 1) return false;
    const int count = body[0];
    // The size must match exactly, so three SSRCs need 13 bytes and trailing bytes are refused.
    // kMaxPlaySsrcs caps the count whatever maxCount allows, and a refused body leaves list
    // untouched.
    if (count < 1 || count > maxCount || count > kMaxPlaySsrcs || size != 1 + 4 * static_cast<size_t>(count)) {
        return false;
    }
    list.count = count;
    for (int i = 0; i < count; ++i) list.ssrc[i] = readU32(body + 1 + 4 * i);
    return true;
}

size_t writeAnswer(uint8_t* out, size_t capacity, uint8_t type, uint32_t requestId, uint8_t reason, const char* text) {
    // The extra byte is room for the refusal reason, which also keeps the subtraction for the text
    // below from wrapping. A return of 0 means nothing was written.
    if (capacity < kControlHeaderBytes + 1) return 0;
    std::memcpy(out, kControlMagic, sizeof kControlMagic);
    out[4] = kControlVersion;
    out[5] = type;
    writeU32(out + 6, requestId);
    size_t size = kControlHeaderBytes;
    if (type == kRefuse) {
        out[size++] = reason;
        const size_t textSize = text ? std::strlen(text) : 0;
        const size_t room = capacity - size;
        // Text that does not fit is cut, and no terminator is written: the returned size marks its
        // end.
        const size_t copied = textSize < room ? textSize : room;
        if (copied > 0) std::memcpy(out + size, text, copied);
        size += copied;
    }
    return size;
}

std::string controlRequest(uint8_t type, uint32_t requestId, const SsrcList& list, uint8_t version) {
    // list.count must already be in range, as it sizes the datagram, indexes list.ssrc and goes
    // out as a single byte.
    std::string datagram(kControlHeaderBytes + 1 + 4 * static_cast<size_t>(list.count), '\0');
    auto* out = reinterpret_cast<uint8_t*>(&datagram[0]);
    std::memcpy(out, kControlMagic, sizeof kControlMagic);
    out[4] = version;
    out[5] = type;
    writeU32(out + 6, requestId);
    out[kControlHeaderBytes] = static_cast<uint8_t>(list.count);
    for (int i = 0; i < list.count; ++i) writeU32(out + kControlHeaderBytes + 1 + 4 * i, list.ssrc[i]);
    return datagram;
}

bool rtpSsrc(const uint8_t* data, size_t size, uint32_t& ssrc) {
    if (size < kRtpHeaderBytes || !isMedia(data[0])) return false;
    // The low four bits count the CSRC entries after the fixed header: a first byte of 0x82 asks
    // for 8 more bytes, and a datagram without them is refused.
    const size_t csrcBytes = 4 * static_cast<size_t>(data[0] & 0x0F);
    if (size < kRtpHeaderBytes + csrcBytes) return false;
    ssrc = readU32(data + 8);
    return true;
}

// Reads without a size check, so call it only once rtpSsrc() has accepted the datagram.
uint16_t rtpSequence(const uint8_t* data) { return static_cast<uint16_t>(data[2] << 8 | data[3]); }

int rtcpNackedSequences(const uint8_t* data, size_t size, uint32_t mediaSsrc, uint16_t* out, int capacity) {
    int count = 0;
    const bool wellFormed = forEachRtcpPacket(data, size, [&](const uint8_t* packet, size_t length) {
        if (packet[1] != kRtcpTransportFeedback || (packet[0] & 0x1F) != kFeedbackNack) return true;
        if (length < kFeedbackHeaderBytes || readU32(packet + 8) != mediaSsrc) return true;
        for (size_t at = kFeedbackHeaderBytes; at + kNackEntryBytes <= length; at += kNackEntryBytes) {
            const uint16_t lost = static_cast<uint16_t>(packet[at] << 8 | packet[at + 1]);
            const uint16_t mask = static_cast<uint16_t>(packet[at + 2] << 8 | packet[at + 3]);
            // Bit -1 stands for the lost packet itself and bit n for the one n + 1 after it: lost
            // 100 with mask 0x0005 gives 100, 101 and 103. The cast wraps 65536 to 0, as RTP
            // sequence numbers do.
            for (int bit = -1; bit < 16; ++bit) {
                if (bit >= 0 && !(mask & (1u << bit))) continue;
                // A full array stops the walk and the result is capacity, not an error.
                if (count == capacity) return false;
                out[count++] = static_cast<uint16_t>(lost + 1 + bit);
            }
        }
        return true;
    });
    // With -1 the array may already hold entries from earlier packets, so ignore it; 0 means a
    // sound datagram without NACKs for this stream.
    return wellFormed ? count : -1;
}

bool rtcpSenderSsrc(const uint8_t* data, size_t size, uint32_t& ssrc) {
    if (size < kRtcpMinBytes) return false;
    // The walk serves only to validate: one bad packet at the end rejects the whole datagram,
    // though the SSRC comes from the first.
    if (!forEachRtcpPacket(data, size, [](const uint8_t*, size_t) { return true; })) return false;
    ssrc = readU32(data + 4);
    return true;
}

// An SSRC named in several blocks is listed each time, so callers must expect duplicates.
int rtcpMediaSsrcs(const uint8_t* data, size_t size, uint32_t* out, int capacity) {
    int count = 0;
    auto add = [&](uint32_t ssrc) {
        if (count < capacity) out[count++] = ssrc;
        return count < capacity;
    };
    const bool wellFormed = forEachRtcpPacket(data, size, [&](const uint8_t* packet, size_t length) {
        const uint8_t type = packet[1];
        const size_t items = packet[0] & 0x1F;
        size_t blocks = 0;
        // Report blocks follow the 8 bytes of header and sender SSRC, and in a sender report 20
        // more of sender info, so they start at 28. Zero marks a packet that is no report.
        if (type == kRtcpSenderReport) blocks = 8 + kSenderInfoBytes;
        if (type == kRtcpReceiverReport) blocks = 8;
        if (blocks > 0) {
            // Both the announced count and the real length bound the loop: a 76-byte sender report
            // that claims three blocks yields two.
            for (size_t i = 0; i < items && blocks + (i + 1) * kReportBlockBytes <= length; ++i) {
                if (!add(readU32(packet + blocks + i * kReportBlockBytes))) return false;
            }
        } else if ((type == kRtcpTransportFeedback || type == kRtcpPayloadFeedback) && length >= kFeedbackHeaderBytes) {
            const uint32_t mediaSource = readU32(packet + 8);
            if (mediaSource != 0) return add(mediaSource);
            // A FIR names its media in the entries, not in the header.
            if (type == kRtcpPayloadFeedback && items == kFeedbackFir) {
                for (size_t at = kFeedbackHeaderBytes; at + kFirEntryBytes <= length; at += kFirEntryBytes) {
                    if (!add(readU32(packet + at))) return false;
                }
            }
        }
        return true;
    });
    return wellFormed ? count : -1;
}

}  // namespace relay
}  // namespace localserver
}  // namespace orvane
