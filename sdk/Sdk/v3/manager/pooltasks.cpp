/*
 * Counts the tasks an owner has handed to a shared pool, so that waitAll() can block until the
 * count is back at zero.
 */
#include "Sdk/v3/manager/pooltasks.h"

#include <utility>

#include "Sdk/utils/threadpool.h"

namespace zuva {

PoolTasks::~PoolTasks() { waitAll(); }

void PoolTasks::commit(ThreadPool* pool, std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the commit: the task may finish before commit returns, and the unsigned
        // count would wrap below zero.
        ++running;
    }
    try {
        pool->commit([this, task = std::move(task)]() {
            try {
                task();
            } catch (...) {
                // Left in the pool's future nobody reads; the owner's count must still go down.
            }
            finishOne();
        });
    } catch (...) {
        // A refused task never reaches its own finishOne(), and waitAll() would wait forever.
        finishOne();
        throw;
    }
}

void PoolTasks::finishOne() {
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    // Notified under the lock, because the waiter may destroy this object next.
    idle.notify_all();
}

void PoolTasks::waitAll() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return running == 0; });
}

}  // namespace zuva
