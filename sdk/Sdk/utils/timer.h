#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zuva {

// Runs a task after a delay, once or periodically, on a thread of its own.
//
// The thread is detached; Expire() (also called by the destructor) waits for it, so it never
// outlives the timer. A running task is never interrupted, only waited for.
class Timer {
public:
    Timer() = default;
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs task every intervalMs, the first time one interval after the start. Ignored while the
    // timer runs (the first interval and task stay).
    void StartTimer(int intervalMs, std::function<void()> task);
    // Runs task once, delayMs after the start. Ignored while the timer runs.
    void StartOneTimer(int delayMs, std::function<void()> task);
    // Stops the timer and waits for its thread: returns once no run is in progress, also when
    // another caller is stopping it at the same time. Returns at once when idle. Called from the
    // timer's own task it only asks the timer to stop.
    void Expire();

    bool isIdle() const { return idle; }

private:
    void start(int intervalMs, bool repeat, std::function<void()> task);
    void run(int intervalMs, bool repeat, const std::function<void()>& task);
    // Waits intervalMs or until a stop is requested; true when the full interval passed.
    bool waitInterval(int intervalMs);
    void runTask(const std::function<void()>& task);

    std::atomic<bool> idle{true};
    std::atomic<bool> stopRequested{false};
    std::mutex timerMutex;
    std::condition_variable timerCond;
    unsigned finishedRuns = 0;  // guarded by timerMutex; counts ended threads
    std::atomic<std::thread::id> timerThread{};
};

}  // namespace zuva
