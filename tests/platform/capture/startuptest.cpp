// Start-up of the capture engine layer; each suite runs in a process of its own (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <obs/obs-nix-platform.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "capturetestcontrol.h"
#include "capturetestsupport.h"
#include "waitfor.h"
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

// A display its owner did not destroy before the engine's shut-down (a preview widget that outlives
// it): the shut-down takes it, the owner's later calls on it do nothing, and the next engine's render
// loop does not count it as a user.
TEST(CaptureDisplays, ADisplayLeftAtShutDownIsForgotten) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // a round trip

    const auto limit = zvtest::milliseconds(zvtest::scaledMs(10000));
    const auto start = [] {
        if (!obs_startup(nullptr, nullptr, nullptr)) return false;
        struct obs_video_info video = videoAt(320, 240, 0);
        video.fps_num = 30;
        return obs_reset_video(&video) == 0;
    };
    ASSERT_TRUE(start());
    struct gs_init_data init = {};
    init.cx = 320;
    init.cy = 240;
    init.format = GS_BGRA;
    init.zsformat = GS_ZS_NONE;
    init.window.id = window;
    init.window.display = obs_get_nix_platform_display();
    obs_display_t* display = obs_display_create(&init, 0);
    ASSERT_NE(display, nullptr);
    std::atomic<int> draws{0};
    const auto onDraw = +[](void* param, uint32_t, uint32_t) { ++*static_cast<std::atomic<int>*>(param); };
    obs_display_add_draw_callback(display, onDraw, &draws);
    EXPECT_TRUE(zvtest::waitFor([&] { return draws >= 3; }, limit));
    EXPECT_FALSE(zv_obs_render_idle()) << "a display keeps the loop running";
    obs_shutdown();

    obs_display_remove_draw_callback(display, onDraw, &draws);
    obs_display_resize(display, 160, 120);
    obs_display_destroy(display);
    ASSERT_TRUE(start());
    EXPECT_TRUE(zvtest::waitFor([] { return zv_obs_render_idle(); }, limit)) << "no display is counted";
    obs_shutdown();
    xcb_disconnect(connection);
}
