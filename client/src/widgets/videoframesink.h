#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>

#include "wapper/latestframemailbox.h"
#include "wapper/videoconverter.h"
#include "wapper/videoframe.h"

// What one video view shows, without the widget: frames put in from any thread through a latest-frame
// mailbox, or still pictures from the view's own thread, and the current one as an RGB32 picture at the
// size the view asks for. A picture is converted once per new frame and again only when the asked size
// changes; the last frame is kept, so a repaint or a resize never needs a new one.
class VideoFrameSink {
public:
    // `wake` is called on the putting thread when a frame finds the mailbox empty: the view has no
    // take pending and must be told. It must not block.
    explicit VideoFrameSink(std::function<void()> wake = {});

    // Any thread. An invalid frame is ignored. True when the frame found the mailbox empty.
    bool put(const VideoFrame& frame);
    // Any thread: throws away a frame put in but not yet taken (one from before a seek or a stop).
    void discardWaiting();
    // The owner's thread: a still picture replaces the frame shown and any frame waiting.
    void setStill(const QImage& image);
    // The owner's thread: makes a waiting frame the current one. True when there was one.
    bool takeNewest();

    // The current frame's or still's size; empty while there is none.
    QSize sourceSize() const;
    // The current frame or still as RGB32 of `size`; null when there is none or `size` is empty.
    const QImage& picture(const QSize& size);

    // Frames made current, frames replaced before they were, conversions and scalings done.
    std::uint64_t drawn() const { return m_drawn; }
    std::uint64_t dropped() const { return m_mailbox.dropped() + m_discarded; }
    std::uint64_t conversions() const { return m_conversions; }

    // Where a picture of `source` goes in `area` (origin 0, 0): the whole area when `keepAspect` is
    // false or there is no source, else the largest centred rectangle of the source's proportions.
    static QRect videoRect(const QSize& source, const QSize& area, bool keepAspect);

private:
    LatestFrameMailbox m_mailbox;
    const std::function<void()> m_wake;
    VideoConverter m_converter;
    VideoFrame m_frame;
    QImage m_still;
    QImage m_picture;
    bool m_pictureStale = true;
    std::uint64_t m_drawn = 0;
    std::uint64_t m_discarded = 0;
    std::uint64_t m_conversions = 0;
};
