#include "bgraconvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zvcapture {
namespace {

constexpr int kShift = 16;

// The loops are compiled twice, for the base instruction set and for AVX2 (SSE2 has no 32-bit
// multiply), and the processor picks at run time. Not with ifunc-based target_clones: its resolvers
// run before the thread sanitizer's runtime is ready and crash any program linking this.
#define ZV_CONVERT_INLINE inline __attribute__((always_inline))

int32_t fixed(double value) { return static_cast<int32_t>(std::lround(value * (1 << kShift))); }

// The picture's pixels as 32-bit words (B in the low byte): whole-word loads let the compiler vectorise
// the loops below, where byte loads four apart do not.
inline uint32_t word(const uint8_t* pixel) {
    uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

// Luma of one line.
ZV_CONVERT_INLINE void lumaLine(const uint8_t* __restrict bgra, uint8_t* __restrict luma, uint32_t width,
                                const YuvCoefficients& c) {
    const int32_t yr = c.yr, yg = c.yg, yb = c.yb, offset = c.yOffset;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = word(bgra + 4 * x);
        const int32_t b = p & 0xff, g = (p >> 8) & 0xff, r = (p >> 16) & 0xff;
        luma[x] = static_cast<uint8_t>((yr * r + yg * g + yb * b + offset) >> kShift);
    }
}

// The sums of B, G and R over each 2x2 block of two lines.
ZV_CONVERT_INLINE void blockSums(const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint32_t blocks,
                                 int32_t* __restrict sb, int32_t* __restrict sg, int32_t* __restrict sr) {
    for (uint32_t x = 0; x < blocks; ++x) {
        const uint32_t a = word(top + 8 * x), b = word(top + 8 * x + 4);
        const uint32_t d = word(bottom + 8 * x), e = word(bottom + 8 * x + 4);
        sb[x] = int32_t((a & 0xff) + (b & 0xff) + (d & 0xff) + (e & 0xff));
        sg[x] = int32_t(((a >> 8) & 0xff) + ((b >> 8) & 0xff) + ((d >> 8) & 0xff) + ((e >> 8) & 0xff));
        sr[x] = int32_t(((a >> 16) & 0xff) + ((b >> 16) & 0xff) + ((d >> 16) & 0xff) + ((e >> 16) & 0xff));
    }
}

// The chroma of each block from its sums (four pixels: two bits more than a pixel's fraction).
ZV_CONVERT_INLINE void chromaLine(const int32_t* __restrict sb, const int32_t* __restrict sg,
                                  const int32_t* __restrict sr, uint32_t blocks, const YuvCoefficients& c,
                                  uint8_t* __restrict u, uint8_t* __restrict v) {
    constexpr int kBlockShift = kShift + 2;
    constexpr int32_t offset = (128 << kBlockShift) + (1 << (kBlockShift - 1));
    const int32_t ur = c.ur, ug = c.ug, ub = c.ub, vr = c.vr, vg = c.vg, vb = c.vb, low = c.cMin, high = c.cMax;
    for (uint32_t x = 0; x < blocks; ++x) {
        const int32_t first = (ur * sr[x] + ug * sg[x] + ub * sb[x] + offset) >> kBlockShift;
        const int32_t second = (vr * sr[x] + vg * sg[x] + vb * sb[x] + offset) >> kBlockShift;
        u[x] = static_cast<uint8_t>(std::min(std::max(first, low), high));
        v[x] = static_cast<uint8_t>(std::min(std::max(second, low), high));
    }
}

// Walks the picture two lines at a time: luma of both lines, then the chroma of their blocks into `u`
// and `v` (NV12: into scratch lines, then interleaved).
ZV_CONVERT_INLINE void convertLines(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height,
                                    const YuvCoefficients& c, const YuvPlanes& out, bool nv12) {
    // Scratch for the blocks of one line pair, a part of the line at a time.
    constexpr uint32_t kMaxBlocks = 2048;
    int32_t sb[kMaxBlocks], sg[kMaxBlocks], sr[kMaxBlocks];
    uint8_t us[kMaxBlocks], vs[kMaxBlocks];
    const uint32_t blocks = width / 2;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const uint8_t* top = bgra + static_cast<size_t>(y) * bgraLinesize;
        const uint8_t* bottom = top + bgraLinesize;
        lumaLine(top, out.data[0] + static_cast<size_t>(y) * out.linesize[0], width, c);
        lumaLine(bottom, out.data[0] + static_cast<size_t>(y + 1) * out.linesize[0], width, c);
        uint8_t* first = out.data[1] + static_cast<size_t>(y / 2) * out.linesize[1];
        uint8_t* second = nv12 ? nullptr : out.data[2] + static_cast<size_t>(y / 2) * out.linesize[2];
        for (uint32_t done = 0; done < blocks; done += kMaxBlocks) {
            const uint32_t count = std::min(kMaxBlocks, blocks - done);
            blockSums(top + 8 * static_cast<size_t>(done), bottom + 8 * static_cast<size_t>(done), count, sb, sg, sr);
            if (!nv12) {
                chromaLine(sb, sg, sr, count, c, first + done, second + done);
                continue;
            }
            chromaLine(sb, sg, sr, count, c, us, vs);
            uint8_t* __restrict uv = first + 2 * static_cast<size_t>(done);
            for (uint32_t x = 0; x < count; ++x) {
                uv[2 * x] = us[x];
                uv[2 * x + 1] = vs[x];
            }
        }
    }
}

__attribute__((target("avx2"))) void convertAvx2(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width,
                                                 uint32_t height, const YuvCoefficients& c, const YuvPlanes& out,
                                                 bool nv12) {
    convertLines(bgra, bgraLinesize, width, height, c, out, nv12);
}

void convertBase(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height, const YuvCoefficients& c,
                 const YuvPlanes& out, bool nv12) {
    convertLines(bgra, bgraLinesize, width, height, c, out, nv12);
}

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

const bool kHasAvx2 = hasAvx2();

void convert(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height, const YuvCoefficients& c,
             const YuvPlanes& out, bool nv12) {
    (kHasAvx2 ? convertAvx2 : convertBase)(bgra, bgraLinesize, width, height, c, out, nv12);
}

}  // namespace

YuvCoefficients yuvCoefficients(bool bt709, bool fullRange) {
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    const double scaleY = fullRange ? 1.0 : 219.0 / 255.0, scaleC = fullRange ? 1.0 : 224.0 / 255.0;
    const double cbDivisor = 2.0 * (1.0 - kb), crDivisor = 2.0 * (1.0 - kr);
    YuvCoefficients c;
    c.yr = fixed(kr * scaleY);
    c.yg = fixed(kg * scaleY);
    c.yb = fixed(kb * scaleY);
    c.yMin = fullRange ? 0 : 16;
    c.yMax = fullRange ? 255 : 235;
    c.yOffset = (c.yMin << kShift) + (1 << (kShift - 1));
    c.ur = fixed(-kr / cbDivisor * scaleC);
    c.ug = fixed(-kg / cbDivisor * scaleC);
    c.ub = fixed(0.5 * scaleC);
    c.vr = fixed(0.5 * scaleC);
    c.vg = fixed(-kg / crDivisor * scaleC);
    c.vb = fixed(-kb / crDivisor * scaleC);
    c.cMin = fullRange ? 0 : 16;
    c.cMax = fullRange ? 255 : 240;
    return c;
}

void convertBgraToNv12(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height,
                       const YuvCoefficients& c, const YuvPlanes& out) {
    convert(bgra, bgraLinesize, width, height, c, out, true);
}

void convertBgraToI420(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height,
                       const YuvCoefficients& c, const YuvPlanes& out) {
    convert(bgra, bgraLinesize, width, height, c, out, false);
}

}  // namespace zvcapture
