// The media relay's datagrams as the engine sends and reads them: control requests and answers
// ("ZVRL", version 1, type, request id, body) beside RTP and RTCP on one UDP port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ave {
namespace relay {

constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderBytes = 10;
constexpr size_t kMaxPublishSsrcs = 4;
constexpr size_t kMaxPlaySsrcs = 8;

enum Type : uint8_t {
    kPublish = 0x01,
    kPlay = 0x02,
    kKeepAlive = 0x03,
    kStop = 0x04,
    kAccept = 0x81,
    kRefuse = 0x82,
    kAlive = 0x83,
};

enum class Kind { Rtp, Rtcp, Control, Other };

// What a datagram is, by its first bytes (RTCP by payload type 200..206, as rtcp-mux does).
Kind classify(const uint8_t* data, size_t size);

// A request: header plus uint8 n and n big-endian SSRCs.
std::vector<uint8_t> request(Type type, uint32_t requestId, const std::vector<uint32_t>& ssrcs);

struct Answer {
    Type type = kAccept;
    uint32_t requestId = 0;
    uint8_t reason = 0;  // REFUSE only
};
// Reads an answer; false for anything else (requests, other versions, short datagrams).
bool parseAnswer(const uint8_t* data, size_t size, Answer& answer);

// Fields of an RTP packet (size already checked by classify).
uint16_t rtpSequence(const uint8_t* data);
uint32_t rtpTimestamp(const uint8_t* data);
uint32_t rtpSsrc(const uint8_t* data);

}  // namespace relay
}  // namespace ave
