/*
 * Connects a thumbnail to the student's or teacher's stream of the media wrapper, and moves a
 * window with the left mouse button. A drag lives between press() and release(), which keep its
 * state for move().
 */
#include "roomlist/facewindow.h"

#include <QDebug>
#include <QMouseEvent>
#include <QWidget>

#include "room/video/videowidgetthumb.h"
#include "wapper/zvmediawrapper.h"

namespace FaceWindow {

void showFace(VideoWidgetThumb* thumb, bool student) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    thumb->setCoverImage(student ? ":/img/img_student_bg1" : ":/img/img_teacher_bg1", true);
    // Frames come on the GUI thread; stream ends on a library thread.
    QObject::connect(media, student ? &ZvMediaWrapper::studentFaceFrame : &ZvMediaWrapper::teacherFaceFrame, thumb,
                     &VideoWidget::receiveFrame);
    // The queued connection runs showCover() in the thumb's own thread, as widgets may be touched
    // only there.
    QObject::connect(media, student ? &ZvMediaWrapper::studentFaceDestroy : &ZvMediaWrapper::teacherFaceDestroy, thumb,
                     &VideoWidget::showCover, Qt::QueuedConnection);
    thumb->setText(student ? QString::fromUtf8("学生") : QString::fromUtf8("教师"));
}

void Drag::press(QWidget* window, QMouseEvent* event, const char* logLine) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_pressPosition = event->globalPos();
        m_windowPosition = window->frameGeometry().topLeft();
    }
    qDebug() << logLine;
}

void Drag::move(QWidget* window, QMouseEvent* event) {
    // Only the pointer's global offset is added, so the window position may be relative to a
    // parent. Pressed at (500, 300) with the window at (40, 20), a pointer at (510, 305) puts it
    // at (50, 25).
    if (m_dragging) window->move(m_windowPosition + (event->globalPos() - m_pressPosition));
}

void Drag::release(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

}  // namespace FaceWindow
