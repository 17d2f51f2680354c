/*
 * Runs one engine start-up for many callers. The first launch() starts the thread and registers
 * the wait for quitting, further calls join the waiting list, and onStartUpEnded() stores the
 * result before answering the list in order.
 */
#include "zvobs/zvobslaunch.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "wapper/sdkshutdown.h"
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
    // Whether a context was given is stored apart, since a QPointer reads null both for no context
    // and for a destroyed one.
    m_waiting.push_back({context, context != nullptr, std::move(done)});
    if (m_thread) return;
    std::vector<MonitorInfo> screens;
    GetMonitors(screens);
    m_thread = new ZvObsInitThread(std::move(screens), this);
    // The result comes with the call (queued: the thread emits it); the thread object goes once the
    // thread has ended.
    connect(m_thread, &ZvObsInitThread::ended, this, &ZvObsLaunch::onStartUpEnded);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    setCaptureStartUpWait([](std::chrono::steady_clock::time_point deadline) {
        return ZvObsLaunch::instance()->startUpEndedBy(deadline);
    });
    m_thread->start(QThread::InheritPriority);
}

bool ZvObsLaunch::startUpEndedBy(std::chrono::steady_clock::time_point deadline) {
    if (!m_thread) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline 5 ms past gives -5, which would turn into a huge unsigned wait; clamped to 0, it
    // just checks the thread.
    if (m_thread->wait(static_cast<unsigned long>(std::max<long long>(0, left.count())))) return true;
    qWarning() << "quit: the capture engine's start-up did not finish in time; the engine is left running";
    return false;
}

void ZvObsLaunch::onStartUpEnded(bool result) {
    m_result = result;
    m_ended = true;
    m_thread = nullptr;
    qInfo() << "capture engine start-up:" << (m_result ? "true" : "false");
    // The result is stored before any callback runs, so one that calls launch() again is answered
    // from it and leaves the list alone.
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& caller : waiting)
        if (!caller.bound || caller.context) caller.done(m_result);
    emit ended(m_result);
}
