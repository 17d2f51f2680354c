// Playing through the media SDK facade the streams another member announced.

#include <gtest/gtest.h>

#include <future>

#include "avetestcontrol.h"
#include "playfixture.h"
#include "tempdir.h"

namespace zvtest {
namespace {

TEST_F(MediaSdkPlayTest, AnAnnouncedStreamPlaysAndIsReportedOncePerListener) {
    const std::string id = bobPublishes(1001, 1002);
    RecordingMediaListener second;
    sdk->addMediaListener(&second);
    play(id);
    EXPECT_TRUE(second.waitContains("onStreamResult(" + id + ",1,,0)"));
    EXPECT_TRUE(sdk->isPlaying(id));
    EXPECT_TRUE(waitFor([&] { return listener.frames(id) > 3; }, mediaLimit()));
    EXPECT_EQ(listener.frameSizes(id), (std::set<std::string>{"640x360"}));
    EXPECT_EQ(listener.frameLength(id), 640 * 360 * 3 / 2);
    EXPECT_EQ(listener.count("onStreamResult(" + id + ",1,,0)"), 1u);
    EXPECT_EQ(second.count("onStreamResult(" + id + ",1,,0)"), 1u);

    sdk->stopPlay(id);
    ASSERT_TRUE(listener.waitContains("onStreamDestory(" + id + ")", mediaLimit()));
    EXPECT_FALSE(sdk->isPlaying(id));
    EXPECT_TRUE(sdk->isStopAllFinished());
    sdk->removeMediaListener(&second);
}

TEST_F(MediaSdkPlayTest, OnlyAnnouncedStreamsArePlayedAndASecondStartReconnects) {
    sdk->startPlay("5_6", zuva::ZvMediaProfile());
    drain();
    EXPECT_EQ(d->playWorkersForTest(), 0u);
    EXPECT_FALSE(listener.contains("onStreamResult(5_6"));

    const std::string id = bobPublishes(1001, 1002);
    play(id);
    const size_t replays = avetest::journalOf("AveRePlay").size();
    sdk->startPlay(id, zuva::ZvMediaProfile());
    drain();
    EXPECT_EQ(d->playWorkersForTest(), 1u);
    EXPECT_TRUE(waitFor([&] { return avetest::journalOf("AveRePlay").size() > replays; }, mediaLimit()));
}

TEST_F(MediaSdkPlayTest, StopAllPlayWithNoPlaysIsNotDoneUntilItsTaskRanAndTellsNobody) {
    EXPECT_TRUE(sdk->isStopAll());
    // The task pool is held busy, so the stop's task waits behind.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    d->queueForTest([released] { released.wait(); });
    sdk->stopAllPlay();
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
    ASSERT_TRUE(waitFor([&] { return sdk->isStopAll() && sdk->isStopAllFinished(); }, mediaLimit()));
    EXPECT_FALSE(sdk->isPlaying(first));
    EXPECT_FALSE(sdk->isPlaying(second));
    EXPECT_EQ(listener.starting("onStreamDestory(").size(), 2u);
}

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
    zuva::Stream room;
    room.setStreamInfo(mine.getStreamInfo());
    room.setUserId("bob");
    d->onStreamCreated(room);
    drain();
    EXPECT_EQ(sdk->getStreamInfo(own).userId(), mine.userId());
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

}  // namespace
}  // namespace zvtest
