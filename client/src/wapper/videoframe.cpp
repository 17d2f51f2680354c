/*
 * Lays out one I420 picture in a single byte array: the constructor accepts or refuses the bytes,
 * and the accessors work out where a plane starts and how long its lines are.
 */
#include "wapper/videoframe.h"

#include "wapper/videoconverter.h"

VideoFrame::VideoFrame(const QByteArray& data, int width, int height) {
    const qint64 required = requiredSize(width, height);
    // Returning here leaves width and height 0, which is what isValid tests.
    if (required <= 0 || data.size() < required) return;
    m_data = data;
    m_width = width;
    m_height = height;
}

qint64 VideoFrame::requiredSize(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return qint64(width) * height * 3 / 2;
}

int VideoFrame::bytesPerLine(int plane) const {
    if (!isValid() || plane < 0 || plane >= kPlaneCount) return 0;
    return plane == 0 ? m_width : m_width / 2;
}

int VideoFrame::planeOffset(int plane) const {
    if (!isValid() || plane < 0 || plane >= kPlaneCount) return 0;
    const int luma = m_width * m_height;
    switch (plane) {
        case 0:
            return 0;
        case 1:
            return luma;
        default:
            // For 640 x 480, U starts at 307200 and V at 307200 + 76800 = 384000.
            return luma + luma / 4;
    }
}

const uchar* VideoFrame::constBits(int plane) const {
    if (!isValid() || plane < 0 || plane >= kPlaneCount) return nullptr;
    return reinterpret_cast<const uchar*>(m_data.constData()) + planeOffset(plane);
}

QImage VideoFrame::toImage() const { return VideoConverter().toRgb32(*this); }
