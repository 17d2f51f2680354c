#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include "room/screen/screenbar.h"
#include "room/screen/screentimeout.h"
#include "wapper/videoframe.h"

class QWidget;
class VideoWidget;
class ZvScreenMoveWidget;

// Periods of ScreenCapture; tests shorten them.
struct ScreenCaptureTimings {
    ScreenTimeout::Timings countdown;
    ScreenBar::Timings clock;
};

// One screen share of the classroom: minimises the classroom window, counts down, marks the available
// area of the classroom's screen with a frame, shows the sharing bar at the area's top and hands the
// area on through captureReady(). The bar's close button ends the share with quitCapture(). A small
// preview view for the captured frames is wired, its toggle on the bar hidden.
class ScreenCapture : public QObject {
    Q_OBJECT
public:
    using Timings = ScreenCaptureTimings;
    static constexpr int kPreviewWidth = 166;
    static constexpr int kPreviewHeight = 114;

    // The classroom creates it with itself as parent; the window shared is the open classroom, else the
    // window of a parent widget.
    explicit ScreenCapture(QObject* parent = nullptr, Timings timings = {});
    ~ScreenCapture() override;

    // True while the preview view is visible.
    bool needPreview() const;

    // Marks `area` and starts sharing it: the frame, the bar on the area's top, captureReady and the
    // clock. The countdown ends in this with the classroom screen's available area.
    void shareArea(const QRect& area);

    ZvScreenMoveWidget* frame() const { return m_frame; }
    ScreenBar* bar() const { return m_bar; }
    VideoWidget* previewView() const { return m_preview; }
    // The running countdown, null outside it.
    ScreenTimeout* countdown() const { return m_countdown; }

signals:
    void captureReady(QRect rect);
    void rectChanged(QRect rect);
    void previewRequest(bool flag);
    void quitCapture();

public slots:
    // Minimises the classroom and starts the countdown; returns at once. Without a classroom window
    // there is nothing to share and quitCapture() follows at once.
    void prepareCapture();
    void onVideoFrame(const VideoFrame& frame);
    void onQuit();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QWidget* classRoomWindow() const;
    void onCountdownDone();

    Timings m_timings;
    ZvScreenMoveWidget* m_frame;
    VideoWidget* m_preview;
    ScreenBar* m_bar;
    QPointer<ScreenTimeout> m_countdown;
    QPointer<QWidget> m_classRoom;
};
