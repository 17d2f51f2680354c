#pragma once

class QWidget;

// Centres `w` (keeping its size) on `reference`, or on the primary screen's available area.
void moveWidgetToCenter(QWidget* w, QWidget* reference = nullptr);
