// The camera preview worker.

#include <gtest/gtest.h>

#include "avesdk.h"
#include "private/zvcamerathread.h"
#include "private/zvpublishthread.h"
#include "workerfixture.h"

using zuva::ZvCameraThread;
using namespace zvtest;

namespace {

constexpr const char* kPreviewId = "camera_1";

class CameraTest : public StreamWorkerTest {
protected:
    zuva::ZvMediaProfile previewProfile() const {
        zuva::ZvMediaProfile profile = publishProfile();
        // The small size makes the preview's frames 320x180, so they can be told from a publish's
        // 640x360 frames by size alone.
        profile.setVideoSize(zuva::VideoSize_180P_Low);
        return profile;
    }
    RecordingMediaCallback previewReceiver;
};

}  // namespace

TEST_F(CameraTest, APreviewReportsSuccessAndFramesAndAStopClosesItPromptly) {
    ZvCameraThread preview;
    // The callback is set before the start, so that the worker's first report has somewhere to go.
    preview.setMediaCallback(&previewReceiver);
    preview.startCamera(kPreviewId, previewProfile());
    ASSERT_TRUE(previewReceiver.waitContains(std::string("mediaSuccess(") + kPreviewId + ")", streamLimit()));
    ASSERT_TRUE(previewReceiver.waitFrames(kPreviewId, 3, streamLimit()));
    const RecordingMediaCallback::Frame frame = previewReceiver.latestFrame(kPreviewId);
    // Planar 4:2:0 video takes one and a half bytes per pixel: 320 x 180 x 3 / 2 is 86400.
    EXPECT_EQ(frame.length, frame.width * frame.height * 3 / 2);
    EXPECT_TRUE(preview.isSuccess());
    EXPECT_TRUE(preview.isInit());

    // Taken before the stop, so the measured time includes the whole wake-up.
    const auto stopped = Clock::now();
    preview.stop();
    ASSERT_TRUE(mediaLog.waitContains("stop locale camera start"));
    // The idle preview sleeps until the stop wakes it.
    EXPECT_LE(msBetween(stopped, mediaLog.timesOf("stop locale camera start").front()), scaledMs(200));
    // The stop above only asks; this waits for the worker to end, after which the call counts are
    // final.
    preview.stopAndWait();
    EXPECT_EQ(callsOf("AveCloseVideoDevice").size(), 1u);
    // The one entry is the success report: a normal stop adds no failure, and frames are counted
    // apart from the journal.
    EXPECT_EQ(previewReceiver.size(), 1u) << previewReceiver.text();
}

TEST_F(CameraTest, ACameraThatCannotOpenFailsOnceWithItsNameAndIsNotClosed) {
    avetest::failDeviceOpen(avetest::DeviceKind::Capture, true);
    const zuva::ZvMediaProfile profile = previewProfile();
    ZvCameraThread preview;
    preview.setMediaCallback(&previewReceiver);
    preview.startCamera(kPreviewId, profile);
    // Being initialised means the set-up has ended, not that it worked, so it also turns true
    // after the failed open. The success flag below tells the two apart.
    ASSERT_TRUE(waitFor([&] { return preview.isInit(); }, streamLimit()));
    preview.stopAndWait();
    EXPECT_EQ(previewReceiver.all(),
              std::vector<std::string>{std::string("mediaFailed(") + kPreviewId +
                                       ",open camera failed:" + profile.cameraInfo().deviceName() + ",0)"});
    // Guards the comparison above, which would prove little about the name if the name were empty.
    EXPECT_FALSE(profile.cameraInfo().deviceName().empty());
    EXPECT_FALSE(preview.isSuccess());
    EXPECT_EQ(callsOf("AveCloseVideoDevice").size(), 0u);
}

TEST_F(CameraTest, APublishsLocalFramesNeverReachThePreview) {
    // Two cameras are needed so that the publish can open one of its own while the preview holds
    // the other.
    avetest::setSyntheticDeviceCount(2, 1);
    const std::vector<zuva::ZvDeviceInfo> cameras = helper->devices().getCameraList();
    ASSERT_EQ(cameras.size(), 2u);
    ZvCameraThread preview;
    preview.setMediaCallback(&previewReceiver);
    preview.startCamera(kPreviewId, previewProfile());
    ASSERT_TRUE(previewReceiver.waitContains(std::string("mediaSuccess(") + kPreviewId + ")", streamLimit()));

    // A 640 x 360 publish of the other camera beside the 320 x 180 preview.
    zuva::ZvMediaProfile profile = publishProfile();
    profile.setCameraInfo(cameras[1]);
    zuva::ZvPublishThread publish;
    publish.setMediaCallback(&publishReceiver);
    publish.startPublish(profile);
    ASSERT_TRUE(publishReceiver.waitContains("mediaSuccess(" + publishId() + ")", streamLimit()));
    ASSERT_TRUE(publishReceiver.waitFrames(publishId(), 3, streamLimit()));
    // And a frame of an id nobody has.
    std::vector<unsigned char> tiny(6, 1);
    // Six bytes are a complete 2 x 2 frame (4 x 3 / 2), so nothing but the unknown id can be the
    // reason to drop it.
    fire([&](AveObserver& o) { o.OutAveLocalYuv(tiny.data(), 6, 999999, 2, 2); });
    const long seen = previewReceiver.frames(kPreviewId);
    // Three more preview frames after the stray one give it time to show up if it were let
    // through.
    ASSERT_TRUE(previewReceiver.waitFrames(kPreviewId, seen + 3, streamLimit()));
    publish.stopAndWait();
    preview.stopAndWait();
    // Both workers have ended by now, so the sets of ids and sizes can no longer grow.
    EXPECT_EQ(previewReceiver.frameIds(), std::vector<std::string>{kPreviewId});
    EXPECT_EQ(previewReceiver.frameSizes(kPreviewId), std::set<std::string>{"320x180"});
    EXPECT_EQ(publishReceiver.frameSizes(publishId()), std::set<std::string>{"640x360"});
}
