#include "zvobs/zvobslaunch.h"

#include <QDebug>
#include <QTimer>
#include <utility>

#include "zvobs/monitorinfo.h"
#include "zvobs/zvobsinitthread.h"

ZvObsLaunch* ZvObsLaunch::instance() {
    static ZvObsLaunch* launch = new ZvObsLaunch;  // lives until the process ends
    return launch;
}

void ZvObsLaunch::launch(QObject* context, std::function<void(bool)> done) {
    if (m_ended) {
        // Asynchronous like the first answer, so callers have one path.
        const bool result = m_result;
        QTimer::singleShot(0, context ? context : this, [done = std::move(done), result] { done(result); });
        return;
    }
    m_waiting.push_back({context, context != nullptr, std::move(done)});
    if (m_thread) return;
    std::vector<MonitorInfo> screens;
    GetMonitors(screens);
    m_thread = new ZvObsInitThread(std::move(screens), this);
    // The result comes with the call (queued: the thread emits it); the thread object goes once the
    // thread has ended.
    connect(m_thread, &ZvObsInitThread::ended, this, &ZvObsLaunch::onStartUpEnded);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);
}

void ZvObsLaunch::onStartUpEnded(bool result) {
    m_result = result;
    m_ended = true;
    m_thread = nullptr;
    qInfo() << "capture engine start-up:" << (m_result ? "true" : "false");
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& caller : waiting)
        if (!caller.bound || caller.context) caller.done(m_result);
    emit ended(m_result);
}
