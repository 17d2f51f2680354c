#pragma once

#include <time.h>

#include <QElapsedTimer>
#include <QTimer>

// Measures how long the GUI thread went without running its events: a 20 ms timer that keeps the
// longest gap between two of its ticks.
class GuiWatchdog {
public:
    static constexpr int kTickMs = 20;

    GuiWatchdog() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start(kTickMs);
    }
    // Also counts the time since the last tick, so a stall still going on is seen.
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// CPU time the calling thread has used so far: bounds work the GUI thread does synchronously without
// counting the time a loaded machine keeps it waiting for a core.
inline qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
