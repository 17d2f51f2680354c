#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <string>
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
// be destroyed from one of its own tasks. stopBy() does the same within a deadline and names the
// tasks that did not end by then.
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
    // The same under a name, which stopBy() reports while the task runs.
    template <class F>
    auto commitNamed(std::string name, F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>>;

    // Refuses further commits; tasks already queued still run.
    void close();
    // Refuses further commits, drops the tasks not yet started and joins the workers (the
    // destructor does the same). Never from a task of this pool.
    void shutdown();
    // Refuses further commits, drops the tasks not yet started and waits for the running ones until
    // `deadline`; joins the workers when they have all ended. Otherwise returns the names of the
    // tasks still running ("task" when unnamed): their workers are left running, and the pool must
    // then not be destroyed (its destructor would wait for them). Never from a task of this pool.
    std::vector<std::string> stopBy(std::chrono::steady_clock::time_point deadline);

    size_t workerCount() const { return workers.size(); }

private:
    struct Task {
        std::function<void()> run;
        std::string name;
    };
    template <class Result, class Call>
    std::future<Result> push(std::string name, Call&& call);
    void schedual(size_t worker);
    bool get_one_task(size_t worker, std::function<void()>& task);

    std::vector<std::thread> workers;
    std::queue<Task> tasks;
    std::mutex taskMutex;
    std::condition_variable taskCond;
    std::condition_variable workerLeft;
    bool closed = false;               // guarded by taskMutex
    bool stopped = false;              // guarded by taskMutex
    bool joined = false;               // guarded by taskMutex
    std::vector<std::string> running;  // guarded by taskMutex; per worker, empty when it runs none
    size_t workersLeft = 0;            // guarded by taskMutex
};

template <class Result, class Call>
std::future<Result> ThreadPool::push(std::string name, Call&& call) {
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Call>(call));
    std::future<Result> future = task->get_future();
    {
        std::lock_guard<std::mutex> lock(taskMutex);
        if (closed) {
            throw std::runtime_error("task pool have closed commit.");
        }
        tasks.push(Task{[task]() { (*task)(); }, std::move(name)});
    }
    taskCond.notify_all();
    return future;
}

template <class F, class... Args>
auto ThreadPool::commit(F&& f, Args&&... args)
    -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
    using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
    return push<Result>(
        "task", [fn = std::forward<F>(f), tup = std::make_tuple(std::forward<Args>(args)...)]() mutable -> Result {
            return std::apply(fn, std::move(tup));
        });
}

template <class F>
auto ThreadPool::commitNamed(std::string name, F&& f) -> std::future<std::invoke_result_t<std::decay_t<F>>> {
    using Result = std::invoke_result_t<std::decay_t<F>>;
    return push<Result>(std::move(name), [fn = std::forward<F>(f)]() mutable -> Result { return fn(); });
}

}  // namespace zuva
