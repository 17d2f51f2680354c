// Start-up, resets, module loading and the main view: libobs 29 set up the way this system needs.
#include <X11/Xlib.h>
#include <obs/obs-nix-platform.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "callergl.h"
#include "cpuvideo.h"
#include "displays.h"
#include "layerstate.h"
#include "logfilter.h"
#include "renderloop.h"
#include "zuvashowmodule.h"

namespace {

// The engine modules the client uses; the other modules Debian installs (frontend plug-ins, capture
// cards, PipeWire, JACK) are never loaded. Nor is rtmp-services: nothing here streams, and at each
// load it fetched its service list from the engine maker's site.
const char* const kModules[] = {"image-source", "linux-capture",  "linux-pulseaudio", "linux-v4l2",
                                "obs-ffmpeg",   "obs-filters",    "obs-transitions",  "obs-x264",
                                "obs-outputs",  "text-freetype2", "vlc-video"};

const char kClientGraphicsModule[] = "libZuVa_OpenGL.so";
const char kEngineGraphicsModule[] = "libobs-opengl";

std::string programFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.find_last_of('/'));
}

// Where modules keep their files when the caller names no folder: the user's cache, under the
// program's name, never the working folder.
std::string defaultModuleConfigFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base = cache && *cache ? cache : std::string(home && *home ? home : "/tmp") + "/.cache";
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : "capture";
    return base + "/" + program.substr(program.find_last_of('/') + 1);
}

// The client's graphics module (graphicsmodule/): libobs-opengl whose context sets aside the caller's
// own GL context on the thread. Beside the program when installed, else where the build made it;
// without it libobs-opengl itself, which fails beside a GLX context the caller keeps current.
const char* graphicsModule() {
    static const std::string path = [] {
        for (const std::string& candidate :
             {programFolder() + "/" + kClientGraphicsModule, std::string(ZV_CAPTURE_GRAPHICS_MODULE_BUILT)})
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        blog(LOG_WARNING, "capture: no %s; the engine draws with %s", kClientGraphicsModule, kEngineGraphicsModule);
        return std::string(kEngineGraphicsModule);
    }();
    return path.c_str();
}

std::string belowProgram(const char* path) {
    if (!path || !*path) return std::string();
    if (path[0] == '/') return path;
    return programFolder() + "/" + path;
}

void drawBackground(void*, uint32_t, uint32_t) {
    struct vec4 colour;
    vec4_from_rgba(&colour, zvcapture::backgroundColor());
    gs_clear(GS_CLEAR_COLOR, &colour, 1.0f, 0);
}

struct ModuleLoad {
    std::set<std::string> loaded;
};

bool wanted(const char* name) {
    for (const char* module : kModules)
        if (std::strcmp(module, name) == 0) return true;
    return false;
}

void loadFoundModule(void* param, const struct obs_module_info2* info) {
    auto* load = static_cast<ModuleLoad*>(param);
    if (!info->name || !wanted(info->name) || load->loaded.count(info->name)) return;
    obs_module_t* module = nullptr;
    const int code =
        zvcapture::moduleFails(info->name) ? MODULE_ERROR : obs_open_module(&module, info->bin_path, info->data_path);
    if (code != MODULE_SUCCESS) {
        blog(LOG_WARNING, "capture: module %s (%s) did not open: %d", info->name, info->bin_path, code);
        return;
    }
    load->loaded.insert(info->name);
    if (!obs_init_module(module))
        blog(LOG_WARNING, "capture: module %s did not start; its kinds are absent", info->name);
}

// Debian's module folders, after the client's own (the first folder holding a module wins).
void addDebianFolders() {
    static std::once_flag once;
    std::call_once(once, [] { obs_add_module_path(ZV_OBS_PLUGIN_DIR, ZV_OBS_PLUGIN_DATA_DIR "/%module%"); });
}

}  // namespace

extern "C" {

bool zv_obs_startup(const char* locale, const char* module_config_path, profiler_name_store_t* store) {
    if (obs_initialized()) return true;
    // The engine draws through EGL on X11 and its screen and window capture read this display.
    static Display* display = nullptr;  // kept open for the process: the engine keeps using it
    if (!display) display = XOpenDisplay(nullptr);
    if (!display) {
        blog(LOG_ERROR, "capture: no X display, the engine cannot start");
        return false;
    }
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    const std::string configFolder =
        module_config_path && *module_config_path ? module_config_path : defaultModuleConfigFolder();
    zvcapture::installLogFilter();
    if (!obs_startup(locale ? locale : "en-US", configFolder.c_str(), store)) return false;
    zv_obs_add_main_render_callback(drawBackground, nullptr);
    zvcapture::startRenderGate();
    // Each start-up's engine has its own callback list.
    zvcapture::startMediaCallbacks();
    return true;
}

void zv_obs_shutdown(void) {
    if (!obs_initialized()) return;
    // The graphics are destroyed on this thread, their context made current outside the module's entry.
    const zvcapture::CallerGlAside callerGl;
    zvcapture::stopRenderGate();
    zvcapture::destroyAllDisplays();
    zvcapture::closeCpuVideo();
    zv_obs_remove_main_render_callback(drawBackground, nullptr);
    obs_shutdown();
    zvcapture::logRepeatCounts();
}

bool zv_obs_render_idle(void) { return zvcapture::renderIdle(); }

void zv_obs_wait_for_destroy_queue(void) {
    const zvcapture::RenderGateHold running;
    obs_wait_for_destroy_queue();
}

void zv_obs_queue_task(enum obs_task_type type, obs_task_t task, void* param, bool wait) {
    if (type != OBS_TASK_GRAPHICS) return obs_queue_task(type, task, param, wait);
    // A task that is not waited for runs within the idle delay the use starts.
    zvcapture::noteRenderUse();
    const zvcapture::RenderGateHold running;
    obs_queue_task(type, task, param, wait);
}

// libobs takes its callback lock for these, which a paused loop holds (it waits in a tick callback):
// the loop runs while they change the lists.
void zv_obs_add_tick_callback(void (*tick)(void* param, float seconds), void* param) {
    const zvcapture::RenderGateHold running;
    obs_add_tick_callback(tick, param);
}

void zv_obs_remove_tick_callback(void (*tick)(void* param, float seconds), void* param) {
    const zvcapture::RenderGateHold running;
    obs_remove_tick_callback(tick, param);
}

void zv_obs_add_main_render_callback(void (*draw)(void* param, uint32_t cx, uint32_t cy), void* param) {
    const zvcapture::RenderGateHold running;
    obs_add_main_render_callback(draw, param);
}

void zv_obs_remove_main_render_callback(void (*draw)(void* param, uint32_t cx, uint32_t cy), void* param) {
    const zvcapture::RenderGateHold running;
    obs_remove_main_render_callback(draw, param);
}

obs_display_t* zv_obs_display_create(const struct gs_init_data* graphics_data, uint32_t background_color) {
    return zvcapture::createDisplay(graphics_data, background_color);
}

void zv_obs_display_destroy(obs_display_t* display) { zvcapture::destroyDisplay(display); }

void zv_obs_display_add_draw_callback(obs_display_t* display, void (*draw)(void* param, uint32_t cx, uint32_t cy),
                                      void* param) {
    zvcapture::addDisplayDraw(display, draw, param);
}

void zv_obs_display_remove_draw_callback(obs_display_t* display, void (*draw)(void* param, uint32_t cx, uint32_t cy),
                                         void* param) {
    zvcapture::removeDisplayDraw(display, draw, param);
}

void zv_obs_display_resize(obs_display_t* display, uint32_t cx, uint32_t cy) {
    zvcapture::resizeDisplay(display, cx, cy);
}

void zv_base_set_log_handler(log_handler_t handler, void* param) { zvcapture::setNextLogHandler(handler, param); }

void zv_obs_add_module_path(const char* bin, const char* data) {
    if (!obs_initialized()) return;
    std::string binPath = belowProgram(bin);
    std::string dataPath = belowProgram(data);
    obs_add_module_path(binPath.c_str(), dataPath.c_str());
    addDebianFolders();
}

void zv_obs_load_all_modules(void) {
    if (!obs_initialized()) return;
    // Modules load once per process: a second load would register every kind twice.
    static std::once_flag once;
    std::call_once(once, [] {
        // A caller that added no path still gets Debian's folders.
        addDebianFolders();
        if (zvcapture::takeModulesHidden()) {
            blog(LOG_WARNING, "capture: no modules found (test control)");
        } else {
            ModuleLoad load;
            obs_find_modules2(loadFoundModule, &load);
            obs_post_load_modules();
        }
        zvcapture::registerLayerKinds();
    });
}

bool zv_obs_reset_audio(const struct obs_audio_info* oai) {
    if (!obs_initialized()) return false;
    if (zvcapture::takeAudioResetFault()) {
        blog(LOG_WARNING, "capture: audio reset refused by the test control");
        return false;
    }
    return obs_reset_audio(oai);
}

int zv_obs_reset_video(struct zv_obs_video_info* ovi) {
    if (!ovi) return OBS_VIDEO_INVALID_PARAM;
    if (!obs_initialized()) return OBS_VIDEO_FAIL;
    if (zvcapture::takeVideoResetFault()) {
        blog(LOG_WARNING, "capture: video reset refused by the test control");
        return OBS_VIDEO_FAIL;
    }
    // libobs does not count the layer's own video as active.
    if (video_t* own = zvcapture::cpuVideo(); own && video_output_active(own)) return OBS_VIDEO_CURRENTLY_ACTIVE;
    // libobs stops and joins its graphics thread for the reset: it must not be paused meanwhile.
    const zvcapture::RenderGateHold running;
    // The graphics are made on this thread, their context made current outside the module's entry.
    const zvcapture::CallerGlAside callerGl;
    struct obs_video_info engine = {};
    const bool clientModule = ovi->graphics_module && std::strcmp(ovi->graphics_module, kClientGraphicsModule) == 0;
    engine.graphics_module = clientModule || !ovi->graphics_module ? graphicsModule() : ovi->graphics_module;
    engine.fps_num = ovi->fps_num;
    engine.fps_den = ovi->fps_den;
    engine.base_width = ovi->base_width;
    engine.base_height = ovi->base_height;
    engine.output_width = ovi->output_width;
    engine.output_height = ovi->output_height;
    engine.output_format = ovi->output_format;
    engine.adapter = ovi->adapter;
    // Always the layer's read-back and conversion (see zuvashowmodule.h).
    engine.gpu_conversion = false;
    engine.colorspace = ovi->colorspace;
    engine.range = ovi->range;
    engine.scale_type = ovi->scale_type;
    zvcapture::closeCpuVideo();
    zvcapture::logRepeatCounts();
    int result = obs_reset_video(&engine);
    if (result != OBS_VIDEO_SUCCESS) return result;
    zvcapture::setBackgroundColor(ovi->background_color);
    if (!zvcapture::openCpuVideo(engine)) return OBS_VIDEO_FAIL;
    return OBS_VIDEO_SUCCESS;
}

bool zv_obs_get_video_info(struct zv_obs_video_info* ovi) {
    struct obs_video_info engine = {};
    if (!ovi || !obs_get_video_info(&engine)) return false;
    // The client's own name for the client's module, whichever path it was loaded from.
    const bool clientModule = engine.graphics_module && std::strcmp(engine.graphics_module, graphicsModule()) == 0;
    ovi->graphics_module = clientModule ? kClientGraphicsModule : engine.graphics_module;
    ovi->fps_num = engine.fps_num;
    ovi->fps_den = engine.fps_den;
    ovi->base_width = engine.base_width;
    ovi->base_height = engine.base_height;
    ovi->output_width = engine.output_width;
    ovi->output_height = engine.output_height;
    ovi->output_format = engine.output_format;
    ovi->adapter = engine.adapter;
    ovi->gpu_conversion = engine.gpu_conversion;
    ovi->colorspace = engine.colorspace;
    ovi->range = engine.range;
    ovi->scale_type = engine.scale_type;
    ovi->background_color = zvcapture::backgroundColor();
    return true;
}

void zv_obs_render_main_view(void) { obs_render_main_texture(); }

bool zv_obs_video_from_screen(bool on) { return obs_initialized() && zvcapture::setVideoFromScreen(on); }

video_t* zv_obs_get_video(void) {
    video_t* own = zvcapture::cpuVideo();
    return own ? own : obs_get_video();
}

void zv_obs_add_raw_video_callback(const struct video_scale_info* conversion,
                                   void (*callback)(void* param, struct video_data* frame), void* param) {
    if (video_t* own = zvcapture::cpuVideo())
        video_output_connect(own, conversion, callback, param);
    else
        obs_add_raw_video_callback(conversion, callback, param);
    zvcapture::noteRenderUse();
}

void zv_obs_remove_raw_video_callback(void (*callback)(void* param, struct video_data* frame), void* param) {
    if (!obs_initialized()) return;
    if (video_t* own = zvcapture::cpuVideo())
        video_output_disconnect(own, callback, param);
    else
        obs_remove_raw_video_callback(callback, param);
}

bool zv_obs_output_start(obs_output_t* output) {
    if (zvcapture::takeOutputStartFault()) {
        blog(LOG_WARNING, "capture: output start refused by the test control");
        return false;
    }
    zvcapture::noteRenderUse();
    return obs_output_start(output);
}

}  // extern "C"
