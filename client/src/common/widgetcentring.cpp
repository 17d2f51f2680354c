/*
 * Centres a widget by moving its top left corner.
 */
#include "common/widgetcentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void moveWidgetToCenter(QWidget* w, QWidget* reference) {
    if (!w) return;
    const QRect area = reference ? reference->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() is left() + width() - 1: an area from 0 to 1919 and a width of 400 give x =
    // 959 - 199 = 760.
    w->move((area.left() + area.right()) / 2 - (w->width() - 1) / 2,
            (area.top() + area.bottom()) / 2 - (w->height() - 1) / 2);
}
