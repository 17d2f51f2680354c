#include "Sdk/utils/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Sdk/v3/manager/ownedthreads.h"
#include "waitfor.h"

using zuva::Timer;
using namespace zvtest;

namespace {

// Collects the moments a timer task ran, relative to a start.
class RunLog {
public:
    RunLog() : start(Clock::now()) {}
    void mark() {
        std::lock_guard<std::mutex> lock(mutex);
        runs.push_back(msSince(start));
    }
    std::vector<long long> times() {
        std::lock_guard<std::mutex> lock(mutex);
        return runs;
    }
    size_t count() { return times().size(); }

private:
    Clock::time_point start;
    std::mutex mutex;
    std::vector<long long> runs;
};

}  // namespace

// The real period of one second: first run one interval after the start, then about every second.
TEST(Timer, PeriodicTimerOfOneSecondRunsAboutEverySecond) {
    Timer timer;
    RunLog log;
    timer.StartTimer(1000, [&] { log.mark(); });
    ASSERT_TRUE(waitFor([&] { return log.count() >= 2; }, milliseconds(3500)));
    const auto start = Clock::now();
    timer.Expire();
    EXPECT_LT(msSince(start), scaledMs(500));
    const auto runs = log.times();
    EXPECT_GE(runs[0], 1000);
    EXPECT_LT(runs[0], 1200);
    EXPECT_GE(runs[1], 2000);
    EXPECT_LT(runs[1], 2400);
}

TEST(Timer, StartingARunningTimerKeepsTheFirstIntervalAndTask) {
    Timer timer;
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    timer.StartTimer(150, [&] { ++first; });
    timer.StartTimer(10, [&] { ++second; });
    timer.StartOneTimer(10, [&] { ++second; });
    std::this_thread::sleep_for(milliseconds(400));
    timer.Expire();
    EXPECT_GE(first.load(), 1);
    EXPECT_LE(first.load(), 3);
    EXPECT_EQ(second.load(), 0);
}

TEST(Timer, ExpireWhileWaitingReturnsQuicklyAndNothingRunsAfterwards) {
    Timer timer;
    std::atomic<int> runs{0};
    timer.StartTimer(5000, [&] { ++runs; });
    std::this_thread::sleep_for(milliseconds(20));
    const auto start = Clock::now();
    timer.Expire();
    EXPECT_LT(msSince(start), scaledMs(500));  // far below the 5 s interval, even on a loaded machine
    EXPECT_TRUE(timer.isIdle());
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(runs.load(), 0);
}

TEST(Timer, ExpireOnAnIdleTimerReturnsAtOnce) {
    Timer timer;
    const auto start = Clock::now();
    timer.Expire();
    timer.Expire();
    EXPECT_LT(msSince(start), scaledMs(100));
    EXPECT_TRUE(timer.isIdle());
}

TEST(Timer, ExpireWaitsForARunningTask) {
    Timer timer;
    std::atomic<bool> inTask{false};
    std::atomic<bool> taskDone{false};
    timer.StartOneTimer(0, [&] {
        inTask = true;
        std::this_thread::sleep_for(milliseconds(150));
        taskDone = true;
    });
    ASSERT_TRUE(waitFor([&] { return inTask.load(); }));
    timer.Expire();
    EXPECT_TRUE(taskDone.load());
    EXPECT_TRUE(timer.isIdle());
}

// Two threads stop the timer while its task runs: neither returns before the task has ended, so a
// stopped check can no longer act after its stop returned.
TEST(Timer, ConcurrentExpireCallsBothWaitForTheRunningTask) {
    for (int round = 0; round < 20; ++round) {
        Timer timer;
        std::atomic<bool> inTask{false};
        std::atomic<bool> taskDone{false};
        timer.StartOneTimer(0, [&] {
            inTask = true;
            std::this_thread::sleep_for(milliseconds(50));
            taskDone = true;
        });
        ASSERT_TRUE(waitFor([&] { return inTask.load(); }));
        std::atomic<int> returnedEarly{0};
        auto stop = [&] {
            timer.Expire();
            if (!taskDone) ++returnedEarly;
        };
        std::thread first(stop);
        std::thread second(stop);
        first.join();
        second.join();
        EXPECT_EQ(returnedEarly.load(), 0) << "round " << round;
        EXPECT_TRUE(timer.isIdle());
    }
}

TEST(Timer, OneShotStoppedEarlyNeverRunsAndCanBeStartedAgain) {
    Timer timer;
    std::atomic<int> early{0};
    std::atomic<int> later{0};
    timer.StartOneTimer(300, [&] { ++early; });
    std::this_thread::sleep_for(milliseconds(30));
    timer.Expire();
    EXPECT_TRUE(timer.isIdle());

    const auto start = Clock::now();
    timer.StartOneTimer(50, [&] { ++later; });
    ASSERT_TRUE(waitFor([&] { return later.load() == 1; }));
    EXPECT_GE(msSince(start), 50);
    ASSERT_TRUE(waitFor([&] { return timer.isIdle(); }));
    std::this_thread::sleep_for(milliseconds(350));
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(later.load(), 1);
}

TEST(Timer, OneShotRunsOnceAndBecomesIdleByItself) {
    Timer timer;
    std::atomic<int> runs{0};
    timer.StartOneTimer(20, [&] { ++runs; });
    ASSERT_TRUE(waitFor([&] { return runs.load() == 1 && timer.isIdle(); }));
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(runs.load(), 1);
}

TEST(Timer, ThrowingTaskDoesNotEndTheProcessOrTheTimer) {
    Timer timer;
    std::atomic<int> runs{0};
    timer.StartTimer(10, [&] {
        ++runs;
        throw std::runtime_error("task failure");
    });
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 3; }));
    timer.Expire();
}

TEST(Timer, ExpireFromItsOwnTaskStopsWithoutWaitingForItself) {
    Timer timer;
    std::atomic<int> runs{0};
    timer.StartTimer(10, [&] {
        ++runs;
        timer.Expire();
    });
    ASSERT_TRUE(waitFor([&] { return timer.isIdle() && runs.load() == 1; }));
    // Stopped from inside, the timer starts normally again.
    timer.StartOneTimer(10, [&] { ++runs; });
    ASSERT_TRUE(waitFor([&] { return runs.load() == 2 && timer.isIdle(); }));
}

TEST(Timer, ExpireFromAnotherTimersTaskWorks) {
    Timer target;
    Timer stopper;
    std::atomic<int> targetRuns{0};
    std::atomic<bool> stopped{false};
    target.StartTimer(10, [&] { ++targetRuns; });
    stopper.StartOneTimer(50, [&] {
        target.Expire();
        stopped = true;
    });
    ASSERT_TRUE(waitFor([&] { return stopped.load(); }));
    EXPECT_TRUE(target.isIdle());
    EXPECT_GE(targetRuns.load(), 1);
}

TEST(Timer, ConcurrentExpireCallsAllReturn) {
    Timer timer;
    timer.StartTimer(20, [] { std::this_thread::sleep_for(milliseconds(30)); });
    std::this_thread::sleep_for(milliseconds(30));
    std::vector<std::thread> stoppers;
    for (int i = 0; i < 4; ++i) {
        stoppers.emplace_back([&] { timer.Expire(); });
    }
    for (auto& t : stoppers) {
        t.join();
    }
    timer.Expire();
    EXPECT_TRUE(timer.isIdle());
}

TEST(Timer, DestroyingARunningTimerStopsItsThread) {
    auto runs = std::make_shared<std::atomic<int>>(0);
    {
        Timer timer;
        timer.StartTimer(5, [runs] { ++*runs; });
        ASSERT_TRUE(waitFor([&] { return runs->load() >= 2; }));
    }
    const int after = runs->load();
    std::this_thread::sleep_for(milliseconds(40));
    EXPECT_EQ(runs->load(), after);
}

namespace {

int threadCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

// The timer's thread is joined, not left running detached: once the destructor returns it is gone,
// after a periodic run, a one-shot run that ended by itself, and an Expire.
TEST(Timer, DestructorJoinsItsThread) {
    const int before = threadCount();
    struct Case {
        const char* name;
        std::function<void(Timer&, std::atomic<int>&)> use;
    };
    const std::vector<Case> cases = {
        {"periodic", [](Timer& timer, std::atomic<int>& runs) { timer.StartTimer(5, [&runs] { ++runs; }); }},
        {"one-shot ended",
         [](Timer& timer, std::atomic<int>& runs) {
             timer.StartOneTimer(1, [&runs] { ++runs; });
             ASSERT_TRUE(waitFor([&] { return timer.isIdle(); }));
         }},
        {"expired",
         [](Timer& timer, std::atomic<int>& runs) {
             timer.StartTimer(5, [&runs] { ++runs; });
             ASSERT_TRUE(waitFor([&] { return runs.load() >= 1; }));
             timer.Expire();
         }},
    };
    for (const Case& c : cases) {
        std::atomic<int> runs{0};
        {
            Timer timer;
            c.use(timer, runs);
            ASSERT_TRUE(waitFor([&] { return runs.load() >= 1; })) << c.name;
            // An ended thread leaves the task list at once; only a running one is counted.
            if (!timer.isIdle()) EXPECT_EQ(threadCount(), before + 1) << c.name;
        }
        EXPECT_EQ(threadCount(), before) << c.name;
    }
}

// A task that destroys its own timer neither waits for itself nor leaves its thread unjoined: the
// heir joins it once the task has returned.
TEST(Timer, DestroyedFromItsOwnTaskGoesToItsHeir) {
    const int before = threadCount();
    zuva::OwnedThreads heir;
    auto timer = std::make_unique<Timer>(heir);
    std::atomic<bool> destroyed{false};
    std::atomic<bool> taskReturned{false};
    timer->StartTimer(5, [&] {
        if (destroyed) return;
        timer.reset();
        destroyed = true;
        taskReturned = true;
    });
    ASSERT_TRUE(waitFor([&] { return taskReturned.load(); })) << "the destructor waited for its own task";
    heir.stop();
    EXPECT_EQ(threadCount(), before);
}

// Without a heir of its own the thread goes to the process's owner (this program's main has one),
// and the timer's task and owner carry on unharmed: the destructor returns at once.
TEST(Timer, DestroyedFromItsOwnOneShotTaskReturnsAtOnce) {
    auto timer = std::make_unique<Timer>();
    std::atomic<long long> destroyMs{-1};
    timer->StartOneTimer(1, [&] {
        const auto start = Clock::now();
        timer.reset();
        destroyMs = msSince(start);
    });
    ASSERT_TRUE(waitFor([&] { return destroyMs.load() >= 0; }));
    EXPECT_LT(destroyMs.load(), scaledMs(100));
}
