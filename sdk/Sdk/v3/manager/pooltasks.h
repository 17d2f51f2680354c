#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace zuva {

class ThreadPool;

// The tasks one object commits to a shared pool (which outlives it), counted so that the owner's
// destructor can wait until every one of them has run: a task may use its owner to the end.
class PoolTasks {
public:
    PoolTasks() = default;
    ~PoolTasks();

    PoolTasks(const PoolTasks&) = delete;
    PoolTasks& operator=(const PoolTasks&) = delete;

    // Commits task to pool. An exception thrown by the task ends only that task.
    void commit(ThreadPool* pool, std::function<void()> task);
    // Waits until every committed task has run.
    void waitAll();

private:
    void finishOne();

    std::mutex mutex;
    std::condition_variable idle;
    size_t running = 0;
};

}  // namespace zuva
