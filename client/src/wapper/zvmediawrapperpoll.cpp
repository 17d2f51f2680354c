#include "wapper/zvmediawrapperpoll.h"

#include <QEventLoop>
#include <QTimer>

int BoundedPoll::run(const std::function<bool()>& stillWaiting) const {
    int steps = 0;
    while (steps < m_maxSteps && stillWaiting()) {
        QEventLoop loop;
        QTimer::singleShot(m_intervalMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        ++steps;
    }
    return steps;
}
