#pragma once

#include <QPoint>
#include <QString>

class QMouseEvent;
class QWidget;
class VideoWidgetThumb;

// What the two floating face windows share: which face they show and their left-button drag.
namespace FaceWindow {

// Shows the student's face (cover, frames, stream end, label) in `thumb`, or the teacher's.
void showFace(VideoWidgetThumb* thumb, bool student);

// A left-button drag of a child window: it follows the pointer from where the press found it.
class Drag {
public:
    // `logLine` is written for every press, whatever the button.
    void press(QWidget* window, QMouseEvent* event, const char* logLine);
    void move(QWidget* window, QMouseEvent* event);
    void release(QMouseEvent* event);
    bool dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_pressPosition;
    QPoint m_windowPosition;
};

}  // namespace FaceWindow
