#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// What the screen shows where `w` lies (other windows over it included).
QPixmap grabScreenArea(const QWidget* w);
// Saves that grab to `path`; a failed save only logs.
void grabWidgetToFile(const QWidget* w, const QString& path);
