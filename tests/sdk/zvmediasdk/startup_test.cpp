// Start-up of the media SDK facade: the engine version after initSdk, the engine's trace lines
// and the listener list.

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "avetestcontrol.h"
#include "mediasdkfixture.h"

namespace zvtest {
namespace {

using zuva::ZvMediaSdkPrivate;

// The set-up has already called initSdk once, at initCalledAt, and added the listener; the cases
// build on both.
class MediaSdkStartupTest : public MediaSdkTest {};

TEST_F(MediaSdkStartupTest, InitTwiceInstallsTheTraceHookOnceAndTellsTheVersionTwiceThreeSecondsAfterTheEngine) {
    captureEvents();
    const auto secondInitAt = Clock::now();
    sdk->initSdk("zuva");
    // The line is left open after the prefix: it finds both notices, and with the version and a
    // closing bracket it becomes the full expected text.
    const std::string notice = "mediaAlarmLog(0,0," + std::string(ZvMediaSdkPrivate::kVersionNoticePrefix);
    ASSERT_TRUE(waitFor([&] { return listener.containing(notice).size() >= 2; }, mediaLimit())) << listener.text();
    // Each notice comes three seconds after its own initSdk: the set-up's, then this case's.
    const auto times = listener.timesOf(notice);
    // 2900 instead of 3000 leaves 100 ms for timer and clock rounding.
    EXPECT_GE(msBetween(initCalledAt, times.at(0)), 2900);
    EXPECT_GE(msBetween(secondInitAt, times.at(1)), 2900);
    char version[ZvMediaSdkPrivate::kVersionBufferBytes] = {};
    AveGetSDKVersion(version);
    EXPECT_EQ(listener.containing(notice).front(), notice + version + ")");
    // Two calls of initSdk, but one journal entry: installing the hook and its filter is not
    // repeated, while the version notice is.
    EXPECT_EQ(avetest::journalOf("AveSetTraceCallback").size(), 1u);
    EXPECT_EQ(avetest::journalOf("AveSetTraceFilter").size(), 1u);
    ASSERT_TRUE(waitFor([&] { return eventCount(ZvMediaSdkPrivate::kEngineVersionEvent) >= 2; }, mediaLimit()));
    EXPECT_EQ(events->recordsOf(ZvMediaSdkPrivate::kEngineVersionEvent).back()["msg"].asString(), version);
}

TEST_F(MediaSdkStartupTest, AnEngineTraceLineBecomesEvent650AndASdkLogNoticeFromTheTaskPool) {
    captureEvents();
    // The hook is in place once the version has been told.
    ASSERT_TRUE(listener.waitContains("sdk version:", mediaLimit()));
    const zuva::ZvDeviceInfo mic = zuva::ZvMediaSdk::getMicList().front();
    // Choosing a recording device makes the engine write a trace line, which gives the case a
    // known text to look for.
    helper->setMicDevice(static_cast<unsigned>(mic.deviceIndex()), true, mic.deviceUuid());
    ASSERT_TRUE(listener.waitContains("recording device", mediaLimit())) << listener.text();
    const std::string line = listener.containing("recording device").front();
    EXPECT_EQ(line.rfind("mediaSdkLog(", 0), 0u);
    // Delivered by the pool, not on the engine's or the caller's thread.
    for (const auto& thread : listener.threads()) EXPECT_NE(thread, std::this_thread::get_id());
    const Json::Value record = eventOf(ZvMediaSdkPrivate::kTraceEvent);
    EXPECT_TRUE(record.isMember("level"));
    EXPECT_TRUE(record["msg"].isString());
    // With level and msg found above, a size of two rules out further fields.
    EXPECT_EQ(record.size(), 2u);
}

TEST_F(MediaSdkStartupTest, AListenerAddedTwiceIsCalledOnceAndNullOrUnknownChangeNothing) {
    // The set-up added this listener already, so this is the duplicate.
    sdk->addMediaListener(&listener);
    sdk->addMediaListener(nullptr);
    RecordingMediaListener unknown;
    sdk->removeMediaListener(&unknown);
    sdk->removeMediaListener(nullptr);
    // Removes the lines from the set-up, so that the exact comparison below sees one notice only.
    listener.clear();
    d->mediaInfo("1_2", "text");
    EXPECT_EQ(listener.all(), (std::vector<std::string>{"mediaInfo(1_2,text)"}));
}

// Blocks in its first mediaInfo until released.
class BlockingListener : public RecordingMediaListener {
public:
    void mediaInfo(const std::string& id, const std::string& text) override {
        std::unique_lock<std::mutex> lock(mutex);
        // Announced before blocking. The wait then gives up the mutex, without which neither
        // waitEntered nor release could get in. The notice is recorded only after the release, and
        // as released stays true, a later call would not block.
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        RecordingMediaListener::mediaInfo(id, text);
    }
    void waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

TEST_F(MediaSdkStartupTest, AListenerRemovedDuringANoticeGetsThatNoticeAndNoLaterOne) {
    BlockingListener blocking;
    sdk->addMediaListener(&blocking);
    // On its own thread, because the call does not return while the listener blocks.
    std::thread notifier([&] { d->mediaInfo("1_2", "first"); });
    // Makes sure that the notice is under way; otherwise the removal could come first and the
    // listener would hear nothing.
    blocking.waitEntered();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        sdk->removeMediaListener(&blocking);
        removed = true;
    });
    // The removal waits for the notice under way.
    EXPECT_FALSE(waitFor([&] { return removed.load(); }, milliseconds(200)));
    // Must come before the joins: the notifier waits for it directly and the remover waits for the
    // notifier's notice to end.
    blocking.release();
    notifier.join();
    remover.join();
    EXPECT_TRUE(removed);
    d->mediaInfo("1_2", "second");
    EXPECT_EQ(blocking.all(), (std::vector<std::string>{"mediaInfo(1_2,first)"}));
    EXPECT_TRUE(listener.contains("mediaInfo(1_2,second)"));
}

}  // namespace
}  // namespace zvtest
