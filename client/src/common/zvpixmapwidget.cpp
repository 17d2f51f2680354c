/*
 * Holds one picture and stretches it over the widget at each paint, without keeping its aspect
 * ratio.
 */
#include "zvpixmapwidget.h"

#include <QPainter>

ZvPixmapWidget::ZvPixmapWidget(QWidget* parent) : QWidget(parent) {}

void ZvPixmapWidget::setPixmap(const QPixmap& pixmap) { m_pixmap = pixmap; }

void ZvPixmapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_pixmap);
}
