#include "Sdk/v3/manager/ownedthreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "connect_test_support.h"

using zuva::OwnedThreads;
using zvtest::Clock;
using zvtest::milliseconds;

TEST(OwnedThreadsTest, StopWakesSleepingJobsAndJoinsThem) {
    OwnedThreads threads;
    std::atomic<int> woken{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(threads.start([&] {
            if (!threads.sleepFor(milliseconds(60000))) ++woken;
        }));
    }
    ASSERT_TRUE(zvtest::waitFor([&] { return threads.runningCount() == 3; }, zvtest::kConnectWaitLimit));
    const Clock::time_point start = Clock::now();
    threads.stop();
    EXPECT_LT(zvtest::msBetween(start, Clock::now()), 1000);
    EXPECT_EQ(3, woken.load());
    EXPECT_TRUE(threads.stopping());
    // Nothing starts any more.
    EXPECT_FALSE(threads.start([] {}));
}

TEST(OwnedThreadsTest, FinishedJobsAreReapedAndSleepsRunTheirTime) {
    OwnedThreads threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(threads.start([&] { ++done; }));
    ASSERT_TRUE(zvtest::waitFor([&] { return done == 50 && threads.runningCount() == 0; }, zvtest::kConnectWaitLimit));
    std::atomic<bool> slept{false};
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(threads.start([&] { slept = threads.sleepFor(milliseconds(100)); }));
    ASSERT_TRUE(zvtest::waitFor([&] { return threads.runningCount() == 0; }, zvtest::kConnectWaitLimit));
    EXPECT_TRUE(slept.load());
    EXPECT_GE(zvtest::msBetween(start, Clock::now()), 95);
}

// A finished job's thread still ends (its captures go) after it said it was done: a start() that
// reaps it joins it, and stop() waits for that join too.
TEST(OwnedThreadsTest, StopWaitsForTheFinishedJobsAStartIsJoining) {
    OwnedThreads threads;
    std::promise<void> release;
    struct HeldExit {
        explicit HeldExit(std::shared_future<void> until) : until(std::move(until)) {}
        ~HeldExit() { until.wait(); }
        std::shared_future<void> until;
    };
    std::atomic<bool> ran{false};
    // The job's capture is the only owner: were the test to keep one, a job thread that ended first
    // would leave the test's own release to wait for itself.
    auto held = std::make_shared<HeldExit>(release.get_future().share());
    ASSERT_TRUE(threads.start([held = std::move(held), &ran] { ran = true; }));
    ASSERT_TRUE(zvtest::waitFor([&] { return ran && threads.runningCount() == 0; }, zvtest::kConnectWaitLimit));
    // This start reaps the finished job: it joins a thread that cannot end yet, so it does not return.
    std::future<bool> reaping = std::async(std::launch::async, [&] { return threads.start([] {}); });
    ASSERT_EQ(reaping.wait_for(milliseconds(100)), std::future_status::timeout);
    std::future<void> stopping = std::async(std::launch::async, [&] { threads.stop(); });
    EXPECT_EQ(stopping.wait_for(milliseconds(300)), std::future_status::timeout)
        << "stop() returned while a job's thread was still running";
    release.set_value();
    reaping.get();
    stopping.get();
    EXPECT_EQ(threads.runningCount(), 0u);
}

// A thread handed over because it could not join itself is joined by a later start once it reports
// its end (or by stop()); after stop() none is taken.
TEST(OwnedThreadsTest, AdoptedThreadsAreJoinedOnceEndedOrAtTheStop) {
    OwnedThreads threads;
    std::atomic<bool> ended{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread first([&ended, released] {
        released.wait();
        ended = true;
    });
    ASSERT_TRUE(threads.adopt(first, [&ended] { return ended.load(); }));
    EXPECT_FALSE(first.joinable());
    EXPECT_EQ(threads.runningCount(), 1u);
    release.set_value();
    ASSERT_TRUE(zvtest::waitFor([&] { return ended.load(); }, zvtest::kConnectWaitLimit));
    ASSERT_TRUE(threads.start([] {}));
    EXPECT_TRUE(zvtest::waitFor([&] { return threads.runningCount() == 0; }, zvtest::kConnectWaitLimit));

    threads.stop();
    std::thread late([] {});
    EXPECT_FALSE(threads.adopt(late, [] { return true; }));
    ASSERT_TRUE(late.joinable());
    late.join();
}
