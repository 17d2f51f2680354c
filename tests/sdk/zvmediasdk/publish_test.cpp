// Publishing through the media SDK facade: media ids from the pool, the room's receipt, RTMP
// addresses, stops with their room withdrawal, and the device tests closed by a publish.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Sdk/utils/tool.h"
#include "avetestcontrol.h"
#include "mediasdkfixture.h"
#include "private/mediasdkparts.h"

namespace zvtest {
namespace {

using zuva::MediaType_Audio;
using zuva::MediaType_AudioVideo;
using zuva::MediaType_Video;

constexpr const char* kRoom = "room-publish";

// alice publishes through the SDK, while bob is a plain member whose link shows what the room
// really sent out: type 'i' when a stream is announced, type 'p' when it is withdrawn.
class MediaSdkPublishTest : public MediaSdkTest {
protected:
    void SetUp() override {
        MediaSdkTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(joinRoom("alice", kRoom));
        bob = member("bob", kRoom);
        ASSERT_TRUE(bob);
    }
    void TearDown() override {
        bob.reset();
        MediaSdkTest::TearDown();
    }
    // A publish whose announcement the room confirmed.
    std::string published(zuva::MediaType type = MediaType_AudioVideo) {
        const std::string id = sdk->startPublish(cameraProfile(type));
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_TRUE(listener.waitCount("onStreamResult(" + id + ",1,,0)", 1, mediaLimit())) << listener.text();
        return id;
    }
    // An id is the audio and the video id joined by an underscore: "11_22" gives "11" and "22".
    static std::vector<std::string> parts(const std::string& id) { return zuva::Tool::split(id, "_"); }
    // The audio publish id, seen as the key of the local volume samples.
    std::string audioPublishKey() {
        // Feeds one local level in as the engine would, then reads under which id the statistics
        // filed it. Without a sample the answer is "?", which equals no stream id, so the
        // comparison fails instead of reading the front of an empty list.
        d->OutAveLocalVolumeLevel(7);
        const Json::Value volume = parseJson(d->statisticsForTest().takeReport())["volume"];
        return volume.getMemberNames().empty() ? std::string("?") : volume.getMemberNames().front();
    }

    std::unique_ptr<SessionPeer> bob;
};

// The publish start's wait for media ids at a short limit.
class ShortIdWaitTest : public MediaSdkTest {
protected:
    zuva::ZvMediaHelper::Timings helperTimings() const override {
        zuva::ZvMediaHelper::Timings timings = shortTimings();
        timings.idWaitLimit = milliseconds(300);
        return timings;
    }
};

// Not logged in, so no media id ever comes: the publish start gives up after its limit.
TEST_F(ShortIdWaitTest, APublishWithoutMediaIdsGivesUpAfterItsLimitWithAFailedResult) {
    const auto asked = Clock::now();
    // Unlike a play start, the publish start waits in the caller's own thread, so its time can be
    // measured around the call.
    EXPECT_EQ(sdk->startPublish(cameraProfile()), "");
    EXPECT_GE(msBetween(asked, Clock::now()), 290);
    // The upper bound tells the short limit from a start that hangs on something longer.
    EXPECT_LT(msBetween(asked, Clock::now()), scaledMs(5000));
    // No id was ever given, so the result's first field is empty.
    EXPECT_EQ(listener.count("onStreamResult(,0,no media id after 300 ms,1007)"), 1u) << listener.text();
    EXPECT_EQ(sdk->getMediaId(), "");
    EXPECT_EQ(d->publishWorkersForTest(), 0u);
}

TEST_F(MediaSdkPublishTest, AudioTakesThePoolsAudioIdAndVideoThePoolsVideoId) {
    // The profile brings both ids, but the pool replaces the one whose medium is published: 11
    // gives way for audio and 22 stays. For video below it is the other way round, 33 stays and 44
    // gives way.
    zuva::ZvMediaProfile audio = cameraProfile(MediaType_Audio);
    audio.setLocaleAid(11);
    audio.setLocaleVid(22);
    const std::string audioId = sdk->startPublish(audio);
    EXPECT_NE(parts(audioId)[0], "11");
    EXPECT_EQ(parts(audioId)[1], "22");
    // An audio publish becomes the key under which local volume is filed.
    EXPECT_EQ(audioPublishKey(), audioId);

    zuva::ZvMediaProfile video = cameraProfile(MediaType_Video);
    video.setLocaleAid(33);
    video.setLocaleVid(44);
    const std::string videoId = sdk->startPublish(video);
    EXPECT_EQ(parts(videoId)[0], "33");
    EXPECT_NE(parts(videoId)[1], "44");
    // A video-only publish leaves the audio publish id.
    EXPECT_EQ(audioPublishKey(), audioId);
}

TEST_F(MediaSdkPublishTest, APublishIsLiveOnlyOnceTheRoomConfirmedIt) {
    // The id is returned before the room has answered. Having an id therefore does not mean being
    // live, which is why isPublishing() is asked both before and after the confirmation.
    const std::string id = sdk->startPublish(cameraProfile());
    EXPECT_FALSE(sdk->isPublishing(id));
    ASSERT_TRUE(listener.waitCount("onStreamResult(" + id + ",1,,0)", 1, mediaLimit())) << listener.text();
    EXPECT_TRUE(sdk->isPublishing(id));
    // The other member sees the stream announced with its description.
    ReceivedPacket packet;
    // Looks at bob's side, since alice's own listener could report success without the room having
    // passed the stream on.
    ASSERT_TRUE(bob->link().waitForType('i', milliseconds(5000), &packet));
    EXPECT_NE(packet.body.find(parts(id)[0]), std::string::npos);
    EXPECT_EQ(sdk->getStreamInfo(id).getStreamId(), id);
    EXPECT_EQ(listener.count("onStreamResult(" + id + ",1,,0)"), 1u);
    // The answered announcement's receipt is freed.
    EXPECT_TRUE(waitFor([&] { return d->receiptsForTest() == 0; }, mediaLimit()));
}

TEST_F(MediaSdkPublishTest, RtmpAddressFollowsThePublishsServer) {
    helper->setPublishServerList({relay(2)});
    const std::string id = published();
    struct Case {
        zuva::ZvAddressList list;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{rtmp("127.0.0.1"), rtmp("127.0.0.2")}, rtmp("127.0.0.2") + "/" + id},
        {{rtmp("127.0.0.1"), rtmp("127.0.0.3")}, rtmp("127.0.0.1") + "/" + id},
    };
    for (const Case& c : cases) {
        helper->setPublishLiveList(c.list);
        EXPECT_EQ(sdk->getPublishRtmp(id), c.expected);
    }
    EXPECT_EQ(sdk->getPublishRtmp("9_9"), "");
    helper->setPublishLiveList({rtmp("127.0.0.1"), rtmp("127.0.0.2")});
    // Filled beforehand to show that an unknown id leaves both output strings as they were.
    std::string address = "before", name = "before";
    sdk->getPublishRtmpAddr(address, name, "9_9");
    EXPECT_EQ(address + name, "beforebefore");
    sdk->getPublishRtmpAddr(address, name, id);
    // This call gives the first address of the list even though the second one matches the server,
    // unlike getPublishRtmp(). The stream id comes separately as the name.
    EXPECT_EQ(address, rtmp("127.0.0.1"));
    EXPECT_EQ(name, id);
}

// The service's list names no RTMP address.
class MediaSdkNoRtmpTest : public MediaSdkPublishTest {
protected:
    // Set before the SDK starts, so that the list it fetches already lacks the addresses.
    void beforeInit() override { admin("/admin/media/list", parseJson(R"({"rtppub_live":false})")); }
};

TEST_F(MediaSdkNoRtmpTest, WithoutRtmpAddressesThereIsNoRtmpAddress) {
    const std::string id = published();
    EXPECT_EQ(sdk->getPublishRtmp(id), "");
    // With no address to give, the outputs stay untouched even for a live publish, the same as for
    // an unknown id.
    std::string address = "before", name = "before";
    sdk->getPublishRtmpAddr(address, name, id);
    EXPECT_EQ(address + name, "beforebefore");
}

TEST_F(MediaSdkPublishTest, StopPublishStopsWithdrawsAndTellsEachListenerOnce) {
    RecordingMediaListener second;
    sdk->addMediaListener(&second);
    const std::string id = published();
    sdk->stopPublish(id);
    // The second stop finds the publish already stopping or gone and must add neither a report nor
    // an engine call.
    sdk->stopPublish(id);
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + id + ")", mediaLimit()));
    // The first report may come while the second stop is still queued. The drain lets that one run
    // before anything is counted.
    drain();
    EXPECT_EQ(listener.count("onStreamDestory(" + id + ")"), 1u);
    EXPECT_EQ(second.count("onStreamDestory(" + id + ")"), 1u);
    EXPECT_FALSE(sdk->isPublishing(id));
    EXPECT_EQ(d->publishWorkersForTest(), 0u);
    EXPECT_TRUE(bob->link().waitForType('p', milliseconds(5000)));
    EXPECT_EQ(avetest::journalOf("AveStopPublishStream").size(), 1u);
    sdk->removeMediaListener(&second);
}

// A publish whose connected report is held between its check and the stream's announcement until
// the case releases it.
class HeldAnnouncementTest : public MediaSdkPublishTest {
protected:
    // Shared with the worker's thread.
    struct Gate {
        // Both flags are read and written under the mutex, and both waits test their flag. A
        // notification sent before the other side waits is therefore not lost.
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool released = false;
        void release() {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
    };

    void beforeInit() override {
        zuva::ZvMediaSdkPrivate::TestHooks hooks;
        // The hook holds its own share of the gate, so the gate lasts as long as the hook can be
        // called.
        hooks.beforeAnnounce = [gate = gate](const std::string&) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->reached = true;
            gate->changed.notify_all();
            // Waiting gives the mutex up, which lets the case see that the report has arrived and
            // later release it.
            gate->changed.wait(lock, [&] { return gate->released; });
        };
        // The hooks are taken up when the facade is made. After that configure() refuses, and the
        // case would run without its gate.
        ASSERT_TRUE(zuva::MediaSdkParts::configure(hooks)) << "the facade was made before the case";
    }
    // Released on every way out, before the SDK's shut-down waits for the worker.
    void TearDown() override {
        gate->release();
        MediaSdkPublishTest::TearDown();
    }

    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// A stop that comes while the worker's connected report is between its check and the announcement:
// the stream that report announces is withdrawn too, not left in the room.
TEST_F(HeldAnnouncementTest, AStopDuringTheAnnouncementWithdrawsTheStreamItAnnounces) {
    const std::string id = sdk->startPublish(cameraProfile());
    {
        // The lock ends with this block. release() takes the same mutex, so holding it further
        // would block the case on itself.
        std::unique_lock<std::mutex> lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, mediaLimit(), [&] { return gate->reached; }));
    }
    sdk->stopPublish(id);
    // The stop has taken the worker out of the table before the report goes on.
    ASSERT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
    gate->release();
    // The held report still announces the stream after the stop, so bob sees the announcement
    // first and then its withdrawal.
    EXPECT_TRUE(bob->link().waitForType('i', milliseconds(5000)));
    EXPECT_TRUE(bob->link().waitForType('p', milliseconds(5000)));
    EXPECT_TRUE(listener.waitContains("onStreamDestory(" + id + ")", mediaLimit()));
    drain();
    EXPECT_FALSE(sdk->isPublishing(id));
}

TEST_F(MediaSdkPublishTest, StopAllPublishEndsEveryPublish) {
    const std::string first = published();
    const std::string second = published(MediaType_Audio);
    d->stopAllPublish();
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + second + ")", mediaLimit()));
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + first + ")", mediaLimit()));
    EXPECT_FALSE(sdk->isPublishing(first));
    EXPECT_FALSE(sdk->isPublishing(second));
    EXPECT_EQ(d->publishWorkersForTest(), 0u);
    // One report for each of the two streams, and none beyond them.
    EXPECT_EQ(listener.starting("onStreamDestory(").size(), 2u);
}

// As after a single stop, the withdrawn streams are no longer the SDK's own announced ones.
TEST_F(MediaSdkPublishTest, StopAllPublishForgetsTheAnnouncedStreams) {
    const std::string first = published();
    const std::string second = published(MediaType_Audio);
    // Both streams are known before the stop, so the empty answers at the end come from the stop
    // and not from streams that were never stored.
    ASSERT_EQ(sdk->getStreamInfo(first).getStreamId(), first);
    ASSERT_EQ(sdk->getStreamInfo(second).getStreamId(), second);
    d->stopAllPublish();
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + first + ")", mediaLimit()));
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + second + ")", mediaLimit()));
    drain();
    EXPECT_TRUE(sdk->getStreamInfo(first).getStreamId().empty());
    EXPECT_TRUE(sdk->getStreamInfo(second).getStreamId().empty());
}

TEST_F(MediaSdkPublishTest, StopBeforeTheWorkerConnectedStopsItWithoutWithdrawal) {
    // No relay answers: the worker keeps trying.
    for (int host = 1; host <= 3; ++host) avetest::refusePublishOnHost("127.0.0." + std::to_string(host), true);
    const std::string id = sdk->startPublish(cameraProfile());
    sdk->stopPublish(id);
    ASSERT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
    drain();
    EXPECT_FALSE(listener.contains("onStreamDestory"));
    // Nothing was announced, so there is nothing to withdraw. This check expects silence and uses
    // up its whole 300 ms, hence the short limit.
    EXPECT_FALSE(bob->link().waitForType('p', milliseconds(300)));
}

TEST_F(MediaSdkPublishTest, APublishClosesAnOpenMicrophoneTest) {
    ASSERT_TRUE(sdk->startMicTest(zuva::ZvMediaSdk::getMicList().front()));
    sdk->startPublish(cameraProfile(MediaType_Audio));
    EXPECT_FALSE(sdk->isStartedMicTest());
    // The start closed the test's recording device, and did so once.
    EXPECT_EQ(avetest::journalOf("AveCloseAudioRecordingDevice").size(), 1u);
}

TEST_F(MediaSdkPublishTest, ARefusedAnnouncementIsReportedWith1006AndStopsThePublishOnce) {
    RecordingMediaListener second;
    sdk->addMediaListener(&second);
    // The fault hits alice's announcement to the room. The publish to the relay goes through, so
    // the failure comes after the worker has connected.
    admin("/admin/fault",
          parseJson(R"({"user_id":"alice","mode":"errorcode","errorcode":7,"path":"room/status/add.do"})"));
    const std::string id = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + id + ",0,", mediaLimit())) << listener.text();
    EXPECT_TRUE(second.waitContains("onStreamResult(" + id + ",0,"));
    // The reason in the middle of the text is left open, so the whole line is fetched by its
    // beginning and then checked for its code at the end.
    const std::string result = listener.containing("onStreamResult(" + id + ",0,").front();
    EXPECT_NE(result.find(",1006)"), std::string::npos) << result;
    ASSERT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
    drain();
    EXPECT_FALSE(sdk->isPublishing(id));
    EXPECT_EQ(listener.count(result), 1u);
    // The single result is the failure just read, so no success was reported before or after it.
    EXPECT_EQ(listener.starting("onStreamResult(").size(), 1u);
    EXPECT_EQ(d->receiptsForTest(), 0u);
    sdk->removeMediaListener(&second);
}

TEST_F(MediaSdkPublishTest, ARefusedAnnouncementStopsThePublishAlsoWithoutListeners) {
    sdk->removeMediaListener(&listener);
    admin("/admin/fault",
          parseJson(R"({"user_id":"alice","mode":"errorcode","errorcode":7,"path":"room/status/add.do"})"));
    sdk->startPublish(cameraProfile());
    // With no listener to wait on, the engine's journal shows that the publish began. Without this
    // wait, a worker count of 0 could also mean that nothing had started yet.
    ASSERT_TRUE(waitFor([&] { return !avetest::journalOf("AveStartPublishStream").empty(); }, mediaLimit()));
    EXPECT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
    EXPECT_TRUE(waitFor([&] { return avetest::journalOf("AveStopPublishStream").size() == 1; }, mediaLimit()));
}

TEST_F(MediaSdkPublishTest, TwoPublishesGetTheirOwnReceipts) {
    const std::string first = sdk->startPublish(cameraProfile());
    // Started without waiting for the first result, so that both announcements can be open
    // together. If their receipts were mixed up, one id would lack its result or get two.
    const std::string second = sdk->startPublish(cameraProfile(MediaType_Audio));
    EXPECT_TRUE(listener.waitCount("onStreamResult(" + first + ",1,,0)", 1, mediaLimit())) << listener.text();
    EXPECT_TRUE(listener.waitCount("onStreamResult(" + second + ",1,,0)", 1, mediaLimit())) << listener.text();
    EXPECT_TRUE(sdk->isPublishing(first));
    EXPECT_TRUE(sdk->isPublishing(second));
    EXPECT_EQ(listener.starting("onStreamResult(").size(), 2u);
}

}  // namespace
}  // namespace zvtest
