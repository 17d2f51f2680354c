// Local camera previews, the device lists, the microphone and speaker tests and the user's speed
// test through the media SDK facade, on the real engine's synthetic devices.

#include <gtest/gtest.h>

#include "avetestcontrol.h"
#include "mediasdkfixture.h"
#include "tempdir.h"

namespace zvtest {
namespace {

using zuva::ZvDeviceInfo;
using zuva::ZvMediaSdk;

class MediaSdkDevicesTest : public MediaSdkTest {};

// Counts the journalled engine calls of that name. The journal also holds calls made before the
// test body, so clear it first where an exact count matters.
size_t callCount(const std::string& name) { return avetest::journalOf(name).size(); }

TEST_F(MediaSdkDevicesTest, PreviewsAreNumberedFromOneAndAStoppedOneIsNoLongerLive) {
    const std::string first = sdk->startLocaleCamera(cameraProfile());
    const std::string second = sdk->startLocaleCamera(cameraProfile());
    const std::string third = sdk->startLocaleCamera(cameraProfile());
    EXPECT_EQ(first, "camera_1");
    EXPECT_EQ(second, "camera_2");
    EXPECT_EQ(third, "camera_3");
    for (const std::string& id : {first, second, third}) {
        // The result event is awaited before isPlaying is read; for the second preview it is
        // onStreamResult(camera_2,1,,0).
        EXPECT_TRUE(listener.waitCount("onStreamResult(" + id + ",1,,0)", 1, mediaLimit())) << listener.text();
        EXPECT_TRUE(sdk->isPlaying(id));
    }
    EXPECT_TRUE(waitFor([&] { return listener.frames(second) > 0; }, mediaLimit()));

    sdk->stopLocaleCamera(second);
    // Polled, so the test does not rely on the stop having taken effect when the call returns.
    EXPECT_TRUE(waitFor([&] { return !sdk->isPlaying(second); }, mediaLimit()));
    // Runs the queued tasks before the worker count is read: three previews started less one
    // stopped leaves two.
    drain();
    EXPECT_EQ(d->cameraWorkersForTest(), 2u);
    EXPECT_TRUE(sdk->isPlaying(first));
    EXPECT_FALSE(listener.contains("onStreamDestory"));
    // A stopped preview's id is never handed out again.
    EXPECT_EQ(sdk->startLocaleCamera(cameraProfile()), "camera_4");
}

TEST_F(MediaSdkDevicesTest, DeviceListsAreTheEnginesCopies) {
    EXPECT_FALSE(ZvMediaSdk::getCameraList().empty());
    EXPECT_FALSE(ZvMediaSdk::getMicList().empty());
    EXPECT_FALSE(ZvMediaSdk::getSoundList().empty());
    // The static list of the facade and the helper's own list must name the same first camera.
    EXPECT_EQ(ZvMediaSdk::getCameraList().front().deviceUuid(), helper->getCameraList().front().deviceUuid());
}

TEST_F(MediaSdkDevicesTest, ASecondMicrophoneTestClosesTheFirstDeviceBeforeOpening) {
    avetest::setSyntheticDeviceCount(1, 2);
    // Has to follow the change of the device count and come before the list is read, because the
    // test needs two microphones to switch between.
    helper->micChanged();
    const std::vector<ZvDeviceInfo> mics = ZvMediaSdk::getMicList();
    ASSERT_GE(mics.size(), 2u);
    avetest::clearJournal();

    ASSERT_TRUE(sdk->startMicTest(mics[0]));
    EXPECT_TRUE(sdk->isStartedMicTest());
    ASSERT_TRUE(sdk->startMicTest(mics[1]));
    EXPECT_TRUE(sdk->isStartedMicTest());
    const auto opens = avetest::journalOf("AveOpenAudioRecordingDevice");
    const auto closes = avetest::journalOf("AveCloseAudioRecordingDevice");
    ASSERT_EQ(opens.size(), 2u);
    ASSERT_EQ(closes.size(), 1u);
    // Argument 1 of these engine calls is the device index, which shows that the first microphone
    // was closed and not the second.
    EXPECT_EQ(closes[0].arguments.at(1), std::to_string(mics[0].deviceIndex()));
    EXPECT_EQ(opens[1].arguments.at(1), std::to_string(mics[1].deviceIndex()));
    // The close came between the two opens.
    std::vector<std::string> order;
    // The counts alone would also fit open, open, close. The shared part of both names picks out
    // the opens and closes in the order they were made.
    for (const auto& entry : avetest::journal()) {
        if (entry.name.find("AudioRecordingDevice") != std::string::npos) order.push_back(entry.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"AveOpenAudioRecordingDevice", "AveCloseAudioRecordingDevice",
                                               "AveOpenAudioRecordingDevice"}));

    sdk->stopMicTest();
    EXPECT_FALSE(sdk->isStartedMicTest());
    sdk->stopMicTest();
    // One close came from switching microphones and one from the first stop; the second stop adds
    // none.
    EXPECT_EQ(callCount("AveCloseAudioRecordingDevice"), 2u);
}

TEST_F(MediaSdkDevicesTest, SpeakerTestOpensAndClosesOnceAndStopWithNoneOpenDoesNothing) {
    const std::vector<ZvDeviceInfo> speakers = ZvMediaSdk::getSoundList();
    ASSERT_FALSE(speakers.empty());
    avetest::clearJournal();
    // A stop before any start must not reach the engine.
    sdk->stopSoundTest();
    EXPECT_EQ(callCount("AveClosePlayoutDevice"), 0u);
    EXPECT_FALSE(sdk->isStartedSoundTest());

    TempDir folder;
    // The sound test plays from a file, so it gets one with 32000 zero bytes in a folder of its
    // own.
    folder.write("sound.raw", std::string(32000, '\0'));
    ASSERT_TRUE(sdk->startSoundTest(speakers.front(), folder.file("sound.raw")));
    EXPECT_TRUE(sdk->isStartedSoundTest());
    sdk->stopSoundTest();
    sdk->stopSoundTest();
    EXPECT_FALSE(sdk->isStartedSoundTest());
    EXPECT_EQ(callCount("AveClosePlayoutDevice"), 1u);
}

TEST_F(MediaSdkDevicesTest, RefusedMicrophoneTestReturnsFalse) {
    // The refusal is a switch in the test control and has to be turned off again below. The check
    // between is an EXPECT, so the reset runs even when it fails.
    avetest::failDeviceOpen(avetest::DeviceKind::Recording, true);
    EXPECT_FALSE(sdk->startMicTest(ZvMediaSdk::getMicList().front()));
    avetest::failDeviceOpen(avetest::DeviceKind::Recording, false);
}

TEST_F(MediaSdkDevicesTest, UserSpeedTestEndsOnEveryListener) {
    // The automatic test after the server list comes first (0, 0).
    ASSERT_TRUE(listener.waitContains("mediaSpeedFinished(0,0)", kRunLimit));
    // The automatic test must be over before the log is cleared, or its end could be counted as
    // the end of the user's test.
    ASSERT_TRUE(waitSpeedIdle());
    listener.clear();
    // Lives only as long as the test body, while the SDK is shut down later in TearDown, so it
    // must be removed before the end. No ASSERT may stand in between, as that would skip the
    // removal.
    RecordingMediaListener second;
    sdk->addMediaListener(&second);
    sdk->startSpead();
    EXPECT_TRUE(listener.waitContains("mediaSpeedFinished(", kRunLimit)) << listener.text();
    EXPECT_TRUE(second.waitContains("mediaSpeedFinished(", kRunLimit));
    EXPECT_TRUE(sdk->isSpeedFinished());
    // Exactly one end is reported to a listener for one start.
    EXPECT_EQ(listener.starting("mediaSpeedFinished(").size(), 1u);
    sdk->removeMediaListener(&second);
}

}  // namespace
}  // namespace zvtest
