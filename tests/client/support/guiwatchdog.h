#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Nanoseconds the calling thread has spent runnable but waiting for a core (the kernel's run-queue
// wait, the second field of /proc/thread-self/schedstat); 0 where the kernel does not keep it.
inline qint64 threadRunQueueWaitNs() {
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128] = {};
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    unsigned long long onCpu = 0;
    unsigned long long waiting = 0;
    if (length <= 0 || std::sscanf(text, "%llu %llu", &onCpu, &waiting) != 2) return 0;
    return qint64(waiting);
}

// Measures how long the GUI thread went without running its events: a 20 ms timer that keeps the
// longest gap between two of its ticks. A gap counts the time the thread ran or was blocked (a wait
// for a lock, a socket, a child, the disk), not the time it was runnable but a loaded machine gave
// its core to another thread: so the bound measures the code, not the machine. Make and read it on
// the GUI thread.
class GuiWatchdog {
public:
    static constexpr int kTickMs = 20;

    GuiWatchdog() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 wallNs = m_clock.nsecsElapsed();
            const qint64 waitingNs = threadRunQueueWaitNs();
            m_longestNs = std::max(m_longestNs, wallNs - (waitingNs - m_waitingAtTick));
            m_longestWallNs = std::max(m_longestWallNs, wallNs);
            m_clock.restart();
            m_waitingAtTick = threadRunQueueWaitNs();
        });
        m_waitingAtTick = threadRunQueueWaitNs();
        m_clock.start();
        m_timer.start(kTickMs);
    }
    // Also counts the time since the last tick, so a stall still going on is seen.
    qint64 longestGapMs() const {
        const qint64 sinceTick = m_clock.nsecsElapsed() - (threadRunQueueWaitNs() - m_waitingAtTick);
        return std::max(m_longestNs, sinceTick) / 1000000;
    }
    // The same in wall-clock time, waits for a core included (for the failure message).
    qint64 longestWallGapMs() const { return std::max(m_longestWallNs, m_clock.nsecsElapsed()) / 1000000; }
    // "<gap> ms (<wall-clock gap> ms wall clock)".
    QString describe() const { return QString("%1 ms (%2 ms wall clock)").arg(longestGapMs()).arg(longestWallGapMs()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_waitingAtTick = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestWallNs = 0;
};

// CPU time the calling thread has used so far: bounds work the GUI thread does synchronously without
// counting the time a loaded machine keeps it waiting for a core.
inline qint64 threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
