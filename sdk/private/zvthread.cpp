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
    stopFlag.store(false);
    success.store(true);
    init.store(false);
    running.store(true);
    thread = std::thread([this] {
        workerId.store(std::this_thread::get_id());
        run();
        workerId.store(std::thread::id());
        running.store(false);
    });
}

void ZvThread::stop() { stopFlag.store(true); }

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
    while (isRunning()) msleep(kStopPollMs);
    joinThread();
}

bool ZvThread::commit(Task task) {
    if (!task) {
        ZV_MEDIA_LOG("empty task refused");
        return false;
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    tasks.push_back(std::move(task));
    return true;
}

bool ZvThread::commitControl(Task control) {
    if (!control) return commit(std::move(control));
    return commit([this, control = std::move(control)] {
        if (!isStopping()) control();
    });
}

void ZvThread::runTask() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!tasks.empty()) {
            task = std::move(tasks.front());
            tasks.pop_front();
        }
    }
    if (task) {
        task();
    } else {
        std::this_thread::sleep_for(kIdleTaskWait);
    }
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

}  // namespace zuva
