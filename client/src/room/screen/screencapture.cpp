/*
 * Runs a screen share from countdown to end. prepareCapture() minimises the classroom window and
 * starts the countdown, onCountdownDone() passes the screen's free area to shareArea(), and that
 * shows the frame and bar and emits captureReady(). onQuit() hides everything again and emits
 * quitCapture(), which is also how a share that cannot begin is reported. The preview and the
 * bar's toggle are kept in step through signals and an event filter.
 */
#include "screencapture.h"

#include <QDebug>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "common/fwframelesshelper.h"
#include "room/screen/zvscreenmovewidget.h"
#include "widgets/videowidget.h"

ScreenCapture::ScreenCapture(QObject* parent, Timings timings)
    : QObject(parent), m_timings(timings), m_frame(new ZvScreenMoveWidget), m_preview(new VideoWidget) {
    connect(m_frame, &ZvScreenMoveWidget::sizeChanged, this, &ScreenCapture::rectChanged);

    m_preview->resize(kPreviewWidth, kPreviewHeight);
    m_preview->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
    m_preview->installEventFilter(this);
    auto* helper = new FwFramelessHelper(m_preview);
    helper->setWidgetMovable(true);
    helper->setWidgetResizable(false);
    helper->activateOn(m_preview);

    m_bar = new ScreenBar(nullptr, timings.clock);
    connect(m_bar, &ScreenBar::startPreview, m_preview, &QWidget::setVisible);
    connect(this, &ScreenCapture::previewRequest, m_bar, &ScreenBar::setPreviewStatus);
    connect(m_bar, &ScreenBar::quitCapture, this, &ScreenCapture::onQuit);
}

// These windows are created without a parent, so nothing else deletes them; the countdown may
// already be gone, and deleting null does nothing.
ScreenCapture::~ScreenCapture() {
    delete m_bar;
    delete m_preview;
    delete m_frame;
    delete m_countdown.data();
}

bool ScreenCapture::needPreview() const { return m_preview->isVisible(); }

QWidget* ScreenCapture::classRoomWindow() const {
    // The classroom makes the share with itself as the parent.
    auto* owner = qobject_cast<QWidget*>(parent());
    return owner ? owner->window() : nullptr;
}

void ScreenCapture::prepareCapture() {
    if (m_countdown) return;  // one countdown at a time
    m_classRoom = classRoomWindow();
    if (!m_classRoom) {
        qWarning() << "screen share: no classroom window to share, share ended";
        emit quitCapture();
        return;
    }
    m_classRoom->showMinimized();

    m_countdown = new ScreenTimeout(nullptr, m_timings.countdown);
    if (QScreen* screen = m_classRoom->screen()) {
        QRect place = m_countdown->rect();
        // Centred on the whole screen, while the shared area later leaves out space reserved by
        // the system, such as a taskbar.
        place.moveCenter(screen->geometry().center());
        m_countdown->move(place.topLeft());
    }
    connect(m_countdown, &ScreenTimeout::timeout, this, &ScreenCapture::onCountdownDone);
    m_countdown->start();
}

void ScreenCapture::onCountdownDone() {
    // Emitted by the countdown itself: it goes once its signal has returned.
    if (m_countdown) m_countdown->deleteLater();
    // Cleared at once, before the deferred deletion, so that prepareCapture() can run again.
    m_countdown = nullptr;
    if (!m_classRoom || !m_classRoom->screen()) {
        qWarning() << "screen share: the classroom window went during the countdown, share ended";
        emit quitCapture();
        return;
    }
    shareArea(m_classRoom->screen()->availableGeometry());
}

void ScreenCapture::shareArea(const QRect& area) {
    m_frame->setGeometry(area);
    m_frame->show();
    // Centred at the top edge: an area from 0 with width 1920 and a bar 400 wide give x = 760.
    m_bar->move(area.left() + (area.width() - m_bar->width()) / 2, area.top());
    m_bar->show();
    emit captureReady(m_frame->geometry());
    m_bar->startCapture();
}

void ScreenCapture::onVideoFrame(const VideoFrame& frame) {
    // Frames are dropped while the preview is hidden.
    if (m_preview->isVisible()) m_preview->receiveFrame(frame);
}

void ScreenCapture::onQuit() {
    m_preview->hide();
    m_frame->hide();
    m_bar->hide();
    m_bar->stopCapture();
    // m_classRoom is empty if prepareCapture() has not set it or the window is gone; the parent's
    // window is then looked up instead.
    if (QWidget* room = m_classRoom ? m_classRoom.data() : classRoomWindow()) room->activateWindow();
    emit quitCapture();
}

// Watching the events covers every way the preview is shown or hidden, including the hide() in
// onQuit(). Returning false lets them continue to the widget.
bool ScreenCapture::eventFilter(QObject* object, QEvent* event) {
    if (object == m_preview) {
        if (event->type() == QEvent::Show) emit previewRequest(true);
        if (event->type() == QEvent::Hide) emit previewRequest(false);
    }
    return false;
}
