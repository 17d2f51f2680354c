// The capture engine layer on the real libobs under Xvfb: every source kind the client uses, checked
// on the composed frame through a raw I420 tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "capturetestcontrol.h"
#include "capturetestsupport.h"
#include "gstpipeline.h"
#include "tempdir.h"
#include "waitfor.h"

using namespace zvcapturetest;

namespace {

// alpha<<24 | blue<<16 | green<<8 | red
const uint32_t kBackground = 0xFF804020;
// Red 224, green 64, blue 32; ColouredWindow turns it into the X pixel 0xE04020.
const uint32_t kWindowColor = 0xFF2040E0;
const uint32_t kRawColor = 0xFFE0C020;
// The same colour as the 0xffe0e020 in the PNG pipeline, which is written alpha, red, green, blue.
const uint32_t kPngColor = 0xFF20E0E0;
const uint32_t kSyntheticColor = 0xFF40A020;
// How long making one of the tests' media files may take.
const int kPipelineSeconds = 30;

}  // namespace

// Base of the engine tests. The engine is shared by the whole process, so whatever a test changes
// in it has to be put back before the next one.
class CaptureLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs against an engine that did not
        // start.
        ASSERT_TRUE(startEngine(kBackground));
        capturetest::reset();
    }
    // Resetting here as well clears the controls when a failed assertion has ended a test early.
    void TearDown() override { capturetest::reset(); }
};

// The pictures of the kinds on the composed frame (a CTest entry of its own, see CMakeLists.txt).
class CaptureFrames : public CaptureLayer {};

namespace {

// An empty `fill` leaves the settings empty. The caller owns the returned source and has to
// release it.
obs_source_t* createSource(const char* kind, const char* name, const std::function<void(obs_data_t*)>& fill) {
    obs_data_t* settings = obs_data_create();
    if (fill) fill(settings);
    obs_source_t* source = obs_source_create(kind, name, settings, nullptr);
    obs_data_release(settings);
    return source;
}

// A raw-frame source showing one 160x120 frame in kRawColor.
obs_source_t* rawSource(const char* name) {
    obs_source_t* raw = obs_source_create("rawdata_source", name, nullptr, nullptr);
    // The planes are filled with the very values the tap is later compared with: Y 143, U 166, V
    // 55 for kRawColor.
    const FrameTap::Pixel yuv = expectedYuv(kRawColor);
    std::vector<uint8_t> y(160 * 120, static_cast<uint8_t>(yuv.y)), u(80 * 60, static_cast<uint8_t>(yuv.u)),
        v(80 * 60, static_cast<uint8_t>(yuv.v));
    struct obs_source_frame frame = {};
    frame.width = 160;
    frame.height = 120;
    frame.format = VIDEO_FORMAT_I420;
    frame.data[0] = y.data();
    frame.data[1] = u.data();
    frame.data[2] = v.data();
    frame.linesize[0] = 160;
    // The chroma planes are half as wide as the picture, 80 bytes a row for 160 pixels.
    frame.linesize[1] = frame.linesize[2] = 80;
    // The matrix and ranges must be those expectedYuv assumes, or the colours would come out
    // shifted on the composed frame.
    video_format_get_parameters(VIDEO_CS_601, VIDEO_RANGE_PARTIAL, frame.color_matrix, frame.color_range_min,
                                frame.color_range_max);
    obs_source_yuv_frame(raw, &frame);
    return raw;
}

// One row of the table test. `make` may return null for a scene without a source, and it gets the
// folder to keep files in while the case runs.
struct KindCase {
    const char* name;
    std::function<obs_source_t*(zvtest::TempDir&)> make;
    std::vector<FrameTap::Expectation> points;
};

}  // namespace

// An empty scene shows the background colour; each kind's picture lands where the scene puts it,
// the background around it.
TEST_F(CaptureFrames, EachKindAppearsOnTheComposedFrame) {
    // The window stays up through all the cases; only the display_capture case looks at the
    // screen.
    ColouredWindow window(100, 80, 320, 240, kWindowColor);
    std::vector<KindCase> cases = {
        {"empty scene", [](zvtest::TempDir&) { return nullptr; }, {{5, 5, kBackground}, {600, 450, kBackground}}},
        // The region 100,80 320x240 of a 1280x1024 screen as insets: left 100, top 80, right 860,
        // bottom 704. The window fills exactly that region.
        {"display_capture region",
         [](zvtest::TempDir&) { return screenRegionSource("desktoprect7", 100, 80, 320, 240); },
         // Chroma is filtered down on the CPU: the last two pixels inside an edge carry some of the other side.
         {{1, 1, kWindowColor}, {316, 236, kWindowColor}, {322, 120, kBackground}, {160, 242, kBackground}}},
        {"rawdata_source",
         [](zvtest::TempDir&) { return rawSource("yuv_source7"); },
         {{2, 2, kRawColor}, {156, 116, kRawColor}, {170, 60, kBackground}}},
        {"av_capture_input synthetic camera",
         [](zvtest::TempDir&) {
             // The camera's 640x480 picture covers the whole composed frame, so this case has no
             // background point.
             return createSource("av_capture_input", "camera7", [](obs_data_t* s) {
                 obs_data_set_string(s, "device", "zv-test-camera-1");
                 obs_data_set_string(s, "resolution", "640x480");
             });
         },
         {{320, 240, kSyntheticColor}, {600, 450, kSyntheticColor}}},
        {"image_source",
         [](zvtest::TempDir& folder) {
             const std::string png = folder.file("green.png");
             // EXPECT and not ASSERT: the lambda returns a value, and a fatal assertion needs a
             // void function. If the pipeline fails, the case goes on and its colours are reported
             // too.
             EXPECT_TRUE(
                 runPipeline("videotestsrc num-buffers=1 pattern=solid-color foreground-color=0xffe0e020 ! "
                             "video/x-raw,width=200,height=100 ! pngenc ! filesink location=" +
                                 png,
                             kPipelineSeconds));
             return createSource("image_source", "image7",
                                 [&](obs_data_t* s) { obs_data_set_string(s, "file", png.c_str()); });
         },
         {{3, 3, kPngColor}, {196, 96, kPngColor}, {210, 50, kBackground}}},
    };
    // One tap serves all cases, so its last frame may still show the previous picture. Each kind
    // has a colour of its own, so that old frame cannot satisfy the next case.
    FrameTap tap;
    for (KindCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        // Declared before the scene and therefore destroyed after it, so the folder is there as
        // long as the scene holds a source reading from it.
        zvtest::TempDir folder;
        ChannelScene scene("kinds");
        obs_source_t* source = kind.make(folder);
        if (source) {
            scene.add(source);
            // The scene holds its own reference, so the source goes when the scene does.
            obs_source_release(source);
        }
        EXPECT_TRUE(tap.waitForColors(kind.points)) << tap.describe(kind.points);
    }
}

TEST_F(CaptureFrames, WindowCaptureShowsTheWindowById) {
    // The window sits at 300,200 on the screen, but the points below count from the window's own
    // corner, because the source lies at the scene's origin. (195,145) is just inside 200x150 and
    // (205,100) just outside.
    ColouredWindow window(300, 200, 200, 150, kWindowColor);
    FrameTap tap;
    ChannelScene scene("window");
    obs_source_t* source = createSource("window_capture", "windows7", [&](obs_data_t* s) {
        obs_data_set_int(s, "window", static_cast<long long>(window.id()));
        obs_data_set_bool(s, "show_shadow", false);
    });
    ASSERT_NE(source, nullptr);
    scene.add(source);
    obs_source_release(source);
    std::vector<FrameTap::Expectation> points = {
        {5, 5, kWindowColor}, {195, 145, kWindowColor}, {205, 100, kBackground}};
    EXPECT_TRUE(tap.waitForColors(points)) << tap.describe(points);
}

// With the colour conversion on the CPU the frames show the composed picture as well: its colours,
// and each item where the scene puts it. The video is not reset while they are taken.
TEST_F(CaptureFrames, ConversionOnTheCpuShowsTheComposedPicture) {
    struct obs_video_info video = {};
    // Starting from the current settings leaves the conversion as the only difference.
    ASSERT_TRUE(obs_get_video_info(&video));
    video.gpu_conversion = false;
    ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
    {
        // The tap in this block keeps the video active, so the block has to end before the
        // settings can be restored below.
        ChannelScene scene("cpu");
        obs_source_t* raw = rawSource("yuv_source8");
        scene.add(raw);
        obs_source_release(raw);
        FrameTap tap;
        const std::vector<FrameTap::Expectation> points = {
            {2, 2, kRawColor}, {156, 116, kRawColor}, {170, 60, kBackground}, {600, 450, kBackground}};
        EXPECT_TRUE(tap.waitForColors(points)) << tap.describe(points);
        // With a tap attached the reset is refused, even though it asks for the settings already
        // in use.
        EXPECT_EQ(obs_reset_video(&video), OBS_VIDEO_CURRENTLY_ACTIVE);
    }
    // The engine outlives this test, so the GPU conversion the others run with is put back.
    video.gpu_conversion = true;
    EXPECT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
}

// With the colour conversion on the CPU a consumer that comes after the render loop paused for want
// of one gets frames at the frame rate from its start: the time without consumers is no gap to
// fill. At the product's frame rate (Realtime): a render slowed down by a sanitizer falls behind.
TEST_F(CaptureFrames, AConsumerAfterAPauseGetsFramesAtTheFrameRateRealtime) {
    struct obs_video_info video = {};
    ASSERT_TRUE(obs_get_video_info(&video));
    video.gpu_conversion = false;
    // No tap may exist at this point, as a consumer would make the reset fail.
    ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
    {
        // A first consumer, so that the loop has run before it pauses.
        FrameTap tap;
        ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() > 0; }));
    }
    {
        // The first tap is gone by now. Waiting for the idle state makes sure the second one
        // really arrives after a pause and not while the loop is still running.
        ASSERT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }));
        FrameTap tap;
        ASSERT_TRUE(zvtest::waitFor([&] { return tap.frames() > 0; }));
        // Read after the first frame has arrived, so the time spent paused is not part of the span
        // measured next.
        const uint64_t first = obs_get_video_frame_time();
        // 3 * 33333333 ns is about 100 ms, three frames at 30 frames/s.
        ASSERT_TRUE(zvtest::waitFor([&] { return obs_get_video_frame_time() >= first + 3 * 33333333ULL; }));
        // About four frames are due, one before the measured span and three in it. The rest up to
        // 8 is slack for timing, while a burst making up for the pause would go past it.
        EXPECT_LE(tap.frames(), 8);
    }
    video.gpu_conversion = true;
    EXPECT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
}

// The synthetic camera is listed with the setting on and offers 640x480 up to 1920x1080.
TEST_F(CaptureLayer, SyntheticCameraIsListedWithItsResolutions) {
    obs_source_t* camera = createSource("av_capture_input", "camera8", [](obs_data_t* s) {
        obs_data_set_string(s, "device", "zv-test-camera-1");
        obs_data_set_string(s, "resolution", "1920x1080");
    });
    ASSERT_NE(camera, nullptr);
    // The size follows from the resolution setting alone; the camera is in no scene here.
    EXPECT_EQ(obs_source_get_width(camera), 1920u);
    EXPECT_EQ(obs_source_get_height(camera), 1080u);
    obs_properties_t* props = obs_source_properties(camera);
    auto items = [&](const char* name) {
        std::vector<std::string> texts;
        obs_property_t* list = obs_properties_get(props, name);
        // A property that is not there gives a null list and so an empty result, which fails the
        // comparison below instead of crashing.
        for (size_t n = 0; list && n < obs_property_list_item_count(list); ++n)
            texts.push_back(obs_property_list_item_string(list, n));
        return texts;
    };
    std::vector<std::string> devices = items("device");
    // The camera is searched for, so other devices in the list do not matter. The resolutions must
    // match exactly, order included.
    EXPECT_NE(std::find(devices.begin(), devices.end(), "zv-test-camera-1"), devices.end());
    EXPECT_EQ(items("resolution"), (std::vector<std::string>{"640x480", "1280x720", "1280x960", "1920x1080"}));
    obs_properties_destroy(props);
    obs_source_release(camera);
}

TEST_F(CaptureLayer, ListedKindsExistAndOthersDoNot) {
    // EXPECT with the name attached lets one run report every missing kind.
    for (const char* kind : {"av_capture_input", "display_capture", "window_capture", "image_source", "ffmpeg_source",
                             "text_ft2_source", "rawdata_source", "pcm_source", "coreaudio_input_capture",
                             "coreaudio_output_capture", "chroma_key_filter", "fade_transition"})
        EXPECT_TRUE(obs_source_is_exist(kind)) << kind;
    // No libvlc on this machine; the other two never exist here.
    for (const char* kind : {"vlc_source", "dshow_input", "no_such_kind"})
        EXPECT_FALSE(obs_source_is_exist(kind)) << kind;
}

TEST_F(CaptureLayer, VersionedKindsAreCreatedByTheirPlainNames) {
    obs_source_t* text = obs_source_create("text_ft2_source", "text7", nullptr, nullptr);
    ASSERT_NE(text, nullptr);
    // The unversioned id is compared, so the test does not depend on which version of a kind was
    // created.
    EXPECT_STREQ(obs_source_get_unversioned_id(text), "text_ft2_source");
    obs_source_t* key = obs_source_create("chroma_key_filter", "chroma_key_filter_test", nullptr, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(obs_source_get_unversioned_id(key), "chroma_key_filter");
    // The text source keeps its own reference to the filter, so the one from the create call can
    // be released right after.
    obs_source_filter_add(text, key);
    obs_source_release(key);
    obs_source_release(text);
}

TEST_F(CaptureLayer, AHiddenKindIsAbsentAndCannotBeCreated) {
    capturetest::hideKind("image_source");
    EXPECT_FALSE(obs_source_is_exist("image_source"));
    EXPECT_EQ(obs_source_create("image_source", "image8", nullptr, nullptr), nullptr);
    // Reset inside the test to see that the kind comes back; the one in TearDown would be too late
    // to check.
    capturetest::reset();
    EXPECT_TRUE(obs_source_is_exist("image_source"));
}

TEST_F(CaptureLayer, TopItemFollowsOrderMovesAndSkipsHiddenItemsWithTheFlag) {
    ChannelScene scene("order");
    std::vector<obs_sceneitem_t*> items;
    for (const char* name : {"a", "b", "c"}) {
        obs_source_t* source = obs_source_create("pcm_source", name, nullptr, nullptr);
        // The scene owns its items, so the pointers stay usable after the source is released, as
        // long as `scene` lives.
        items.push_back(scene.add(source));
        obs_source_release(source);
    }
    // A newly added item goes on top, so the order from the bottom is a, b, c.
    EXPECT_TRUE(obs_sceneitem_is_top(items[2], true));
    EXPECT_FALSE(obs_sceneitem_is_top(items[0], true));
    // The order is now b, c, a.
    obs_sceneitem_set_order(items[0], OBS_ORDER_MOVE_TOP);
    EXPECT_TRUE(obs_sceneitem_is_top(items[0], true));
    EXPECT_FALSE(obs_sceneitem_is_top(items[2], true));
    // Hiding does not reorder: with the flag set the hidden a is passed over and c counts as top,
    // without it a is still top.
    obs_sceneitem_set_visible(items[0], false);
    EXPECT_TRUE(obs_sceneitem_is_top(items[2], true));
    EXPECT_TRUE(obs_sceneitem_is_top(items[0], false));
    EXPECT_FALSE(obs_sceneitem_is_top(nullptr, true));
}

TEST_F(CaptureLayer, EncoderTypesListTheClientsH264NameAndNoNvenc) {
    std::vector<std::string> types;
    const char* id = nullptr;
    // The index runs until the call returns false; `id` is only read after a call that returned
    // true.
    for (size_t n = 0; obs_enum_encoder_types(n, &id); ++n) types.push_back(id);
    EXPECT_NE(std::find(types.begin(), types.end(), "vt_h264_hw"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "ffmpeg_aac"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "ffmpeg_nvenc"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "obs_x264"), types.end());

    obs_encoder_t* encoder = obs_video_encoder_create("vt_h264_hw", "simple_h264_recording", nullptr, nullptr);
    ASSERT_NE(encoder, nullptr);
    obs_data_t* settings = obs_data_create();
    // The values are chosen so that each derived setting below can be told apart: the rate and the
    // window give the buffer size, the limit and the B-frame switch add x264 options.
    obs_data_set_int(settings, "bitrate", 1200);
    obs_data_set_int(settings, "max_bitrate", 1200);
    obs_data_set_bool(settings, "limit_bitrate", true);
    obs_data_set_double(settings, "max_bitrate_window", 1.5);
    obs_data_set_int(settings, "keyint_sec", 4);
    obs_data_set_bool(settings, "bframes", false);
    obs_data_set_string(settings, "x264opts", "cabac=1");
    obs_encoder_update(encoder, settings);
    obs_data_release(settings);
    obs_data_t* applied = obs_encoder_get_settings(encoder);
    EXPECT_EQ(obs_data_get_int(applied, "bitrate"), 1200);
    // 1200 * 1.5 seconds of max_bitrate_window = 1800.
    EXPECT_EQ(obs_data_get_int(applied, "buffer_size"), 1800);
    // The given option stays in front; the rate limit and the switched-off B-frames are appended
    // to it.
    EXPECT_STREQ(obs_data_get_string(applied, "x264opts"), "cabac=1 vbv-maxrate=1200 bframes=0");
    // obs_encoder_get_settings hands out a reference that the caller releases.
    obs_data_release(applied);
    obs_encoder_release(encoder);
}

TEST_F(CaptureLayer, TheTestControlRefusesTheNextOutputStart) {
    obs_output_t* output = obs_output_create("ffmpeg_muxer", "simple_file_output", nullptr, nullptr);
    ASSERT_NE(output, nullptr);
    capturetest::refuseNextOutputStart();
    EXPECT_FALSE(obs_output_start(output));
    // A refused start must also leave the output inactive, so it can be released without being
    // stopped first.
    EXPECT_FALSE(obs_output_active(output));
    obs_output_release(output);
}

namespace {

// Keeps the loudest left-channel sample seen so far. It is atomic because the engine's audio
// thread writes it while the test reads it.
struct PcmMix {
    std::atomic<float> peak{0.0f};
    static void onMix(void* param, size_t, struct audio_data* data) {
        auto* mix = static_cast<PcmMix*>(param);
        // The mix arrives as planar floats, so the first plane is the left channel. If it is null
        // the loop is skipped and the peak stays as it was.
        const float* left = reinterpret_cast<const float*>(data->data[0]);
        float peak = mix->peak.load();
        for (uint32_t n = 0; left && n < data->frames; ++n) peak = std::max(peak, std::fabs(left[n]));
        // A plain load and store is enough, since only this callback writes the value.
        mix->peak = peak;
    }
};

}  // namespace

TEST_F(CaptureLayer, PcmSourceSoundReachesTheMix) {
    PcmMix mix;
    obs_add_raw_audio_callback(0, nullptr, PcmMix::onMix, &mix);
    obs_source_t* pcm = obs_source_create("pcm_source", "pcm_source_7", nullptr, nullptr);
    ASSERT_NE(pcm, nullptr);
    // A source is mixed only when it is reachable from an output channel; channel 0 is the one
    // ChannelScene uses.
    obs_set_output_source(11, pcm);
    const uint32_t rate = 44100, frames = 1024;
    // Interleaved stereo, two samples a frame. The amplitude 16000 of 32768 is about 0.49 in the
    // float mix, well above the 0.2 waited for, and a block holds some ten periods of the 440 Hz
    // tone.
    std::vector<int16_t> block(frames * 2);
    for (uint32_t n = 0; n < frames; ++n)
        block[2 * n] = block[2 * n + 1] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440 * n / rate));
    uint64_t timestamp = os_gettime_ns();
    // Each poll of the condition also feeds one more block, so sound keeps coming until the mix is
    // heard or time runs out.
    const bool heard = zvtest::waitFor(
        [&] {
            struct obs_source_audio audio = {};
            audio.data[0] = reinterpret_cast<const uint8_t*>(block.data());
            audio.frames = frames;
            audio.speakers = SPEAKERS_STEREO;
            audio.format = AUDIO_FORMAT_16BIT;
            audio.samples_per_sec = rate;
            audio.timestamp = timestamp;
            // Advances by the length of the block, 1024 frames or about 23.2 ms, and not by the
            // time between polls, so the blocks follow each other without gaps.
            timestamp += 1000000000ULL * frames / rate;
            obs_source_output_audio(pcm, &audio);
            return mix.peak.load() > 0.2f;
        },
        zvtest::milliseconds(zvtest::scaledMs(10000)));
    EXPECT_TRUE(heard) << "peak " << mix.peak.load();
    // The channel and the callback both go before the test returns, because `mix` is a local the
    // callback points to.
    obs_set_output_source(11, nullptr);
    obs_source_release(pcm);
    obs_remove_raw_audio_callback(0, PcmMix::onMix, &mix);
}

namespace {

// What the media callbacks delivered (they are plain functions, so the record is global).
struct MediaRecord {
    // Guards all the fields below, which the callbacks write while the test thread reads them.
    std::mutex mutex;
    std::vector<std::pair<int, int>> progress;  // position, duration in seconds
    std::vector<std::string> names;
    long audioFrames = 0;
    long badAudioFrames = 0;
    int lastChannels = 0;
} media;

void onPlay(int position, int duration, const char* name) {
    std::lock_guard<std::mutex> lock(media.mutex);
    media.progress.emplace_back(position, duration);
    // A std::string must not be built from a null pointer, so a missing name is recorded as an
    // empty one.
    media.names.emplace_back(name ? name : "");
}

void onAudioFrame(int, int channels, int samples, int format, int bytes, const uint8_t*) {
    std::lock_guard<std::mutex> lock(media.mutex);
    ++media.audioFrames;
    media.lastChannels = channels;
    // 16-bit samples take two bytes for each channel: 1024 stereo samples must come as 4096 bytes.
    if (bytes != samples * channels * 2 || format != AUDIO_FORMAT_16BIT) ++media.badAudioFrames;
}

}  // namespace

TEST_F(CaptureLayer, FfmpegSourcePlaysReportsPausesAndSeeks) {
    zvtest::TempDir folder;
    const std::string file = folder.file("clip.webm");
    // 120 frames at 30 frames/s and 200 buffers of 960 samples at 48000 Hz both last 4 seconds. A
    // key frame at least every 15 frames is what makes the seek below land close to its target.
    ASSERT_TRUE(
        runPipeline("videotestsrc num-buffers=120 ! video/x-raw,width=160,height=120,framerate=30/1 ! "
                    "vp8enc deadline=1 keyframe-max-dist=15 ! queue ! webmmux name=mux ! filesink location=" +
                        file +
                        " audiotestsrc num-buffers=200 samplesperbuffer=960 ! "
                        "audio/x-raw,rate=48000,channels=2 ! opusenc ! queue ! mux.",
                    kPipelineSeconds));
    ChannelScene scene("media");
    // Something shows the picture, as the client's video page does: the render loop runs.
    FrameTap shown;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "local_file", file.c_str());
    obs_data_set_bool(settings, "looping", true);
    obs_data_set_bool(settings, "hw_decode", true);
    obs_data_set_bool(settings, "restart_on_activate", false);
    obs_data_set_string(settings, "source_name", "video7");
    obs_data_set_bool(settings, "loop_obs", true);
    // The callbacks travel in the settings, so they have to be set before the source is created.
    obs_data_set_ffmpeg_play_callback(settings, onPlay);
    obs_data_set_ffmpeg_audio_frame_callback(settings, onAudioFrame);
    obs_source_t* video = obs_source_create("ffmpeg_source", "video7", settings, nullptr);
    obs_data_release(settings);
    ASSERT_NE(video, nullptr);
    scene.add(video);

    const auto limit = zvtest::milliseconds(zvtest::scaledMs(10000));
    ASSERT_TRUE(zvtest::waitFor(
        [] {
            std::lock_guard<std::mutex> lock(media.mutex);
            // Two reports show that playing moves on, and one audio frame that sound is decoded
            // too.
            return media.progress.size() >= 2 && media.audioFrames > 0;
        },
        limit));
    {
        std::lock_guard<std::mutex> lock(media.mutex);
        EXPECT_EQ(media.names.front(), "video7");
        // The duration is reported in whole seconds, 4 for this clip.
        EXPECT_EQ(media.progress.back().second, 4);
        EXPECT_EQ(media.badAudioFrames, 0);
        EXPECT_EQ(media.lastChannels, 2);
    }

    obs_source_pause(video, true);
    ASSERT_TRUE(zvtest::waitFor([&] { return obs_source_is_pause(video); }, limit));
    // The frame on its way when the pause came may still land: the held time is the one that then
    // stays put (while playing it moves every 33 ms).
    int64_t held = -1;
    // The first poll replaces the -1 and restarts the clock. The wait ends once the time has stood
    // still for 200 ms, about six frames of playing.
    auto changed = zvtest::Clock::now();
    ASSERT_TRUE(zvtest::waitFor(
        [&] {
            const int64_t now = obs_source_media_get_time(video);
            if (now != held) {
                held = now;
                changed = zvtest::Clock::now();
            }
            return zvtest::msSince(changed) >= 200;
        },
        limit));
    // Running out of time is the good result here: the held time has not moved for 600 ms.
    EXPECT_FALSE(zvtest::waitFor([&] { return obs_source_media_get_time(video) != held; }, zvtest::milliseconds(600)));

    // A seek while held lands (on the key frame before it: one every half second); the held source
    // shows the frame there, and its time no longer moves on its own.
    obs_source_seek(video, 2000);
    EXPECT_TRUE(zvtest::waitFor(
        [&] {
            const int64_t now = obs_source_media_get_time(video);
            // Three frames of room on either side of the 2000 ms asked for.
            return now >= 1900 && now <= 2100;
        },
        limit))
        << obs_source_media_get_time(video) << ", held at " << held;
    // Resuming is waited for like the pause, as the state need not change before the call returns.
    obs_source_pause(video, false);
    EXPECT_TRUE(zvtest::waitFor([&] { return !obs_source_is_pause(video); }, limit));
    EXPECT_FALSE(obs_source_is_pause(nullptr));
    // Drops only the test's own reference; the scene keeps the source until it is destroyed, which
    // happens before the clip's folder goes.
    obs_source_release(video);
}
