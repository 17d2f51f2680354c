// Time per frame of the capture layer's colour conversion (the composed 1280x720 BGRA picture to
// NV12, BT.709 limited range, as the recorder's video set-up asks) against swscale with the settings
// the layer uses where it scales. One thread, the same noise picture for both, in turns.
//
//   conversion_bench [--frames 300]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
extern "C" {
#include <libswscale/swscale.h>
}

#include "bgraconvert.h"

namespace {

// Both sizes are even, as 4:2:0 chroma needs: one chroma pair covers two by two pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Taking the callable as a template parameter lets the compiler inline it, so the loop adds next
// to nothing to the time. `frames` must not be 0.
template <typename Convert>
double msPerFrame(int frames, Convert convert) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) convert();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    for (int n = 1; n + 1 < argc; ++n)
        if (std::strcmp(argv[n], "--frames") == 0) frames = std::max(10, std::atoi(argv[n + 1]));
    std::vector<uint8_t> picture(kWidth * kHeight * 4);
    std::mt19937 random(1);
    // The fixed seed gives the same noise in each run.
    for (uint8_t& byte : picture) byte = static_cast<uint8_t>(random() >> 24);
    // NV12 keeps full-size luma and interleaved chroma at half the height: 921,600 and 460,800
    // bytes.
    std::vector<uint8_t> luma(kWidth * kHeight), chroma(kWidth * kHeight / 2);

    const zvcapture::YuvCoefficients coefficients = zvcapture::yuvCoefficients(true, false);
    // The third plane stays empty because both chroma parts share the second. Its rows hold 640
    // pairs, so they are 1280 bytes long too.
    const zvcapture::YuvPlanes planes = {{luma.data(), chroma.data(), nullptr}, {kWidth, kWidth, 0}};
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_NV12,
                                        SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
    // Full range in, limited range out, with brightness 0 and contrast and saturation at 1.0 in
    // 16.16 fixed point, to match the layer's output.
    sws_setColorspaceDetails(scaler, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    const uint8_t* const input[] = {picture.data()};
    const int inputLinesize[] = {kWidth * 4};
    uint8_t* const output[] = {luma.data(), chroma.data()};
    const int outputLinesize[] = {kWidth, kWidth};

    double own = 0, swscale = 0;
    // Taking turns spreads changes in clock speed or machine load over both converters.
    for (int round = 0; round < 3; ++round) {
        own += msPerFrame(frames, [&] {
            zvcapture::convertBgraToNv12(picture.data(), kWidth * 4, kWidth, kHeight, coefficients, planes);
        });
        swscale += msPerFrame(frames, [&] {
            sws_scale(scaler, input, inputLinesize, 0, kHeight, output, outputLinesize);
        });
    }
    sws_freeContext(scaler);
    std::printf("BGRA to NV12, 1280x720: the layer's conversion %.2f ms a frame, swscale %.2f ms a frame "
                "(%d frames each, three turns)\n",
                own / 3, swscale / 3, frames);
    // Milliseconds a frame times 15 frames, over 1000 ms, in percent: 2 ms gives 3 %.
    std::printf("at 15 frames/s: %.1f %% and %.1f %% of one core\n", own / 3 * 15 / 10, swscale / 3 * 15 / 10);
    return 0;
}
