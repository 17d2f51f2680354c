// Helpers of the capture engine layer tests: the engine started once per test program, a raw I420
// tap on the composed frame, colours, and media files made with GStreamer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zuvashowmodule.h"

struct xcb_connection_t;

namespace zvcapturetest {

// Composed frame size of the layer tests.
constexpr uint32_t kBaseWidth = 640;
constexpr uint32_t kBaseHeight = 480;

// The tests' video: 30 frames/s of `width` x `height` composed and put out, NV12 converted on the
// GPU, BT.601 partial range, with `background` (alpha<<24 | blue<<16 | green<<8 | red).
struct obs_video_info testVideo(uint32_t width, uint32_t height, uint32_t background);

// obs_startup, module paths, 44100 stereo audio, testVideo at the test size with `background`, all
// modules. Once per process; false when any step fails.
bool startEngine(uint32_t background);

// Hands each composed frame to `onFrame` as I420 at the test size (BT.601, partial range), through
// obs_add_raw_video_callback, until obs_remove_raw_video_callback(onFrame, param).
void addI420Tap(void (*onFrame)(void* param, struct video_data* frame), void* param);

// The last composed frame as I420, taken through addI420Tap.
class FrameTap {
public:
    FrameTap();
    ~FrameTap();
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    struct Pixel {
        int y, u, v;
    };
    // Frames seen so far.
    long frames() const;
    // The pixel at (x, y) of the last frame; {-1,-1,-1} before the first frame.
    Pixel at(uint32_t x, uint32_t y) const;
    // Waits until every point shows its colour (0xAABBGGRR, within a small tolerance) on one frame.
    struct Expectation {
        uint32_t x, y, color;
    };
    bool waitForColors(const std::vector<Expectation>& points, long long limitMs = 10000) const;
    // "(x,y): Y U V" of each point on the last frame, for failure messages.
    std::string describe(const std::vector<Expectation>& points) const;

private:
    static void onFrame(void* param, struct video_data* frame);
    mutable std::mutex mutex_;
    std::vector<uint8_t> y_, u_, v_;  // guarded by mutex_
    long frames_ = 0;                 // guarded by mutex_
};

// BT.601 partial-range YUV of 0xAABBGGRR.
FrameTap::Pixel expectedYuv(uint32_t color);

// A scene on output channel 0 for one test, taken off and released at the end.
class ChannelScene {
public:
    explicit ChannelScene(const char* name);
    ~ChannelScene();
    ChannelScene(const ChannelScene&) = delete;
    ChannelScene& operator=(const ChannelScene&) = delete;
    obs_scene_t* scene() const { return scene_; }
    // Adds a source (the scene takes its own reference) and returns the item.
    obs_sceneitem_t* add(obs_source_t* source) { return obs_scene_add(scene_, source); }

private:
    obs_scene_t* scene_;
};

// A window of one colour (0xAABBGGRR) at a fixed place on the X screen, for the screen and window
// captures.
class ColouredWindow {
public:
    ColouredWindow(int x, int y, unsigned width, unsigned height, uint32_t color);
    ~ColouredWindow();
    ColouredWindow(const ColouredWindow&) = delete;
    ColouredWindow& operator=(const ColouredWindow&) = delete;
    uint32_t id() const { return window_; }

private:
    xcb_connection_t* connection_;
    uint32_t window_ = 0;
};

// The region x,y width x height of the 1280x1024 test screen, as a "display_capture" source.
obs_source_t* screenRegionSource(const char* name, int x, int y, int width, int height);

}  // namespace zvcapturetest
