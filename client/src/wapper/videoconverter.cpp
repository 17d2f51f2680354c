#include "wapper/videoconverter.h"

#include <QDebug>
#include <cstdint>
#include <cstdlib>

#include "wapper/videoframe.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// An RGB32 image of `size` over memory of its own that holds `rows` lines (at least the image's height)
// of `width` pixels (at least its width) for libswscale to write. Its vector code writes whole blocks of
// 16 pixels: each line gets room for a whole number of them, or a narrow picture's last line would be
// written past its end. A null image when there is no memory.
QImage newRgb32(const QSize& size, int width, int rows) {
    const qsizetype bytesPerLine = qsizetype((width + 15) & ~15) * 4;
    uchar* const bits = static_cast<uchar*>(std::malloc(size_t(bytesPerLine) * size_t(rows)));
    if (!bits) return QImage();
    QImage image(
        bits, size.width(), size.height(), bytesPerLine, QImage::Format_RGB32, [](void* memory) { std::free(memory); },
        bits);
    if (image.isNull()) std::free(bits);
    return image;
}

}  // namespace

VideoConverter::~VideoConverter() {
    sws_freeContext(m_context);
    sws_freeContext(m_enlarger);
    sws_freeContext(m_enlargedToRgb);
}

QImage VideoConverter::toRgb32(const VideoFrame& frame, const QSize& size) {
    const int sourceWidth = frame.width() & ~1;
    const int sourceHeight = frame.height() & ~1;
    if (!frame.isValid() || sourceWidth == 0 || sourceHeight == 0) return QImage();
    const QSize target = size.isEmpty() ? QSize(sourceWidth, sourceHeight) : size;
    if (target.width() > sourceWidth && target.height() > sourceHeight)
        return enlarged(frame, QSize(sourceWidth, sourceHeight), target);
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
    QImage image = newRgb32(target, scaledWidth, target.height());
    if (image.isNull()) return image;
    const uint8_t* const planes[4] = {frame.constBits(0), frame.constBits(1), frame.constBits(2), nullptr};
    const int strides[4] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2), 0};
    uint8_t* const out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_context, planes, strides, 0, sourceHeight, out, outStrides);
    return image;
}

// libswscale scales I420 to RGB in one pass with plain C code for each output pixel, but scales I420 to
// I420 and converts I420 to RGB of the same size with vector code: in two such steps a 640x360 frame
// takes three quarters of the time to 1280x720 (1.1 ms against 1.5 ms), and the picture differs from
// the one-pass one by less than a level on average (more only along sharp colour edges, where the
// chroma is filtered a little differently). Worth it only for a picture larger than the frame: a
// smaller one costs little either way, and its chroma would be averaged twice.
QImage VideoConverter::enlarged(const VideoFrame& frame, const QSize& source, const QSize& target) {
    // Even sides for I420: an odd width or height is scaled one pixel more, which lies outside the
    // image (as above).
    const int width = (target.width() + 1) & ~1;
    const int height = (target.height() + 1) & ~1;
    m_enlarger = sws_getCachedContext(m_enlarger, source.width(), source.height(), AV_PIX_FMT_YUV420P, width, height,
                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_enlargedToRgb = sws_getCachedContext(m_enlargedToRgb, width, height, AV_PIX_FMT_YUV420P, width, height,
                                           AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_enlarger || !m_enlargedToRgb) {
        qWarning() << "no I420 scaler from" << source << "to" << target;
        return QImage();
    }
    // Lines of whole blocks of 64 bytes, aligned: the vector code reads and writes whole blocks.
    constexpr int kAlign = 64;
    const int lumaStride = (width + kAlign - 1) & ~(kAlign - 1);
    const int chromaStride = (width / 2 + kAlign - 1) & ~(kAlign - 1);
    const qsizetype lumaBytes = qsizetype(lumaStride) * height;
    const qsizetype chromaBytes = qsizetype(chromaStride) * (height / 2);
    const qsizetype needed = lumaBytes + 2 * chromaBytes + kAlign;
    // Zeroed once: the padding the vector code reads is never written by the scaler.
    if (m_enlargedPlanes.size() < needed) m_enlargedPlanes = QByteArray(int(needed), '\0');
    auto* const base = reinterpret_cast<uint8_t*>(m_enlargedPlanes.data());
    uint8_t* const luma = base + (kAlign - reinterpret_cast<std::uintptr_t>(base) % kAlign) % kAlign;
    uint8_t* const planes[4] = {luma, luma + lumaBytes, luma + lumaBytes + chromaBytes, nullptr};
    const int strides[4] = {lumaStride, chromaStride, chromaStride, 0};

    const uint8_t* const in[4] = {frame.constBits(0), frame.constBits(1), frame.constBits(2), nullptr};
    const int inStrides[4] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2), 0};
    sws_scale(m_enlarger, in, inStrides, 0, source.height(), planes, strides);

    QImage image = newRgb32(target, width, height);
    if (image.isNull()) return image;
    uint8_t* const out[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_enlargedToRgb, planes, strides, 0, height, out, outStrides);
    return image;
}
