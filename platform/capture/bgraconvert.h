// The composed BGRA picture to NV12 or I420 of the same size, without scaling: luma per pixel, chroma
// from the mean of each 2x2 block. Plain loops the compiler vectorises; for the usual case (the
// recorder's 1280x720 picture) it takes a fraction of swscale's general path, which filters every
// line even when nothing is scaled. Internal to platform/capture.
#ifndef ZV_CAPTURE_BGRACONVERT_H
#define ZV_CAPTURE_BGRACONVERT_H

#include <cstdint>

namespace zvcapture {

// Fixed-point coefficients (16 fractional bits) of one colour space and range.
struct YuvCoefficients {
    int32_t yr, yg, yb, yOffset;
    int32_t ur, ug, ub;
    int32_t vr, vg, vb;
    int32_t cMin, cMax, yMin, yMax;
};

// BT.601 or BT.709 (bt709 true), limited ("partial", 16-235) or full range.
YuvCoefficients yuvCoefficients(bool bt709, bool fullRange);

struct YuvPlanes {
    uint8_t* data[3];
    uint32_t linesize[3];
};

// `width` and `height` even. NV12: data[0] luma, data[1] interleaved U and V. I420: data[0..2].
void convertBgraToNv12(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height,
                       const YuvCoefficients& c, const YuvPlanes& out);
void convertBgraToI420(const uint8_t* bgra, uint32_t bgraLinesize, uint32_t width, uint32_t height,
                       const YuvCoefficients& c, const YuvPlanes& out);

}  // namespace zvcapture

#endif
