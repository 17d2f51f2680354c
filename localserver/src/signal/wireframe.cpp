/*
 * Builds and reads the frame header byte by byte, so the result does not depend on the machine's
 * byte order.
 */
#include "wireframe.h"

namespace orvane {
namespace localserver {
namespace wire {

std::vector<char> frame(char type, const std::string& body) {
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::vector<char> bytes;
    bytes.reserve(kHeaderSize + body.size());
    bytes.push_back(type);
    // A body of 300 bytes (0x012C) gives the length bytes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

int32_t bodyLength(const char* frame) {
    // Unsigned bytes keep values from 0x80 up from sign-extending into the higher bits.
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame + 1);
    const uint32_t value =
        uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

}  // namespace wire
}  // namespace localserver
}  // namespace orvane
