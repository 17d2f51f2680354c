#pragma once

#include <QWidget>

#include "roomlist/facewindow.h"

namespace Ui {
class VideoInteractionRightTopWidget;
}
class VideoWidgetThumb;

// The floating top-right window: the user's own face. Dragged with the left button; it keeps its
// presses and releases, so the classroom does not see them.
class VideoInteractionRightTopWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoInteractionRightTopWidget(QWidget* parent = nullptr);
    ~VideoInteractionRightTopWidget() override;

    VideoWidgetThumb* thumb() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Ui::VideoInteractionRightTopWidget* ui;
    FaceWindow::Drag m_drag;
};
