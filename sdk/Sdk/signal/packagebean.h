#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuva {

// A signalling frame: one type byte, the body length N (signed 32-bit, little-endian) and N bytes
// of JSON. The same on TCP (frames follow each other on the stream) and KCP (one frame per message).
constexpr int kPackageHeaderSize = 5;
// Largest whole frame, header included, either side accepts.
constexpr int kMaxPackageSize = 100000;
constexpr int kMaxPackageBodySize = kMaxPackageSize - kPackageHeaderSize;

// Packet types, client to server.
constexpr char C2S_SUBSCRIBE = 0x51;      // 'Q'
constexpr char C2S_BROADCAST_RPC = 0x53;  // 'S'
constexpr char C2S_UNICAST_RPC = 0x54;    // 'T'
constexpr char C2S_BROADCAST_PKG = 0x55;  // 'U'
constexpr char C2S_UNICAST_PKG = 0x56;    // 'V'
constexpr char C2S_PING = static_cast<char>(0xFC);

// Packet types, server to client.
constexpr char S2C_PONG = static_cast<char>(0xFD);
constexpr char S2C_SESSION = 0x52;           // 'R'
constexpr char S2C_INDEX = 0x60;             // '`'
constexpr char S2C_USER_IN = 0x61;           // 'a'
constexpr char V2_S2C_OFF = 0x62;            // 'b'
constexpr char S2C_USER_NUM = 0x63;          // 'c'
constexpr char S2C_USER_UPDATE = 0x64;       // 'd'
constexpr char S2C_USER_OUT = 0x65;          // 'e'
constexpr char S2C_CHAT = 0x66;              // 'f'
constexpr char S2C_USER_DISCONNECT = 0x67;   // 'g'
constexpr char S2C_RPC = 0x68;               // 'h'
constexpr char S2C_STATUS_ADD = 0x69;        // 'i'
constexpr char S2C_STATUS_DELETE = 0x70;     // 'p'
constexpr char V3_S2C_STATUS_UPDATE = 0x71;  // 'q'
constexpr char S2C_PKG = 0x72;               // 'r'

// One signalling packet in memory.
class PackageBean {
public:
    // The empty packet: no bytes, type 0, length 0.
    PackageBean() = default;
    // Writer: builds the frame of `type` and `body`.
    PackageBean(char type, const std::string& body);
    // Reader: takes one received frame of `count` bytes. A negative length, or a frame shorter than
    // its header or its announced body, gives a packet of type 0 with an empty body.
    PackageBean(const char* bytes, int count);

    // The body length field of a frame header (at least kPackageHeaderSize bytes).
    static int32_t readBodyLength(const char* header);

    std::vector<char> frameBuffer;  // the whole frame, header included
    std::string body;
    char type = 0;
    int32_t bodyLength = 0;
};

}  // namespace zuva
