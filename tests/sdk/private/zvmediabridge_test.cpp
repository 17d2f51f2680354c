/*
 * Tests a bridge that works in two directions: engine events fan out to the registered listeners,
 * and the engine's frame pulls are answered from the frame source registered under a stream id.
 * Two recording listeners write into one journal under different prefixes, so the order between
 * them can be read. Most tests call the bridge directly, while one sends an event through the
 * engine. The last two run threads against adding and removing, because a source or listener may
 * be destroyed as soon as its removal has returned.
 */
#include "private/zvmediabridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avetestcontrol.h"
#include "journal.h"
#include "medialogcapture.h"
#include "recordingavelistener.h"
#include "waitfor.h"

using zuva::ZvMediaBridge;
using zvtest::Journal;
using zvtest::RecordingAveListener;

namespace {

// The latest external frame of a publish, as the publish keeps it.
class StoredFrame : public zuva::ZvFrameSource {
public:
    void set(int width, int height, unsigned char fill) {
        std::lock_guard<std::mutex> lock(mutex);
        // A full-size luma plane plus two quarter-size chroma planes take width * height * 3 / 2
        // bytes, so a 4 by 2 frame has 12.
        frame.assign(static_cast<size_t>(width) * height * 3 / 2, fill);
        frameWidth = width;
        frameHeight = height;
    }
    void readLatestFrame(const FrameReader& read) override {
        std::lock_guard<std::mutex> lock(mutex);
        // The reader runs under the lock, so the bytes and sizes it sees belong to one frame and
        // set cannot reallocate the buffer during the copy. The reader must not call set, as the
        // mutex is not recursive. Before the first frame it gets a null pointer and zero sizes.
        read(frame.empty() ? nullptr : frame.data(), frameWidth, frameHeight);
    }

private:
    std::mutex mutex;
    std::vector<unsigned char> frame;
    int frameWidth = 0;
    int frameHeight = 0;
};

// This comes to 3110400 bytes, one frame of 1920 by 1080.
constexpr int kEngineBufferBytes = 1920 * 1080 * 3 / 2;

// What one frame pull gave.
struct Pull {
    // Starting at -1 makes a written zero differ from a value the bridge never touched.
    int width = -1;
    int height = -1;
    int length = -1;
    std::vector<unsigned char> buffer;
};

Pull pull(ZvMediaBridge& bridge, int streamId) {
    Pull result;
    // The fill differs from the bytes that the frames in these pull tests hold, so copied and
    // untouched bytes can be told apart.
    result.buffer.assign(kEngineBufferBytes, 0xAB);
    result.length = kEngineBufferBytes;
    // The length goes in as the buffer's capacity and comes back as the number of bytes copied.
    bridge.InAveLocalYuv(result.buffer.data(), result.length, streamId, result.width, result.height);
    return result;
}

bool untouched(const Pull& result) {
    for (unsigned char byte : result.buffer) {
        if (byte != 0xAB) return false;
    }
    return true;
}

class ZvMediaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order of these two calls is what the expected entries rely on, with "A:" before
        // "B:".
        bridge.addListener(&first);
        bridge.addListener(&second);
    }

    // What each listener heard, "A:..." entries before "B:..." ones per event.
    std::vector<std::string> heardBoth(const std::string& event) const { return {"A:" + event, "B:" + event}; }

    Journal journal;
    RecordingAveListener first{journal, "A:"};
    RecordingAveListener second{journal, "B:"};
    ZvMediaBridge bridge;  // after the listeners: it goes first
};

}  // namespace

TEST_F(ZvMediaBridgeTest, EveryEventReachesEveryListenerInRegistrationOrder) {
    // The leading 7 and 9 reappear as the first value of the expected frame and sound entries,
    // which shows that the right buffer was passed on.
    unsigned char frame[6] = {7, 0, 0, 0, 0, 0};
    unsigned char pcm[4] = {9, 0, 0, 0};
    signed char rtsp[4] = {};
    char alarm[] = "alarm";
    struct Event {
        std::function<void(AveObserver&)> fire;
        std::string heard;  // empty: reaches nobody
    };
    const std::vector<Event> events = {
        {[](AveObserver& o) { o.OnAvePlayDisconnetEvent(1, 20, 10); }, "OnAvePlayDisconnetEvent(1,20,10)"},
        {[](AveObserver& o) { o.OnAvePublishDisconnetEvent(1, 21, 11); }, "OnAvePublishDisconnetEvent(1,21,11)"},
        {[&](AveObserver& o) { o.OutAveLocalYuv(frame, 6, 3, 2, 2); }, "OutAveLocalYuv(7,6,3,2,2)"},
        {[&](AveObserver& o) { o.OutAveRemoteYuv(frame, 6, 4, 2, 2); }, "OutAveRemoteYuv(7,6,4,2,2)"},
        {[&](AveObserver& o) { o.OutAveLocalPcm(pcm, 4, 48000, 2); }, "OutAveLocalPcm(9,4,48000,2)"},
        {[&](AveObserver& o) { o.OutAveRemotePcm(pcm, 4, 48000, 1); }, "OutAveRemotePcm(9,4,48000,1)"},
        {[](AveObserver& o) { o.OutAveBandwidth(100, 200); }, "OutAveBandwidth(100,200)"},
        {[](AveObserver& o) { o.OutAveStreamBandwidth(5, 300); }, "OutAveStreamBandwidth(5,300)"},
        {[&](AveObserver& o) { o.OutAveAlarmLog(-1, 42, alarm, 5); }, "OutAveAlarmLog(-1,42,5)"},
        {[&](AveObserver& o) { o.OutRTSPPCM(rtsp, 4); }, ""},
        {[](AveObserver& o) { o.OnAveRTSPDisconnetEvent(3, 4); }, "OnAveRTSPDisconnetEvent(3,4)"},
        // The engine's second argument (its stream id) is not passed on.
        {[](AveObserver& o) { o.OnRtcpStatus(7, 99, 1, 2, 3, true); }, "OnRtcpStatus(7,1,2,3,1)"},
        {[](AveObserver& o) { o.OutAveLocalVolumeLevel(55); }, "OutAveLocalVolumeLevel(55)"},
        {[](AveObserver& o) { o.OutAveRemoteVolumeLevel(4, 66); }, "OutAveRemoteVolumeLevel(4,66)"},
        // The id goes on as a signed number.
        {[](AveObserver& o) { o.OnEncoded(4294967295u, 640, 360, 500); }, "OnEncoded(-1,640,360,500)"},
        {[](AveObserver& o) { o.AudioRecvDelayLimit(1, 2, 3); }, ""},
        {[](AveObserver& o) { o.OnAecStatus(9, 1, 0, 1, 0); }, "OnAecStatus(9,1,0,1,0)"},
    };
    for (const Event& event : events) {
        // Clearing before each event lets the exact comparison also catch an event that is
        // delivered twice or as another one.
        journal.clear();
        event.fire(bridge);
        const std::vector<std::string> expected =
            event.heard.empty() ? std::vector<std::string>{} : heardBoth(event.heard);
        EXPECT_EQ(journal.all(), expected) << event.heard;
    }
}

TEST_F(ZvMediaBridgeTest, AnEventTheEngineDeliversReachesTheListenersOnTheEngineThread) {
    avetest::reset();
    ASSERT_EQ(AveCreate(0, 1, 3), 0);
    // A bridge of its own, rather than the fixture's, can be destroyed in mid-test while both
    // listeners live on.
    auto sink = std::make_unique<ZvMediaBridge>();
    sink->addListener(&first);
    sink->addListener(&second);
    ASSERT_EQ(sink->attachToEngine(), 0);
    ASSERT_TRUE(avetest::fireObserverEvent([](AveObserver& observer) { observer.OutAveBandwidth(12, 34); }));
    // The event arrives on another thread, so both entries are awaited before the journal is read.
    ASSERT_TRUE(journal.waitSize(2));
    EXPECT_EQ(journal.all(), heardBoth("OutAveBandwidth(12,34)"));
    for (const std::thread::id& thread : journal.threads()) EXPECT_NE(thread, std::this_thread::get_id());
    // The bridge detaches when it goes: the engine has no sink afterwards.
    sink.reset();
    EXPECT_FALSE(avetest::fireObserverEvent([](AveObserver& observer) { observer.OutAveBandwidth(1, 2); }));
}

TEST_F(ZvMediaBridgeTest, AlarmTextsUpTo4096BytesAreDelivered) {
    zvtest::MediaLogCapture log;
    // The buffer is one byte longer than the limit, so the case of 4097 passes readable memory and
    // is refused for its length alone.
    std::string text(ZvMediaBridge::kMaxAlarmTextBytes + 1, 'x');
    struct Case {
        char* text;
        int length;
        std::string heard;
    };
    // A null text is accepted with length 0, as an empty alarm, but dropped with length 5. A
    // negative length is dropped even though the pointer is good.
    const std::vector<Case> cases = {
        {&text[0], 4096, "OutAveAlarmLog(2,3,4096)"}, {&text[0], 4097, ""}, {&text[0], 0, "OutAveAlarmLog(2,3,0)"},
        {nullptr, 0, "OutAveAlarmLog(2,3,0)"},        {nullptr, 5, ""},     {&text[0], -1, ""},
    };
    for (const Case& c : cases) {
        journal.clear();
        bridge.OutAveAlarmLog(2, 3, c.text, c.length);
        EXPECT_EQ(journal.all(), c.heard.empty() ? std::vector<std::string>{} : heardBoth(c.heard)) << c.length;
    }
    EXPECT_EQ(log.count("alarm dropped: text unreadable, length 5"), 1u);
    EXPECT_EQ(log.count("alarm dropped: text unreadable, length -1"), 1u);
}

TEST_F(ZvMediaBridgeTest, AListenerRegisteredTwiceHearsEachEventOnce) {
    // Neither the repeated listener nor the null one is added, so the count stays at 2.
    bridge.addListener(&first);
    bridge.addListener(nullptr);
    EXPECT_EQ(bridge.listenerCount(), 2u);
    bridge.OutAveLocalVolumeLevel(1);
    EXPECT_EQ(journal.all(), heardBoth("OutAveLocalVolumeLevel(1)"));
    // One removal is enough although the listener was added twice: registrations are not counted.
    bridge.removeListener(&first);
    journal.clear();
    bridge.OutAveLocalVolumeLevel(2);
    EXPECT_EQ(journal.all(), std::vector<std::string>{"B:OutAveLocalVolumeLevel(2)"});
}

TEST_F(ZvMediaBridgeTest, AfterShutDownEventsRegistrationsAndPullsAreIgnored) {
    StoredFrame frame;
    frame.set(4, 2, 1);
    // Source 5 is registered before the shutdown and 6 after it, so the pulls at the end cover
    // both an entry that was dropped and one that was refused.
    bridge.addFrameSource(5, &frame);
    bridge.shutDown();
    EXPECT_TRUE(bridge.isShutDown());
    RecordingAveListener third(journal, "C:");
    bridge.addListener(&third);
    EXPECT_EQ(bridge.listenerCount(), 0u);
    bridge.OutAveBandwidth(1, 2);
    char alarm[] = "a";
    bridge.OutAveAlarmLog(0, 0, alarm, 1);
    bridge.OnEncoded(1, 2, 3, 4);
    EXPECT_EQ(journal.size(), 0u);
    bridge.addFrameSource(6, &frame);
    for (int id : {5, 6}) {
        const Pull result = pull(bridge, id);
        // pull starts with a full length and sizes of -1, so zeros here mean that the bridge wrote
        // all three values.
        EXPECT_EQ(result.width + result.height + result.length, 0) << id;
    }
}

TEST_F(ZvMediaBridgeTest, APullCopiesTheLatestFrameOfTheRegisteredPublish) {
    StoredFrame frame;
    bridge.addFrameSource(5, &frame);
    struct Case {
        const char* what;
        int width, height;  // 0: no frame given yet
        int expectedWidth, expectedHeight;
    };
    // The last two rows test separate limits. A frame of 1921 by 2 needs just 5763 bytes and would
    // fit, but is too wide; 1920 by 1082 has an allowed width but needs 3116160 bytes, more than
    // the buffer's 3110400.
    const std::vector<Case> cases = {
        {"before the first frame", 0, 0, 0, 0},
        {"a small frame", 4, 2, 4, 2},
        {"full size", 1920, 1080, 1920, 1080},
        {"wider than 1920", 1921, 2, 0, 0},
        {"larger than the engine's buffer", 1920, 1082, 0, 0},
    };
    for (const Case& c : cases) {
        // The first row leaves the registered source without a frame. Later rows replace the frame
        // in the same source, so each pull has to read it anew.
        if (c.width > 0) frame.set(c.width, c.height, 0x11);
        const Pull result = pull(bridge, 5);
        EXPECT_EQ(result.width, c.expectedWidth) << c.what;
        EXPECT_EQ(result.height, c.expectedHeight) << c.what;
        const int bytes = c.expectedWidth * c.expectedHeight * 3 / 2;
        EXPECT_EQ(result.length, bytes) << c.what;
        // For 4 by 2 the copy is 12 bytes: bytes 0 and 11 hold 0x11 and byte 12 keeps its 0xAB. A
        // full-size frame fills the buffer, so there is no byte after it to look at.
        if (bytes > 0) {
            EXPECT_EQ(result.buffer[0], 0x11) << c.what;
            EXPECT_EQ(result.buffer[bytes - 1], 0x11) << c.what;
            if (bytes < kEngineBufferBytes) EXPECT_EQ(result.buffer[bytes], 0xAB) << c.what;  // nothing beyond
        } else {
            EXPECT_TRUE(untouched(result)) << c.what;
        }
    }
}

TEST_F(ZvMediaBridgeTest, APullForAnUnknownStreamGivesZerosAndCopiesNothing) {
    StoredFrame frame;
    frame.set(4, 2, 1);
    bridge.addFrameSource(5, &frame);
    // The ids next to 5 are included so that a near match would show, along with 0 and -1.
    for (int id : {0, 4, 6, -1}) {
        const Pull result = pull(bridge, id);
        EXPECT_EQ(result.width, 0) << id;
        EXPECT_EQ(result.height, 0) << id;
        EXPECT_EQ(result.length, 0) << id;
        EXPECT_TRUE(untouched(result)) << id;
    }
    // Once removed, an id that used to give a frame has to behave like one that was never
    // registered.
    bridge.removeFrameSource(5);
    const Pull removed = pull(bridge, 5);
    EXPECT_EQ(removed.width + removed.height + removed.length, 0);
    EXPECT_TRUE(untouched(removed));
}

TEST_F(ZvMediaBridgeTest, APublishMayGoAsSoonAsItsEntryIsRemovedWhilePullsRun) {
    std::atomic<bool> done{false};
    std::atomic<long> pulls{0};
    std::thread engine([&] {
        std::vector<unsigned char> buffer(64 * 64 * 3 / 2);
        while (!done.load()) {
            // Set afresh for each pull, because the bridge overwrites it with the copied length,
            // and a 0 from an unregistered moment would otherwise pass as the capacity of the next
            // pull.
            int length = static_cast<int>(buffer.size());
            int width = 0;
            int height = 0;
            bridge.InAveLocalYuv(buffer.data(), length, 9, width, height);
            ++pulls;
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto publish = std::make_unique<StoredFrame>();
        publish->set(64, 64, static_cast<unsigned char>(round));
        bridge.addFrameSource(9, publish.get());
        // Two more pulls are awaited because the first to finish may have begun before the source
        // was added. The second began afterwards, so at least one ran with the source in place.
        const long before = pulls.load();
        while (pulls.load() < before + 2) std::this_thread::yield();
        // This must not return while a pull is still reading from the source, since the source is
        // destroyed right after it.
        bridge.removeFrameSource(9);
        publish.reset();  // the sanitizer passes catch a pull into a destroyed publish
    }
    done = true;
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    engine.join();
}

TEST_F(ZvMediaBridgeTest, ARemovedListenerHearsNothingAfterRemoveListenerReturned) {
    class Counting : public zuva::ZvAveListener {
    public:
        void OutAveLocalVolumeLevel(unsigned) override {
            // Calls before the flag is set are expected and ignored; a call counts as late if it
            // comes once the removal has returned.
            if (removed.load()) ++late;
        }
        std::atomic<bool> removed{false};
        std::atomic<int> late{0};
    };
    std::atomic<bool> done{false};
    std::vector<std::thread> engineThreads;
    // Several threads send events without pause, so a removal is likely to meet deliveries under
    // way.
    for (int t = 0; t < 3; ++t) {
        engineThreads.emplace_back([&] {
            while (!done.load()) bridge.OutAveLocalVolumeLevel(1);
        });
    }
    for (int round = 0; round < 200; ++round) {
        auto listener = std::make_unique<Counting>();
        bridge.addListener(listener.get());
        std::this_thread::yield();
        bridge.removeListener(listener.get());
        // Set after removeListener has returned and not before, since a delivery may still finish
        // while the removal is waiting.
        listener->removed = true;
        // Gives the event threads a chance to make a late call before the count is read. The
        // listener is destroyed at the end of the round, so a later call would reach freed memory.
        std::this_thread::yield();
        EXPECT_EQ(listener->late.load(), 0);
    }
    done = true;
    for (std::thread& thread : engineThreads) thread.join();
}
