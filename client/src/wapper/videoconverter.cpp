#include "wapper/videoconverter.h"

#include <QDebug>
#include <cstdlib>

#include "wapper/videoframe.h"

extern "C" {
#include <libswscale/swscale.h>
}

VideoConverter::~VideoConverter() { sws_freeContext(m_context); }

QImage VideoConverter::toRgb32(const VideoFrame& frame, const QSize& size) {
    const int sourceWidth = frame.width() & ~1;
    const int sourceHeight = frame.height() & ~1;
    if (!frame.isValid() || sourceWidth == 0 || sourceHeight == 0) return QImage();
    const QSize target = size.isEmpty() ? QSize(sourceWidth, sourceHeight) : size;
    // Same size: no filtering to do, the cheapest path; scaled: bilinear, smooth enough for faces.
    const int flags = target == QSize(sourceWidth, sourceHeight) ? SWS_POINT : SWS_BILINEAR;
    // libswscale works out the chroma of every single pixel for an odd width, four to five times the
    // work of an even one: an odd width is scaled one pixel wider, and that last column lies in the
    // line's padding, outside the image (less than a pixel's difference at the right edge).
    const int scaledWidth = (target.width() + 1) & ~1;
    // AV_PIX_FMT_RGB32 is QImage's RGB32: a native-endian 0xAARRGGBB word per pixel, alpha opaque.
    m_context = sws_getCachedContext(m_context, sourceWidth, sourceHeight, AV_PIX_FMT_YUV420P, scaledWidth,
                                     target.height(), AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
    if (!m_context) {
        qWarning() << "no I420 scaler from" << sourceWidth << "x" << sourceHeight << "to" << target;
        return QImage();
    }
    // libswscale's vector code writes whole blocks of 16 pixels: each line gets room for a whole
    // number of them, or a narrow picture's last line would be written past its end (this room holds
    // the extra column of an odd width too).
    const qsizetype bytesPerLine = qsizetype((scaledWidth + 15) & ~15) * 4;
    uchar* const bits = static_cast<uchar*>(std::malloc(size_t(bytesPerLine) * size_t(target.height())));
    if (!bits) return QImage();
    QImage image(
        bits, target.width(), target.height(), bytesPerLine, QImage::Format_RGB32,
        [](void* memory) { std::free(memory); }, bits);
    if (image.isNull()) {
        std::free(bits);
        return image;
    }
    const uint8_t* const planes[4] = {frame.constBits(0), frame.constBits(1), frame.constBits(2), nullptr};
    const int strides[4] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2), 0};
    uint8_t* const out[4] = {bits, nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_context, planes, strides, 0, sourceHeight, out, outStrides);
    return image;
}
