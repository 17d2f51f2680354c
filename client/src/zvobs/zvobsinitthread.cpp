#include "zvobs/zvobsinitthread.h"

#include <QDebug>
#include <utility>

#include "capture/zuvashowmodule.h"

ZvObsInitThread::ZvObsInitThread(std::vector<MonitorInfo> screens, QObject* parent)
    : QThread(parent), m_screens(std::move(screens)) {}

void ZvObsInitThread::run() { emit ended(startUp()); }

bool ZvObsInitThread::startUp() {
    // A failed start (no X display) shows in the resets below.
    obs_startup(nullptr, nullptr, nullptr);
    obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");
    // The base size is the first screen's: without a screen there is nothing to size the engine by.
    if (m_screens.empty()) {
        qWarning() << "capture engine: no screen, not started";
        return false;
    }

    struct obs_audio_info audio = {};
    audio.samples_per_sec = 44100;
    audio.speakers = SPEAKERS_STEREO;
    if (!obs_reset_audio(&audio)) {
        qWarning() << "Failed to initialize audio";
        return false;
    }

    const MonitorInfo& screen = m_screens.front();
    struct obs_video_info video = {};
    video.graphics_module = "libZuVa_OpenGL.so";
    video.fps_num = 5;
    video.fps_den = 1;
    video.base_width = screen.width;
    video.base_height = screen.height;
    video.output_width = 160;
    video.output_height = 90;
    video.output_format = VIDEO_FORMAT_NV12;
    video.adapter = 0;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_601;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    video.background_color = 0x00FFFFFF;  // white, alpha 0
    if (obs_reset_video(&video) != 0) {
        qWarning() << "capture engine: video reset failed";
        return false;
    }
    obs_load_all_modules();
    return true;
}
