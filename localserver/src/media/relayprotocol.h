#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The relay's datagrams: RTP/RTCP media, the relay's own control datagrams ("ZVRL"), and anything
// else, which is echoed. Layout and rules: localserver/README.md, "Media relay protocol".
namespace orvane {
namespace localserver {
namespace relay {

constexpr uint8_t kControlMagic[4] = {0x5A, 0x56, 0x52, 0x4C};  // "ZVRL"
constexpr uint8_t kControlVersion = 1;
// Magic, version, type, request id.
constexpr size_t kControlHeaderBytes = 10;
constexpr size_t kRtpHeaderBytes = 12;
constexpr size_t kRtcpMinBytes = 8;
constexpr int kMaxPublishSsrcs = 4;
constexpr int kMaxPlaySsrcs = 8;

enum class DatagramKind { Rtp, Rtcp, Control, Other };

enum ControlType : uint8_t {
    kPublish = 0x01,
    kPlay = 0x02,
    kKeepAlive = 0x03,
    kStop = 0x04,
    kAccept = 0x81,
    kRefuse = 0x82,
    kAlive = 0x83,
};

enum RefuseReason : uint8_t {
    kRefuseLimits = 1,
    kRefusePublishedElsewhere = 2,
    kRefuseVersion = 3,
    kRefuseMalformed = 4,
    kRefuseByFault = 5,
};

// The SSRCs one control body names, read without allocating.
struct SsrcList {
    uint32_t ssrc[kMaxPlaySsrcs] = {};
    int count = 0;
};

// The fixed part of a control datagram; `body` points into the datagram.
struct ControlHeader {
    uint8_t version = 0;
    uint8_t type = 0;
    uint32_t requestId = 0;
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
};

uint32_t readU32(const uint8_t* data);
void writeU32(uint8_t* data, uint32_t value);

// Media by the top two bits of the first byte (version 2); RTCP among media by the packet type in
// the second byte (200..206, as rtcp-mux demultiplexing does); control by the "ZVRL" magic.
DatagramKind classify(const uint8_t* data, size_t size);

// False when the datagram is shorter than the control header.
bool readControlHeader(const uint8_t* data, size_t size, ControlHeader& header);
// Reads "uint8 n, n x uint32" that fills the body exactly, with 1 <= n <= maxCount.
bool readSsrcList(const uint8_t* body, size_t size, int maxCount, SsrcList& list);
// Writes an answer (type, request id, then for REFUSE the reason and text) into `out`; returns its size.
size_t writeAnswer(uint8_t* out, size_t capacity, uint8_t type, uint32_t requestId, uint8_t reason = 0,
                   const char* text = nullptr);
// A control datagram (tests and peers build requests with it).
std::string controlRequest(uint8_t type, uint32_t requestId, const SsrcList& list, uint8_t version = kControlVersion);

// The SSRC of an RTP packet; false when the header (with its CSRC list) does not fit.
bool rtpSsrc(const uint8_t* data, size_t size, uint32_t& ssrc);
// The sequence number of an RTP packet whose SSRC `rtpSsrc` could read.
uint16_t rtpSequence(const uint8_t* data);
// The sequence numbers a receiver's generic NACKs (RTCP 205, format 1) ask of `mediaSsrc`, each
// lost packet id with its bitmask of the 16 after it, in order, at most `capacity`; -1 when malformed.
int rtcpNackedSequences(const uint8_t* data, size_t size, uint32_t mediaSsrc, uint16_t* out, int capacity);
// The sender SSRC of a compound RTCP packet's first packet; false when malformed (each packet's
// length must fit inside the datagram).
bool rtcpSenderSsrc(const uint8_t* data, size_t size, uint32_t& ssrc);
// The media SSRCs a receiver's RTCP names (report blocks, feedback media source, FIR entries), in
// order, at most `capacity`; -1 when malformed.
int rtcpMediaSsrcs(const uint8_t* data, size_t size, uint32_t* out, int capacity);

}  // namespace relay
}  // namespace localserver
}  // namespace orvane
