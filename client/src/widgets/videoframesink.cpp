/*
 * Holds the one picture a view shows, either a frame or a still. Frames wait in the mailbox until
 * takeNewest makes one current; that and setStill each clear the other source and mark the scaled
 * picture stale, and picture() rebuilds it on the next request. put and discardWaiting touch only
 * the mailbox and the wake call, which is why other threads may use them.
 */
#include "widgets/videoframesink.h"

#include <utility>

VideoFrameSink::VideoFrameSink(std::function<void()> wake) : m_wake(std::move(wake)) {}

bool VideoFrameSink::put(const VideoFrame& frame) {
    if (!frame.isValid()) return false;
    const bool wasEmpty = m_mailbox.put(frame);
    // A frame that replaces a waiting one needs no wake: the take already asked for will fetch it.
    if (wasEmpty && m_wake) m_wake();
    return wasEmpty;
}

void VideoFrameSink::discardWaiting() { m_mailbox.take(); }

void VideoFrameSink::setStill(const QImage& image) {
    if (m_mailbox.take().isValid()) ++m_discarded;
    m_frame = VideoFrame();
    m_still = image;
    m_pictureStale = true;
}

bool VideoFrameSink::takeNewest() {
    VideoFrame frame = m_mailbox.take();
    if (!frame.isValid()) return false;
    m_frame = std::move(frame);
    m_still = QImage();
    m_pictureStale = true;
    ++m_drawn;
    return true;
}

QSize VideoFrameSink::sourceSize() const {
    // Odd sizes are rounded down to even: 641 x 361 counts as 640 x 360.
    if (m_frame.isValid()) return QSize(m_frame.width() & ~1, m_frame.height() & ~1);
    return m_still.size();
}

const QImage& VideoFrameSink::picture(const QSize& size) {
    if (size.isEmpty() || sourceSize().isEmpty()) {
        m_picture = QImage();
        return m_picture;
    }
    if (!m_pictureStale && m_picture.size() == size) return m_picture;
    if (m_frame.isValid()) {
        m_picture = m_converter.toRgb32(m_frame, size);
    } else {
        m_picture =
            m_still.size() == size ? m_still : m_still.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (m_picture.format() != QImage::Format_RGB32 && m_picture.format() != QImage::Format_ARGB32_Premultiplied)
            m_picture = m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    m_pictureStale = false;
    ++m_conversions;
    return m_picture;
}

QRect VideoFrameSink::videoRect(const QSize& source, const QSize& area, bool keepAspect) {
    if (!keepAspect || source.isEmpty() || area.isEmpty()) return QRect(QPoint(0, 0), area);
    // A 1920 x 1080 source in an 800 x 600 area becomes 800 x 450 at (0, 75).
    const QSize fitted = source.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}
