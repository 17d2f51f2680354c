#pragma once

#include <QObject>
#include <QTimer>

class QWidget;
class VideoBar;

// The playback bar of a video page: made hidden on the page, shown once the pointer has rested on
// the page for the delay and hidden once it has been away as long, so a pass over the page does not
// flash it. The page places the bar; the pointer is followed through the page's enter and leave
// events.
class HoveredVideoBar : public QObject {
    Q_OBJECT
public:
    HoveredVideoBar(QWidget* page, int delayMs);

    VideoBar* bar() const { return m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerMoved(bool inside);

    VideoBar* m_bar;
    QTimer m_timer;
    bool m_inside = false;
};
