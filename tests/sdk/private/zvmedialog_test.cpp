/*
 * Checks how the process-wide log hands lines to its single receiver: what a line carries, what
 * becomes of it when nobody receives, and how a removal behaves while threads are logging. A line
 * is delivered before ZV_MEDIA_LOG returns, so a test can look at the receiver right after it.
 * MediaLogCapture registers itself when it is built; the other receivers are set by hand and have
 * to be removed before they are destroyed.
 */
#include "private/zvmedialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "medialogcapture.h"
#include "waitfor.h"

using zuva::ZvMediaLog;
using zvtest::MediaLogCapture;

namespace {

// Counts lines and those that came after it was told that its removal had returned.
class LateLineCounter : public zuva::ZvMediaLogListener {
public:
    void mediaInfoLog(int, const std::string&, int, const std::string&, const std::string&) override {
        ++lines;
        // removed is set after removeCallback has returned, so a line counted here arrived when
        // the receiver might already have been destroyed.
        if (removed.load()) ++late;
    }
    std::atomic<int> lines{0};
    std::atomic<int> late{0};
    std::atomic<bool> removed{false};
};

}  // namespace

TEST(ZvMediaLogTest, ALineCarriesLevel0AndTheCallersFileLineAndFunction) {
    MediaLogCapture log;
    // This must stay directly above the log call, since the expected line number is the one after
    // it.
    const int line = __LINE__ + 1;
    ZV_MEDIA_LOG("camera opened");
    const std::vector<MediaLogCapture::Line> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_EQ(lines[0].file, __FILE__);
    EXPECT_EQ(lines[0].line, line);
    // gtest turns a TEST body into a method named TestBody, and that is the function name the line
    // carries.
    EXPECT_EQ(lines[0].function, "TestBody");
    EXPECT_EQ(lines[0].message, "camera opened");
}

TEST(ZvMediaLogTest, LinesWithoutAReceiverAreLostSilently) {
    ZV_MEDIA_LOG("before");
    {
        MediaLogCapture log;
        ZV_MEDIA_LOG("during");
        EXPECT_EQ(log.all(), std::vector<std::string>{"during"});
        ZvMediaLog::getInstance()->removeCallback();
        ZV_MEDIA_LOG("after");
        EXPECT_EQ(log.all(), std::vector<std::string>{"during"});
    }
    ZV_MEDIA_LOG("after the receiver is gone");
}

TEST(ZvMediaLogTest, SetCallbackReplacesTheReceiver) {
    MediaLogCapture first;
    MediaLogCapture second;  // registered last: the receiver
    ZV_MEDIA_LOG("line");
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.all(), std::vector<std::string>{"line"});
}

TEST(ZvMediaLogTest, ManyThreadsLogAtOnce) {
    MediaLogCapture log;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ZV_MEDIA_LOG("thread " + std::to_string(t));
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(log.size(), static_cast<size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(log.count("thread " + std::to_string(t)), static_cast<size_t>(kLines));
}

TEST(ZvMediaLogTest, NoLineReachesTheReceiverAfterRemoveCallbackReturned) {
    LateLineCounter receiver;
    ZvMediaLog::getInstance()->setCallback(&receiver);
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            while (!done.load()) ZV_MEDIA_LOG("busy");
        });
    }
    // The removal has to come in the middle of heavy logging, so it waits until over 1000 lines
    // have arrived from the six threads.
    ASSERT_TRUE(zvtest::waitFor([&] { return receiver.lines.load() > 1000; }));
    ZvMediaLog::getInstance()->removeCallback();
    receiver.removed = true;
    // The loggers go on for a while; the receiver could be destroyed now.
    const int linesAtRemoval = receiver.lines.load();
    for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
    done = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(receiver.late.load(), 0);
    // The count was taken after the removal, so even one line delivered during the spinning would
    // show.
    EXPECT_EQ(receiver.lines.load(), linesAtRemoval);
}

TEST(ZvMediaLogTest, RemovalWaitsForALineBeingDelivered) {
    class SlowReceiver : public zuva::ZvMediaLogListener {
    public:
        void mediaInfoLog(int, const std::string&, int, const std::string&, const std::string&) override {
            entered = true;
            while (!release.load()) std::this_thread::yield();
            finished = true;
        }
        std::atomic<bool> entered{false}, release{false}, finished{false};
    } receiver;
    ZvMediaLog::getInstance()->setCallback(&receiver);
    std::thread logger([] { ZV_MEDIA_LOG("slow"); });
    // The removal must start while the line is inside the receiver, which is held there until
    // release is set.
    ASSERT_TRUE(zvtest::waitFor([&] { return receiver.entered.load(); }));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        ZvMediaLog::getInstance()->removeCallback();
        removed = true;
    });
    // Still delivering: the removal has not returned.
    EXPECT_FALSE(zvtest::waitFor([&] { return removed.load(); }, zvtest::milliseconds(50)));
    receiver.release = true;
    remover.join();
    // The join shows that the removal has returned, and by then the receiver must have come to its
    // end.
    EXPECT_TRUE(receiver.finished.load());
    logger.join();
}

TEST(ZvMediaLogTest, AReceiverMayRemoveItselfWhileItReceivesALine) {
    class SelfRemover : public zuva::ZvMediaLogListener {
    public:
        void mediaInfoLog(int, const std::string&, int, const std::string&, const std::string&) override {
            ++lines;
            // Called from inside a delivery: waiting for the line in progress, as a removal from
            // another thread does, would be waiting for itself.
            ZvMediaLog::getInstance()->removeCallback();
        }
        std::atomic<int> lines{0};
    } receiver;
    ZvMediaLog::getInstance()->setCallback(&receiver);
    ZV_MEDIA_LOG("first");
    ZV_MEDIA_LOG("second");
    EXPECT_EQ(receiver.lines.load(), 1);
}
