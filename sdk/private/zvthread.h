#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace zuva {

// Base of the per-stream workers (publish, play, local camera). Each worker runs its run() on a
// thread of its own and executes control operations that other threads queue with commit(), so
// every engine call of one stream is made from that stream's thread. An idle worker sleeps on a
// condition variable: it wakes for a task, a wakeUp(), a stop or the end of a pause, never to poll.
//
// The worker owns its thread and joins it when destroyed. Its owner ends it with stopAndWait() (or
// stop() and waiting for isRunning() to turn false) and destroys it only after that, never from the
// worker's own thread.
class ZvThread {
public:
    using Task = std::function<void()>;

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
    // Waits at most limit for the set-up's end (setInit(true)) of the current start, or for run()
    // to return without it; true once initialised. False at once when never started.
    bool waitInit(std::chrono::milliseconds limit);

    // Waits at most limit for run() to return; true when it has (or never started).
    bool waitEnd(std::chrono::milliseconds limit);
    // stop(), then joins the thread once run() has returned. Refused (with a log line) on the
    // worker's own thread.
    void stopAndWait();

    // Queues a task for the worker's thread; callable from any thread. An empty task is refused
    // with a log line (false).
    bool commit(Task task);
    // commit() for a control operation: when it comes to run after a stop (it was queued after
    // the stop, even while the loop was in its last turn), it is skipped.
    bool commitControl(Task control);

    // Wakes the worker from runTask() or pause() once (a flag its loop checks has changed).
    void wakeUp();

    // Sleeps ms milliseconds when ms is above 0 (not stoppable: tests and short engine gaps).
    static void msleep(int ms);

protected:
    // Runs the first queued task outside the queue lock. With none queued, the worker's own thread
    // waits for a task, a wakeUp(), a stop or the end of limitMs (when not negative), then runs the
    // task if one came; a caller on another thread (a worker never started) returns at once.
    void runTask(int limitMs = -1);
    // Waits ms milliseconds or until a stop, whichever comes first; true when not stopping. A
    // wakeUp() does not shorten it.
    bool pause(int ms);
    bool isStopping() const { return stopFlag.load(); }
    void setSuccess(bool value) { success.store(value); }
    // Only true counts: the set-up's end, once per start.
    void setInit(bool value);
    // For the destructors of workers whose run() reads their own members: ends the thread before
    // those members go.
    void stopAndJoin();

private:
    bool onOwnThread() const;
    void joinThread();
    void settleSetUp();

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> running{false};
    std::atomic<bool> success{false};
    std::atomic<bool> init{false};
    std::deque<Task> tasks;  // guarded by queueMutex
    bool woken = false;      // guarded by queueMutex
    std::mutex queueMutex;
    std::condition_variable changed;  // a task, a wake-up or the stop flag
    // Settled by the set-up's end or by run()'s return, whichever comes first; renewed by start().
    std::mutex initMutex;
    std::promise<void> setUpEnded;  // guarded by initMutex, with setUpEndedSet
    bool setUpEndedSet = false;
    std::shared_future<void> setUpEnd;  // guarded by initMutex
    std::thread thread;                 // touched only by the owner's thread
    // The worker thread's id while run() runs, for telling calls from the worker itself.
    std::atomic<std::thread::id> workerId{};
};

// Ends a worker its owner has taken out of its tables, then destroys it (never on the worker's own
// thread); nothing for null.
void stopAndDestroy(ZvThread* worker);

}  // namespace zuva
