/*
 * Starts the capture engine for a test program and gives its tests ways to put known colours on
 * the screen or in a scene and read them back from the composed frames. Engine start runs once and
 * its result is kept, while shutdown hangs on a googletest environment that runs after the last
 * test. FrameTap copies each delivered frame under a mutex, and the test thread polls that copy
 * against colours converted with the same BT.601 partial-range formula. Scenes, windows and taps
 * undo in their destructors what their constructors set up, so each test can begin from an empty
 * output channel.
 */
#include "capturetestsupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "waitfor.h"

namespace zvcapturetest {

namespace {

// Mesa's drivers stay loaded after the engine closes its GL context, as in a program that draws with
// GL elsewhere too: unloaded, the allocations their own data still points to would be reported as
// leaks of an unknown module by the address sanitizer's leak check.
const bool glDriversKept = [] {
    // A null result from dlopen is ignored, so a library missing on this machine is simply passed
    // over.
    for (const char* library : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "libglapi.so.0", "libLLVM-15.so.1",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_LAZY | RTLD_NODELETE);
    // The value only gives the lambda a variable to initialise, which makes the loop run during
    // static initialisation, before any test.
    return true;
}();

// The program owns the engine it starts: stopped after the last test, before the process ends.
class EngineOwner : public ::testing::Environment {
public:
    // googletest calls this once the tests are done, when the scenes and taps that were locals of
    // the tests have already been destroyed.
    void TearDown() override { obs_shutdown(); }
};
::testing::Environment* const engineOwner = ::testing::AddGlobalTestEnvironment(new EngineOwner);

}  // namespace

struct obs_video_info testVideo(uint32_t width, uint32_t height, uint32_t background) {
    struct obs_video_info video = {};
    video.graphics_module = "libZuVa_OpenGL.so";
    video.fps_num = 30;
    video.fps_den = 1;
    // Base and output size are equal, so nothing is scaled and a scene coordinate is the same
    // pixel in a frame read back.
    video.base_width = video.output_width = width;
    video.base_height = video.output_height = height;
    video.output_format = VIDEO_FORMAT_NV12;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_601;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    video.background_color = background;
    return video;
}

bool startEngine(uint32_t background) {
    // The static's initialiser runs on the first call only. Later calls return the stored result,
    // a failure included, and their `background` has no effect.
    static const bool started = [background] {
        if (!obs_startup(nullptr, nullptr, nullptr)) return false;
        obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");
        struct obs_audio_info audio = {};
        audio.samples_per_sec = 44100;
        audio.speakers = SPEAKERS_STEREO;
        if (!obs_reset_audio(&audio)) return false;
        struct obs_video_info video = testVideo(kBaseWidth, kBaseHeight, background);
        // Modules are loaded last, once audio and video are both set up.
        if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) return false;
        obs_load_all_modules();
        return true;
    }();
    return started;
}

void addI420Tap(void (*onFrame)(void* param, struct video_data* frame), void* param) {
    // The size here must match the one FrameTap::onFrame copies and indexes with, as the frame
    // itself carries no width or height to check against.
    struct video_scale_info conversion = {};
    conversion.format = VIDEO_FORMAT_I420;
    conversion.width = kBaseWidth;
    conversion.height = kBaseHeight;
    conversion.range = VIDEO_RANGE_PARTIAL;
    conversion.colorspace = VIDEO_CS_601;
    obs_add_raw_video_callback(&conversion, onFrame, param);
}

// The members are already built when this body runs, so a frame that arrives at once finds the
// mutex ready.
FrameTap::FrameTap() { addI420Tap(onFrame, this); }

// Removal needs the same function and pointer pair that was added. It happens in the body, before
// the planes and the mutex are destroyed.
FrameTap::~FrameTap() { obs_remove_raw_video_callback(onFrame, this); }

void FrameTap::onFrame(void* param, struct video_data* frame) {
    auto* tap = static_cast<FrameTap*>(param);
    std::lock_guard<std::mutex> lock(tap->mutex_);
    auto copyPlane = [&](std::vector<uint8_t>& plane, int index, uint32_t width, uint32_t height) {
        // The luma plane takes 640 * 480 = 307200 bytes and each chroma plane 320 * 240 = 76800.
        // After the first frame the size no longer changes.
        plane.resize(static_cast<size_t>(width) * height);
        // Rows are copied one by one because linesize may be larger than the visible width; the
        // copy is packed, so readers can index it with the width alone.
        for (uint32_t row = 0; row < height; ++row)
            std::copy(frame->data[index] + row * frame->linesize[index],
                      frame->data[index] + row * frame->linesize[index] + width, plane.data() + row * width);
    };
    copyPlane(tap->y_, 0, kBaseWidth, kBaseHeight);
    copyPlane(tap->u_, 1, kBaseWidth / 2, kBaseHeight / 2);
    copyPlane(tap->v_, 2, kBaseWidth / 2, kBaseHeight / 2);
    // Counted under the same lock as the copies, so a count above zero means that all three planes
    // are filled.
    ++tap->frames_;
}

long FrameTap::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

FrameTap::Pixel FrameTap::at(uint32_t x, uint32_t y) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames_ == 0 || x >= kBaseWidth || y >= kBaseHeight) return {-1, -1, -1};
    // One chroma sample covers 2x2 pixels: (5, 3) reads index 1 * 320 + 2 = 322.
    const size_t chroma = (y / 2) * (kBaseWidth / 2) + x / 2;
    return {y_[y * kBaseWidth + x], u_[chroma], v_[chroma]};
}

FrameTap::Pixel expectedYuv(uint32_t color) {
    // Red is the lowest byte and alpha is ignored. The background 0xFF804020 is red 32, green 64,
    // blue 128 and gives Y 69, U 161, V 109.
    const double r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return {static_cast<int>(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255)),
            static_cast<int>(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255)),
            static_cast<int>(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))};
}

bool FrameTap::waitForColors(const std::vector<Expectation>& points, long long limitMs) const {
    const int tolerance = 8;
    return zvtest::waitFor(
        [&] {
            // The lock is held across all points, so they are judged on one frame. Points must lie
            // inside 640x480, since the planes are indexed directly here.
            std::lock_guard<std::mutex> lock(mutex_);
            if (frames_ == 0) return false;
            for (const Expectation& point : points) {
                const Pixel want = expectedYuv(point.color);
                const size_t chroma = (point.y / 2) * (kBaseWidth / 2) + point.x / 2;
                if (std::abs(y_[point.y * kBaseWidth + point.x] - want.y) > tolerance ||
                    std::abs(u_[chroma] - want.u) > tolerance || std::abs(v_[chroma] - want.v) > tolerance)
                    return false;
            }
            return true;
        },
        zvtest::milliseconds(zvtest::scaledMs(limitMs)));
}

std::string FrameTap::describe(const std::vector<Expectation>& points) const {
    std::ostringstream text;
    for (const Expectation& point : points) {
        // at() takes the mutex itself, so it must not be held here. Each point is read separately,
        // possibly from a newer frame than the one that failed the wait.
        const Pixel got = at(point.x, point.y);
        const Pixel want = expectedYuv(point.color);
        text << "(" << point.x << "," << point.y << "): " << got.y << " " << got.u << " " << got.v << " want " << want.y
             << " " << want.u << " " << want.v << "; ";
    }
    return text.str();
}

ColouredWindow::ColouredWindow(int x, int y, unsigned width, unsigned height, uint32_t color)
    : connection_(xcb_connect(nullptr, nullptr)) {
    // On a failed connection the id stays 0; the connection object still exists and is freed by
    // the destructor.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // The 24-bit screen's pixel is 0xRRGGBB; no window manager moves an override-redirect window.
    const uint32_t values[] = {(color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF), 1};
    window_ = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits: the background pixel first, then
    // override-redirect.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection_, window_);
    // The server handles a client's requests in order, so once this reply is here the window has
    // been created and mapped.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // a round trip
}

// Closing the connection also makes the server destroy the window.
ColouredWindow::~ColouredWindow() { xcb_disconnect(connection_); }

obs_source_t* screenRegionSource(const char* name, int x, int y, int width, int height) {
    obs_data_t* settings = obs_data_create();
    // The region as insets of the 1280x1024 screen.
    obs_data_set_int(settings, "display", 0);
    obs_data_set_bool(settings, "show_cursor", false);
    obs_data_set_int(settings, "crop_mode", 1);
    obs_data_set_double(settings, "manual.origin.x", x);
    obs_data_set_double(settings, "manual.origin.y", y);
    // Despite its name this setting holds the right inset, and the next one the bottom inset.
    obs_data_set_double(settings, "manual.size.width", 1280 - x - width);
    obs_data_set_double(settings, "manual.size.height", 1024 - y - height);
    obs_source_t* source = obs_source_create("display_capture", name, settings, nullptr);
    obs_data_release(settings);
    return source;
}

ChannelScene::ChannelScene(const char* name) : scene_(obs_scene_create(name)) {
    obs_set_output_source(0, obs_scene_get_source(scene_));
}

ChannelScene::~ChannelScene() {
    // The channel is emptied before the scene's own reference is given up, so the next test does
    // not start with this scene on show.
    obs_set_output_source(0, nullptr);
    obs_scene_release(scene_);
}

}  // namespace zvcapturetest
