#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

#include "widgets/videoframesink.h"

class QPainter;

// The drawing part of a video view: paints the view's current picture with QPainter into its video
// rectangle and the background colour around it. Frames put in from any thread wake it through a
// queued call only when its mailbox was empty; a repaint converts nothing unless the frame or the size
// changed. A new frame is put on screen without painting the widgets over the view again (see
// OverlayPictures). Mouse events pass on to the view that holds it.
class VideoRenderer : public QWidget {
    Q_OBJECT
public:
    explicit VideoRenderer(QWidget* parent = nullptr);

    // Any thread; the renderer must outlive the thread that puts.
    void putFrame(const VideoFrame& frame);
    // Any thread: a frame put in but not yet drawn is not drawn.
    void discardWaiting() { m_sink.discardWaiting(); }
    void setStill(const QImage& image);
    void setBackgroundColor(const QColor& color);
    void setKeepAspect(bool keep);

    QRect videoRect() const { return m_videoRect; }
    const VideoFrameSink& sink() const { return m_sink; }

signals:
    void videoRectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // On the renderer's thread, after a wake: the newest frame becomes current.
    void takeNewest();
    void updateVideoRect();
    void paintPicture(QPainter& painter, const QRegion& region);

    VideoFrameSink m_sink;
    QColor m_background = Qt::black;
    bool m_keepAspect = true;
    QRect m_videoRect;
};
