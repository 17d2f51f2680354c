#pragma once

#include <QByteArray>
#include <QColor>
#include <algorithm>

#include "wapper/videoframe.h"

// I420 pictures of one colour, and a loose colour comparison for pictures that went through them.
namespace SolidFrame {

struct Yuv {
    uchar y, u, v;
};
// Limited-range BT.601 values of the colours the tests draw.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kGreen{145, 54, 34};
constexpr Yuv kBlue{41, 240, 110};
constexpr Yuv kWhite{235, 128, 128};

inline QByteArray bytes(int width, int height, Yuv colour) {
    const int luma = width * height;
    QByteArray data(int(VideoFrame::requiredSize(width, height)), char(colour.y));
    std::fill(data.begin() + luma, data.begin() + luma + luma / 4, char(colour.u));
    std::fill(data.begin() + luma + luma / 4, data.end(), char(colour.v));
    return data;
}

inline VideoFrame frame(int width, int height, Yuv colour) {
    return VideoFrame(bytes(width, height, colour), width, height);
}

inline bool near(const QColor& got, const QColor& expected, int tolerance = 8) {
    return qAbs(got.red() - expected.red()) <= tolerance && qAbs(got.green() - expected.green()) <= tolerance &&
           qAbs(got.blue() - expected.blue()) <= tolerance;
}

}  // namespace SolidFrame
