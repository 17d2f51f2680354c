#include "Sdk/utils/timer.h"

#include <chrono>
#include <exception>
#include <string>

#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/zuvasdk.h"
#include "sdkowner.h"

namespace zuva {

Timer::Timer() : state(std::make_shared<State>()), heir(nullptr) {}

Timer::Timer(OwnedThreads& owner) : state(std::make_shared<State>()), heir(&owner) {}

Timer::~Timer() {
    if (state->timerThread.load() == std::this_thread::get_id()) {
        // Destroyed by its own task: the run ends when the task returns, on the shared state only.
        state->stopRequested = true;
        bequeath();
        return;
    }
    {
        // Unlike Expire(), never return early: the thread is joined below.
        std::unique_lock<std::mutex> lock(state->timerMutex);
        state->stopRequested = true;
        state->timerCond.notify_all();
        state->timerCond.wait(lock, [this] { return state->idle.load(); });
    }
    std::lock_guard<std::mutex> lock(threadMutex);
    if (thread.joinable()) thread.join();
}

void Timer::bequeath() {
    std::lock_guard<std::mutex> lock(threadMutex);
    if (!thread.joinable()) return;
    // Idle once its run has ended: the thread then only returns.
    auto ended = [shared = state] { return shared->idle.load(); };
    const bool adopted = heir ? heir->adopt(thread, ended) : adoptEndingThread(thread, ended);
    if (adopted) return;
    // Only when the owner has already joined its threads: nobody is left to join this one.
    ZV_INFO("Timer: destroyed from its own task after its owner ended; its thread ends with the process");
    thread.detach();
}

void Timer::StartTimer(int intervalMs, std::function<void()> task) { start(intervalMs, true, std::move(task)); }

void Timer::StartOneTimer(int delayMs, std::function<void()> task) { start(delayMs, false, std::move(task)); }

void Timer::start(int intervalMs, bool repeat, std::function<void()> task) {
    bool wasIdle = true;
    if (!state->idle.compare_exchange_strong(wasIdle, false)) {
        return;  // already running: keep the first interval and task
    }
    std::lock_guard<std::mutex> lock(threadMutex);
    // The last run has ended (the timer was idle): only its return is waited for.
    if (thread.joinable()) thread.join();
    thread = std::thread(
        [shared = state, intervalMs, repeat, task = std::move(task)]() { run(shared, intervalMs, repeat, task); });
}

void Timer::run(const std::shared_ptr<State>& state, int intervalMs, bool repeat, const std::function<void()>& task) {
    state->timerThread = std::this_thread::get_id();
    do {
        if (!waitInterval(*state, intervalMs)) {
            break;
        }
        runTask(task);
    } while (repeat && !state->stopRequested);

    state->timerThread = std::thread::id();
    std::lock_guard<std::mutex> lock(state->timerMutex);
    state->stopRequested = false;
    state->idle = true;
    ++state->finishedRuns;
    state->timerCond.notify_all();
}

bool Timer::waitInterval(State& state, int intervalMs) {
    std::unique_lock<std::mutex> lock(state.timerMutex);
    bool stopped = state.timerCond.wait_for(lock, std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 0),
                                            [&state] { return state.stopRequested.load(); });
    return !stopped;
}

void Timer::runTask(const std::function<void()>& task) {
    // Nobody above this thread could catch an exception; log it and keep the timer alive.
    try {
        if (task) {
            task();
        }
    } catch (const std::exception& e) {
        ZV_INFO(std::string("Timer:task threw: ") + e.what());
    } catch (...) {
        ZV_INFO("Timer:task threw an unknown exception");
    }
}

void Timer::Expire() {
    if (state->idle) {
        return;
    }
    if (state->timerThread.load() == std::this_thread::get_id()) {
        state->stopRequested = true;  // waiting here would wait for ourselves
        return;
    }
    std::unique_lock<std::mutex> lock(state->timerMutex);
    if (state->idle) {
        return;  // ended meanwhile
    }
    // Also when another caller is stopping it already: no caller may return while a task still runs.
    state->stopRequested = true;
    state->timerCond.notify_all();
    // Wait for this run's end; a start right after it must not keep us waiting.
    const unsigned finished = state->finishedRuns;
    state->timerCond.wait(lock, [this, finished] { return state->finishedRuns != finished; });
}

}  // namespace zuva
