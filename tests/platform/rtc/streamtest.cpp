// Publish and play through the local server's media relay: frames, levels, RTCP, disconnects,
// refusals, moving to another relay and external frames.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "enginetestsupport.h"
#include "media/mediarelay.h"

namespace rtctest {
namespace {

using zvtest::Clock;
using zvtest::milliseconds;
using zvtest::msSince;
using zvtest::waitFor;

constexpr unsigned kVideoId = 7001, kAudioId = 7002;
// The player has ids of its own, while startPlay also passes the publisher's pair to name what it
// wants to receive. Later calls such as AveRePublish and AveRePlay take these ids instead of a
// stream id, so a test that reconnects must have started its streams with them.
constexpr unsigned kPlayerVideoId = 8001, kPlayerAudioId = 8002;
constexpr int kWidth = 640, kHeight = 360, kFps = 15;
// No frame for this long (six frame intervals) means the frames have stopped.
constexpr milliseconds kFramesStoppedWindow{400};
// How fast frames flow is a figure of rtc_bench, not a test: a loaded machine or a sanitizer build
// runs the encoder several times slower. The tests check that frames arrive and keep arriving.
constexpr milliseconds kFirstFrameLimit{20000};
// Counting over 2 s makes one frame worth 0.5 frames a second, which is the rounding allowed for
// in the receive cap test.
constexpr milliseconds kFrameRateWindow{2000};

// Drives the engine's C-style calls against a TestRelay and judges the outcome by what the
// observer counted: decoded frames, sound levels, reports, disconnects and alarms. Those events
// come in on another thread, so tests take a baseline count, act, and then wait for the count to
// pass it. The two long scenarios are member functions so that fixtures with different engine
// timings can run the same body.
class StreamTest : public EngineTest {
protected:
    void playerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops();
    void publishWithoutARelayOrRefusedFailsWithinTheWait();

    // Publish of the synthetic camera (or external frames) and the tone microphone.
    int startPublish(TestRelay& relay, int& streamId, bool external = false, int mediaType = AVE_MEDIA_BOTH,
                     int fps = kFps) {
        // The stream must be opened first because this call fills in streamId, which every later
        // step uses. The codec is then set before capture starts, and the first non-zero code ends
        // the sequence and goes back to the caller, leaving a stream that was already opened in
        // place.
        int r = AveStartPublishStream(&streamId, mediaType, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight, 0, "{}",
                                      relay.host().c_str(), relay.port());
        if (r != 0) return r;
        if (mediaType != AVE_MEDIA_AUDIO) {
            r = AveSetVideoSendCodec(streamId, 2, kWidth, kHeight, 600, 900, 450, 675, fps, "VP8", 0, false, 1, true);
            if (r != 0) return r;
            // External mode starts a capture without a camera: the engine then pulls pictures from
            // the observer, paced by the fps given to the codec call above.
            r = external ? AveStartVideoFakeCapture(streamId, 0, nullptr) : AveStartVideoCapture(streamId, 0, nullptr);
            if (r != 0) return r;
        }
        if (mediaType != AVE_MEDIA_VIDEO) {
            r = AveSetAudioSendCodec(streamId, 15);
            if (r == 0) r = AveStartAudioSend(streamId);
        }
        return r;
    }

    int startPlay(TestRelay& relay, int& streamId, int mediaType = AVE_MEDIA_BOTH) {
        // Both id pairs go in here: the player's own first, then the publisher's. The publisher's
        // pair has to match what startPublish sent, or there is nothing for this player to
        // receive.
        int r = AveStartPlayStream(&streamId, mediaType, kPlayerVideoId, kPlayerAudioId, kVideoId, kAudioId, 1, 2, 900,
                                   kWidth, kHeight, 15, "{}", relay.host().c_str(), relay.port());
        if (r != 0) return r;
        if (mediaType != AVE_MEDIA_AUDIO) {
            r = AveSetVideoReceiveCodec(streamId, 2, kWidth, kHeight, 600, 900, 450, 675, kFps, "VP8");
            if (r == 0) r = AveStartRendererVideo(streamId, nullptr);
            if (r != 0) return r;
        }
        if (mediaType != AVE_MEDIA_VIDEO) {
            r = AveStartAudioReceive(streamId);
            if (r == 0) r = AveStartAudioPlayout(streamId);
        }
        return r;
    }

    // Waits until no frame has reached the player for a while.
    bool remoteFramesStop(int playId) {
        // Each try compares the count before and after one quiet window. With 41 frames before and
        // 43 after, the try fails and a new window starts from the newer count, so frames still in
        // flight only delay the answer. The result is true only when a whole 400 ms window passed
        // without a frame.
        return waitFor(
            [&] {
                const int count = observer.remoteFrames(playId).count;
                std::this_thread::sleep_for(kFramesStoppedWindow);
                return observer.remoteFrames(playId).count == count;
            },
            milliseconds(3000));
    }

    // The barrier behind "no second event": a stream's link raises its events and, at each keep-alive,
    // the bandwidth report, in one loop, onto one event thread. Two more reports (about a keep-alive
    // interval apart) mean the loop has run on past where a repeated event would have come.
    bool linkLoopRanOn() {
        // The baseline is read at the moment of the call, so reports from before it do not count:
        // at 7 reports the wait ends at 9. A single new report could have been due already and
        // would prove little.
        const int reports = observer.bandwidthReports();
        return waitFor([&] { return observer.bandwidthReports() >= reports + 2; });
    }

    // Frames counted over a window after the first one came.
    double framesPerSecond(int playId, milliseconds window) {
        const int before = observer.remoteFrames(playId).count;
        const auto start = Clock::now();
        std::this_thread::sleep_for(window);
        const int after = observer.remoteFrames(playId).count;
        // Divides by the measured time, not the requested window, because a sleep may overrun: 31
        // frames in 2050 ms give about 15.1. The 1000.0 also keeps the division out of integers.
        return (after - before) * 1000.0 / msSince(start);
    }
};

void StreamTest::playerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops() {
    // Read from the running engine instead of a constant, since the fixtures that share this body
    // use different timings. The bounds below follow it.
    const int silenceMs = avetest::timings().silenceTimeoutMs;
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId), 0);
    ASSERT_EQ(startPlay(relay, playId), 0);

    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 0; }, kFirstFrameLimit)) << "first frame";
    const auto frames = observer.remoteFrames(playId);
    EXPECT_EQ(frames.width, kWidth);
    EXPECT_EQ(frames.height, kHeight);
    // One and a half bytes a pixel, as in a 4:2:0 picture: 640 x 360 x 3 / 2 = 345600.
    EXPECT_EQ(frames.length, kWidth * kHeight * 3 / 2);
    EXPECT_TRUE(looksLikeColourBars(frames.lastFrame, frames.width, frames.height));
    EXPECT_GT(framesPerSecond(playId, kFrameRateWindow), 0.0) << "frames keep arriving";

    EXPECT_TRUE(waitFor([&] { return observer.maxRemoteLevel(playId) > 0; })) << "tone level at the player";
    EXPECT_GT(observer.localFrames(publishId).count, 0) << "the publisher sees its own camera";
    EXPECT_TRUE(waitFor([&] { return observer.rtcpReports(true) > 0; })) << "receiver reports reach the publisher";
    EXPECT_TRUE(waitFor([&] { return observer.rtcpReports(false) > 0 && observer.bandwidthReports() > 0; }));
    EXPECT_TRUE(waitFor([&] { return observer.encodedReports() > 0; }));
    EXPECT_GT(avetest::linkCounters(publishId).rtcpReceiverReports, 0);

    ASSERT_EQ(AveStopPublishStream(publishId, AVE_MEDIA_BOTH, kVideoId, kAudioId), 0);
    // Taken after the stop has returned, so the last media may have reached the player a little
    // earlier than this.
    const auto stopped = Clock::now();
    ASSERT_TRUE(remoteFramesStop(playId)) << "frames stop";
    // One disconnect after the silence time, and no second one.
    ASSERT_TRUE(waitFor([&] { return observer.playDisconnects() >= 1; }, milliseconds(silenceMs + 4000)));
    // The tenth of slack covers that head start: a silence time of 5000 ms must show at least 4500
    // ms here, and 1200 ms at least 1080 ms. A disconnect sooner than that would mean the player
    // did not wait out the silence.
    EXPECT_GE(msSince(stopped), silenceMs * 9 / 10);
    // The exact count is checked only after this barrier. Checked straight after the wait, it
    // would pass even if a repeated event were about to arrive.
    ASSERT_TRUE(linkLoopRanOn());
    EXPECT_EQ(observer.playDisconnects(), 1);
    EXPECT_EQ(observer.publishDisconnects(), 0);
    EXPECT_EQ(AveStopPlayStream(playId, AVE_MEDIA_BOTH, kPlayerVideoId, kPlayerAudioId), 0);
}

void StreamTest::publishWithoutARelayOrRefusedFailsWithinTheWait() {
    const int acceptWaitMs = avetest::timings().acceptWaitMs;
    TestRelay relay("127.0.0.1");
    // The expected code does more than check the result: it also selects the port to call and
    // whether a minimum waiting time applies. A new case that expects AVE_ERR_NO_ANSWER therefore
    // goes to the silent port, whatever its arrange function sets on the relay.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int expected;
        long long maxMs;
    };
    // A refusal is answered before the whole accept wait is over.
    const long long kRefusalLimitMs = acceptWaitMs * 9 / 10;
    // A port nobody answers on: the port of a relay that was stopped.
    int silentPort;
    {
        // The relay ends with this block and only its port number is kept. It has to be gone
        // before the cases run, or the last one would get an answer.
        TestRelay gone("127.0.0.1");
        silentPort = gone.port();
    }
    const Case cases[] = {
        {"refused by test control",
         [&] {
             avetest::refusePublishOnHost("127.0.0.1", true);
             avetest::refusePlayOnHost("127.0.0.1", true);
         },
         AVE_ERR_REFUSED, kRefusalLimitMs},
        {"relay in refuse mode", [&] { relay.relay().setMode(orvane::localserver::MediaRelay::Mode::Refuse); },
         AVE_ERR_REFUSED, kRefusalLimitMs},
        {"no relay on the port", [] {}, AVE_ERR_NO_ANSWER, acceptWaitMs + 18000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        avetest::reset();
        avetest::setRealDevicesListed(false);
        // The relay goes back to forwarding before arrange runs. In the other order this line
        // would overwrite the refuse mode that the second case sets.
        relay.relay().setMode(orvane::localserver::MediaRelay::Mode::Forward);
        c.arrange();
        const int port = c.expected == AVE_ERR_NO_ANSWER ? silentPort : relay.port();
        int id = 0;
        const auto start = Clock::now();
        EXPECT_EQ(AveStartPublishStream(&id, AVE_MEDIA_BOTH, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight, 0,
                                        "{}", "127.0.0.1", port),
                  c.expected);
        EXPECT_LE(msSince(start), c.maxMs);
        // An unanswered publish must use up nearly the whole accept wait: 1900 of 2000 ms, or 760
        // of 800 ms. Refusals have no lower bound.
        EXPECT_GE(msSince(start), c.expected == AVE_ERR_NO_ANSWER ? acceptWaitMs * 95 / 100 : 0)
            << "the whole accept wait";
        // A failed start still hands out an id with a stream behind it, so the caller has to stop
        // it. The stop answers 0 here, while an id the engine does not know would give
        // AVE_ERR_NO_STREAM.
        EXPECT_EQ(AveStopPublishStream(id, AVE_MEDIA_BOTH, kVideoId, kAudioId), 0);
        int play = 0;
        EXPECT_LT(AveStartPlayStream(&play, AVE_MEDIA_BOTH, 1, 2, kVideoId, kAudioId, 1, 2, 900, kWidth, kHeight, 15,
                                     "{}", "127.0.0.1", c.expected == AVE_ERR_NO_ANSWER ? silentPort : 1),
                  0);
        AveStopPlayStream(play, AVE_MEDIA_BOTH, 1, 2);
    }
}

// The engine at short periods (longer under the sanitizers).
class ShortPeriodStreamTest : public StreamTest {
protected:
    avetest::EngineTimings engineTimings() const override {
        avetest::EngineTimings timings;
        // Both periods pass through the same scaling and the shared test bodies read them back
        // from the engine, so their limits move along without edits there.
        timings.silenceTimeoutMs = static_cast<int>(zvtest::scaledMs(1200));
        timings.acceptWaitMs = static_cast<int>(zvtest::scaledMs(800));
        return timings;
    }
};

// The engine at the product's periods: relay silence 5 s, accept wait 2 s.
class StreamRealtime : public StreamTest {};

TEST_F(ShortPeriodStreamTest, PlayerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops) {
    // Keep this call the last statement of the test. A failed ASSERT inside the helper returns
    // only from the helper, so anything added after it would still run.
    playerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops();
}

TEST_F(StreamRealtime, PlayerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops) {
    playerDecodesTheCameraPatternAndHearsTheToneThenOneDisconnectAfterThePublishStops();
}

TEST_F(ShortPeriodStreamTest, PublishWithoutARelayOrRefusedFailsWithinTheWait) {
    publishWithoutARelayOrRefusedFailsWithinTheWait();
}

TEST_F(StreamRealtime, PublishWithoutARelayOrRefusedFailsWithinTheWait) {
    publishWithoutARelayOrRefusedFailsWithinTheWait();
}

TEST_F(StreamTest, RePublishMovesToTheSecondRelayAndThePlayerResumesAfterItReAsks) {
    // The relays sit on two different loopback hosts because refusals are set per host: the one
    // near the end hits the first relay's host and leaves the second alone.
    TestRelay first("127.0.0.1"), second("127.0.0.2");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(first, publishId), 0);
    ASSERT_EQ(startPlay(first, playId), 0);
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 5; }));

    const int localBefore = observer.localFrames(publishId).count;
    ASSERT_EQ(AveRePublish(AVE_MEDIA_BOTH, kVideoId, kAudioId, "{}", second.host().c_str(), second.port()), 0);
    // The player is still attached to the first relay at this point. Its frames must stop before
    // it asks again, otherwise the later growth of the count would not prove that they come from
    // the second relay.
    ASSERT_TRUE(remoteFramesStop(playId)) << "the first relay no longer forwards";
    EXPECT_GT(observer.localFrames(publishId).count, localBefore) << "capture kept running";

    ASSERT_EQ(AveRePlay(AVE_MEDIA_BOTH, kPlayerVideoId, kPlayerAudioId, "{}", second.host().c_str(), second.port()), 0);
    // Read after the player has moved, so the ten further frames are counted on the new relay
    // only.
    const int resumedFrom = observer.remoteFrames(playId).count;
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > resumedFrom + 10; }));
    const auto frames = observer.remoteFrames(playId);
    EXPECT_TRUE(looksLikeColourBars(frames.lastFrame, frames.width, frames.height));

    avetest::refusePublishOnHost("127.0.0.1", true);
    EXPECT_EQ(AveRePublish(AVE_MEDIA_BOTH, kVideoId, kAudioId, "{}", "127.0.0.1", first.port()), AVE_ERR_REFUSED);
    // The host is still refusing, so getting AVE_ERR_NO_STREAM instead of AVE_ERR_REFUSED shows
    // that the stream is looked up by its ids before the relay is asked.
    EXPECT_EQ(AveRePublish(AVE_MEDIA_BOTH, kVideoId + 1, kAudioId, "{}", "127.0.0.1", first.port()), AVE_ERR_NO_STREAM);
}

TEST_F(StreamTest, ExternalFramesArePulledAndPlayedAndAWidthOfZeroSendsNothing) {
    TestRelay relay("127.0.0.1");
    // The picture is half the configured size each way, which lets the width check below prove
    // scaling. The third value is the brightness looked for in the decoded frame.
    observer.setExternalFrame(320, 180, 200);
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId, true, AVE_MEDIA_VIDEO), 0);
    ASSERT_EQ(startPlay(relay, playId, AVE_MEDIA_VIDEO), 0);
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 3; }));
    auto frames = observer.remoteFrames(playId);
    EXPECT_EQ(frames.width, kWidth) << "scaled to the configured size";
    EXPECT_TRUE(hasFlatLuma(frames.lastFrame, frames.width, frames.height, 200, 16));

    observer.setExternalFrame(0, 0, 0);
    // Baseline for showing that a zero width holds back only the sending: the engine must go on
    // pulling, or it would never notice when a real picture is available again.
    const int pulls = observer.externalPulls();
    ASSERT_TRUE(remoteFramesStop(playId));
    EXPECT_TRUE(waitFor([&] { return observer.externalPulls() > pulls + 5; })) << "still asking";

    // The brightness differs from the earlier 200, so the last frame kept from before the pause
    // cannot satisfy the wait.
    observer.setExternalFrame(640, 360, 60);
    ASSERT_TRUE(waitFor([&] {
        auto now = observer.remoteFrames(playId);
        return hasFlatLuma(now.lastFrame, now.width, now.height, 60, 16);
    }));
}

TEST_F(StreamTest, AnExternalFrameSaidReadyIsPulledWithoutWaitingForTheNextTick) {
    TestRelay relay("127.0.0.1");
    observer.setExternalFrame(320, 180, 200);
    int publishId = -1, cameraId = -1;
    // One frame a second: the clock alone pulls a second apart, a ready frame half a second after
    // the pull before it.
    ASSERT_EQ(startPublish(relay, publishId, true, AVE_MEDIA_VIDEO, 1), 0);
    // Starts above any plausible gap and keeps the smallest of three. Load on the machine tends to
    // lengthen a gap, so one prompt pull is enough, and 850 ms lies between the 500 ms of a ready
    // frame and the 1000 ms of the clock.
    long long shortestGap = 1000000;
    for (int i = 0; i < 3; ++i) {
        const int before = observer.externalPulls();
        // Waits for a fresh pull so that the measurement starts at the beginning of an interval.
        // Started at a random moment, the clock's own next pull could come within 850 ms and pass
        // for a ready frame.
        ASSERT_TRUE(waitFor([&] { return observer.externalPulls() > before; }));
        const auto pulled = Clock::now();
        const int after = observer.externalPulls();
        ASSERT_EQ(AveExternalFrameReady(publishId), 0);
        ASSERT_TRUE(waitFor([&] { return observer.externalPulls() > after; }));
        shortestGap = std::min(shortestGap, msSince(pulled));
    }
    EXPECT_LT(shortestGap, 850) << "the ready frame waited for the clock";
    // The camera publish below uses the same video and audio ids, so the external one is stopped
    // first.
    ASSERT_EQ(AveStopPublishStream(publishId, AVE_MEDIA_VIDEO, kVideoId, kAudioId), 0);

    ASSERT_EQ(startPublish(relay, cameraId, false, AVE_MEDIA_VIDEO), 0);
    EXPECT_EQ(AveExternalFrameReady(cameraId), AVE_ERR_STATE) << "a camera publish pulls nothing";
    EXPECT_EQ(AveExternalFrameReady(999), AVE_ERR_NO_STREAM);
}

TEST_F(StreamTest, ReconfiguredSizeReachesThePlayerWithoutRestartingCapture) {
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId, false, AVE_MEDIA_VIDEO), 0);
    ASSERT_EQ(startPlay(relay, playId, AVE_MEDIA_VIDEO), 0);
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 3; }));
    ASSERT_EQ(AveReConfigVideoSendCodecWithNoRestartCapture(publishId, 320, 180, 300, 400, 350, 10), 0);
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).width == 320; }));
    EXPECT_EQ(observer.remoteFrames(playId).height, 180);
    EXPECT_LT(AveReConfigVideoSendCodecWithNoRestartCapture(publishId, 0, 180, 300, 400, 350, 10), 0);

    // Low-bandwidth mode holds the video back; switching it off resumes it.
    ASSERT_EQ(AveSetLowBandWidthMode(publishId, true), 0);
    ASSERT_TRUE(remoteFramesStop(playId));
    // Read only once the frames have stopped. Taken earlier, frames still on their way would count
    // as the video having resumed.
    const int held = observer.remoteFrames(playId).count;
    ASSERT_EQ(AveSetLowBandWidthMode(publishId, false), 0);
    EXPECT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > held + 3; }));
}

TEST_F(StreamTest, GainControlSwitchedOnARunningPublishRestartsItsMicrophoneAndTheToneGoesOn) {
    static TraceLines trace;  // the engine keeps the pointer; outlive every line
    ASSERT_EQ(AveSetTraceCallback(&trace), 0);
    ASSERT_EQ(AveSetTraceFilter(AVE_TRACE_INFO), 0);
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId, false, AVE_MEDIA_AUDIO), 0);
    ASSERT_EQ(startPlay(relay, playId, AVE_MEDIA_AUDIO), 0);
    // Sound has to be flowing before gain control is switched, since the restart under test is
    // that of a microphone already running.
    ASSERT_TRUE(waitFor([&] { return observer.remotePcmBytes() > 0; }, kFirstFrameLimit));
    if (AveSetAgcStatus(true) == AVE_ERR_NOT_IMPLEMENTED) GTEST_SKIP() << "no webrtcdsp here";
    EXPECT_TRUE(waitFor([&] { return trace.has("microphone restarted with gain control on"); }));
    // The baseline comes after the restart was traced, so the extra bytes show sound from after
    // it, not only what was heard before.
    const long heard = observer.remotePcmBytes();
    EXPECT_TRUE(waitFor([&] { return observer.remotePcmBytes() > heard; }, kFirstFrameLimit)) << "sound goes on";
    AveSetTraceCallback(nullptr);
}

TEST_F(StreamTest, MutedMicrophoneIsSilentAndExternalPcmIsMixedIn) {
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId, false, AVE_MEDIA_AUDIO), 0);
    ASSERT_EQ(startPlay(relay, playId, AVE_MEDIA_AUDIO), 0);
    // The tone must be heard first. Without this, the silence before the first sound would pass
    // for a muted microphone.
    ASSERT_TRUE(waitFor([&] { return observer.lastRemoteLevel() > 30; })) << "the tone";

    ASSERT_EQ(AveEnableMixMicMute(publishId, true), 0);
    // The level must have dropped before the external sound is fed, so that a later rise above 30
    // can only come from that sound and not from the tone.
    ASSERT_TRUE(waitFor([&] { return observer.lastRemoteLevel() < 5; })) << "muted";

    // A loud square wave, 20 ms a block at 16 kHz stereo, fed while the mix input is on.
    ASSERT_EQ(AveExternalMeidaAudioInput(true), 0);
    ASSERT_EQ(AveExternalPcmCapture(publishId, true), 0);
    std::vector<int16_t> block(320 * 2);
    // Each half wave is 40 values, or 20 stereo frames, so a full wave takes 40 frames, which is
    // 400 Hz at 16 kHz. The 640 values hold exactly 8 waves, so repeated blocks join without a
    // jump.
    for (size_t i = 0; i < block.size(); ++i) block[i] = (i / 40) % 2 ? 12000 : -12000;
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        auto next = Clock::now();
        while (feeding) {
            AveInPutPCMToMix(reinterpret_cast<const unsigned char*>(block.data()), int(block.size() * 2), 2, 16000, 2);
            // The next deadline is counted from the previous one and not from now, so the time
            // spent in the call does not add up and the feed keeps to real time.
            next += milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    });
    // This must stay an EXPECT: a failed ASSERT would return before the join below, and destroying
    // a thread that is still joinable ends the whole program.
    EXPECT_TRUE(waitFor([&] { return observer.lastRemoteLevel() > 30; })) << "external PCM reaches the player";
    feeding = false;
    feeder.join();
}

TEST_F(ShortPeriodStreamTest, DroppedTrafficRaisesOnePublishDisconnect) {
    TestRelay relay("127.0.0.1");
    int publishId = -1;
    ASSERT_EQ(startPublish(relay, publishId, false, AVE_MEDIA_AUDIO), 0);
    avetest::dropStreamTraffic(publishId, true);
    ASSERT_TRUE(waitFor([&] { return observer.publishDisconnects() == 1; }));
    // This barrier works because the bandwidth reports go on while the stream's traffic is
    // dropped.
    ASSERT_TRUE(linkLoopRanOn());
    EXPECT_EQ(observer.publishDisconnects(), 1);
    avetest::dropStreamTraffic(publishId, false);
}

// The worker's answer to a disconnect event, as the library's publish and play workers give it.
int reconnect(bool publishSide, const TestRelay& relay) {
    return publishSide
               ? AveRePublish(AVE_MEDIA_BOTH, kVideoId, kAudioId, "{}", relay.host().c_str(), relay.port())
               : AveRePlay(AVE_MEDIA_BOTH, kPlayerVideoId, kPlayerAudioId, "{}", relay.host().c_str(), relay.port());
}

TEST_F(StreamTest, AnElementErrorRaisesOneDisconnectAndAnAlarmAndTheReconnectRebuildsThePipeline) {
    for (const bool publishSide : {true, false}) {
        SCOPED_TRACE(publishSide ? "publish" : "play");
        TestRelay relay("127.0.0.1");
        int publishId = -1, playId = -1;
        ASSERT_EQ(startPublish(relay, publishId), 0);
        ASSERT_EQ(startPlay(relay, playId), 0);
        ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 0; }, kFirstFrameLimit));
        const int failing = publishSide ? publishId : playId;
        auto disconnects = [&] { return publishSide ? observer.publishDisconnects() : observer.playDisconnects(); };
        // One observer serves both passes of the loop, so disconnects and alarms are compared with
        // a baseline. In the second pass the alarm list still holds those of the first.
        const int before = disconnects();
        const size_t alarmsBefore = observer.alarms().size();

        ASSERT_TRUE(avetest::failStreamMedia(failing));
        ASSERT_TRUE(waitFor([&] { return disconnects() == before + 1; }));
        EXPECT_EQ(observer.lastDisconnectType(), AVE_DISCONNECT_MEDIA_FAILED);
        // A second error before the reconnect raises nothing more.
        avetest::failStreamMedia(failing);
        // A negative check, so it spends the full second when all is well. The alarm count below
        // is read after it and therefore covers the second error too.
        EXPECT_FALSE(waitFor([&] { return disconnects() > before + 1; }, milliseconds(1000)));
        const auto alarms = observer.alarms();
        ASSERT_EQ(alarms.size(), alarmsBefore + 1);
        EXPECT_LT(alarms.back().kind, 0);
        EXPECT_EQ(alarms.back().code, AVE_ERR_MEDIA);
        EXPECT_NE(alarms.back().text.find("element "), std::string::npos) << alarms.back().text;
        EXPECT_NE(alarms.back().text.find("injected failure"), std::string::npos) << alarms.back().text;

        ASSERT_EQ(reconnect(publishSide, relay), 0);
        // Counted from after the reconnect, so frames shown before the failure do not help.
        const int shown = observer.remoteFrames(playId).count;
        EXPECT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > shown; }, kFirstFrameLimit))
            << "frames again after the reconnect";
        // Rebuilt (the failed pipeline reports one error only): the next failure is raised again.
        ASSERT_TRUE(avetest::failStreamMedia(failing));
        EXPECT_TRUE(waitFor([&] { return disconnects() == before + 2; }));

        // Both streams are stopped within the pass because the relay ends with it and the next
        // pass opens new streams under the same ids.
        AveStopPlayStream(playId, AVE_MEDIA_BOTH, kPlayerVideoId, kPlayerAudioId);
        AveStopPublishStream(publishId, AVE_MEDIA_BOTH, kVideoId, kAudioId);
    }
}

TEST_F(StreamTest, SoundCardCaptureAnswersNotImplementedAndTheReceiveRateCapsFrames) {
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    ASSERT_EQ(startPublish(relay, publishId), 0);
    EXPECT_EQ(AveCaptureSoundCard(publishId, true), AVE_ERR_NOT_IMPLEMENTED);
    // Switching the capture off answers 0 even where switching it on is not implemented, so
    // callers may turn it off without checking for support.
    EXPECT_EQ(AveCaptureSoundCard(publishId, false), 0);
    EXPECT_EQ(AveCaptureSoundCard(999, true), AVE_ERR_NO_STREAM);

    ASSERT_EQ(startPlay(relay, playId), 0);
    ASSERT_TRUE(waitFor([&] { return observer.remoteFrames(playId).count > 0; }, kFirstFrameLimit));
    constexpr int kCap = 3;
    ASSERT_EQ(AveSetVideoReceiveCodec(playId, 2, kWidth, kHeight, 600, 900, 450, 675, kCap, "H264"), 0);
    // At most the cap (with its jitter allowance of a quarter interval) over the window, plus one.
    const double rate = framesPerSecond(playId, kFrameRateWindow);
    // A frame may come a quarter interval early, so frames can follow each other at 3/4 of the
    // interval: 3 x 4/3 = 4 a second. One extra frame over 2 s adds 0.5, giving a limit of 4.5,
    // far below the 15 that are sent.
    EXPECT_LE(rate, kCap * 4.0 / 3.0 + 1000.0 / kFrameRateWindow.count());
    EXPECT_GT(rate, 0.0);
}

TEST_F(StreamTest, CallsOnUnknownStreamsFail) {
    EXPECT_EQ(AveStartAudioSend(999), AVE_ERR_NO_STREAM);
    EXPECT_EQ(AveStartVideoCapture(999, 0, nullptr), AVE_ERR_NO_STREAM);
    EXPECT_EQ(AveStopPublishStream(999, 3, 1, 2), AVE_ERR_NO_STREAM);
    EXPECT_EQ(AveStartRendererVideo(999, nullptr), AVE_ERR_NO_STREAM);
    EXPECT_EQ(AveRePlay(3, 1, 2, "{}", "127.0.0.1", 9), AVE_ERR_NO_STREAM);
    EXPECT_LT(AveStartPublishStream(nullptr, 3, 1, 2, 1, 2, 15, 900, 640, 360, 0, "{}", "127.0.0.1", 9), 0);
    int id = 5;
    EXPECT_LT(AveStartPublishStream(&id, 3, 1, 2, 1, 2, 15, 900, 640, 360, 0, "{}", "no such host.invalid", 9), 0);
    AveStopPublishStream(id, 3, 1, 2);
    unsigned char pcm[16] = {};
    // The buffer holds only 16 bytes, so the length of 9000 has to be refused before any of it is
    // read.
    EXPECT_LT(AveInPutPCMToMix(pcm, 9000, 1, 48000, 2), 0);
    // A valid block is accepted even though this test has no publish running to mix it into.
    EXPECT_EQ(AveInPutPCMToMix(pcm, 16, 1, 48000, 2), 0);
}

TEST_F(StreamTest, RendererAndDeviceFaultsFailTheirCalls) {
    TestRelay relay("127.0.0.1");
    int publishId = -1, playId = -1;
    // Opened directly and not through startPublish, which would start the camera and microphone at
    // once and leave no moment to set the device faults in between.
    ASSERT_EQ(AveStartPublishStream(&publishId, AVE_MEDIA_BOTH, kVideoId, kAudioId, 1, 2, 15, 900, kWidth, kHeight, 0,
                                    "{}", relay.host().c_str(), relay.port()),
              0);
    avetest::failDeviceOpen(avetest::DeviceKind::Capture, true);
    avetest::failDeviceOpen(avetest::DeviceKind::Recording, true);
    EXPECT_EQ(AveStartVideoCapture(publishId, 0, nullptr), AVE_ERR_DEVICE);
    EXPECT_EQ(AveStartAudioSend(publishId), AVE_ERR_DEVICE);
    EXPECT_EQ(AveStartVideoCapture(publishId, 5, nullptr), AVE_ERR_DEVICE);
    ASSERT_EQ(AveStartPlayStream(&playId, AVE_MEDIA_BOTH, 1, 2, kVideoId, kAudioId, 1, 2, 900, kWidth, kHeight, 15,
                                 "{}", relay.host().c_str(), relay.port()),
              0);
    avetest::failRendererOpen(true);
    avetest::failDeviceOpen(avetest::DeviceKind::Playout, true);
    EXPECT_EQ(AveStartRendererVideo(playId, nullptr), AVE_ERR_MEDIA);
    // The playout fault already fails the receive call, not just the playout call after it. A
    // renderer fault is told apart by its code, AVE_ERR_MEDIA instead of AVE_ERR_DEVICE.
    EXPECT_EQ(AveStartAudioReceive(playId), AVE_ERR_DEVICE);
    EXPECT_EQ(AveStartAudioPlayout(playId), AVE_ERR_DEVICE);
}

}  // namespace
}  // namespace rtctest
