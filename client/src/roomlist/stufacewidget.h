#pragma once

#include <QWidget>

#include "roomlist/facewindow.h"

namespace Ui {
class StuFaceWidget;
}
class VideoWidgetThumb;

// The floating face window: the other party's face (the student's on the teacher's client, the
// teacher's on a student's). Dragged with the left button; presses and releases go on to the classroom.
class StuFaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit StuFaceWidget(QWidget* parent = nullptr);
    ~StuFaceWidget() override;

    VideoWidgetThumb* thumb() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui::StuFaceWidget* ui;
    FaceWindow::Drag m_drag;
};
