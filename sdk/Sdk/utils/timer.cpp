#include "Sdk/utils/timer.h"

#include <chrono>
#include <exception>
#include <string>

#include "Sdk/zuvasdk.h"

namespace zuva {

Timer::~Timer() {
    // Unlike Expire(), never return early: the thread refers to this object.
    std::unique_lock<std::mutex> lock(timerMutex);
    if (idle) {
        return;
    }
    stopRequested = true;
    timerCond.notify_all();
    timerCond.wait(lock, [this] { return idle.load(); });
}

void Timer::StartTimer(int intervalMs, std::function<void()> task) { start(intervalMs, true, std::move(task)); }

void Timer::StartOneTimer(int delayMs, std::function<void()> task) { start(delayMs, false, std::move(task)); }

void Timer::start(int intervalMs, bool repeat, std::function<void()> task) {
    bool wasIdle = true;
    if (!idle.compare_exchange_strong(wasIdle, false)) {
        return;  // already running: keep the first interval and task
    }
    std::thread([this, intervalMs, repeat, task = std::move(task)]() { run(intervalMs, repeat, task); }).detach();
}

void Timer::run(int intervalMs, bool repeat, const std::function<void()>& task) {
    timerThread = std::this_thread::get_id();
    do {
        if (!waitInterval(intervalMs)) {
            break;
        }
        runTask(task);
    } while (repeat && !stopRequested);

    timerThread = std::thread::id();
    // Set idle and wake the waiters under the lock: once it is released the timer may be gone,
    // so nothing of it is touched after this block.
    std::lock_guard<std::mutex> lock(timerMutex);
    stopRequested = false;
    idle = true;
    ++finishedRuns;
    timerCond.notify_all();
}

bool Timer::waitInterval(int intervalMs) {
    std::unique_lock<std::mutex> lock(timerMutex);
    bool stopped = timerCond.wait_for(lock, std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 0),
                                      [this] { return stopRequested.load(); });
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
    if (idle) {
        return;
    }
    if (timerThread.load() == std::this_thread::get_id()) {
        stopRequested = true;  // waiting here would wait for ourselves
        return;
    }
    std::unique_lock<std::mutex> lock(timerMutex);
    if (idle) {
        return;  // ended meanwhile
    }
    // Also when another caller is stopping it already: no caller may return while a task still runs.
    stopRequested = true;
    timerCond.notify_all();
    // Wait for this run's end; a start right after it must not keep us waiting.
    const unsigned run = finishedRuns;
    timerCond.wait(lock, [this, run] { return finishedRuns != run; });
}

}  // namespace zuva
