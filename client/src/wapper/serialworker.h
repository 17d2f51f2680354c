#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Runs calls one after the other on a thread of its own, for work that may wait (the SDK's device
// lists, publish starts, volumes, a media pipeline's state changes) and must not run on the GUI thread.
// Standard locks only, so the thread sanitizer sees the hand-over. Joins its thread when destroyed,
// after the calls queued.
class SerialWorker {
public:
    using Clock = std::chrono::steady_clock;

    // `name` is the thread's name (at most 15 characters) and the worker's name in the log.
    explicit SerialWorker(const char* name = "serial-worker");
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Dropped once a stop has begun. `what` names the call in the log should it not finish in time.
    void post(std::function<void()> call, std::string what = {});
    // Runs the calls queued so far, then joins the thread; later posts are dropped. Idempotent; never
    // from a call of this worker.
    void stop();
    // The same within `deadline`: calls not started by then are dropped; a call still running then is
    // logged by name and left to end on its own, its thread let go (it holds only what it shares with
    // the call). False when something did not finish; a later stop gives the same answer.
    bool stopBy(Clock::time_point deadline);

private:
    struct State;
    static void loop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    bool m_letGo = false;
};
