// Stream results and room events: start results, the room's stream list, the reconnect notice,
// members whose link drops and the end of the session.

#include <gtest/gtest.h>

#include "Sdk/zvsignalsdk.h"
#include "avetestcontrol.h"
#include "playfixture.h"

namespace zvtest {
namespace {

using zuva::ZvMediaSdkPrivate;

// These cases call the signalling and media callbacks on d directly, so each controls exactly
// which results, streams and departures the SDK sees and in what order. streamOf supplies the
// room's side of a stream.
class MediaSdkRoomTest : public MediaSdkPlayTest {
protected:
    // The two numbers joined by an underscore are the stream's id in the results, so streamOf(1,
    // 2) is answered by 1_2. The owner is bob, the member whom the quit cases report as
    // disconnected.
    static zuva::Stream streamOf(unsigned aid, unsigned vid) {
        zuva::Stream stream;
        stream.setStreamInfo("{\"aid\":" + std::to_string(aid) + ",\"vid\":" + std::to_string(vid) + "}");
        stream.setUserId("bob");
        return stream;
    }
};

TEST_F(MediaSdkRoomTest, TheLastResultOfTheRoomsStreamListEndsIt) {
    d->onStreamList({streamOf(1, 2), streamOf(3, 4), streamOf(5, 6)});
    d->mediaSuccess("1_2");
    // A failure counts as a result just like a success: after it two of the three listed streams
    // are settled and only 5_6 is open.
    d->mediaFailed("3_4", "play init failed", 0);
    EXPECT_FALSE(listener.contains("onStreamAll()"));
    d->mediaSuccess("5_6");
    EXPECT_EQ(listener.count("onStreamAll()"), 1u);
    const std::vector<std::string> all = listener.all();
    // The order matters to a listener: the result that completes the list is told first, and the
    // end of the list follows it.
    EXPECT_EQ(all.back(), "onStreamAll()");
    EXPECT_EQ(all[all.size() - 2], "onStreamResult(5_6,1,,0)");
    // A further result of a listed id gives no second notice.
    d->mediaSuccess("1_2");
    EXPECT_EQ(listener.count("onStreamAll()"), 1u);
}

TEST_F(MediaSdkRoomTest, AFailedStartIsRecordedAsEvent641AndReported) {
    captureEvents();
    // All three local hosts refuse, so that trying another of them cannot save the start.
    for (int host = 1; host <= 3; ++host) avetest::refusePublishOnHost("127.0.0." + std::to_string(host), true);
    const std::string id = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + id + ",0,", mediaLimit())) << listener.text();
    const Json::Value event = eventOf(ZvMediaSdkPrivate::kStartFailedEvent);
    EXPECT_EQ(event["id"].asString(), id);
    // JsonCpp returns the names sorted, so this comparison holds the event to exactly these three
    // fields.
    EXPECT_EQ(event.getMemberNames(), (std::vector<std::string>{"code", "error", "id"}));
    // The expected line is built from the event's own error and code, which proves that the
    // listener and the record tell the same failure.
    EXPECT_EQ(
        listener.containing("onStreamResult(" + id + ",0,").front(),
        "onStreamResult(" + id + ",0," + event["error"].asString() + "," + std::to_string(event["code"].asInt()) + ")");
    // The worker of the failed start may end after the result has been told, hence the wait.
    EXPECT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
}

TEST_F(MediaSdkRoomTest, AMovedPublishIsAnnouncedAsRemoteCall1033WithItsMediaId) {
    d->mediaReconnect("11_22", R"({"ip":"127.0.0.2"})");
    ReceivedPacket packet;
    ASSERT_TRUE(bob->link().waitForType('h', milliseconds(5000), &packet));
    EXPECT_EQ(packet.json["type"].asInt64(), ZvMediaSdkPrivate::kReconnectRpcType);
    // The message is the bare media id; the server details given to mediaReconnect are not part of
    // it.
    EXPECT_EQ(packet.json["message"].asString(), "11_22");
}

TEST_F(MediaSdkRoomTest, AReconnectCallFromAMemberReconnectsThePlayAndFromOthersNothing) {
    const std::string id = bobPublishes(1001, 1002);
    play(id);
    const size_t replays = avetest::journalOf("AveRePlay").size();
    zuva::Rpc outsider;
    outsider.setSend_session_id("not-a-member");
    outsider.setType(ZvMediaSdkPrivate::kReconnectRpcType);
    outsider.setMessage(id);
    d->onRpcReceive(outsider);
    // A copy of the outsider's call, so the sender's session id is the only difference between the
    // call that is ignored and the one that replays.
    zuva::Rpc fromBob = outsider;
    fromBob.setSend_session_id(bob->sessionId());
    d->onRpcReceive(fromBob);
    EXPECT_TRUE(waitFor([&] { return avetest::journalOf("AveRePlay").size() == replays + 1; }, mediaLimit()));
}

TEST_F(MediaSdkRoomTest, AStreamBackWithinTheQuitPeriodCancelsTheTimer) {
    const std::string id = bobPublishes(1001, 1002);
    play(id);
    zuva::User user;
    user.setUserId("bob");
    d->onUserDisconnect(user);
    EXPECT_EQ(d->playQuitTimersForTest(), 1u);
    // The same ids as the running play, so this is the dropped stream coming back, not a new one.
    d->onStreamCreated(streamOf(1001, 1002));
    drain();
    EXPECT_EQ(d->playQuitTimersForTest(), 0u);
    // Already played: no second offer.
    EXPECT_EQ(listener.count("onStreamCreate(" + id + ")"), 1u);
}

// The member's link drops (as the signalling SDK reports it) and its publisher falls silent; the
// quit period later the play checks the publisher, and the play is quit.
class PlayQuitTest : public MediaSdkRoomTest {
protected:
    // Subclasses change the timings in their constructor, which GoogleTest runs before SetUp.
    ZvMediaSdkPrivate::Timings sdkTimings() const override { return timings; }
    void expectQuitAfterThePeriod() {
        const std::string id = bobPublishes(1001, 1002);
        play(id);
        // With the publisher still sending, the check after the quit period would find a live
        // stream; it has to be silent for the play to be quit.
        publishers.front()->stopAndWait();
        // Taken before the disconnect is reported, so the measured time includes the whole quit
        // period.
        const auto dropped = Clock::now();
        zuva::User user;
        user.setUserId("bob");
        d->onUserDisconnect(user);
        EXPECT_EQ(d->playQuitTimersForTest(), 1u);
        // The upper bound adds the period and the publisher check that follows it, 500 + 300 = 800
        // ms in the short case, scaled for slow machines, plus the usual media margin.
        const auto limit =
            milliseconds(scaledMs(timings.playQuitPeriodMs + timings.streams.publisherCheckMs)) + mediaLimit();
        ASSERT_TRUE(listener.waitContains("onStreamDestory(" + id + ")", limit));
        // The lower bound is not scaled: the timer may fire late but not early.
        EXPECT_GE(msSince(dropped), timings.playQuitPeriodMs);
        EXPECT_TRUE(waitFor([&] { return d->playQuitTimersForTest() == 0; }, mediaLimit()));
        EXPECT_FALSE(sdk->isPlaying(id));
    }

    ZvMediaSdkPrivate::Timings timings;
};

class PlayQuitShortTest : public PlayQuitTest {
protected:
    PlayQuitShortTest() {
        // The quit timer repeats and each round restarts the play's publisher check, so the check
        // must be the shorter, as with the real 10 s and 3 s.
        timings.playQuitPeriodMs = 500;
        timings.streams.publisherCheckMs = 300;
    }
};

TEST_F(PlayQuitShortTest, APlayOfAMemberWhoseLinkDroppedIsCheckedAfterThePeriod) { expectQuitAfterThePeriod(); }

// Keeps the default timings, so it waits out the real period; the first expectation in its case
// pins that default.
class PlayQuitRealtime : public PlayQuitTest {};

TEST_F(PlayQuitRealtime, APlayOfAMemberWhoseLinkDroppedIsCheckedAfterTenSeconds) {
    EXPECT_EQ(timings.playQuitPeriodMs, 10000);
    expectQuitAfterThePeriod();
}

TEST_F(MediaSdkRoomTest, AfterLogOutNothingPublishesOrPlaysAndPreviewsStop) {
    const std::string id = bobPublishes(1001, 1002);
    play(id);
    const std::string own = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + own + ",1,,0)", mediaLimit()));
    // A preview beside the play and the publish, since each of the three has its own kind of
    // worker that the logout must end.
    const std::string preview = sdk->startLocaleCamera(cameraProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + preview + ",1,,0)", mediaLimit()));
    d->onLogout();
    // The logout runs on the task pool.
    drain();
    for (const std::string& live : {id, own, preview}) EXPECT_FALSE(sdk->isPlaying(live)) << live;
    // The streams already count as stopped, but their workers may take longer to end, so each kind
    // is waited for.
    EXPECT_TRUE(waitFor([&] { return d->playWorkersForTest() == 0; }, mediaLimit()));
    EXPECT_TRUE(waitFor([&] { return d->publishWorkersForTest() == 0; }, mediaLimit()));
    EXPECT_TRUE(waitFor([&] { return d->cameraWorkersForTest() == 0; }, mediaLimit()));
    EXPECT_TRUE(listener.waitContains("onStreamDestory(" + own + ")"));
    EXPECT_TRUE(listener.waitContains("onStreamDestory(" + id + ")"));
}

}  // namespace
}  // namespace zvtest
