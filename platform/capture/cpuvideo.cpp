#include "cpuvideo.h"

#include <GL/gl.h>
#include <obs/media-io/video-frame.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "bgraconvert.h"
#include "layerstate.h"
#include "logfilter.h"
#include "screengrab.h"

namespace zvcapture {
namespace {

// On a GPU a picture staged on one frame is mapped on the next, so the copy finishes meanwhile.
constexpr int kSurfaces = 2;
// The composed picture of the standard-range colour spaces: 8 bits a channel as stored (sRGB-encoded).
constexpr gs_color_format kPictureFormat = GS_BGRA;

// The output formats the conversion serves; AV_PIX_FMT_NONE for the others.
AVPixelFormat outputFormat(video_format format) {
    switch (format) {
        case VIDEO_FORMAT_NV12:
            return AV_PIX_FMT_NV12;
        case VIDEO_FORMAT_I420:
            return AV_PIX_FMT_YUV420P;
        case VIDEO_FORMAT_I444:
            return AV_PIX_FMT_YUV444P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// A converter from the composed picture (base size) to the output format and size. Chroma is
// computed for every pixel and then filtered down: swscale's default averages pixel pairs in plain C,
// which takes twice as long here.
SwsContext* createConverter(const struct obs_video_info& ovi) {
    const AVPixelFormat format = outputFormat(ovi.output_format);
    if (format == AV_PIX_FMT_NONE) return nullptr;
    SwsContext* converter =
        sws_getContext(static_cast<int>(ovi.base_width), static_cast<int>(ovi.base_height), AV_PIX_FMT_BGRA,
                       static_cast<int>(ovi.output_width), static_cast<int>(ovi.output_height), format,
                       SWS_BILINEAR | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!converter) return nullptr;
    const int* matrix = sws_getCoefficients(ovi.colorspace == VIDEO_CS_601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
    // The picture is full-range RGB; brightness 0, contrast and saturation 1 (16.16 fixed point).
    sws_setColorspaceDetails(converter, matrix, 1, matrix, ovi.range == VIDEO_RANGE_FULL ? 1 : 0, 0, 1 << 16, 1 << 16);
    return converter;
}

// Whether the engine draws with Mesa's software rasterisers (no GPU): there the staging copy is done
// when it returns, so mapping at once costs no stall and hands the frame on one frame time earlier.
// In the graphics context.
bool drawsInSoftware() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name)) return true;
    return false;
}

// Whether the picture converts without swscale: the same size in and out, NV12 or I420.
bool convertsDirectly(const struct obs_video_info& ovi) {
    return ovi.base_width == ovi.output_width && ovi.base_height == ovi.output_height && ovi.base_width % 2 == 0 &&
           ovi.base_height % 2 == 0 &&
           (ovi.output_format == VIDEO_FORMAT_NV12 || ovi.output_format == VIDEO_FORMAT_I420);
}

class CpuVideo {
public:
    bool open(const struct obs_video_info& ovi);
    void close();
    video_t* video() const { return video_; }
    void logFailedReadBacks();
    bool setFromScreen(bool on);

private:
    static void onTick(void* param, float seconds);
    void readBack(uint64_t composedAt);
    bool stage(gs_texture_t* picture, gs_stagesurf_t* surface);
    void deliver(int surface);
    void grabScreen(uint64_t stamp);
    void handOn(const uint8_t* data, uint32_t linesize, uint32_t width, uint32_t height, uint64_t stamp);
    void noteFailedReadBack(const char* what);
    void convert(const uint8_t* data, uint32_t linesize, uint32_t width, uint32_t height, struct video_frame& frame);

    video_t* video_ = nullptr;
    SwsContext* converter_ = nullptr;  // null when converting directly
    bool direct_ = false;
    bool nv12_ = false;
    bool mapAtOnce_ = false;  // software GL: a picture is mapped on the tick it is staged
    YuvCoefficients coefficients_ = {};
    gs_stagesurf_t* surfaces_[kSurfaces] = {};
    uint64_t stamps_[kSurfaces] = {};  // frame time of the picture a surface holds; 0: none
    int next_ = 0;                     // surface the next picture is staged on
    uint64_t composedAt_ = 0;          // frame time of the picture in the main texture
    uint64_t lastStamp_ = 0;           // of the last frame handed on
    uint64_t interval_ = 0;            // between frames, ns
    long failedReadBacks_ = 0;         // since open; graphics thread
    uint32_t baseWidth_ = 0, baseHeight_ = 0;
    std::mutex screenMutex_;
    std::unique_ptr<ScreenGrab> screen_;  // guarded by screenMutex_; set: frames are the X screen
    uint64_t sceneSince_ = 0;             // guarded by screenMutex_; pictures composed until then predate the scene
};

bool CpuVideo::open(const struct obs_video_info& ovi) {
    close();
    struct video_output_info info = {};
    info.name = "zv_cpu_video";
    info.format = ovi.output_format;
    info.fps_num = ovi.fps_num;
    info.fps_den = ovi.fps_den;
    info.width = ovi.output_width;
    info.height = ovi.output_height;
    info.range = ovi.range;
    info.colorspace = ovi.colorspace;
    info.cache_size = 6;
    if (video_output_open(&video_, &info) != VIDEO_OUTPUT_SUCCESS) {
        video_ = nullptr;
        return false;
    }
    direct_ = convertsDirectly(ovi);
    nv12_ = ovi.output_format == VIDEO_FORMAT_NV12;
    coefficients_ = yuvCoefficients(ovi.colorspace != VIDEO_CS_601, ovi.range == VIDEO_RANGE_FULL);
    converter_ = direct_ ? nullptr : createConverter(ovi);
    bool ready = direct_ || converter_ != nullptr;
    obs_enter_graphics();
    for (gs_stagesurf_t*& surface : surfaces_) {
        surface = gs_stagesurface_create(ovi.base_width, ovi.base_height, kPictureFormat);
        ready = ready && surface;
    }
    mapAtOnce_ = drawsInSoftware();
    obs_leave_graphics();
    if (!ready) {
        blog(LOG_ERROR, "capture: the video with conversion on the CPU cannot be set up");
        close();
        return false;
    }
    if (mapAtOnce_) blog(LOG_INFO, "capture: software GL; pictures are read back on the tick they are staged");
    baseWidth_ = ovi.base_width;
    baseHeight_ = ovi.base_height;
    interval_ = 1000000000ULL * ovi.fps_den / std::max<uint32_t>(ovi.fps_num, 1);
    zv_obs_add_tick_callback(onTick, this);
    return true;
}

void CpuVideo::close() {
    // Once removed, the tick is not running: libobs calls tick callbacks under the lock this takes.
    zv_obs_remove_tick_callback(onTick, this);
    {
        std::lock_guard<std::mutex> lock(screenMutex_);
        screen_.reset();
        sceneSince_ = 0;
    }
    if (video_) video_output_close(video_);
    video_ = nullptr;
    sws_freeContext(converter_);
    converter_ = nullptr;
    direct_ = false;
    mapAtOnce_ = false;
    if (surfaces_[0] || surfaces_[1]) {
        obs_enter_graphics();
        for (gs_stagesurf_t*& surface : surfaces_) {
            if (surface) gs_stagesurface_destroy(surface);
            surface = nullptr;
        }
        obs_leave_graphics();
    }
    std::fill(std::begin(stamps_), std::end(stamps_), 0);
    next_ = 0;
    composedAt_ = lastStamp_ = 0;
    logFailedReadBacks();
}

bool CpuVideo::setFromScreen(bool on) {
    {
        std::lock_guard<std::mutex> lock(screenMutex_);
        if (on && screen_) return true;
    }
    std::unique_ptr<ScreenGrab> screen;
    if (on) {
        if (!video_ || !direct_) return false;
        screen = std::make_unique<ScreenGrab>();
        if (!screen->open(baseWidth_, baseHeight_)) return false;
    }
    std::lock_guard<std::mutex> lock(screenMutex_);
    if (static_cast<bool>(screen_) != on)
        blog(LOG_INFO, on ? "capture: the video is the X screen, read directly" : "capture: the video is the scene");
    // The caller puts its scene back now: the picture of the frame under way may not show it yet.
    if (screen_ && !on) sceneSince_ = obs_get_video_frame_time() + interval_;
    screen_ = std::move(screen);
    return true;
}

void CpuVideo::logFailedReadBacks() {
    if (failedReadBacks_ > 0) blog(LOG_WARNING, "capture: %ld pictures were not read back", failedReadBacks_);
    failedReadBacks_ = 0;
}

// On the graphics thread, before the frame is composed: the main texture still holds the last one.
void CpuVideo::onTick(void* param, float) {
    auto* self = static_cast<CpuVideo*>(param);
    const uint64_t composedAt = self->composedAt_;
    self->composedAt_ = obs_get_video_frame_time();
    if (!video_output_active(self->video_)) {
        // The next consumer starts afresh: no old picture, no gap to fill.
        std::fill(std::begin(self->stamps_), std::end(self->stamps_), 0);
        self->lastStamp_ = 0;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->screenMutex_);
        if (self->screen_) {
            // Nothing staged is handed on later: the screen's pictures are newer.
            std::fill(std::begin(self->stamps_), std::end(self->stamps_), 0);
            self->grabScreen(self->composedAt_);
            return;
        }
        if (composedAt <= self->sceneSince_) return;
    }
    obs_enter_graphics();
    self->readBack(composedAt);
    obs_leave_graphics();
}

void CpuVideo::readBack(uint64_t composedAt) {
    gs_texture_t* picture = obs_get_main_texture();
    if (mapAtOnce_) {
        if (composedAt && stage(picture, surfaces_[0])) {
            stamps_[0] = composedAt;
            deliver(0);
        }
        return;
    }
    const int staged = (next_ + 1) % kSurfaces;  // the picture staged on the last tick
    if (stamps_[staged]) deliver(staged);
    stamps_[next_] = composedAt && stage(picture, surfaces_[next_]) ? composedAt : 0;
    next_ = staged;
}

// libobs's staging returns nothing: a failure shows only as its error line, or as a picture of another
// size or format than the surface (after a reset). Such a surface is not mapped: no frame this tick.
bool CpuVideo::stage(gs_texture_t* picture, gs_stagesurf_t* surface) {
    if (!picture) return false;
    if (gs_texture_get_color_format(picture) != kPictureFormat ||
        gs_texture_get_width(picture) != gs_stagesurface_get_width(surface) ||
        gs_texture_get_height(picture) != gs_stagesurface_get_height(surface)) {
        noteFailedReadBack("the picture does not fit the staging surface");
        return false;
    }
    if (takeReadBackFault()) {
        noteFailedReadBack("staging refused by the test control");
        return false;
    }
    const ThreadErrorWatch watch;
    gs_stage_texture(surface, picture);
    if (watch.sawError()) {
        noteFailedReadBack("staging failed");
        return false;
    }
    return true;
}

void CpuVideo::noteFailedReadBack(const char* what) {
    if (failedReadBacks_++ == 0)
        blog(LOG_WARNING, "capture: a picture was not read back (%s); no frame this tick", what);
    countFailedReadBack();
}

void CpuVideo::deliver(int surface) {
    const uint64_t stamp = stamps_[surface];
    stamps_[surface] = 0;
    uint8_t* data = nullptr;
    uint32_t linesize = 0;
    const uint32_t width = gs_stagesurface_get_width(surfaces_[surface]);
    if (takeMapFault()) {
        noteFailedReadBack("mapping refused by the test control");
        return;
    }
    if (!gs_stagesurface_map(surfaces_[surface], &data, &linesize)) {
        noteFailedReadBack("the staging surface did not map");
        return;
    }
    if (!data || linesize < width * 4) {
        gs_stagesurface_unmap(surfaces_[surface]);
        noteFailedReadBack("the mapped surface is smaller than the picture");
        return;
    }
    handOn(data, linesize, width, gs_stagesurface_get_height(surfaces_[surface]), stamp);
    gs_stagesurface_unmap(surfaces_[surface]);
}

// The screen as it is now, for the frame of this tick (the video has the screen's size).
void CpuVideo::grabScreen(uint64_t stamp) {
    uint32_t linesize = 0;
    const uint8_t* data = screen_->grab(&linesize);
    if (!data) {
        noteFailedReadBack("the screen was not read");
        return;
    }
    handOn(data, linesize, baseWidth_, baseHeight_, stamp);
}

void CpuVideo::handOn(const uint8_t* data, uint32_t linesize, uint32_t width, uint32_t height, uint64_t stamp) {
    // A picture older than the last frame (composed before a switch from the screen) is dropped.
    if (lastStamp_ && stamp <= lastStamp_) return;
    // Frames the engine missed while it lagged are filled with this one, as libobs does, so the video
    // keeps its clock.
    int count = 1;
    uint64_t first = stamp;
    if (lastStamp_ && stamp > lastStamp_ + interval_) {
        count = static_cast<int>(std::llround(static_cast<double>(stamp - lastStamp_) / interval_));
        first = lastStamp_ + interval_;
    }
    struct video_frame frame;
    if (video_output_lock_frame(video_, &frame, std::max(count, 1), first)) {
        convert(data, linesize, width, height, frame);
        video_output_unlock_frame(video_);
    }
    lastStamp_ = stamp;
}

// The surface has the base size, which equals the output's when converting directly.
void CpuVideo::convert(const uint8_t* data, uint32_t linesize, uint32_t width, uint32_t height,
                       struct video_frame& frame) {
    if (direct_) {
        const YuvPlanes planes = {{frame.data[0], frame.data[1], frame.data[2]},
                                  {frame.linesize[0], frame.linesize[1], frame.linesize[2]}};
        if (nv12_)
            convertBgraToNv12(data, linesize, width, height, coefficients_, planes);
        else
            convertBgraToI420(data, linesize, width, height, coefficients_, planes);
        return;
    }
    const uint8_t* const input[] = {data};
    const int inputLinesize[] = {static_cast<int>(linesize)};
    int outputLinesize[MAX_AV_PLANES];
    for (int plane = 0; plane < MAX_AV_PLANES; ++plane) outputLinesize[plane] = static_cast<int>(frame.linesize[plane]);
    sws_scale(converter_, input, inputLinesize, 0, static_cast<int>(height), frame.data, outputLinesize);
}

CpuVideo& instance() {
    static CpuVideo video;
    return video;
}

}  // namespace

bool openCpuVideo(const struct obs_video_info& ovi) { return instance().open(ovi); }

void closeCpuVideo() { instance().close(); }

void logFailedReadBacks() { instance().logFailedReadBacks(); }

video_t* cpuVideo() { return instance().video(); }

bool setVideoFromScreen(bool on) { return instance().setFromScreen(on); }

}  // namespace zvcapture
