#pragma once

namespace zuva {

// Converts between the volumes in percent that callers use and the engine's raw 0-255 volumes.
class ZvVolumeScale {
public:
    // percent x 255 / 100, truncated toward zero, except that 100 % gives 254; values outside 0-100
    // are not clamped (101 gives 257, -1 gives -2).
    static int toRaw(int percent);
    // raw x 100 / 255 rounded down, so 254 reads back as 99 and 255 as 100.
    static int toPercent(unsigned raw);
};

}  // namespace zuva
