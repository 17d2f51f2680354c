#pragma once

// Synthetic scene mouse events and a drawing scene as the camera pages make it, for the drawing tests.
#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QJsonDocument>
#include <QList>
#include <QPointF>
#include <QVariantMap>

#include "ovuicommon/test_scene.h"

namespace {

// Moves carry the last press point, as items that are dragged read it.
void mouse(QGraphicsScene& scene, QEvent::Type type, const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    static QPointF down;
    if (type == QEvent::GraphicsSceneMousePress) down = point;
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(point);
    event.setButtonDownScenePos(Qt::LeftButton, down);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setModifiers(modifiers);
    QCoreApplication::sendEvent(&scene, &event);
}
void press(QGraphicsScene& s, const QPointF& p) { mouse(s, QEvent::GraphicsSceneMousePress, p); }
void move(QGraphicsScene& s, const QPointF& p, Qt::KeyboardModifiers m = {}) {
    mouse(s, QEvent::GraphicsSceneMouseMove, p, m);
}
void release(QGraphicsScene& s, const QPointF& p) { mouse(s, QEvent::GraphicsSceneMouseRelease, p); }
void drag(QGraphicsScene& s, const QList<QPointF>& points) {
    press(s, points.first());
    for (int i = 1; i < points.size() - 1; ++i) move(s, points[i]);
    release(s, points.last());
}

// As the bridge carries it: through JSON.
QVariantMap wire(const QVariant& action) { return QJsonDocument::fromVariant(action.toMap()).toVariant().toMap(); }

// 800 x 600 and active, so its texts take the keyboard focus without a window.
struct Scene : test_scene {
    Scene() {
        setSceneRect(0, 0, 800, 600);
        setItemId("view1");
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(this, &activate);
    }
};

}  // namespace
