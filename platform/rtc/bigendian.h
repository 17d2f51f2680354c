// Network-order integers in the datagrams the engine builds and reads.
#pragma once

#include <cstdint>
#include <vector>

namespace ave {

// Appends to whatever the vector already holds, highest byte first: 0x01020304 adds 01 02 03 04.
inline void putU32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline uint16_t getU16(const uint8_t* data) { return static_cast<uint16_t>((data[0] << 8) | data[1]); }

// Each byte is widened before its shift; a plain 0x80 shifted by 24 would reach int's sign bit.
// Needs four readable bytes.
inline uint32_t getU32(const uint8_t* data) {
    return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | uint32_t(data[3]);
}

}  // namespace ave
