/*
 * Pins down what callers of the pool may rely on: results and exceptions travel through futures, a
 * single worker keeps commit order, and close, shutdown, stopBy and destruction each end the pool
 * in a set way. Most tasks capture locals of the test by reference, so a test collects the futures
 * or stops the pool before those locals go. Where the state of a task matters, the task raises a
 * flag and the test waits for it before going on. A task dropped from the queue shows up as a
 * broken promise in its future.
 */
#include "Sdk/utils/threadpool.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "waitfor.h"

using zuva::ThreadPool;
using namespace zvtest;

TEST(ThreadPool, ReturnsTheTaskResultThroughItsFuture) {
    ThreadPool pool(2);
    auto sum = pool.commit([](int a, int b) { return a + b; }, 2, 3);
    auto text = pool.commit([](const std::string& s) { return s + "!"; }, std::string("hi"));
    EXPECT_EQ(sum.get(), 5);
    EXPECT_EQ(text.get(), "hi!");
}

TEST(ThreadPool, ClosedPoolRefusesCommitsWithTheKnownText) {
    ThreadPool pool(1);
    pool.close();
    try {
        pool.commit([] {});
        // FAIL returns from the test without throwing, so the catch below can't swallow it.
        FAIL() << "commit on a closed pool must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task pool have closed commit.");
    }
}

TEST(ThreadPool, TaskExceptionLandsInItsFutureAndTheWorkerGoesOn) {
    ThreadPool pool(1);
    auto failing = pool.commit([]() -> int { throw std::logic_error("boom"); });
    // With one worker, this task can only run on the thread that just met the exception, so its 7
    // shows that the thread survived.
    auto next = pool.commit([] { return 7; });
    EXPECT_THROW(failing.get(), std::logic_error);
    EXPECT_EQ(next.get(), 7);
}

TEST(ThreadPool, OneWorkerRunsTasksStrictlyOneAfterAnotherInCommitOrder) {
    ThreadPool pool(1);
    std::mutex mutex;
    std::vector<int> events;  // +i at start, -i at end
    std::vector<std::future<void>> futures;
    for (int i = 1; i <= 50; ++i) {
        // i is copied because the loop has moved on by the time a task runs; the mutex and the
        // list are shared by reference.
        futures.push_back(pool.commit([&, i] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                events.push_back(i);
            }
            // Yielding between the two entries gives any second worker a chance to slip its own
            // entry in between.
            std::this_thread::yield();
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(-i);
        }));
    }
    for (auto& f : futures) {
        f.get();
    }
    // An ASSERT, because the loop below indexes up to 99 and must not run on a shorter list.
    ASSERT_EQ(events.size(), 100u);
    for (int i = 1; i <= 50; ++i) {
        // Task i owns the slots 2(i-1) and 2(i-1)+1: task 3 must have left 3 in slot 4 and -3 in
        // slot 5.
        EXPECT_EQ(events[2 * (i - 1)], i);
        EXPECT_EQ(events[2 * (i - 1) + 1], -i);
    }
}

// Blocks n tasks until all n are running at once, which needs n workers.
static bool runsConcurrently(ThreadPool& pool, int n) {
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::vector<std::future<void>> futures;
    for (int i = 0; i < n; ++i) {
        futures.push_back(pool.commit([&] {
            ++started;
            // The wait is bounded so that a pool with too few workers can't hang the test, and
            // outlasts the 1 s check below so that early starters still hold their workers while
            // the count is judged.
            waitFor([&] { return release.load(); }, milliseconds(5000));
        }));
    }
    const bool all = waitFor([&] { return started.load() == n; }, milliseconds(1000));
    // Released whatever the outcome, and every future is collected before the captured locals go
    // out of scope.
    release = true;
    for (auto& f : futures) {
        f.get();
    }
    return all;
}

TEST(ThreadPool, FourWorkersRunFourTasksAtOnce) {
    ThreadPool pool(4);
    EXPECT_EQ(pool.workerCount(), 4u);
    EXPECT_TRUE(runsConcurrently(pool, 4));
}

TEST(ThreadPool, ZeroWorkersMeansOnePerHardwareThread) {
    ThreadPool pool(0);
    EXPECT_EQ(pool.workerCount(), static_cast<size_t>(std::thread::hardware_concurrency()));
}

TEST(ThreadPool, DestroyingWaitsForRunningTasksAndDropsQueuedOnes) {
    std::atomic<bool> firstStarted{false};
    std::atomic<bool> firstDone{false};
    std::atomic<bool> queuedRan{false};
    // Both futures and the flags live outside the block, so they can be examined after the pool is
    // gone.
    std::future<void> first;
    std::future<void> queued;
    {
        ThreadPool pool(1);
        first = pool.commit([&] {
            firstStarted = true;
            std::this_thread::sleep_for(milliseconds(100));
            firstDone = true;
        });
        queued = pool.commit([&] { queuedRan = true; });
        // Without this wait the first task might still be queued when the pool is destroyed, and
        // be dropped as well.
        ASSERT_TRUE(waitFor([&] { return firstStarted.load(); }));
    }
    EXPECT_TRUE(firstDone);  // the destructor joined the worker
    EXPECT_FALSE(queuedRan);
    EXPECT_NO_THROW(first.get());
    try {
        queued.get();
        FAIL() << "a dropped task's future must report a broken promise";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

TEST(ThreadPool, IdlePoolIsDestroyedPromptly) {
    const auto start = Clock::now();
    { ThreadPool pool(3); }
    EXPECT_LT(msSince(start), 500);
}

TEST(ThreadPool, CommitsFromManyThreadsAllRun) {
    ThreadPool pool(4);
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    std::mutex futuresMutex;
    std::vector<std::future<void>> futures;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Committed before taking the lock, so that the producers compete inside the pool
                // and not for futuresMutex.
                auto f = pool.commit([&] { ++ran; });
                std::lock_guard<std::mutex> lock(futuresMutex);
                futures.push_back(std::move(f));
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    for (auto& f : futures) {
        f.get();
    }
    EXPECT_EQ(ran.load(), 800);
}

// A pool's shut-down: the tasks that run meanwhile end first, the queued one is dropped, every
// worker thread is gone once it returns, and later tasks are refused at once.
TEST(ThreadPool, ShutdownJoinsItsWorkersAndRefusesLaterTasks) {
    ThreadPool owned(4);
    ThreadPool* pool = &owned;
    constexpr int kWorkers = 4;
    std::mutex tidsMutex;
    std::vector<long> tids;
    std::atomic<bool> release{false};
    std::atomic<int> ended{0};
    std::vector<std::future<void>> running;
    for (int i = 0; i < kWorkers; ++i) {
        running.push_back(pool->commit([&] {
            {
                std::lock_guard<std::mutex> lock(tidsMutex);
                // The kernel's thread id, which is also the entry's name under /proc/self/task.
                tids.push_back(static_cast<long>(syscall(SYS_gettid)));
            }
            // Each task keeps its worker occupied, so the four ids come from four different
            // threads and the fifth task stays queued.
            waitFor([&] { return release.load(); }, milliseconds(10000));
            ++ended;
        }));
    }
    std::atomic<bool> queuedRan{false};
    std::future<void> queued = pool->commit([&] { queuedRan = true; });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(tidsMutex);
        return tids.size() == static_cast<size_t>(kWorkers);
    }));

    std::atomic<bool> shutDownReturned{false};
    // shutdown blocks until the running tasks end, so it needs a thread of its own while this one
    // releases them.
    std::thread stopper([&] {
        pool->shutdown();
        shutDownReturned = true;
    });
    // The pool refuses tasks from the start of its shut-down.
    EXPECT_TRUE(waitFor([&] {
        try {
            // Until the stopper gets going a commit may still succeed; such a probe is an empty
            // task, so the wait just tries again.
            pool->commit([] {});
            return false;
        } catch (const std::runtime_error&) {
            return true;
        }
    }));
    EXPECT_FALSE(shutDownReturned.load());
    release = true;
    stopper.join();
    EXPECT_EQ(ended.load(), kWorkers);
    EXPECT_FALSE(queuedRan.load());
    for (long tid : tids) {
        const std::string path = "/proc/self/task/" + std::to_string(tid);
        // Polled, since the entry can outlast the join by a moment.
        EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(path); })) << path;
    }

    pool->shutdown();
    EXPECT_THROW(pool->commit([] {}), std::runtime_error);
}

// A stop within a deadline drops what is queued (those callers see a broken promise), gives the
// running task until the deadline and names it when it has not ended by then; once that task ends
// the workers leave, and a later stop joins them.
TEST(ThreadPool, StopByDropsQueuedTasksAndNamesTheOneStillRunning) {
    ThreadPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    auto blocked = pool.commitNamed("mic volume", [&started, released] {
        started = true;
        // Has no timeout: the task ends only through release. Should the test leave early, release
        // is destroyed before the pool, and its broken promise ends the wait too.
        released.wait();
        return 1;
    });
    auto queued = pool.commitNamed("mic mute", [] { return 2; });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));

    const auto start = Clock::now();
    const std::vector<std::string> running = pool.stopBy(Clock::now() + milliseconds(200));
    // start is taken before the deadline is computed, so a stop that uses its full 200 ms can't
    // measure less.
    EXPECT_GE(msSince(start), 200);
    EXPECT_LT(msSince(start), scaledMs(1200));
    EXPECT_EQ(running, std::vector<std::string>{"mic volume"});
    try {
        queued.get();
        FAIL() << "a dropped task must not run";
    } catch (const std::future_error& error) {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
    EXPECT_THROW(pool.commitNamed("later", [] {}), std::runtime_error);

    release.set_value();
    // The running task outlived the first stop, yet its result still reaches its caller.
    EXPECT_EQ(blocked.get(), 1);
    EXPECT_TRUE(pool.stopBy(Clock::now() + milliseconds(scaledMs(5000))).empty());
}

TEST(ThreadPool, StopByOfAnIdlePoolNamesNothingAndReturnsAtOnce) {
    ThreadPool pool(2);
    pool.commit([] {}).wait();
    const auto start = Clock::now();
    // Returning far sooner than the 5 s deadline shows that the deadline is a limit, not a fixed
    // wait.
    EXPECT_TRUE(pool.stopBy(Clock::now() + milliseconds(5000)).empty());
    EXPECT_LT(msSince(start), scaledMs(500));
}
