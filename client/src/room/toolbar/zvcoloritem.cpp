/*
 * Keeps one colour and paints the whole widget with it; setColor schedules the repaint that shows
 * it.
 */
#include "room/toolbar/zvcoloritem.h"

#include <QPainter>

ZvColorItem::ZvColorItem(QWidget* parent) : QWidget(parent) {}

void ZvColorItem::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ZvColorItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRect(rect());
}
