/*
 * Finds the main window by class name among the top-level widgets; inherits() accepts subclasses
 * too.
 */
#include "roomlist/mainwindowwidget.h"

#include <QApplication>
#include <QWidget>

QWidget* mainWindowWidget() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("MainRoomWidget")) return window;
    }
    return nullptr;
}
