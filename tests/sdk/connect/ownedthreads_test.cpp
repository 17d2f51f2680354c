#include "Sdk/v3/manager/ownedthreads.h"

#include <gtest/gtest.h>

#include <atomic>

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
