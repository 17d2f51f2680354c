#include "Sdk/utils/threadpool.h"

namespace zuva {

ThreadPool::ThreadPool(size_t n) {
    if (n == 0) {
        n = std::thread::hardware_concurrency();
    }
    workers.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        workers.emplace_back(&ThreadPool::schedual, this);
    }
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::shutdown() {
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        closed = true;
        stopped = true;
    }
    taskCond.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
    }
    // Tasks that never started are released with the queue; their futures see a broken promise.
}

void ThreadPool::close() {
    std::lock_guard<std::mutex> lock(taskMutex);
    closed = true;
}

void ThreadPool::schedual() {
    std::function<void()> task;
    while (get_one_task(task)) {
        task();
        task = nullptr;  // release what the task holds before waiting for the next one
    }
}

bool ThreadPool::get_one_task(std::function<void()>& task) {
    std::unique_lock<std::mutex> lock(taskMutex);
    taskCond.wait(lock, [this] { return stopped || !tasks.empty(); });
    if (stopped) {
        return false;
    }
    task = std::move(tasks.front());
    tasks.pop();
    return true;
}

}  // namespace zuva
