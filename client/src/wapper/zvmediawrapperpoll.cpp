/*
 * Runs a condition check on a timer until it turns false or the steps run out, then reports once
 * and deletes itself.
 */
#include "wapper/zvmediawrapperpoll.h"

BoundedPoll* BoundedPoll::start(QObject* context, int intervalMs, int maxSteps, std::function<bool()> stillWaiting,
                                std::function<void(int)> done) {
    auto* poll = new BoundedPoll(context, intervalMs, maxSteps, std::move(stillWaiting), std::move(done));
    if (maxSteps <= 0 || !poll->m_stillWaiting()) {
        poll->finish();
        return nullptr;
    }
    poll->m_timer.start();
    return poll;
}

BoundedPoll::BoundedPoll(QObject* context, int intervalMs, int maxSteps, std::function<bool()> stillWaiting,
                         std::function<void(int)> done)
    : QObject(context), m_maxSteps(maxSteps), m_stillWaiting(std::move(stillWaiting)), m_done(std::move(done)) {
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BoundedPoll::step);
}

void BoundedPoll::step() {
    ++m_steps;
    // With maxSteps 3, the third interval ends the poll without asking the condition again and
    // reports 3.
    if (m_steps >= m_maxSteps || !m_stillWaiting()) finish();
}

void BoundedPoll::finish() {
    m_timer.stop();
    // Moved to a local first: the callback may delete the context, and this poll with it.
    const std::function<void(int)> done = std::move(m_done);
    const int steps = m_steps;
    deleteLater();
    if (done) done(steps);
}
