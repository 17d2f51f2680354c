/*
 * Copies the screen pixels under a widget, found by mapping its corner to global coordinates.
 */
#include "common/screengrab.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPixmap grabScreenArea(const QWidget* w) {
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    // Window id 0 stands for the whole screen, not one window.
    return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), w->width(), w->height());
}

void grabWidgetToFile(const QWidget* w, const QString& path) {
    // Checked here because grabScreenArea() dereferences `w`.
    if (!w) return;
    if (!grabScreenArea(w).save(path)) qWarning() << "Could not save the screen grab to" << path;
}
