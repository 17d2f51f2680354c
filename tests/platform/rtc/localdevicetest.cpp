// Camera previews and the microphone and speaker tests.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "enginetestsupport.h"
#include "tempdir.h"

namespace rtctest {
namespace {

using zvtest::milliseconds;
using zvtest::waitFor;

using LocalDeviceTest = EngineTest;

// How often a thread of this process went to sleep on its own (its voluntary context switches).
long sleepsOf(pid_t thread) {
    // Reads the file word by word and compares whole words, so the "nonvoluntary" line doesn't
    // match. The result is -1 if the thread has no such file.
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") status >> value;
    }
    return value;
}

TEST_F(LocalDeviceTest, PreviewDeliversCameraFramesUnderItsOwnIdUntilClosed) {
    // Two cameras make index 1 valid, so the test can use a camera other than the first.
    avetest::setSyntheticDeviceCount(2, 1);
    int previewId = -1;
    ASSERT_EQ(AveOpenVideoDevice(&previewId, 1, 15, 320, 240, 2000, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return observer.localFrames(previewId).count > 2; }));
    auto frames = observer.localFrames(previewId);
    EXPECT_EQ(frames.width, 320);
    EXPECT_EQ(frames.height, 240);
    EXPECT_TRUE(looksLikeColourBars(frames.lastFrame, 320, 240));
    ASSERT_EQ(AveCloseVideoDevice(previewId, 1), 0);
    // Counted after the close, so frames that arrived while closing don't matter; from here the
    // count must stand still for 300 ms.
    const int count = observer.localFrames(previewId).count;
    EXPECT_FALSE(waitFor([&] { return observer.localFrames(previewId).count > count; }, milliseconds(300)));
    EXPECT_LT(AveCloseVideoDevice(previewId, 1), 0);
}

// The mean of one plane of an I420 frame.
double planeMean(const std::vector<unsigned char>& frame, int width, int height, int plane) {
    const size_t luma = size_t(width) * height;
    // U follows the luma plane and V follows U. At 320x240 they begin at 76800 and 96000 and hold
    // 19200 bytes each.
    const size_t begin = plane == 0 ? 0 : plane == 1 ? luma : luma + luma / 4;
    const size_t size = plane == 0 ? luma : luma / 4;
    // A mean of bytes can't be negative, so -1 for a short or empty frame fails any comparison
    // with an expected colour.
    if (frame.size() < begin + size || size == 0) return -1;
    double sum = 0;
    for (size_t i = begin; i < begin + size; ++i) sum += frame[i];
    return sum / double(size);
}

// A colour for the synthetic cameras: its frames are mostly that colour (a small white ball moves over
// it), so two members' cameras differ; -1 gives the bars back.
TEST_F(LocalDeviceTest, SyntheticCameraShowsTheColourItIsGiven) {
    avetest::setSyntheticDeviceCount(1, 1);
    struct Case {
        long rgb;
        double u, v;  // BT.601 limited range
    };
    // The two colours lie on opposite sides of 128 in both planes, so swapped U and V would fail.
    // For 0xe07020 (224, 112, 32), U is 128 - 33 - 33 + 14 = 76.
    for (const Case& c : {Case{0xe07020, 76, 183}, Case{0x2070e0, 189, 85}}) {
        avetest::setSyntheticCameraColour(c.rgb);
        int previewId = -1;
        ASSERT_EQ(AveOpenVideoDevice(&previewId, 0, 15, 320, 240, 2000, nullptr), 0);
        ASSERT_TRUE(waitFor([&] { return observer.localFrames(previewId).count > 2; }));
        const auto frames = observer.localFrames(previewId);
        // The white ball has neutral chroma and pulls the mean towards 128; covering 5 % of the
        // picture it would move 76 to about 79, well within the tolerance.
        EXPECT_NEAR(planeMean(frames.lastFrame, 320, 240, 1), c.u, 12) << std::hex << c.rgb;
        EXPECT_NEAR(planeMean(frames.lastFrame, 320, 240, 2), c.v, 12) << std::hex << c.rgb;
        EXPECT_FALSE(looksLikeColourBars(frames.lastFrame, 320, 240));
        ASSERT_EQ(AveCloseVideoDevice(previewId, 0), 0);
    }
    avetest::setSyntheticCameraColour(-1);
    int previewId = -1;
    ASSERT_EQ(AveOpenVideoDevice(&previewId, 0, 15, 320, 240, 2000, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return observer.localFrames(previewId).count > 2; }));
    EXPECT_TRUE(looksLikeColourBars(observer.localFrames(previewId).lastFrame, 320, 240));
    ASSERT_EQ(AveCloseVideoDevice(previewId, 0), 0);
}

// Frames go to the observer on the streaming thread; the event thread, idle, is not woken for them.
TEST_F(LocalDeviceTest, PreviewFramesLeaveTheIdleEventThreadAsleep) {
    pid_t eventThread = 0;
    // The callback notes the kernel id of the thread it runs on, which is the id that names the
    // thread's directory under /proc.
    ASSERT_TRUE(avetest::fireObserverEvent([&](AveObserver&) { eventThread = gettid(); }));
    avetest::setSyntheticDeviceCount(1, 1);
    int previewId = -1;
    ASSERT_EQ(AveOpenVideoDevice(&previewId, 0, 30, 160, 120, 2000, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return observer.localFrames(previewId).count > 2; }));
    // The baseline is taken once frames flow, so wake-ups caused by opening the camera are left
    // out.
    const long sleeps = sleepsOf(eventThread);
    const int frames = observer.localFrames(previewId).count;
    ASSERT_TRUE(waitFor([&] { return observer.localFrames(previewId).count >= frames + 20; }));
    // One wake-up per frame would add about 20 over these 20 frames; the limit of 5 leaves room
    // for a few unrelated ones.
    EXPECT_LT(sleepsOf(eventThread) - sleeps, 5);
    EXPECT_EQ(AveCloseVideoDevice(previewId, 0), 0);
}

TEST_F(LocalDeviceTest, PreviewOfAMissingOrFailingCameraFails) {
    // Starts at a value that is neither a default nor an error, to show that a failed open itself
    // writes -1.
    int previewId = 5;
    EXPECT_LT(AveOpenVideoDevice(&previewId, 3, 15, 320, 240, 2000, nullptr), 0);
    EXPECT_EQ(previewId, -1);
    avetest::failDeviceOpen(avetest::DeviceKind::Capture, true);
    EXPECT_EQ(AveOpenVideoDevice(&previewId, 0, 15, 320, 240, 2000, nullptr), AVE_ERR_DEVICE);
    EXPECT_LT(AveOpenVideoDevice(&previewId, 0, 15, 0, 240, 2000, nullptr), 0);
}

// The tone's level swings as a voice's does: a steady one reads as a stuck microphone.
TEST_F(LocalDeviceTest, MicrophoneTestReportsTheSwingingToneLevelAndPcm) {
    int handle = -1;
    ASSERT_EQ(AveOpenAudioRecordingDevice(&handle, 0), 0);
    EXPECT_TRUE(waitFor([&] {
        const unsigned lowest = observer.minSoundingLocalLevel();
        // The UINT_MAX test matters because adding 5 to it wraps to 4. The observer raises the
        // maximum before it lowers the minimum, so a poll between the two would pass on a single
        // level. Levels from 3 to 8 are enough, 3 to 7 are not.
        return lowest != UINT_MAX && observer.maxLocalLevel() >= lowest + 5;
    })) << observer.minSoundingLocalLevel() << " to " << observer.maxLocalLevel();
    EXPECT_TRUE(waitFor([&] { return observer.localPcmBytes() > 0; }));
    EXPECT_LT(AveClosePlayoutDevice(handle, 0), 0) << "a microphone handle is no speaker handle";
    // This success also shows that the refused close above left the microphone open.
    EXPECT_EQ(AveCloseAudioRecordingDevice(handle, 0), 0);
    const long bytes = observer.localPcmBytes();
    EXPECT_FALSE(waitFor([&] { return observer.localPcmBytes() > bytes; }, milliseconds(300)));
    EXPECT_LT(AveCloseAudioRecordingDevice(handle, 0), 0);
    EXPECT_LT(AveOpenAudioRecordingDevice(&handle, 9), 0);
}

TEST_F(LocalDeviceTest, SpeakerTestPlaysARawFileOnTheNullSpeaker) {
    zvtest::TempDir dir;
    const std::string path = dir.path() + "/sound.raw";
    {
        std::ofstream out(path, std::ios::binary);
        // 4410 sample pairs at 44100 Hz, thus 8820 values or 17640 bytes.
        std::vector<int16_t> samples(44100 / 10 * 2, 1000);  // 100 ms, stereo
        out.write(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(int16_t));
    }
    int handle = -1;
    ASSERT_EQ(AveOpenPlayoutDevice(&handle, 0, path.c_str()), 0);
    EXPECT_EQ(AveClosePlayoutDevice(handle, 0), 0);
    // The refusals differ in one argument each: first a missing file on a speaker that just
    // worked, then a good file on a speaker index that isn't there.
    EXPECT_LT(AveOpenPlayoutDevice(&handle, 0, (dir.path() + "/missing.raw").c_str()), 0);
    EXPECT_LT(AveOpenPlayoutDevice(&handle, 4, path.c_str()), 0);
    avetest::failDeviceOpen(avetest::DeviceKind::Playout, true);
    // File and index are the ones that opened before, so only the injected failure can explain the
    // device error.
    EXPECT_EQ(AveOpenPlayoutDevice(&handle, 0, path.c_str()), AVE_ERR_DEVICE);
}

}  // namespace
}  // namespace rtctest
