#pragma once

// A frame number painted into a grey I420 picture as a row of black and white luma blocks, large
// enough to survive VP8 encoding, and read back from a decoded picture.

#include <cstring>
#include <vector>

namespace e2e {

class FrameCounter {
public:
    static constexpr int kBits = 16;
    static constexpr int kBlock = 32;
    static constexpr unsigned char kGrey = 128, kBlack = 16, kWhite = 235;

    // A width x height I420 picture carrying the number.
    static std::vector<unsigned char> paint(unsigned number, int width, int height) {
        std::vector<unsigned char> frame(static_cast<size_t>(width) * height * 3 / 2, kGrey);
        for (int bit = 0; bit < kBits; ++bit) {
            const unsigned char luma = (number >> bit) & 1 ? kWhite : kBlack;
            for (int y = 0; y < kBlock; ++y) std::memset(&frame[y * width + bit * kBlock + 4], luma, kBlock);
        }
        return frame;
    }

    // The number in a decoded picture (the centre of each block decides its bit).
    static unsigned read(const unsigned char* frame, int width) {
        unsigned number = 0;
        for (int bit = 0; bit < kBits; ++bit) {
            int sum = 0;
            for (int y = 8; y < 24; ++y)
                for (int x = 8; x < 24; ++x) sum += frame[y * width + bit * kBlock + 4 + x];
            if (sum / 256 > kGrey) number |= 1u << bit;
        }
        return number;
    }
};

}  // namespace e2e
