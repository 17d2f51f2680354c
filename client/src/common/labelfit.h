#pragma once

class QWidget;

// Widens every label below `root` whose width is fixed narrower than its text (in the font its
// style sheet gives it), so no Chinese text is cut; labels without text are left alone.
namespace LabelFit {
void fitFixedWidthLabels(QWidget* root);
}
