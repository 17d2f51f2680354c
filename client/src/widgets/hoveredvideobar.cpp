#include "widgets/hoveredvideobar.h"

#include <QEvent>
#include <QWidget>

#include "widgets/videobar.h"

HoveredVideoBar::HoveredVideoBar(QWidget* page, int delayMs) : QObject(page), m_bar(new VideoBar(page)) {
    m_bar->setFixedHeight(40);
    m_bar->updateSliderUnit(1);
    m_bar->hide();
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_bar->setVisible(m_inside); });
    page->installEventFilter(this);
}

bool HoveredVideoBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) pointerMoved(true);
    if (event->type() == QEvent::Leave) pointerMoved(false);
    return QObject::eventFilter(watched, event);
}

// The wait starts only when the pointer's place and the bar disagree; coming back in time cancels it.
void HoveredVideoBar::pointerMoved(bool inside) {
    m_inside = inside;
    if (m_bar->isVisible() == inside)
        m_timer.stop();
    else
        m_timer.start();
}
