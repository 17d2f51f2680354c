#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zuva {

class OwnedThreads;

// Runs a task after a delay, once or periodically, on a thread of its own.
//
// The thread is joined: by the next start once it has ended, and by the destructor, which stops it
// first. A running task is never interrupted, only waited for. The thread uses only a state it
// shares with the timer, so a task may destroy its own timer: that thread cannot join itself, so it
// goes to the timer's heir (by default the process's ZvSdkOwner), which joins it once it has ended.
class Timer {
public:
    Timer();
    // Its thread goes to `heir` when the timer is destroyed from its own task; heir outlives it.
    explicit Timer(OwnedThreads& heir);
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

    bool isIdle() const { return state->idle; }

private:
    // What the timer's thread uses: kept alive by that thread as long as it runs.
    struct State {
        std::atomic<bool> idle{true};
        std::atomic<bool> stopRequested{false};
        std::mutex timerMutex;
        std::condition_variable timerCond;
        unsigned finishedRuns = 0;  // guarded by timerMutex; counts ended threads
        std::atomic<std::thread::id> timerThread{};
    };

    void start(int intervalMs, bool repeat, std::function<void()> task);
    static void run(const std::shared_ptr<State>& state, int intervalMs, bool repeat,
                    const std::function<void()>& task);
    // Waits intervalMs or until a stop is requested; true when the full interval passed.
    static bool waitInterval(State& state, int intervalMs);
    static void runTask(const std::function<void()>& task);
    // Hands the thread of a timer destroyed from its own task to the heir.
    void bequeath();

    const std::shared_ptr<State> state;
    OwnedThreads* const heir;
    std::mutex threadMutex;  // guards thread
    std::thread thread;      // the last run's, until joined
};

}  // namespace zuva
