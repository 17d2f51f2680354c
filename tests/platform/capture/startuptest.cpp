// Start-up of the capture engine layer; each suite runs in a process of its own (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "capturetestcontrol.h"
#include "capturetestsupport.h"
#include "zuvashowmodule.h"

namespace {

// The tests' video at 5 frames/s into a 160x90 output.
struct obs_video_info videoAt(uint32_t width, uint32_t height, uint32_t background) {
    struct obs_video_info video = zvcapturetest::testVideo(width, height, background);
    video.fps_num = 5;
    video.output_width = 160;
    video.output_height = 90;
    return video;
}

}  // namespace

// Refused resets leave the engine without audio or video; real ones after them succeed, and the
// video record keeps its background colour. The modules write nothing to the working folder.
TEST(CaptureStartup, RefusedResetsFailThenTheEngineStarts) {
    char pattern[] = "/tmp/zv-capture-cwd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path workingFolder = pattern;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder);
    ASSERT_TRUE(obs_startup(nullptr, nullptr, nullptr));
    EXPECT_TRUE(obs_startup(nullptr, nullptr, nullptr)) << "a second start leaves it running";
    EXPECT_TRUE(obs_initialized());
    obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");

    struct obs_audio_info audio = {};
    audio.samples_per_sec = 44100;
    audio.speakers = SPEAKERS_STEREO;
    capturetest::failNextAudioReset();
    EXPECT_FALSE(obs_reset_audio(&audio));
    EXPECT_EQ(obs_get_audio(), nullptr);
    ASSERT_TRUE(obs_reset_audio(&audio));

    struct obs_video_info video = videoAt(1280, 1024, 0x00FFFFFF);
    capturetest::failNextVideoReset();
    EXPECT_NE(obs_reset_video(&video), 0);
    struct obs_video_info read = {};
    EXPECT_FALSE(obs_get_video_info(&read));
    ASSERT_EQ(obs_reset_video(&video), 0);
    ASSERT_TRUE(obs_get_video_info(&read));
    EXPECT_EQ(read.base_width, 1280u);
    EXPECT_EQ(read.base_height, 1024u);
    EXPECT_EQ(read.output_width, 160u);
    EXPECT_EQ(read.output_format, VIDEO_FORMAT_NV12);
    EXPECT_EQ(read.background_color, 0x00FFFFFFu);

    EXPECT_FALSE(obs_source_is_exist("display_capture")) << "no modules yet";
    obs_load_all_modules();
    EXPECT_TRUE(obs_source_is_exist("display_capture"));
    EXPECT_TRUE(obs_source_is_exist("ffmpeg_source"));
    EXPECT_EQ(obs_get_module("rtmp-services"), nullptr) << "it fetches from outside at each load";
    obs_shutdown();
    EXPECT_TRUE(std::filesystem::is_empty(workingFolder));
    std::filesystem::current_path(before);
    std::filesystem::remove_all(workingFolder);
}

// With no module found the layer's own inputs still exist; the capture kinds on modules do not.
TEST(CaptureNoModules, OnlyTheLayersOwnInputsExist) {
    ASSERT_TRUE(obs_startup(nullptr, nullptr, nullptr));
    struct obs_video_info video = videoAt(1280, 1024, 0);
    ASSERT_EQ(obs_reset_video(&video), 0);
    capturetest::hideModules();
    obs_load_all_modules();
    EXPECT_TRUE(obs_source_is_exist("rawdata_source"));
    EXPECT_TRUE(obs_source_is_exist("pcm_source"));
    EXPECT_FALSE(obs_source_is_exist("display_capture"));
    EXPECT_FALSE(obs_source_is_exist("image_source"));
    obs_shutdown();
}

// A module that does not open is logged and only its kinds are absent.
TEST(CaptureOneModuleFails, ItIsLoggedAndTheOthersLoad) {
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> texts;
    } lines;
    log_handler_t before = nullptr;
    void* beforeParam = nullptr;
    base_get_log_handler(&before, &beforeParam);
    base_set_log_handler(
        [](int, const char* format, va_list args, void* param) {
            char text[1024];
            vsnprintf(text, sizeof(text), format, args);
            auto* kept = static_cast<Lines*>(param);
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->texts.emplace_back(text);
        },
        &lines);
    ASSERT_TRUE(obs_startup(nullptr, nullptr, nullptr));
    struct obs_video_info video = videoAt(1280, 1024, 0);
    ASSERT_EQ(obs_reset_video(&video), 0);
    capturetest::failModule("image-source");
    obs_load_all_modules();
    EXPECT_FALSE(obs_source_is_exist("image_source"));
    EXPECT_TRUE(obs_source_is_exist("display_capture"));
    EXPECT_TRUE(obs_source_is_exist("ffmpeg_source"));
    obs_shutdown();
    base_set_log_handler(before, beforeParam);
    capturetest::reset();
    bool logged = false;
    for (const std::string& text : lines.texts)
        logged = logged || text.find("capture: module image-source") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(CaptureNoDisplay, StartFailsWithoutAnXDisplay) {
    unsetenv("DISPLAY");
    EXPECT_FALSE(obs_startup(nullptr, nullptr, nullptr));
    EXPECT_FALSE(obs_initialized());
    // The calls after it fail without an engine.
    struct obs_audio_info audio = {};
    audio.samples_per_sec = 44100;
    audio.speakers = SPEAKERS_STEREO;
    EXPECT_FALSE(obs_reset_audio(&audio));
    struct obs_video_info video = videoAt(1280, 1024, 0);
    EXPECT_NE(obs_reset_video(&video), 0);
    obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");
    obs_load_all_modules();
    EXPECT_FALSE(obs_source_is_exist("rawdata_source"));
}
