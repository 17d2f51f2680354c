#pragma once

#include <QImage>
#include <QSize>

struct SwsContext;
class VideoFrame;

// The client's one I420 to RGB conversion (libswscale): a frame as a QImage in RGB32, at the frame's own
// size or scaled to another in the same pass. It keeps its scaler from call to call while the sizes stay
// the same. One object per thread that converts; not copyable.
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
    SwsContext* m_context = nullptr;
};
