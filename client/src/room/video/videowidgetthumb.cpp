/*
 * Adds a frame, an overlay and a click signal to the plain video view.
 */
#include "room/video/videowidgetthumb.h"

#include <QLayout>
#include <QPainter>
#include <QStyleOption>

#include "room/video/videohoverwidget.h"

VideoWidgetThumb::VideoWidgetThumb(QWidget* parent) : VideoWidget(parent), m_overlay(new VideoHoverWidget(this)) {
    setOutAspectRatioMode(RendererAspectRatio);
    // Leaves one pixel free on each side, where the background drawn in paintEvent() shows as the
    // frame.
    layout()->setContentsMargins(1, 1, 1, 1);
    m_overlay->hide();
    connect(m_overlay, &VideoHoverWidget::pauseRequest, this, &VideoWidgetThumb::pauseRequest);
}

void VideoWidgetThumb::setText(const QString& text) { m_overlay->setText(text); }

void VideoWidgetThumb::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void VideoWidgetThumb::resizeEvent(QResizeEvent* event) {
    VideoWidget::resizeEvent(event);
    // The overlay is outside the layout: at 200 x 150 it gets 198 x 148, inside the frame.
    m_overlay->setGeometry(1, 1, width() - 2, height() - 2);
}

void VideoWidgetThumb::mousePressEvent(QMouseEvent* event) {
    // A directly connected slot must not delete this view, which is still used below.
    emit clicked();
    VideoWidget::mousePressEvent(event);
}
