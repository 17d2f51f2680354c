#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zuva {

// Runs committed tasks on a fixed set of worker threads, in commit order, and hands back a future
// per task. With one worker the tasks also end in commit order.
//
// Destroying a pool refuses new tasks, lets the tasks already running end, drops the queued ones
// (their futures report std::future_errc::broken_promise) and joins the workers. A pool must not
// be destroyed from one of its own tasks.
class ThreadPool {
public:
    // n = 0 means one worker per hardware thread (none if the count is unknown).
    explicit ThreadPool(size_t n);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues f(args...) and returns its future. An exception thrown by the task lands in the
    // future. Throws std::runtime_error("task pool have closed commit.") once the pool is closed.
    template <class F, class... Args>
    auto commit(F&& f, Args&&... args) -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>;

    // Refuses further commits; tasks already queued still run.
    void close();
    // Refuses further commits, drops the tasks not yet started and joins the workers (the
    // destructor does the same). Never from a task of this pool.
    void shutdown();

    size_t workerCount() const { return workers.size(); }

private:
    void schedual();
    bool get_one_task(std::function<void()>& task);

    std::vector<std::thread> workers;
    std::queue<std::function<void()>> tasks;
    std::mutex taskMutex;
    std::condition_variable taskCond;
    bool closed = false;   // guarded by taskMutex
    bool stopped = false;  // guarded by taskMutex
};

template <class F, class... Args>
auto ThreadPool::commit(F&& f, Args&&... args)
    -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
    using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [fn = std::forward<F>(f), tup = std::make_tuple(std::forward<Args>(args)...)]() mutable -> Result {
            return std::apply(fn, std::move(tup));
        });
    std::future<Result> future = task->get_future();
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        if (closed) {
            throw std::runtime_error("task pool have closed commit.");
        }
        tasks.emplace([task]() { (*task)(); });
    }
    taskCond.notify_all();
    return future;
}

}  // namespace zuva
