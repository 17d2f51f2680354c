// The capture layer's own BGRA to NV12 / I420 conversion against the colour equations computed in
// floating point, for each colour space and range the engine's video set-ups use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bgraconvert.h"

namespace {

struct Case {
    bool bt709;
    bool fullRange;
    bool nv12;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.bt709 ? "Bt709" : "Bt601") + (info.param.fullRange ? "Full" : "Limited") +
           (info.param.nv12 ? "Nv12" : "I420");
}

// Y, U, V of one RGB colour (components 0..255), unrounded.
void reference(double r, double g, double b, const Case& c, double* y, double* u, double* v) {
    const double kr = c.bt709 ? 0.2126 : 0.299, kb = c.bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double luma = kr * r + kg * g + kb * b;
    const double scaleY = c.fullRange ? 1 : 219.0 / 255, scaleC = c.fullRange ? 1 : 224.0 / 255;
    *y = (c.fullRange ? 0 : 16) + luma * scaleY;
    *u = std::min(255.0, 128 + (b - luma) / (2 * (1 - kb)) * scaleC);
    *v = std::min(255.0, 128 + (r - luma) / (2 * (1 - kr)) * scaleC);
}

class CaptureConversion : public testing::TestWithParam<Case> {};

// Random pixels (and the extremes black, white, pure red and blue) on lines with padding: every luma
// sample within one step of the equation, every chroma sample within one step of the equation
// applied to its 2x2 block's mean colour.
TEST_P(CaptureConversion, MatchesTheColourEquations) {
    const Case c = GetParam();
    constexpr uint32_t kWidth = 64, kHeight = 18, kLine = kWidth * 4 + 12;
    std::vector<uint8_t> bgra(kLine * kHeight);
    std::mt19937 random(7);
    for (uint8_t& byte : bgra) byte = static_cast<uint8_t>(random());
    const uint32_t extremes[] = {0xff000000, 0xffffffff, 0xffff0000, 0xff0000ff};
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t dy = 0; dy < 2; ++dy)
            for (uint32_t dx = 0; dx < 2; ++dx) std::memcpy(&bgra[dy * kLine + (2 * n + dx) * 4], &extremes[n], 4);

    const uint32_t lumaLine = kWidth + 5, chromaLine = kWidth + 3;
    std::vector<uint8_t> luma(lumaLine * kHeight), first(chromaLine * kHeight / 2), second(chromaLine * kHeight / 2);
    const zvcapture::YuvPlanes planes = {{luma.data(), first.data(), second.data()},
                                         {lumaLine, chromaLine, chromaLine}};
    const zvcapture::YuvCoefficients coefficients = zvcapture::yuvCoefficients(c.bt709, c.fullRange);
    if (c.nv12)
        zvcapture::convertBgraToNv12(bgra.data(), kLine, kWidth, kHeight, coefficients, planes);
    else
        zvcapture::convertBgraToI420(bgra.data(), kLine, kWidth, kHeight, coefficients, planes);

    const auto pixel = [&](uint32_t x, uint32_t y, int channel) { return double(bgra[y * kLine + 4 * x + channel]); };
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            double ry, ru, rv;
            reference(pixel(x, y, 2), pixel(x, y, 1), pixel(x, y, 0), c, &ry, &ru, &rv);
            ASSERT_NEAR(luma[y * lumaLine + x], ry, 1.0) << x << "," << y;
        }
    for (uint32_t y = 0; y < kHeight / 2; ++y)
        for (uint32_t x = 0; x < kWidth / 2; ++x) {
            double mean[3] = {0, 0, 0};
            for (int channel = 0; channel < 3; ++channel)
                for (uint32_t dy = 0; dy < 2; ++dy)
                    for (uint32_t dx = 0; dx < 2; ++dx) mean[channel] += pixel(2 * x + dx, 2 * y + dy, channel) / 4;
            double ry, ru, rv;
            reference(mean[2], mean[1], mean[0], c, &ry, &ru, &rv);
            const uint8_t u = c.nv12 ? first[y * chromaLine + 2 * x] : first[y * chromaLine + x];
            const uint8_t v = c.nv12 ? first[y * chromaLine + 2 * x + 1] : second[y * chromaLine + x];
            ASSERT_NEAR(u, ru, 1.0) << x << "," << y;
            ASSERT_NEAR(v, rv, 1.0) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureConversion,
                         testing::Values(Case{true, false, true}, Case{true, true, true}, Case{false, false, true},
                                         Case{false, true, false}, Case{true, false, false}),
                         caseName);

}  // namespace
