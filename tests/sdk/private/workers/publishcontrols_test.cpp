// The publish worker's controls, seen in the engine's call journal.

#include <gtest/gtest.h>

#include <sstream>

#include "Sdk/utils/jsonutil.h"
#include "avesdk.h"
#include "private/zvpublishthread.h"
#include "workerfixture.h"

using zuva::ZvPublishThread;
using namespace zvtest;

namespace {

// Checks which engine calls the controls of a live publish worker lead to, and which they must
// not. startLive() brings the stream up, notes the engine's stream number and empties the journal,
// so later counts exclude the set-up. Controls are queued and run afterwards on the worker, so a
// test that expects few or no calls first uses drain(), which queues one more control and waits
// for its call. Counting without that wait could pass merely because nothing had run yet.
class PublishControlsTest : public StreamWorkerTest {
protected:
    // A live publish of the profile; the journal then holds only what came after the set-up.
    void startLive(zuva::ZvMediaProfile profile, const zuva::ZvStreamTimings& timings = zuva::ZvStreamTimings()) {
        worker = std::make_unique<ZvPublishThread>(timings);
        worker->setMediaCallback(&publishReceiver);
        worker->startPublish(profile);
        ASSERT_TRUE(publishReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()))
            << publishReceiver.text();
        // The stream number is the first argument of the codec calls. A stream without audio has
        // no audio codec call, so the video one serves. This must be read before the journal is
        // emptied below.
        stream = argumentsOf("AveSetAudioSendCodec").empty() ? argumentsOf("AveSetVideoSendCodec").at(0)
                                                             : argumentsOf("AveSetAudioSendCodec").at(0);
        avetest::clearJournal();
    }
    // Works on a copy, so the caller's profile keeps its own microphone setting.
    zuva::ZvMediaProfile withMic(zuva::ZvMediaProfile profile) const {
        profile.setMicInfo(helper->devices().getMicList().at(0));
        return profile;
    }
    // Queues a control that always calls the engine and waits for it: every control queued
    // before has run by then.
    void drain() {
        // Waiting for one call more than were there before keeps an earlier drain() in the same
        // test from satisfying this one.
        const size_t before = avetest::journalOf("AveAudioSendPause").size();
        worker->setSendAudio(false);
        ASSERT_TRUE(waitCall("AveAudioSendPause", before + 1));
    }
    void TearDown() override {
        // The worker is ended before the base fixture is taken down. It is null if the test
        // stopped before creating one.
        if (worker) worker->stopAndWait();
        StreamWorkerTest::TearDown();
    }

    std::unique_ptr<ZvPublishThread> worker;
    // Kept as text, the form in which the journal lists arguments, so it can be pasted straight
    // into an expected call.
    std::string stream;
};

}  // namespace

TEST_F(PublishControlsTest, PcmCaptureWhileSoundIsCapturedSwitchesSoundCaptureOffFirst) {
    zuva::ZvMediaProfile profile = publishProfile();
    profile.setMediaType(zuva::MediaType_Video);
    profile.setCaptrueSound(true);
    // Set up by hand and not with startLive(), which would clear the very set-up calls examined
    // next.
    worker = std::make_unique<ZvPublishThread>();
    worker->setMediaCallback(&publishReceiver);
    worker->startPublish(profile);
    ASSERT_TRUE(publishReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()));
    // Captured sound makes the engine's stream audio and video; the set-up switched capture on.
    EXPECT_EQ(argumentsOf("AveStartPublishStream").at(1), "3");
    stream = argumentsOf("AveSetVideoSendCodec").at(0);
    EXPECT_EQ(callsOf("AveExternalPcmCapture"), std::vector<std::string>{"AveExternalPcmCapture(" + stream + ", 1)"});
    avetest::clearJournal();
    // The first call turns the running sound capture off and PCM capture on, giving 0 and then 1;
    // the repeat must add nothing.
    worker->setPcmCapture(true);
    worker->setPcmCapture(true);
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(callsOf("AveExternalPcmCapture"), (std::vector<std::string>{"AveExternalPcmCapture(" + stream + ", 0)",
                                                                          "AveExternalPcmCapture(" + stream + ", 1)"}));
    EXPECT_TRUE(mediaLog.contains("setPcmCapture1 streamId:" + publishId()));
}

TEST_F(PublishControlsTest, MicMuteOnlyOnStreamsWithAudioAndOnlyOnChange) {
    struct Case {
        zuva::MediaType type;
        std::vector<bool> mutes;
        size_t calls;
    };
    // Without audio a mute makes no call. Muting twice makes one, and muting twice then unmuting
    // makes two, since only a change of state counts.
    for (const Case& c : {Case{zuva::MediaType_Video, {true}, 0}, Case{zuva::MediaType_AudioVideo, {true, true}, 1},
                          Case{zuva::MediaType_AudioVideo, {true, true, false}, 2}}) {
        // The id is the same in each round, so an old success report would let startLive() go on
        // before the new stream is up.
        publishReceiver.clear();
        zuva::ZvMediaProfile profile = withMic(publishProfile());
        profile.setMediaType(c.type);
        ASSERT_NO_FATAL_FAILURE(startLive(profile));
        for (bool mute : c.mutes) worker->setMicMute(mute);
        ASSERT_NO_FATAL_FAILURE(drain());
        // startLive() emptied the journal in this round, so the count belongs to this case alone.
        EXPECT_EQ(callsOf("AveEnableMixMicMute").size(), c.calls) << c.type << " " << c.mutes.size();
        worker->stopAndWait();
    }
    EXPECT_TRUE(mediaLog.contains("setMicMute1 streamId:" + publishId()));
}

TEST_F(PublishControlsTest, SendVideoOffTwiceSwitchesLowBandwidthOnOnce) {
    ASSERT_NO_FATAL_FAILURE(startLive(withMic(publishProfile())));
    worker->setSendVideo(false);
    worker->setSendVideo(false);
    ASSERT_NO_FATAL_FAILURE(drain());
    // Switching video off reaches the engine as low-bandwidth mode 1, and the second request finds
    // the state already set.
    EXPECT_EQ(callsOf("AveSetLowBandWidthMode"), std::vector<std::string>{"AveSetLowBandWidthMode(" + stream + ", 1)"});
    EXPECT_FALSE(worker->isVideoSend());
}

TEST_F(PublishControlsTest, ChangingToTheMicrophoneInUseChangesNothing) {
    const zuva::ZvMediaProfile profile = withMic(publishProfile());
    ASSERT_NO_FATAL_FAILURE(startLive(profile));
    worker->changeMic(profile.micInfo());
    ASSERT_TRUE(mediaLog.waitContains("mic same not changed"));
    ASSERT_NO_FATAL_FAILURE(drain());
    // None of the stop, select and start calls may appear, so the sound is not interrupted for a
    // change to the same device.
    EXPECT_EQ(callsOf("AveStopAudioSend").size(), 0u);
    EXPECT_EQ(callsOf("AveSetRecordingDevice").size(), 0u);
    EXPECT_EQ(callsOf("AveStartAudioSend").size(), 0u);
}

TEST_F(PublishControlsTest, ChangeCameraStopsWaitsHalfASecondAndStartsTheNewOneInTheWindow) {
    // The device count has to be set before the camera list is read; two cameras are needed to
    // have one to change to.
    avetest::setSyntheticDeviceCount(2, 1);
    const std::vector<zuva::ZvDeviceInfo> cameras = helper->devices().getCameraList();
    ASSERT_EQ(cameras.size(), 2u);
    zuva::ZvMediaProfile profile = withMic(publishProfile());
    // Only the address matters: it stands as the window handle and is looked for in the start
    // call.
    int window = 0;
    profile.setWinId(&window);
    ASSERT_NO_FATAL_FAILURE(startLive(profile));
    worker->changeCamera(cameras[1]);
    ASSERT_TRUE(waitCall("AveStopVideoCapture"));
    const auto stopped = Clock::now();
    ASSERT_TRUE(waitCall("AveStartVideoCapture"));
    // The clock starts when the test notices the stop call, slightly after it was made, so the gap
    // can measure short; the 50 ms allowance covers that.
    EXPECT_GE(msSince(stopped), zuva::ZvStreamTimings::kCameraChangeGapMs - 50);
    const std::vector<std::string> stop = argumentsOf("AveStopVideoCapture");
    const std::vector<std::string> start = argumentsOf("AveStartVideoCapture");
    EXPECT_EQ(stop.at(1), std::to_string(cameras[0].deviceIndex()));
    EXPECT_EQ(start.at(0), stop.at(0));
    EXPECT_EQ(start.at(1), std::to_string(cameras[1].deviceIndex()));
    // The pointer is formatted by a stream, to be compared as text with the handle in the journal.
    std::ostringstream windowText;
    windowText << static_cast<const void*>(&window);
    EXPECT_EQ(start.at(2), windowText.str());
    EXPECT_EQ(worker->getCameraInfo().deviceIndex(), cameras[1].deviceIndex());
    // Frames still come from the new camera.
    const long frames = publishReceiver.frames(publishId());
    EXPECT_TRUE(publishReceiver.waitFrames(publishId(), frames + 2, streamLimit()));
}

TEST_F(PublishControlsTest, ReconfiguringVideoRecordsItAndKeepsTheStreamDescription) {
    captureEvents();
    ASSERT_NO_FATAL_FAILURE(startLive(withMic(publishProfile())));
    // Taken before the change, to show afterwards that the description still gives the original
    // values.
    const std::string description = worker->streamJson();
    zuva::ZvMediaProfile bigger;
    bigger.setVideoSize(zuva::VideoSize_720P_High);
    worker->reconfigPublishVideo(bigger);
    ASSERT_TRUE(waitCall("AveReConfigVideoSendCodecWithNoRestartCapture"));
    const std::vector<std::string> call = argumentsOf("AveReConfigVideoSendCodecWithNoRestartCapture");
    EXPECT_EQ(call.at(1), std::to_string(bigger.videoWidth()));
    EXPECT_EQ(call.at(2), std::to_string(bigger.videoHeight()));
    Json::Value expected(Json::objectValue);
    expected["vid"] = kPublishVid;
    expected["aid"] = kPublishAid;
    expected["width"] = bigger.videoWidth();
    expected["height"] = bigger.videoHeight();
    expected["start_bitrate"] = bigger.startBitrate();
    expected["max_bitrate"] = bigger.maxBitrate();
    expected["target_bitrate"] = bigger.targetBitrate();
    expected["max_framerate"] = bigger.fps();
    // Compared as text because Json::Value treats signed and unsigned integers as different types,
    // even when the numbers are equal.
    EXPECT_EQ(zuva::json::write(eventOf(ZvPublishThread::kReconfigEvent)), zuva::json::write(expected));
    EXPECT_EQ(worker->streamJson(), description);
    // The new size goes to the engine and into the event, while the worker's own profile keeps the
    // width it was started with.
    EXPECT_EQ(worker->getProfile().videoWidth(), 640);
}

TEST_F(PublishControlsTest, AControlQueuedAfterTheStopNeverRuns) {
    ASSERT_NO_FATAL_FAILURE(startLive(withMic(publishProfile())));
    // stop() returns without waiting, so the two controls are queued on a worker that has been
    // told to end but may not have finished.
    worker->stop();
    worker->setMicMute(true);
    worker->setSendVideo(false);
    worker->stopAndWait();
    EXPECT_EQ(callsOf("AveEnableMixMicMute").size(), 0u);
    EXPECT_EQ(callsOf("AveSetLowBandWidthMode").size(), 0u);
    // The dropped controls do not hold up the release: the engine stream is still stopped exactly
    // once.
    EXPECT_EQ(callsOf("AveStopPublishStream").size(), 1u);
}
