/*
 * Draws a stroke with its own pen and without a selection frame, and streams it through
 * QDataStream; write and read must keep the same field order.
 */
#include "ovuicommon/wbd_graphics_pen_item.h"

#include <QDataStream>
#include <QPainter>

wbd_graphics_pen_item::wbd_graphics_pen_item() {
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsSelectable, true);
}

void wbd_graphics_pen_item::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setPen(pen());
    painter->drawPath(path());
}

void wbd_graphics_pen_item::write(QDataStream& out) const {
    out << pos().x() << pos().y() << pen() << path() << zValue();
}

void wbd_graphics_pen_item::read(QDataStream& in) {
    qreal x = 0, y = 0, z = 0;
    QPen pen;
    QPainterPath path;
    in >> x >> y >> pen >> path >> z;
    // The values were read into locals, so a truncated record leaves the item unchanged.
    if (in.status() != QDataStream::Ok) return;
    setPos(x, y);
    setPen(pen);
    setPath(path);
    setZValue(z);
}
