#pragma once

#include <QImage>
#include <QSize>

struct SwsContext;
class VideoFrame;

// The client's one I420 to RGB conversion (libswscale): a frame as a QImage in RGB32, at the frame's own
// size or scaled to another. It keeps its scalers (and an enlarged picture's I420 buffer) from call to
// call while the sizes stay the same. One object per thread that converts; not copyable.
class VideoConverter {
public:
    VideoConverter() = default;
    ~VideoConverter();
    VideoConverter(const VideoConverter&) = delete;
    VideoConverter& operator=(const VideoConverter&) = delete;

    // `frame` as RGB32 of `size`, or of the frame's own size when `size` is empty. An odd last row or
    // column of the frame is left out: it has no chroma of its own. An odd `size` width is scaled one
    // pixel wider and the last column left out (the cheaper conversion). A null image for an invalid
    // frame.
    QImage toRgb32(const VideoFrame& frame, const QSize& size = QSize());

private:
    // A picture enlarged on both sides: scaled in I420, then converted at its size.
    QImage enlarged(const VideoFrame& frame, const QSize& source, const QSize& target);

    SwsContext* m_context = nullptr;
    SwsContext* m_enlarger = nullptr;
    SwsContext* m_enlargedToRgb = nullptr;
    QByteArray m_enlargedPlanes;
};
