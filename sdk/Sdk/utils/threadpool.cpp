#include "Sdk/utils/threadpool.h"

namespace zuva {

ThreadPool::ThreadPool(size_t n) {
    if (n == 0) {
        n = std::thread::hardware_concurrency();
    }
    running.resize(n);
    workers.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        workers.emplace_back(&ThreadPool::schedual, this, i);
    }
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::shutdown() { stopBy(std::chrono::steady_clock::time_point::max()); }

std::vector<std::string> ThreadPool::stopBy(std::chrono::steady_clock::time_point deadline) {
    std::queue<Task> dropped;
    std::unique_lock<std::mutex> lock(taskMutex);
    closed = true;
    stopped = true;
    dropped.swap(tasks);
    taskCond.notify_all();
    const bool ended = workerLeft.wait_until(lock, deadline, [this] { return workersLeft == workers.size(); });
    if (!ended) {
        std::vector<std::string> names;
        for (const std::string& name : running) {
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }
    // One caller joins; a later one finds them joined.
    const bool joinHere = !joined;
    joined = true;
    lock.unlock();
    if (joinHere) {
        for (std::thread& worker : workers) worker.join();
    }
    // The tasks that never started are released with `dropped`: their futures see a broken promise.
    return {};
}

void ThreadPool::close() {
    std::lock_guard<std::mutex> lock(taskMutex);
    closed = true;
}

void ThreadPool::schedual(size_t worker) {
    std::function<void()> task;
    while (get_one_task(worker, task)) {
        task();
        task = nullptr;  // release what the task holds before waiting for the next one
    }
}

bool ThreadPool::get_one_task(size_t worker, std::function<void()>& task) {
    std::unique_lock<std::mutex> lock(taskMutex);
    running[worker].clear();  // the task before has ended
    taskCond.wait(lock, [this] { return stopped || !tasks.empty(); });
    if (stopped) {
        ++workersLeft;
        workerLeft.notify_all();
        return false;
    }
    task = std::move(tasks.front().run);
    running[worker] = std::move(tasks.front().name);
    tasks.pop();
    return true;
}

}  // namespace zuva
