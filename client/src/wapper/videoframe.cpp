#include "wapper/videoframe.h"

#include <libyuv/convert_argb.h>

VideoFrame::VideoFrame(const QByteArray& data, int width, int height) {
    const qint64 required = requiredSize(width, height);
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
            return luma + luma / 4;
    }
}

const uchar* VideoFrame::constBits(int plane) const {
    if (!isValid() || plane < 0 || plane >= kPlaneCount) return nullptr;
    return reinterpret_cast<const uchar*>(m_data.constData()) + planeOffset(plane);
}

QImage VideoFrame::toImage() const {
    // Each chroma sample covers two columns and two rows.
    const int width = m_width & ~1;
    const int height = m_height & ~1;
    if (!isValid() || width == 0 || height == 0) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return image;
    // libyuv's "ARGB" is B, G, R, A in memory: QImage's RGB32 on a little-endian machine.
    libyuv::I420ToARGB(constBits(0), bytesPerLine(0), constBits(1), bytesPerLine(1), constBits(2), bytesPerLine(2),
                       image.bits(), int(image.bytesPerLine()), width, height);
    return image;
}
