#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zuva {

// Short background jobs (delayed retries, reconnects, waits for the network) that belong to one
// object. Each job runs on a thread of its own; stop(), which the owner calls before it is
// destroyed, wakes every sleeping job and joins them all, so no job outlives its owner.
class OwnedThreads {
public:
    OwnedThreads() = default;
    ~OwnedThreads();
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // Starts job on a new thread; false (and nothing runs) once stop() has been called.
    // Throws std::system_error when the thread cannot be created.
    bool start(std::function<void()> job);

    // Takes a thread that ends by itself (one that could not join itself): joined by a later
    // start() or adopt() once `ended` says so, or by stop(). False, and `thread` stays with the
    // caller, once stop() has been called.
    bool adopt(std::thread& thread, std::function<bool()> ended);

    // Sleeps for the given time on a job's thread; false when stop() cut the sleep short.
    bool sleepFor(std::chrono::milliseconds duration);

    bool stopping() const;

    // Refuses new jobs, wakes sleeping ones and joins every job thread, finished ones included (also
    // those a concurrent start() is reaping). Must not be called from a job.
    void stop();

    // Test-only: the number of jobs started and not yet finished.
    size_t runningCount() const;

private:
    struct Job {
        std::thread thread;
        bool finished = false;        // guarded by mutex
        std::function<bool()> ended;  // an adopted thread's own report of its end
    };
    void joinFinishedLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex;
    std::condition_variable wake;
    // Callers of start() joining finished jobs they took off the list, and their end.
    int reapersJoining = 0;
    std::condition_variable reaped;
    std::list<std::shared_ptr<Job>> jobs;
    bool stopped = false;
};

}  // namespace zuva
