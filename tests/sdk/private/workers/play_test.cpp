// The play worker: set-up failures, moves, the frame checks, and a relay that falls silent.

#include <gtest/gtest.h>

#include "avesdk.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "workerfixture.h"

using zuva::ZvPlayThread;
using zuva::ZvPublishThread;
using namespace zvtest;

namespace {

// Each test starts a worker through play(), waits for the report it needs, and stops the worker
// before it compares whole journals, so that no late entry can slip in between.
class PlayTest : public StreamWorkerTest {
protected:
    std::unique_ptr<ZvPlayThread> play(const zuva::ZvMediaProfile& profile,
                                       const zuva::ZvStreamTimings& timings = zuva::ZvStreamTimings()) {
        auto worker = std::make_unique<ZvPlayThread>(timings);
        // Set before the start, as the first report can come as soon as the worker runs.
        worker->setMediaCallback(&playReceiver);
        worker->startPlay(profile);
        return worker;
    }
    // A failed assertion in here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    void expectUp() {
        ASSERT_TRUE(playReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()))
            << playReceiver.text();
    }
    static void refuseEverywhere() {
        for (int host = 1; host <= 3; ++host) avetest::refusePlayOnHost("127.0.0." + std::to_string(host), true);
    }
    // n decoded frames of the play's engine stream, as the engine hands them out.
    static void injectFrames(int streamId, int n) {
        // One 4:2:0 frame of 640 x 360 is 345600 bytes. The content does not matter to the checks,
        // which count frames.
        std::vector<unsigned char> frame(640 * 360 * 3 / 2, 16);
        for (int i = 0; i < n; ++i) {
            fire([&](AveObserver& o) {
                o.OutAveRemoteYuv(frame.data(), static_cast<int>(frame.size()), streamId, 640, 360);
            });
        }
    }
    static const std::string& remote() {
        // Worked out on the first call and kept for the rest of the process, which also lets the
        // function return a reference.
        static const std::string id = publishId();
        return id;
    }
};

}  // namespace

TEST_F(PlayTest, AllHostsRefusingFailsAfterThreeAttemptsHalfASecondApart) {
    // Has to come before the play starts, or the first host could accept it.
    refuseEverywhere();
    auto worker = play(playProfile());
    ASSERT_TRUE(
        playReceiver.waitContains("mediaFailed(" + remote() + ",connect meida server failed,2003)", streamLimit()))
        << playReceiver.text();
    worker->stopAndWait();
    std::vector<std::string> expected;
    // The loop also fixes the order: the hosts are tried as 1, 2, 3, one error for each, and the
    // final failure follows just once.
    for (int host = 1; host <= 3; ++host) {
        expected.push_back("mediaError(" + remote() + ",AveStartPlayStream failed. url=127.0.0." +
                           std::to_string(host) + ")");
    }
    expected.push_back("mediaFailed(" + remote() + ",connect meida server failed,2003)");
    EXPECT_EQ(playReceiver.all(), expected);
    const std::vector<Clock::time_point> times = playReceiver.timesOf("AveStartPlayStream failed");
    for (size_t i = 1; i < times.size(); ++i) {
        // Only the lower bound is checked, as a busy machine may stretch the gap. The 5 ms allow
        // for rounding between the clocks and the timer.
        EXPECT_GE(msBetween(times[i - 1], times[i]), zuva::ZvStreamTimings::kSetUpAttemptGapMs - 5);
    }
    EXPECT_EQ(callsOf("AveStartPlayStream").size(), 3u);
    EXPECT_FALSE(worker->isSuccess());
    // Initialised yet not successful: the set-up ran to its end and failed.
    EXPECT_TRUE(worker->isInit());
}

TEST_F(PlayTest, TheSpeakerGoneWhenThePlayStartsFailsWithTheSoundCode) {
    zuva::ZvMediaProfile profile = playProfile();
    // The speaker is looked up while the list still works. Once enumeration fails on the next
    // line, the profile names a device that can no longer be found.
    profile.setSoundInfo(helper->devices().getSoundList().at(0));
    avetest::failDeviceEnumeration(avetest::DeviceKind::Playout, AVE_ERR_DEVICE);
    auto worker = play(profile);
    ASSERT_TRUE(playReceiver.waitContains("mediaFailed(" + remote() + ",Open Audio Failed,Please Check Sound,2002)",
                                          streamLimit()))
        << playReceiver.text();
    worker->stopAndWait();
    EXPECT_TRUE(playReceiver.contains("mediaError(" + remote() + ",AveSetPlayoutDevice failed:"));
    // The stream had been started before the speaker failed, so the worker has to stop it exactly
    // once on its way out.
    EXPECT_EQ(callsOf("AveStopPlayStream").size(), 1u);
}

TEST_F(PlayTest, ARefusedRendererOnAVideoOnlyPlayFailsTheInit) {
    avetest::failRendererOpen(true);
    auto worker = play(playProfile(zuva::MediaType_Video));
    ASSERT_TRUE(playReceiver.waitContains("mediaFailed(" + remote() + ",play init failed,0)", streamLimit()))
        << playReceiver.text();
    worker->stopAndWait();
    const std::vector<std::string> reports = playReceiver.all();
    // The first and last reports are read below, so the test must end here if they are missing.
    // Others may lie between them, which is why only the two ends are compared.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0],
              "mediaError(" + remote() + ",AveStartRendererVideo failed:" + std::to_string(AVE_ERR_MEDIA) + ")");
    EXPECT_EQ(reports.back(), "mediaFailed(" + remote() + ",play init failed,0)");
}

TEST_F(PlayTest, AMoveRefusedEverywhereReportsEachFetchesTheListsAndDisconnects) {
    auto worker = play(playProfile());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    // Only after the play is up, since refusing earlier would fail the set-up and there would be
    // nothing to move.
    refuseEverywhere();
    // Ids of some other stream: the worker must ignore this event. If it did not, the report at
    // index 1 below would not be the one for its own disconnect.
    fire([](AveObserver& o) { o.OnAvePlayDisconnetEvent(1, 77, 78); });
    fire([](AveObserver& o) { o.OnAvePlayDisconnetEvent(1, kPlayVid, kPlayAid); });
    ASSERT_TRUE(playReceiver.waitContains("mediaDisconnect(" + remote() + ")", streamLimit())) << playReceiver.text();
    ASSERT_TRUE(mediaLog.waitContains("regetserver type:2"));
    worker->stopAndWait();
    const std::vector<std::string> reports = playReceiver.all();
    ASSERT_GE(reports.size(), 6u) << playReceiver.text();
    EXPECT_EQ(reports[1], "mediaError(" + remote() + ",play disconnect ip:127.0.0.1 aid:2001 vid:2002)");
    for (int host = 1; host <= 3; ++host) {
        // Index 0 is the success and 1 the disconnect, so host 1 is expected at 2, host 2 at 3 and
        // host 3 at 4; the lost connection follows at 5.
        EXPECT_EQ(reports[static_cast<size_t>(host) + 1], "mediaError(" + remote() + ",AveRePlay failed:" + remote() +
                                                              " ip:127.0.0." + std::to_string(host) + ")");
    }
    EXPECT_EQ(reports[5], "mediaDisconnect(" + remote() + ")");
    const std::vector<Clock::time_point> times = playReceiver.timesOf("AveRePlay failed");
    // Three attempts have two gaps between them. Further entries are allowed by the size check
    // above and are not timed.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(msBetween(times[i - 1], times[i]), zuva::ZvStreamTimings::kReconnectAttemptGapMs - 5);
    }
}

// A number of injected frames and whether the check should then move the play.
struct PlayCheckCase {
    int frames;
    bool reconnects;
};

class PlayCheckTest : public PlayTest, public ::testing::WithParamInterface<PlayCheckCase> {};

TEST_P(PlayCheckTest, AfterTwoSecondsAtMostThreeFramesReconnect) {
    auto worker = play(playProfile());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    // The engine's own stream number, taken from the recorded renderer call; injected frames must
    // carry it to be counted for this play.
    const int stream = streamIdFrom("AveStartRendererVideo");
    // Read before the check is asked for, so the time measured can only be longer than the check
    // itself, not shorter.
    const auto started = Clock::now();
    worker->getPlayExist();
    injectFrames(stream, GetParam().frames);
    // The line carries the exact count, so it also proves that each injected frame was counted and
    // that no others were.
    const std::string line = "play check " + remote() + ": " + std::to_string(GetParam().frames) + " frames";
    ASSERT_TRUE(mediaLog.waitContains(line, milliseconds(scaledMs(6000)))) << mediaLog.text();
    EXPECT_GE(msSince(started), zuva::ZvStreamTimings::kPlayCheckMs);
    if (GetParam().reconnects) {
        ASSERT_TRUE(mediaLog.waitContains("AveRePlay success:" + remote() + " ip:127.0.0.1"));
    } else {
        // A missing call can only be shown by waiting a while. The check has already written its
        // line, so a move would follow soon.
        EXPECT_FALSE(waitCall("AveRePlay", 1, milliseconds(200)));
    }
    worker->stopAndWait();
}

// The two sides of the limit: 3 frames still count as a stalled play, 4 as a running one. The
// tests are named 3Frames and 4Frames.
INSTANTIATE_TEST_SUITE_P(Frames, PlayCheckTest, ::testing::Values(PlayCheckCase{3, true}, PlayCheckCase{4, false}),
                         [](const ::testing::TestParamInfo<PlayCheckCase>& info) {
                             return std::to_string(info.param.frames) + "Frames";
                         });

TEST_F(PlayTest, AfterThreeSecondsAtMostThreeFramesMeanThePublisherIsGoneOnce) {
    auto worker = play(playProfile());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    const auto started = Clock::now();
    worker->getPublishExist();
    // Three frames sit right on the limit, so the publisher still counts as gone although
    // something did arrive.
    injectFrames(streamIdFrom("AveStartRendererVideo"), 3);
    ASSERT_TRUE(playReceiver.waitContains("mediaPlayQuit(" + remote() + ")", milliseconds(scaledMs(8000))));
    EXPECT_GE(msSince(started), zuva::ZvStreamTimings::kPublisherCheckMs);
    ASSERT_TRUE(mediaLog.waitContains("publisher check " + remote() + ": 3 frames"));
    worker->stopAndWait();
    // Counted after the worker has ended, so a second report would have been caught.
    EXPECT_EQ(playReceiver.count("mediaPlayQuit(" + remote() + ")"), 1u);
}

TEST_F(PlayTest, AReconnectBeforeThePublisherCheckEndsCancelsIt) {
    auto worker = play(playProfile(), quickTimings());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    worker->getPublishExist();
    // Called at once, while the check is still waiting for its time to run out.
    worker->reconnetPlay();
    ASSERT_TRUE(mediaLog.waitContains("AveRePlay success:" + remote()));
    // Four times the length of the check: if it were still alive, its line would have been written
    // well within this wait.
    EXPECT_FALSE(mediaLog.waitContains("publisher check ", milliseconds(4 * quickTimings().publisherCheckMs)));
    worker->stopAndWait();
    EXPECT_FALSE(playReceiver.contains("mediaPlayQuit"));
}

TEST_F(PlayTest, AnAudioOnlyPlayStartsNeitherCheck) {
    auto worker = play(playProfile(zuva::MediaType_Audio), quickTimings());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    worker->getPlayExist();
    worker->getPublishExist();
    ASSERT_TRUE(mediaLog.waitContains("getPublishExist is Audio ignore"));
    // The pattern starts with a space and leaves out the first word, so it matches the lines of
    // both checks, "play check" and "publisher check". Five times the publisher check's length
    // gives either one time to finish.
    EXPECT_FALSE(mediaLog.waitContains(" check " + remote() + ":", milliseconds(5 * quickTimings().publisherCheckMs)));
    worker->stopAndWait();
    EXPECT_EQ(callsOf("AveRePlay").size(), 0u);
    EXPECT_FALSE(playReceiver.contains("mediaPlayQuit"));
}

// The engine raises the disconnect after a short relay silence.
class PlayShortSilenceTest : public PlayTest {
protected:
    avetest::EngineTimings engineTimings() const override {
        avetest::EngineTimings timings;
        // Shortened so the test need not sit out the engine's usual wait, and scaled so slow runs
        // do not take a normal pause for silence.
        timings.silenceTimeoutMs = static_cast<int>(scaledMs(1000));
        return timings;
    }
};

TEST_F(PlayShortSilenceTest, ARelaySilentLongerThanTheEngineWaitsMovesPublisherAndPlayerAndFramesComeBack) {
    auto publisher = std::make_unique<ZvPublishThread>(quickTimings());
    publisher->setMediaCallback(&publishReceiver);
    publisher->startPublish(publishProfile());
    ASSERT_TRUE(publishReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()));
    auto player = play(playProfile(), quickTimings());
    ASSERT_NO_FATAL_FAILURE(expectUp());
    // Frames must flow before the relay goes quiet, or the frames at the end would not show a
    // recovery.
    ASSERT_TRUE(playReceiver.waitFrames(remote(), 5, streamLimit()));

    // Both moves wait for the network mark until the relay is back, so both go to the same host.
    helper->setNetworkConnected(false);
    // The relay swallows the traffic while the host stays in place, so the engine learns of the
    // trouble only through its silence timeout.
    admin("/admin/media/host", parseJson(R"({"host":"127.0.0.1","relay":"drop"})"));
    ASSERT_TRUE(publishReceiver.waitContains("mediaDisconnect(" + publishId() + ")", milliseconds(scaledMs(20000))));
    ASSERT_TRUE(playReceiver.waitContains("play disconnect ip:127.0.0.1", milliseconds(scaledMs(20000))));
    // The relay forwards again before the network mark is set. In the other order the waiting
    // moves could run against a host that is still silent and go on to the next one.
    admin("/admin/media/host", parseJson(R"({"host":"127.0.0.1","relay":"forward"})"));
    helper->setNetworkConnected(true);

    ASSERT_TRUE(publishReceiver.waitContains("mediaReconnect(" + publishId(), streamLimit())) << publishReceiver.text();
    ASSERT_TRUE(mediaLog.waitContains("AveRePlay success:" + remote() + " ip:127.0.0.1", streamLimit()));
    EXPECT_EQ(publisher->getPublishIp(), "127.0.0.1");
    // The count is taken after both moves, so the three further frames must have come through the
    // new connection.
    const long frames = playReceiver.frames(remote());
    EXPECT_TRUE(playReceiver.waitFrames(remote(), frames + 3, streamLimit()));
    // The player goes first, so it does not see its stream dry up when the publisher ends.
    player->stopAndWait();
    publisher->stopAndWait();
}
