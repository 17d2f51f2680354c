#include "private/zvthread.h"

#include <iostream>
#include <utility>

#include "Sdk/utils/stdoutline.h"
#include "private/zvmedialog.h"

namespace zuva {

ZvThread::~ZvThread() { stopAndJoin(); }

// "run base" is a fixed text: the workers override run(), so it only shows a worker built wrong.
void ZvThread::run() { writeStdoutLine("run base"); }

void ZvThread::start() {
    if (running.load()) {
        ZV_MEDIA_LOG("worker is already running, start refused");
        return;
    }
    // A finished thread from an earlier start is still to be joined.
    joinThread();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopFlag.store(false);
        woken = false;
    }
    success.store(true);
    init.store(false);
    {
        std::lock_guard<std::mutex> lock(initMutex);
        setUpEnded = std::promise<void>();
        setUpEndedSet = false;
        setUpEnd = setUpEnded.get_future().share();
    }
    running.store(true);
    thread = std::thread([this] {
        workerId.store(std::this_thread::get_id());
        run();
        workerId.store(std::thread::id());
        settleSetUp();
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            running.store(false);
        }
        changed.notify_all();
    });
}

void ZvThread::stop() {
    {
        // Under the queue lock: a runTask() between its check and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(queueMutex);
        stopFlag.store(true);
    }
    changed.notify_all();
}

bool ZvThread::waitEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(queueMutex);
    return changed.wait_for(lock, limit, [this] { return !running.load(); });
}

void ZvThread::wakeUp() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        woken = true;
    }
    changed.notify_all();
}

void ZvThread::setInit(bool value) {
    if (!value) return;
    init.store(true);
    settleSetUp();
}

void ZvThread::settleSetUp() {
    std::lock_guard<std::mutex> lock(initMutex);
    if (setUpEndedSet || !setUpEnd.valid()) return;
    setUpEndedSet = true;
    setUpEnded.set_value();
}

bool ZvThread::waitInit(std::chrono::milliseconds limit) {
    std::shared_future<void> end;
    {
        std::lock_guard<std::mutex> lock(initMutex);
        end = setUpEnd;
    }
    if (!end.valid()) return false;
    end.wait_for(limit);
    return init.load();
}

bool ZvThread::isRunning() const { return running.load(); }

bool ZvThread::isSuccess() const { return success.load(); }

bool ZvThread::isInit() const { return init.load(); }

void ZvThread::stopAndWait() {
    if (onOwnThread()) {
        ZV_MEDIA_LOG("a worker cannot wait for its own end");
        stop();
        return;
    }
    stop();
    joinThread();
}

bool ZvThread::commit(Task task) {
    if (!task) {
        ZV_MEDIA_LOG("empty task refused");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        tasks.push_back(std::move(task));
    }
    changed.notify_all();
    return true;
}

bool ZvThread::commitControl(Task control) {
    if (!control) return commit(std::move(control));
    return commit([this, control = std::move(control)] {
        if (!isStopping()) control();
    });
}

void ZvThread::runTask(int limitMs) {
    Task task;
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        // Only the worker's own loop waits: a caller on another thread (a worker that was never
        // started) would wait for a task nobody else commits.
        const auto due = [this] { return !tasks.empty() || woken || stopFlag.load(); };
        if (onOwnThread() && limitMs < 0) {
            changed.wait(lock, due);
        } else if (onOwnThread()) {
            changed.wait_for(lock, std::chrono::milliseconds(limitMs), due);
        }
        woken = false;
        if (!tasks.empty()) {
            task = std::move(tasks.front());
            tasks.pop_front();
        }
    }
    if (task) task();
}

bool ZvThread::pause(int ms) {
    if (ms <= 0) return !isStopping();
    std::unique_lock<std::mutex> lock(queueMutex);
    changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopFlag.load(); });
    return !stopFlag.load();
}

void ZvThread::msleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ZvThread::stopAndJoin() {
    stop();
    if (onOwnThread()) {
        // The owner broke the rule and destroys the worker from inside it: joining would never
        // return, so the thread is let go.
        ZV_MEDIA_LOG("worker destroyed on its own thread");
        thread.detach();
        return;
    }
    joinThread();
}

bool ZvThread::onOwnThread() const { return workerId.load() == std::this_thread::get_id(); }

void ZvThread::joinThread() {
    if (thread.joinable()) thread.join();
}

void stopAndDestroy(ZvThread* worker) {
    if (!worker) return;
    worker->stopAndWait();
    delete worker;
}

}  // namespace zuva
