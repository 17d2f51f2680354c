#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs calls one after the other on a thread of its own, for work that may wait (the SDK's device
// lists, publish starts, volumes) and must not run on the GUI thread. Standard locks only, so the
// thread sanitizer sees the hand-over. Joins its thread when destroyed, after the calls queued.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Dropped once stop() has begun.
    void post(std::function<void()> call);
    // Runs the calls queued so far, then joins the thread; later posts are dropped. Idempotent; never
    // from a call of this worker.
    void stop();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    bool m_stopping = false;
    std::thread m_thread;
};
