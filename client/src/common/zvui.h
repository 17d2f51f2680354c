#pragma once

#include <QString>

class QWidget;

// Writes the state style sheet of a picture widget from a horizontal sprite whose equal cells hold
// the states normal, hover, pressed and disabled from left to right, and fixes the widget to one cell.
class ZvUi {
public:
    // `image` is one sprite path, or "normal;checked" for a checkable widget (handed to the pair form).
    // A state count outside 1..4 counts as 4. A picture that does not load leaves the widget untouched.
    static void setBorderImage(QWidget* widget, const QString& image, int splitNum);
    // The checked sprite supplies every state of a checked widget; size and cuts come from `normalImage`.
    static void setBorderImage(QWidget* widget, const QString& normalImage, const QString& checkedImage, int splitNum);
};
