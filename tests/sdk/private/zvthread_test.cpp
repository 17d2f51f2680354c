/*
 * Checks the worker thread class through small subclasses: its flags, its task queue, the waits
 * for set-up and end, and the ways to stop it. A test typically starts a worker, commits tasks
 * that leave a mark in atomics or in lists under a mutex, then stops the worker and looks at the
 * marks. A Gate holds a worker in its set-up where a test has to act before that is finished.
 */
#include "private/zvthread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "medialogcapture.h"
#include "waitfor.h"

using zuva::ZvThread;

namespace {

// A gate the test opens once; a worker waits at it.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex, so that a worker between its check and its wait cannot miss the
            // opening.
            opened = true;
        }
        changed.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate lets a worker through at once if the gate is already open, and ignores
        // spurious wake-ups. The gate does not close again.
        changed.wait(lock, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

// Set-up (waiting at an optional gate), then the workers' loop: one task per turn, each turn
// waiting for its task, until stopped.
class LoopWorker : public ZvThread {
public:
    explicit LoopWorker(Gate* setUp = nullptr) : setUp(setUp) {}
    // This has to be done in the subclass: by the time the base destructor runs, the members that
    // run() uses, and its override, are gone.
    ~LoopWorker() override { stopAndJoin(); }

    void run() override {
        thread = std::this_thread::get_id();
        if (setUp) setUp->pass();
        if (isStopping()) {
            // Success is withdrawn before init is raised, so that whoever waits for init already
            // reads the failure.
            setSuccess(false);
            setInit(true);
            tornDownEarly = true;
            return;
        }
        setInit(true);
        while (!isStopping()) {
            // Counted before the task is waited for, so an idle worker has already counted the
            // turn it is waiting in.
            ++turns;
            runTask();
        }
    }

    using ZvThread::pause;
    using ZvThread::runTask;

    std::atomic<std::thread::id> thread{};
    std::atomic<int> turns{0};
    std::atomic<bool> tornDownEarly{false};

private:
    Gate* setUp;
};

// Never runs a task: waits for the stop flag only.
class IdleWorker : public ZvThread {
public:
    ~IdleWorker() override { stopAndJoin(); }
    void run() override {
        while (!isStopping()) msleep(1);
    }
};

}  // namespace

TEST(ZvThreadTest, FlagsFollowStartAndTheEndOfRun) {
    Gate setUp;
    LoopWorker worker(&setUp);
    EXPECT_FALSE(worker.isRunning());
    worker.start();
    // start() has already set these flags when it returns: running and, until run() says
    // otherwise, success. Init stays down because the worker is held at the gate.
    EXPECT_TRUE(worker.isRunning());
    EXPECT_TRUE(worker.isSuccess());
    EXPECT_FALSE(worker.isInit());
    setUp.open();
    ASSERT_TRUE(zvtest::waitFor([&] { return worker.isInit(); }));
    worker.stopAndWait();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_TRUE(worker.isSuccess());
}

TEST(ZvThreadTest, TasksFromThreeThreadsRunOnceEachInCommitOrderOnTheWorker) {
    LoopWorker worker;
    worker.start();
    ASSERT_TRUE(zvtest::waitFor([&] { return worker.isInit(); }));

    constexpr int kPerThread = 10;
    std::mutex orderMutex;
    std::vector<int> committed;  // commit order, as the committers saw it
    std::vector<int> ran;        // run order
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> committers;
    for (int t = 0; t < 3; ++t) {
        committers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Makes the numbers unique across threads: thread 2 at i = 3 commits 23.
                const int number = t * kPerThread + i;
                // Held across the commit so that this list is the queue's order.
                std::lock_guard<std::mutex> lock(orderMutex);
                committed.push_back(number);
                ASSERT_TRUE(worker.commit([&, number] {
                    // The worker may have to wait here for a committer that holds the lock; this
                    // does not deadlock because commit() returns without waiting for the task.
                    std::lock_guard<std::mutex> runLock(orderMutex);
                    ran.push_back(number);
                    ranOn.push_back(std::this_thread::get_id());
                }));
            }
        });
    }
    for (std::thread& committer : committers) committer.join();
    ASSERT_TRUE(zvtest::waitFor([&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        return ran.size() == committed.size();
    }));
    worker.stopAndWait();

    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_EQ(ran, committed);
    for (const std::thread::id& id : ranOn) EXPECT_EQ(id, worker.thread.load());
    EXPECT_NE(worker.thread.load(), std::this_thread::get_id());
}

TEST(ZvThreadTest, ATaskCommittedAfterTheLoopEndedNeverRuns) {
    auto worker = std::make_unique<LoopWorker>();
    worker->start();
    worker->stopAndWait();
    std::atomic<bool> ran{false};
    // commit() still returns true here: it says that the task was accepted, not that it will run.
    EXPECT_TRUE(worker->commit([&] { ran = true; }));
    // Nothing runs the queue any more, not even the destruction.
    worker.reset();
    EXPECT_FALSE(ran.load());
}

TEST(ZvThreadTest, DestroyingAWorkerDropsQueuedTasksUnrun) {
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    {
        IdleWorker worker;
        worker.start();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(worker.commit([token, &ran] { ++ran; }));
        // The test's own copy and one in each of the five queued tasks make 6.
        EXPECT_EQ(token.use_count(), 6);
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1);  // the queued copies are gone
}

TEST(ZvThreadTest, DestroyingARunningWorkerEndsAndJoinsItsThread) {
    class EndMarkingWorker : public ZvThread {
    public:
        explicit EndMarkingWorker(std::atomic<bool>& ended) : ended(ended) {}
        ~EndMarkingWorker() override { stopAndJoin(); }
        void run() override {
            while (!isStopping()) runTask();
            msleep(10);  // still busy after the stop flag: the destructor waits
            ended = true;
        }
        std::atomic<bool>& ended;
    };
    // Declared outside the block because the worker keeps a reference and writes to it while it is
    // being destroyed.
    std::atomic<bool> ended{false};
    {
        EndMarkingWorker worker(ended);
        worker.start();
        std::atomic<bool> looping{false};
        worker.commit([&] { looping = true; });
        // Makes sure that run() is in its loop. looping is destroyed before worker, so the task
        // must also have run by the end of the block.
        ASSERT_TRUE(zvtest::waitFor([&] { return looping.load(); }));
    }
    EXPECT_TRUE(ended.load());
}

TEST(ZvThreadTest, StopBeforeSetUpEndsTheWorkerAtItsNextCheck) {
    Gate setUp;
    LoopWorker worker(&setUp);
    worker.start();
    // The stop comes while the worker is held at the gate or before it gets there, so it finds the
    // flag at its check after the gate and makes no turn.
    worker.stop();
    setUp.open();
    ASSERT_TRUE(zvtest::waitFor([&] { return !worker.isRunning(); }));
    EXPECT_TRUE(worker.tornDownEarly.load());
    EXPECT_EQ(worker.turns.load(), 0);
    EXPECT_TRUE(worker.isInit());
    EXPECT_FALSE(worker.isSuccess());
}

TEST(ZvThreadTest, AnEmptyTaskIsRefusedWithALogLine) {
    zvtest::MediaLogCapture log;
    LoopWorker worker;
    worker.start();
    EXPECT_FALSE(worker.commit(ZvThread::Task()));
    ASSERT_TRUE(log.contains("empty task refused"));
    EXPECT_NE(log.lines().front().file.find("zvthread.cpp"), std::string::npos);
    // The worker goes on with the tasks after it.
    std::atomic<bool> ran{false};
    EXPECT_TRUE(worker.commit([&] { ran = true; }));
    EXPECT_TRUE(zvtest::waitFor([&] { return ran.load(); }));
    worker.stopAndWait();
}

TEST(ZvThreadTest, RunTaskOnAnEmptyQueueReturnsWithoutEffect) {
    LoopWorker worker;  // never started: runTask runs on the test's thread
    worker.runTask();
    std::atomic<int> ran{0};
    worker.commit([&] { ++ran; });
    worker.runTask();
    worker.runTask();
    EXPECT_EQ(ran.load(), 1);
}

TEST(ZvThreadTest, AWorkerRunsAgainAfterItEndedButNotWhileItRuns) {
    zvtest::MediaLogCapture log;
    LoopWorker worker;
    worker.start();
    worker.start();
    EXPECT_TRUE(log.contains("worker is already running, start refused"));
    worker.stopAndWait();
    const int turns = worker.turns.load();
    worker.start();
    // A new start does not reset turns, so a higher count shows that the second run got into its
    // loop, with the earlier stop no longer in force.
    EXPECT_TRUE(zvtest::waitFor([&] { return worker.turns.load() > turns; }));
    worker.stopAndWait();
    EXPECT_FALSE(worker.isRunning());
}

TEST(ZvThreadTest, AWorkerDoesNotWaitForItsOwnEnd) {
    zvtest::MediaLogCapture log;
    LoopWorker worker;
    worker.start();
    // Runs on the worker's own thread, where waiting for the end could never finish; the call sets
    // the stop and returns.
    ASSERT_TRUE(worker.commit([&] { worker.stopAndWait(); }));
    ASSERT_TRUE(zvtest::waitFor([&] { return !worker.isRunning(); }));
    EXPECT_TRUE(log.contains("a worker cannot wait for its own end"));
}

TEST(ZvThreadTest, MsleepSleepsOnlyForPositiveTimes) {
    const auto start = zvtest::Clock::now();
    ZvThread::msleep(0);
    ZvThread::msleep(-5);
    ZvThread::msleep(20);
    EXPECT_GE(zvtest::msSince(start), 20);
}

TEST(ZvThreadTest, AnIdleWorkerTurnsOnlyForItsTasksAndWakeUps) {
    LoopWorker worker;
    worker.start();
    ASSERT_TRUE(worker.waitInit(std::chrono::milliseconds(zvtest::scaledMs(5000))));
    for (int task = 1; task <= 3; ++task) {
        std::atomic<bool> ran{false};
        worker.commit([&] { ran = true; });
        // turns is one ahead of the tasks done, because the worker has begun the turn in which it
        // waits: after task 1 it is 2, after task 3 it is 4. The wake-up makes it 5 and the last
        // task 6.
        ASSERT_TRUE(zvtest::waitFor([&] { return ran.load() && worker.turns.load() == task + 1; }));
    }
    worker.wakeUp();
    ASSERT_TRUE(zvtest::waitFor([&] { return worker.turns.load() == 5; }));
    // A last task as a barrier: had the worker turned on its own meanwhile, the count were higher.
    std::atomic<bool> ran{false};
    worker.commit([&] { ran = true; });
    ASSERT_TRUE(zvtest::waitFor([&] { return ran.load(); }));
    EXPECT_TRUE(zvtest::waitFor([&] { return worker.turns.load() == 6; }));
    EXPECT_EQ(worker.turns.load(), 6);
    worker.stopAndWait();
}

TEST(ZvThreadTest, WaitInitEndsAtTheSetUpsEndOrWhenRunEndsWithoutIt) {
    LoopWorker never;
    EXPECT_FALSE(never.waitInit(std::chrono::milliseconds(0)));  // not started

    Gate setUp;
    LoopWorker worker(&setUp);
    worker.start();
    // The gate is closed, so the 20 ms run out and the wait reports false.
    EXPECT_FALSE(worker.waitInit(std::chrono::milliseconds(20)));
    setUp.open();
    EXPECT_TRUE(worker.waitInit(std::chrono::milliseconds(zvtest::scaledMs(5000))));
    worker.stopAndWait();

    class NoSetUp : public ZvThread {
    public:
        ~NoSetUp() override { stopAndJoin(); }
        void run() override {}
    } silent;
    silent.start();
    const auto start = zvtest::Clock::now();
    // False here comes from run() ending without setInit, not from the limit: the elapsed time has
    // to be under 2000 of the 5000 ms, both scaled.
    EXPECT_FALSE(silent.waitInit(std::chrono::milliseconds(zvtest::scaledMs(5000))));
    EXPECT_LT(zvtest::msSince(start), zvtest::scaledMs(2000));
    // The set-up wait ends as the run ends, a moment before the thread counts as ended.
    EXPECT_TRUE(silent.waitEnd(std::chrono::milliseconds(zvtest::scaledMs(5000))));
}

TEST(ZvThreadTest, APauseAndAnIdleWaitEndAtTheStop) {
    class Pausing : public ZvThread {
    public:
        ~Pausing() override { stopAndJoin(); }
        void run() override {
            setInit(true);
            pausedThrough = pause(60000);
        }
        // Starts as true, so that the false expected later has to come from pause() being cut
        // short.
        std::atomic<bool> pausedThrough{true};
    } worker;
    worker.start();
    ASSERT_TRUE(worker.waitInit(std::chrono::milliseconds(zvtest::scaledMs(5000))));
    EXPECT_FALSE(worker.waitEnd(std::chrono::milliseconds(20)));
    const auto start = zvtest::Clock::now();
    worker.stopAndWait();
    EXPECT_LT(zvtest::msSince(start), zvtest::scaledMs(2000));
    EXPECT_FALSE(worker.pausedThrough.load());

    LoopWorker idle;
    idle.start();
    ASSERT_TRUE(idle.waitInit(std::chrono::milliseconds(zvtest::scaledMs(5000))));
    const auto idleStart = zvtest::Clock::now();
    // Here the worker is waiting inside runTask for a task; the stop has to wake it as well.
    idle.stopAndWait();
    EXPECT_LT(zvtest::msSince(idleStart), zvtest::scaledMs(2000));
}
