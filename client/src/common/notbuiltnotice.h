#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The stand-in of a window that is not built yet says so in its own words, and never pretends to do
// the window's work. Gives `window` a vertical layout with the line "<what> is not built yet." on top.
QVBoxLayout* addNotBuiltNotice(QWidget* window, const QString& what);
