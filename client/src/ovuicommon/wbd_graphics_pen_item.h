#pragma once

#include <QGraphicsPathItem>

class QDataStream;

// A pen or highlighter stroke of the item scene.
class wbd_graphics_pen_item : public QGraphicsPathItem {
public:
    enum { Type = UserType + 9 };
    wbd_graphics_pen_item();
    int type() const override { return Type; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The stroke's own record: position, pen, path and z in Qt's stream forms.
    void write(QDataStream& out) const;
    void read(QDataStream& in);
};
