#pragma once

#include <functional>

class QWidget;

// Runs `action` once from the event loop after `widget` has been painted for the first time, so work
// that the window does not need to show waits until it is on the screen. Nothing runs when the widget
// goes before it is painted.
void runAfterFirstPaint(QWidget* widget, std::function<void()> action);
