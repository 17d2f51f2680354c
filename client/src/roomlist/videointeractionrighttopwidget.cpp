/*
 * Shows a face in a window built from its form and lets the mouse drag it. The three mouse
 * handlers pass their events to one m_drag, which carries the drag from press to release.
 */
#include "roomlist/videointeractionrighttopwidget.h"

#include <QMouseEvent>

#include "ui_videointeractionrighttopwidget.h"
#include "wapper/apiwrapper.h"

VideoInteractionRightTopWidget::VideoInteractionRightTopWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui::VideoInteractionRightTopWidget) {
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // The role is read once, here; a later change of login does not reach this widget.
    FaceWindow::showFace(ui->widgetBg, !ApiWrapper::instance()->isLoginAsTeacher());
}

// Frees only the struct of pointers; Qt deletes the child widgets through their parent.
VideoInteractionRightTopWidget::~VideoInteractionRightTopWidget() { delete ui; }

VideoWidgetThumb* VideoInteractionRightTopWidget::thumb() const { return ui->widgetBg; }

void VideoInteractionRightTopWidget::mousePressEvent(QMouseEvent* event) {
    m_drag.press(this, event, "VideoInteractionRightTopWidget::mousePressEvent");
    event->accept();
}

void VideoInteractionRightTopWidget::mouseMoveEvent(QMouseEvent* event) { m_drag.move(this, event); }

void VideoInteractionRightTopWidget::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.release(event);
    event->accept();
}
