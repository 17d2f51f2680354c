/*
 * Queues calls and runs them in order on one thread. post and stopBy change the shared State under
 * its mutex and wake the thread; loop takes a call, releases the mutex while it runs, and ends
 * once a stop has begun and the queue is empty. The worker and its thread each hold the State by
 * shared_ptr, so a detached thread can still use it after the worker is gone.
 */
#include "wapper/serialworker.h"

#include <pthread.h>

#include <QDebug>
#include <condition_variable>
#include <deque>
#include <mutex>

struct SerialWorker::State {
    struct Call {
        std::function<void()> run;
        std::string what;
    };
    std::string name;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Call> calls;
    bool stopping = false;
    bool running = false;
    // Tells stopBy that loop is finished; it is waited for because std::thread has no join with a
    // time limit.
    bool ended = false;
    std::string current;
};

SerialWorker::SerialWorker(const char* name) : m_state(std::make_shared<State>()) {
    m_state->name = name;
    m_thread = std::thread([state = m_state] { loop(state); });
}

SerialWorker::~SerialWorker() { stop(); }

void SerialWorker::stop() { stopBy(Clock::time_point::max()); }

bool SerialWorker::stopBy(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->stopping = true;
    m_state->changed.notify_all();
    if (!m_thread.joinable()) return !m_letGo;
    const auto ended = [this] { return m_state->ended; };
    size_t dropped = 0;
    // The largest time point, which stop() passes, means no deadline: the queue is worked off to
    // its end.
    if (deadline == Clock::time_point::max()) {
        m_state->changed.wait(lock, ended);
    } else if (!m_state->changed.wait_until(lock, deadline, ended)) {
        dropped = m_state->calls.size();
        // Cleared under the mutex, so loop finds nothing more to start when the current call
        // returns.
        m_state->calls.clear();
        const QString name = QString::fromStdString(m_state->name);
        if (m_state->running) {
            const QString call = QString::fromStdString(m_state->current.empty() ? "a call" : m_state->current);
            qWarning().noquote() << "quit:" << name << "did not finish in time:" << call << "still runs," << dropped
                                 << "queued calls dropped";
            lock.unlock();
            // It ends on its own once its call returns; the process may end before.
            m_thread.detach();
            m_letGo = true;
            return false;
        }
        // Between two calls (or not yet woken) it ends at once.
        m_state->changed.wait(lock, ended);
        if (dropped > 0)
            qWarning().noquote() << "quit:" << name << "did not finish in time:" << dropped << "queued calls dropped";
    }
    lock.unlock();
    m_thread.join();
    return dropped == 0;
}

void SerialWorker::post(std::function<void()> call, std::string what) {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Checked under the mutex that stopBy holds when setting it, so no call can enter the
        // queue behind a stop.
        if (m_state->stopping) return;
        m_state->calls.push_back({std::move(call), std::move(what)});
    }
    m_state->changed.notify_all();
}

void SerialWorker::loop(const std::shared_ptr<State>& state) {
    // Linux refuses names longer than 15 characters plus the closing zero, so a longer one is cut.
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&state] { return state->stopping || !state->calls.empty(); });
        // An empty queue here means a stop. Testing the queue rather than the flag lets calls
        // queued before the stop still run.
        if (state->calls.empty()) break;
        State::Call call = std::move(state->calls.front());
        state->calls.pop_front();
        state->running = true;
        state->current = call.what;
        lock.unlock();
        call.run();
        // Destroys the call's captures while the mutex is free; a destructor that posts to this
        // worker would otherwise deadlock.
        call.run = nullptr;
        lock.lock();
        state->running = false;
        state->current.clear();
    }
    state->ended = true;
    state->changed.notify_all();
}
