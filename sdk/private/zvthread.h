#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zuva {

// Base of the per-stream workers (publish, play, local camera). Each worker runs its run() on a
// thread of its own and executes control operations that other threads queue with commit() one per
// loop turn, so every engine call of one stream is made from that stream's thread.
//
// The worker owns its thread and joins it when destroyed. Its owner ends it with stopAndWait() (or
// stop() and polling isRunning()) and destroys it only after that, never from the worker's own
// thread.
class ZvThread {
public:
    using Task = std::function<void()>;

    // One turn of a worker's loop; the wait between two isRunning() polls of an owner.
    static constexpr int kLoopTurnMs = 10;
    static constexpr int kStopPollMs = 20;
    // How long runTask() waits when no task is queued.
    static constexpr std::chrono::microseconds kIdleTaskWait{10};

    ZvThread() = default;
    // Stops the worker, drops queued tasks unrun and joins the thread.
    virtual ~ZvThread();
    ZvThread(const ZvThread&) = delete;
    ZvThread& operator=(const ZvThread&) = delete;

    // The worker's work; every worker overrides it.
    virtual void run();
    // Clears the stop flag, marks the worker running, successful and not yet initialised, and runs
    // run() on a new thread; running turns false when run() returns. Refused (with a log line)
    // while the worker still runs.
    virtual void start();
    // Asks the loop to end; does not wait.
    virtual void stop();
    virtual bool isRunning() const;
    virtual bool isSuccess() const;
    virtual bool isInit() const;

    // stop(), then waits (polling every kStopPollMs) until run() has returned and joins the thread.
    // Refused (with a log line) on the worker's own thread.
    void stopAndWait();

    // Queues a task for the worker's thread; callable from any thread. An empty task is refused
    // with a log line (false).
    bool commit(Task task);
    // commit() for a control operation: when it comes to run after a stop (it was queued after
    // the stop, even while the loop was in its last turn), it is skipped.
    bool commitControl(Task control);

    // Sleeps ms milliseconds when ms is above 0.
    static void msleep(int ms);

protected:
    // Runs the first queued task, if any, outside the queue lock; else waits kIdleTaskWait.
    void runTask();
    bool isStopping() const { return stopFlag.load(); }
    void setSuccess(bool value) { success.store(value); }
    void setInit(bool value) { init.store(value); }
    // For the destructors of workers whose run() reads their own members: ends the thread before
    // those members go.
    void stopAndJoin();

private:
    bool onOwnThread() const;
    void joinThread();

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> running{false};
    std::atomic<bool> success{false};
    std::atomic<bool> init{false};
    std::deque<Task> tasks;  // guarded by queueMutex
    std::mutex queueMutex;
    std::thread thread;  // touched only by the owner's thread
    // The worker thread's id while run() runs, for telling calls from the worker itself.
    std::atomic<std::thread::id> workerId{};
};

}  // namespace zuva
