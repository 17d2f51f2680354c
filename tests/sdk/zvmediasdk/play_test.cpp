// Playing through the media SDK facade the streams another member announced.

#include <gtest/gtest.h>

#include <future>

#include "Sdk/zvsignalsdk.h"
#include "avetestcontrol.h"
#include "playfixture.h"
#include "recorders.h"
#include "tempdir.h"

namespace zvtest {
namespace {

// Two listeners are registered for one play. play() waits on the fixture's listener alone, so the
// second one needs a wait of its own before its reports are counted.
TEST_F(MediaSdkPlayTest, AnAnnouncedStreamPlaysAndIsReportedOncePerListener) {
    const std::string id = bobPublishes(1001, 1002);
    RecordingMediaListener second;
    sdk->addMediaListener(&second);
    play(id);
    EXPECT_TRUE(second.waitContains("onStreamResult(" + id + ",1,,0)"));
    EXPECT_TRUE(sdk->isPlaying(id));
    // More than three frames show that decoding goes on and did not end with a first picture.
    EXPECT_TRUE(waitFor([&] { return listener.frames(id) > 3; }, mediaLimit()));
    EXPECT_EQ(listener.frameSizes(id), (std::set<std::string>{"640x360"}));
    // A frame takes one and a half bytes per pixel: 640 * 360 = 230400 pixels give 345600 bytes.
    EXPECT_EQ(listener.frameLength(id), 640 * 360 * 3 / 2);
    // Counted after the frames have come, so that a repeated report would have had time to arrive.
    EXPECT_EQ(listener.count("onStreamResult(" + id + ",1,,0)"), 1u);
    EXPECT_EQ(second.count("onStreamResult(" + id + ",1,,0)"), 1u);

    sdk->stopPlay(id);
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + id + ")", mediaLimit()));
    EXPECT_FALSE(sdk->isPlaying(id));
    EXPECT_TRUE(sdk->isStopAllFinished());
    sdk->removeMediaListener(&second);
}

// Turning the video off must end the decoding itself, not just hold back the frames. The case
// therefore watches the engine's decoder count beside the listener's frames, and uses the sound
// levels as proof that the play goes on.
TEST_F(MediaSdkPlayTest, APlayWithItsVideoOffDecodesNoFrameAndKeepsItsSound) {
    const std::string id = bobPublishes(1001, 1002);
    play(id);
    const auto codecs = avetest::journalOf("AveSetVideoReceiveCodec");
    ASSERT_EQ(codecs.size(), 1u);
    // The facade does not hand out the engine's id of the play, so it is read from the first
    // argument of the journaled codec call. The size check before it makes sure that no other
    // play's call is taken.
    const int engineId = std::stoi(codecs.front().arguments.at(0));
    ASSERT_TRUE(waitFor([&] { return avetest::playDecodedFrames(engineId) > 3; }, mediaLimit()));

    sdk->enablePlayVideo(id, false);
    // The decoder goes: nothing of the video is decoded any more, and no frame comes.
    ASSERT_TRUE(waitFor([&] { return avetest::playDecodedFrames(engineId) == -1; }, mediaLimit()));
    // Taken once the decoder is gone, so that frames decoded before the switch took effect do not
    // break the equality below. The count of levels starts at the same point.
    const long frames = listener.frames(id);
    const long levels = listener.remoteLevels;
    // The sound is still decoded and played: its levels keep coming.
    ASSERT_TRUE(waitFor([&] { return listener.remoteLevels > levels + 3; }, mediaLimit()));
    // The wait for new levels has also given a stray frame time to come, so an unchanged count
    // means something here.
    EXPECT_EQ(listener.frames(id), frames);
    EXPECT_EQ(avetest::playDecodedFrames(engineId), -1);
    EXPECT_TRUE(sdk->isPlaying(id));

    sdk->enablePlayVideo(id, true);
    // The count goes on from its old value: if 10 frames had come before, at least 14 are needed
    // now.
    EXPECT_TRUE(waitFor([&] { return listener.frames(id) > frames + 3; }, mediaLimit()));
    EXPECT_GT(avetest::playDecodedFrames(engineId), 0);
}

// Calls startPlay() directly, since play() returns after the result, when the video would already
// be on. The switch has to be remembered by the start and applied when the play comes up.
TEST_F(MediaSdkPlayTest, VideoTurnedOffBeforeThePlayIsUpIsNeverDecoded) {
    const std::string id = bobPublishes(1001, 1002);
    sdk->startPlay(id, zuva::ZvMediaProfile());
    sdk->enablePlayVideo(id, false);
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + id + ",1,,0)", mediaLimit())) << listener.text();
    const auto codecs = avetest::journalOf("AveSetVideoReceiveCodec");
    ASSERT_EQ(codecs.size(), 1u);
    const int engineId = std::stoi(codecs.front().arguments.at(0));
    const long levels = listener.remoteLevels;
    ASSERT_TRUE(waitFor([&] { return listener.remoteLevels > levels + 3; }, mediaLimit()));
    // -1 is the engine's answer for a play with no decoder, as after turning off a running video.
    // A count of 0 would mean a decoder that has not decoded yet.
    EXPECT_EQ(avetest::playDecodedFrames(engineId), -1);
    EXPECT_EQ(listener.frames(id), 0);
    // No renderer was started either, so the video was left out from the beginning and not removed
    // later.
    EXPECT_TRUE(avetest::journalOf("AveStartRendererVideo").empty());
}

// The play start's wait for media ids at a short limit.
class ShortIdWaitPlayTest : public MediaSdkPlayTest {
protected:
    // Changes the one limit and keeps the other short timings. The value comes back in the
    // failure's text, "no media id after 300 ms", so the two must change together.
    zuva::ZvMediaHelper::Timings helperTimings() const override {
        zuva::ZvMediaHelper::Timings timings = shortTimings();
        timings.idWaitLimit = milliseconds(300);
        return timings;
    }
};

TEST_F(ShortIdWaitPlayTest, APlayWithoutMediaIdsFailsAfterItsLimitAndFreesTheTaskThread) {
    const std::string id = bobPublishes(1001, 1002);
    // The service stops answering requests for media ids, and the pool is emptied.
    admin("/admin/fault", parseJson(R"({"all":true,"mode":"noreply","path":"only/index.do"})"));
    // Each call takes one id out of the pool, and 0 means that it is empty. The fault has to be
    // set first, or the pool could be filled again behind this loop.
    while (helper->getId() != 0) {
    }
    const auto asked = Clock::now();
    sdk->startPlay(id, zuva::ZvMediaProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + id + ",0,no media id after 300 ms,1007)", mediaLimit()))
        << listener.text();
    // The bound lies 10 ms under the limit of 300 ms, to leave room for clock rounding.
    EXPECT_GE(msBetween(asked, Clock::now()), 290);
    // The task that waited is over: what was queued behind it runs.
    drain();
    EXPECT_EQ(d->playWorkersForTest(), 0u);
    EXPECT_FALSE(sdk->isPlaying(id));
    EXPECT_EQ(listener.count("onStreamResult(" + id + ",1,,0)"), 0u);
}

// A start for an id that the room did not announce makes no worker and reports no result. A second
// start for a running play keeps its worker and makes the engine play again.
TEST_F(MediaSdkPlayTest, OnlyAnnouncedStreamsArePlayedAndASecondStartReconnects) {
    sdk->startPlay("5_6", zuva::ZvMediaProfile());
    // The start runs as a queued task. Without the drain the checks below would pass simply
    // because nothing had run yet.
    drain();
    EXPECT_EQ(d->playWorkersForTest(), 0u);
    EXPECT_FALSE(listener.contains("onStreamResult(5_6"));

    const std::string id = bobPublishes(1001, 1002);
    play(id);
    // The number of replays so far is the baseline, so that just a replay caused by the second
    // start counts.
    const size_t replays = avetest::journalOf("AveRePlay").size();
    sdk->startPlay(id, zuva::ZvMediaProfile());
    drain();
    // Still one worker: the second start used the one that was there.
    EXPECT_EQ(d->playWorkersForTest(), 1u);
    EXPECT_TRUE(waitFor([&] { return avetest::journalOf("AveRePlay").size() > replays; }, mediaLimit()));
}

TEST_F(MediaSdkPlayTest, StopAllPlayWithNoPlaysIsNotDoneUntilItsTaskRanAndTellsNobody) {
    EXPECT_TRUE(sdk->isStopAll());
    // The task pool is held busy, so the stop's task waits behind.
    std::promise<void> release;
    // The task holds its own copy of the shared future, which keeps the state alive, and unlike a
    // plain future it can be copied along with the lambda.
    std::shared_future<void> released = release.get_future().share();
    d->queueForTest([released] { released.wait(); });
    sdk->stopAllPlay();
    // The flag drops within the call itself, while the task that raises it again is still stuck
    // behind the held one.
    EXPECT_FALSE(sdk->isStopAll());
    release.set_value();
    drain();
    EXPECT_TRUE(sdk->isStopAll());
    EXPECT_TRUE(sdk->isStopAllFinished());
    EXPECT_FALSE(listener.contains("onStreamDestory"));
}

TEST_F(MediaSdkPlayTest, StopAllPlayStopsEveryPlay) {
    const std::string first = bobPublishes(1001, 1002);
    const std::string second = bobPublishes(1003, 1004);
    play(first);
    play(second);
    sdk->stopAllPlay();
    // Both answers are awaited together: isStopAll() turns true when the stop's task has run, and
    // the plays' own ends are asked for separately.
    ASSERT_TRUE(waitFor([&] { return sdk->isStopAll() && sdk->isStopAllFinished(); }, mediaLimit()));
    EXPECT_FALSE(sdk->isPlaying(first));
    EXPECT_FALSE(sdk->isPlaying(second));
    // Counting by the common start of the text also catches a report for some other id or a second
    // one for the same stream.
    EXPECT_EQ(listener.starting("onStreamDestory(").size(), 2u);
}

// The answer for a user rests on the first of the user's streams. Once 1001_1002 is stopped the
// answer for bob is false, although 1003_1004 still plays.
TEST_F(MediaSdkPlayTest, PlayingByUserIdAnswersForTheUsersFirstStreamOnly) {
    const std::string first = bobPublishes(1001, 1002);
    const std::string second = bobPublishes(1003, 1004);
    play(first);
    play(second);
    EXPECT_TRUE(sdk->isPlayingByUserId("bob"));
    EXPECT_FALSE(sdk->isPlayingByUserId("carol"));
    sdk->stopPlay(first);
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + first + ")", mediaLimit()));
    EXPECT_TRUE(sdk->isPlaying(second));
    EXPECT_FALSE(sdk->isPlayingByUserId("bob"));
}

TEST_F(MediaSdkPlayTest, StreamInfoPrefersTheOwnStream) {
    const std::string own = sdk->startPublish(cameraProfile());
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + own + ",1,,0)", mediaLimit()));
    const zuva::Stream mine = sdk->getStreamInfo(own);
    ASSERT_EQ(mine.getStreamId(), own);
    // A room stream with the same id as the own one but another user: the user id is what tells
    // which of the two getStreamInfo() returned.
    zuva::Stream room;
    room.setStreamInfo(mine.getStreamInfo());
    room.setUserId("bob");
    d->onStreamCreated(room);
    drain();
    EXPECT_EQ(sdk->getStreamInfo(own).userId(), mine.userId());
    // An unknown id gives a default-made stream, not an error.
    EXPECT_EQ(sdk->getStreamInfo("7_8").getStreamId(), zuva::Stream().getStreamId());
    const std::string bobs = bobPublishes(1001, 1002);
    EXPECT_EQ(sdk->getStreamInfo(bobs).userId(), "bob");
}

TEST_F(MediaSdkPlayTest, APlayClosesAnOpenSpeakerTest) {
    TempDir folder;
    folder.write("sound.raw", std::string(32000, '\0'));
    ASSERT_TRUE(sdk->startSoundTest(zuva::ZvMediaSdk::getSoundList().front(), folder.file("sound.raw")));
    const std::string id = bobPublishes(1001, 1002);
    play(id);
    EXPECT_FALSE(sdk->isStartedSoundTest());
}

// A play start against relays that all refuse spends seconds in its gaps between servers; the room's
// events and the other streams' controls go on meanwhile.
class PlayStartInTheBackgroundTest : public MediaSdkPlayTest {
protected:
    static constexpr int kAttemptGapMs = 2000;
    zuva::ZvMediaSdkPrivate::Timings sdkTimings() const override {
        zuva::ZvMediaSdkPrivate::Timings timings;
        // The gap must be clearly longer than the waits in the case, or events held up by the
        // start could still arrive in time.
        timings.streams.setUpAttemptGapMs = kAttemptGapMs;
        return timings;
    }
};

TEST_F(PlayStartInTheBackgroundTest, LeavesChatsAndAMuteGoOnDuringIt) {
    const std::string own = sdk->startPublish(cameraProfile(zuva::MediaType_Audio));
    ASSERT_TRUE(listener.waitContains("onStreamResult(" + own + ",1,,0)", mediaLimit()));
    // bob leaves during the case, so the chat message has to come from a third member.
    std::unique_ptr<SessionPeer> carol = member("carol", kRoom);
    ASSERT_TRUE(carol);
    const std::string id = bobPublishes(1001, 1002);
    Journal members;
    RecordingUserListener users(members);
    RecordingChatListener chats;
    zuva::ZvSignalSdk* signal = zuva::ZvSignalSdk::getInstance();
    signal->addUserListener(&users);
    signal->addChatListener(&chats);

    for (int host = 1; host <= 3; ++host) avetest::refusePlayOnHost("127.0.0." + std::to_string(host), true);
    const size_t attempts = avetest::journalOf("AveStartPlayStream").size();
    sdk->startPlay(id, zuva::ZvMediaProfile());
    // The first server refused: the start sits in its gap before the next.
    ASSERT_TRUE(waitFor([&] { return avetest::journalOf("AveStartPlayStream").size() > attempts; }, mediaLimit()));
    // Half of the 2000 ms gap before scaling: something that had to wait for the gap to end would
    // miss this limit.
    const milliseconds soon(scaledMs(1000));

    const size_t mutes = avetest::journalOf("AveEnableMixMicMute").size();
    sdk->setMicMute(own, true, false);
    EXPECT_TRUE(waitFor([&] { return avetest::journalOf("AveEnableMixMicMute").size() > mutes; }, soon));

    bob->call("room/user/delete.do", Json::Value(Json::objectValue));
    EXPECT_TRUE(members.waitCount("userOut:" + bob->sessionId(), 1, soon));
    carol->call("room/chat/broadcast.do", parseJson(R"({"message":"still here"})"));
    EXPECT_TRUE(zvtest::waitFor([&] { return !chats.find("still here").getMessage().empty(); }, soon));
    // The member's leave stops the start in its gap.
    EXPECT_TRUE(waitFor([&] { return d->playWorkersForTest() == 0; }, soon));
    // A full round over the three servers would add three attempts. Fewer than that means that the
    // start ended before it reached the last server.
    EXPECT_LT(avetest::journalOf("AveStartPlayStream").size(), attempts + 3);

    signal->removeChatListener(&chats);
    signal->removeUserListener(&users);
}

}  // namespace
}  // namespace zvtest
