/*
 * Gives players, raw buffers and still pictures one way into a renderer child, which does the
 * scaling and painting. A player pushes its frames through the two callbacks set by setPlayer,
 * past this widget; raw buffers are checked and wrapped as frames first; covers take the still
 * path. When the renderer reports a changed video rectangle, the signal goes out again with the
 * rectangle as its argument.
 */
#include "widgets/videowidget.h"

#include <QDebug>
#include <QVBoxLayout>

#include "common/widgetresources.h"
#include "widgets/mediaplayer.h"
#include "widgets/videorenderer.h"

namespace {
// One setting for the whole process, not one per view.
bool rgbMode = false;
}

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent), m_renderer(new VideoRenderer(this)) {
    // The covers are compiled-in pictures.
    zvInitWidgetResources();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_renderer);
    connect(m_renderer, &VideoRenderer::videoRectChanged, this, &VideoWidget::onVideoRectChanged);
}

// Detaches the player while the renderer, a child deleted only after this body has run, still
// exists.
VideoWidget::~VideoWidget() { setPlayer(nullptr); }

void VideoWidget::setPlayer(MediaPlayer* player) {
    // Once the player lets go of this view no streaming thread reaches it any more.
    if (m_player) m_player->setFrameTarget({}, {});
    // m_player turns null by itself when its player is destroyed, so the check above does not call
    // into a dead one.
    m_player = player;
    if (!player) return;
    VideoRenderer* renderer = m_renderer;
    player->setFrameTarget([renderer](const VideoFrame& frame) { renderer->putFrame(frame); },
                           [renderer] { renderer->discardWaiting(); });
}

void VideoWidget::setRgbMode(bool rgb) { rgbMode = rgb; }

bool VideoWidget::isRgb() { return rgbMode; }

void VideoWidget::receiveFrame(const VideoFrame& frame) { m_renderer->putFrame(frame); }

void VideoWidget::putFrame(const VideoFrame& frame) { m_renderer->putFrame(frame); }

void VideoWidget::discardWaitingFrame() { m_renderer->discardWaiting(); }

void VideoWidget::setQImage(const QImage& image) { m_renderer->setStill(image); }

void VideoWidget::setYuv420pData(const QByteArray& data) {
    if (m_rawWidth <= 0 || m_rawHeight <= 0) return;
    const qint64 needed = VideoFrame::requiredSize(m_rawWidth, m_rawHeight);
    // At 640 x 360 the three I420 planes take 230400 + 57600 + 57600 = 345600 bytes. A longer
    // buffer is accepted.
    if (data.size() < needed) {
        qWarning() << "raw video buffer of" << data.size() << "bytes dropped:" << m_rawWidth << "x" << m_rawHeight
                   << "needs" << needed;
        return;
    }
    m_renderer->putFrame(VideoFrame(data, m_rawWidth, m_rawHeight));
}

void VideoWidget::setVideoSize(int width, int height) {
    m_rawWidth = width;
    m_rawHeight = height;
}

void VideoWidget::setCoverImage(const QString& path, bool show) {
    // A failed load leaves a null image here, so the previous cover is gone too and showCover then
    // does nothing.
    m_cover = QImage(path);
    if (m_cover.isNull()) qDebug() << "video cover" << path << "did not load";
    if (show && !m_cover.isNull()) setQImage(m_cover);
}

void VideoWidget::showCover() {
    if (!m_cover.isNull()) setQImage(m_cover);
}

void VideoWidget::setBackgroundColor(const QColor& color) { m_renderer->setBackgroundColor(color); }

void VideoWidget::setOutAspectRatioMode(OutAspectRatioMode mode) {
    m_renderer->setKeepAspect(mode == VideoAspectRatio);
}

void VideoWidget::onVideoRectChanged() { emit videoRectChanged(m_renderer->videoRect()); }

QRect VideoWidget::videoRect() const { return m_renderer->videoRect(); }

std::uint64_t VideoWidget::framesDrawn() const { return m_renderer->sink().drawn(); }

std::uint64_t VideoWidget::framesDropped() const { return m_renderer->sink().dropped(); }

std::uint64_t VideoWidget::conversions() const { return m_renderer->sink().conversions(); }
