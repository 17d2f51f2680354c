#include "zvvolumescale.h"

#include <cstdint>

namespace zuva {

namespace {
constexpr int32_t kRawFull = 255;
constexpr int32_t kRawAtFullPercent = 254;
constexpr int32_t kPercentFull = 100;
}  // namespace

int ZvVolumeScale::toRaw(int percent) {
    // The product in 32 bits, wrapping instead of overflowing for absurd inputs.
    const int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(percent) * static_cast<uint32_t>(kRawFull));
    // 25500 up to 25599 only comes from 100 %, which stays just below full scale.
    if (static_cast<uint32_t>(raw) - static_cast<uint32_t>(kPercentFull * kRawFull) <
        static_cast<uint32_t>(kPercentFull)) {
        return kRawAtFullPercent;
    }
    return raw / kPercentFull;
}

int ZvVolumeScale::toPercent(unsigned raw) { return static_cast<int>(raw * kPercentFull / kRawFull); }

}  // namespace zuva
