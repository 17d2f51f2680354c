#include "widgets/videorenderer.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include "widgets/overlaypictures.h"

VideoRenderer::VideoRenderer(QWidget* parent)
    : QWidget(parent), m_sink([this] {
          QMetaObject::invokeMethod(
              this, [this] { takeNewest(); }, Qt::QueuedConnection);
      }) {
    // Every pixel is painted here: nothing to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoRenderer::putFrame(const VideoFrame& frame) { m_sink.put(frame); }

void VideoRenderer::setStill(const QImage& image) {
    m_sink.setStill(image);
    updateVideoRect();
    update();
}

void VideoRenderer::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

void VideoRenderer::setKeepAspect(bool keep) {
    m_keepAspect = keep;
    updateVideoRect();
    update();
}

void VideoRenderer::takeNewest() {
    if (!m_sink.takeNewest()) return;
    const QRect before = m_videoRect;
    updateVideoRect();
    // A new place is repainted whole; a new frame in the same place is drawn under the widgets over it
    // without painting them again.
    if (m_videoRect != before) return;
    const auto paint = [this](QPainter& painter, const QRegion& region) { paintPicture(painter, region); };
    if (!OverlayPictures::present(this, m_videoRect, paint)) update(m_videoRect);
}

void VideoRenderer::updateVideoRect() {
    const QRect rect = VideoFrameSink::videoRect(m_sink.sourceSize(), size(), m_keepAspect);
    if (rect == m_videoRect) return;
    m_videoRect = rect;
    update();
    emit videoRectChanged();
}

void VideoRenderer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateVideoRect();
}

void VideoRenderer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintPicture(painter, event->region());
}

void VideoRenderer::paintPicture(QPainter& painter, const QRegion& region) {
    const QImage& picture = m_sink.picture(m_videoRect.size());
    // Around the picture only, unless the picture (a cover) lets the background show through.
    const bool opaque = !picture.isNull() && !picture.hasAlphaChannel();
    const QRegion around = region - (opaque ? QRegion(m_videoRect) : QRegion());
    for (const QRect& part : around) painter.fillRect(part, m_background);
    if (!picture.isNull()) painter.drawImage(m_videoRect.topLeft(), picture);
}
