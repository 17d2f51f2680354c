// The capture-and-compose engine the client uses: libobs's C interface (Debian's libobs 29) plus the
// entry points the client needs beyond it. Calls whose behaviour differs from libobs 29 here keep
// their libobs names for the caller and are routed to this layer by the macros below (start-up with
// this system's module folders and X11 set-up, the video record with a background colour, the
// H.264 encoder name the client uses, the main view, the video with its colour conversion on the
// CPU). Include only this header for engine calls.
#ifndef ZV_CAPTURE_ZUVASHOWMODULE_H
#define ZV_CAPTURE_ZUVASHOWMODULE_H

#include <obs/graphics/graphics.h>
#include <obs/graphics/matrix4.h>
#include <obs/graphics/vec2.h>
#include <obs/graphics/vec3.h>
#include <obs/obs.h>
#include <obs/util/base.h>
#include <obs/util/bmem.h>
#include <obs/util/platform.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// libobs's video record with one field more after the scale type: the colour drawn under every
// composed frame, alpha<<24 | blue<<16 | green<<8 | red.
struct zv_obs_video_info {
    // "libZuVa_OpenGL.so" (or libobs's own module name): libobs-opengl whose context, made current on a
    // thread, sets aside the GL context the thread had current (a Qt GUI thread keeps its last one, a web
    // page's or a GL widget's) and makes it current again when the engine's is left.
    const char* graphics_module;
    uint32_t fps_num;
    uint32_t fps_den;
    uint32_t base_width;
    uint32_t base_height;
    uint32_t output_width;
    uint32_t output_height;
    enum video_format output_format;
    uint32_t adapter;
    bool gpu_conversion;
    enum video_colorspace colorspace;
    enum video_range_type range;
    enum obs_scale_type scale_type;
    uint32_t background_color;
};

// Start-up: needs an X display (the engine draws through EGL on X11); without one it fails. A second
// start of a running engine leaves it running. A null locale means "en-US". The engine starts once
// per process: its modules and the layer's kinds are registered once.
bool zv_obs_startup(const char* locale, const char* module_config_path, profiler_name_store_t* store);
// Relative module paths are taken below the program's folder; Debian's module folders are added too.
void zv_obs_add_module_path(const char* bin, const char* data);
// Loads the engine modules the client uses (not every module found), then the layer's own source
// kinds. A module that fails to load is logged and its kinds are absent.
void zv_obs_load_all_modules(void);
bool zv_obs_reset_audio(const struct obs_audio_info* oai);
// The composed picture is read back once per frame and converted on the CPU to the output format and
// size, for a video output of the layer's own: obs_get_video() and the raw video callbacks use that
// one, whatever gpu_conversion asks (reported back as off). libobs 29's own read-back paths are not
// used: its CPU path gives empty frames when the output size equals the base size, and its GPU path
// copies from a staging surface whose staging failed (garbage frames, or a crash in its copy with
// software GL). A staging or mapping that fails here means no frame for that tick, counted, and
// logged once. A reset is refused while that video has consumers.
int zv_obs_reset_video(struct zv_obs_video_info* ovi);
bool zv_obs_get_video_info(struct zv_obs_video_info* ovi);
void zv_obs_render_main_view(void);
video_t* zv_obs_get_video(void);
void zv_obs_add_raw_video_callback(const struct video_scale_info* conversion,
                                   void (*callback)(void* param, struct video_data* frame), void* param);
void zv_obs_remove_raw_video_callback(void (*callback)(void* param, struct video_data* frame), void* param);
bool zv_obs_enum_encoder_types(size_t idx, const char** id);
obs_encoder_t* zv_obs_video_encoder_create(const char* id, const char* name, obs_data_t* settings,
                                           obs_data_t* hotkey_data);
void zv_obs_encoder_update(obs_encoder_t* encoder, obs_data_t* settings);
bool zv_obs_output_start(obs_output_t* output);
obs_source_t* zv_obs_source_create(const char* id, const char* name, obs_data_t* settings, obs_data_t* hotkey_data);
void zv_obs_source_update(obs_source_t* source, obs_data_t* settings);
// Stops the engine this process started (its render loop, outputs and threads); nothing when none
// runs. Its owner calls it before the process ends: the layer registers no exit hook.
void zv_obs_shutdown(void);
// Displays count as users of the render loop (see zv_obs_render_idle). The engine's shut-down
// destroys the displays left; calls on one after it do nothing.
obs_display_t* zv_obs_display_create(const struct gs_init_data* graphics_data, uint32_t background_color);
void zv_obs_display_destroy(obs_display_t* display);
void zv_obs_display_add_draw_callback(obs_display_t* display, void (*draw)(void* param, uint32_t cx, uint32_t cy),
                                      void* param);
void zv_obs_display_remove_draw_callback(obs_display_t* display, void (*draw)(void* param, uint32_t cx, uint32_t cy),
                                         void* param);
void zv_obs_display_resize(obs_display_t* display, uint32_t cx, uint32_t cy);
// A paused render loop lets these through at once (libobs changes these lists under a lock the
// paused loop holds).
void zv_obs_add_tick_callback(void (*tick)(void* param, float seconds), void* param);
void zv_obs_remove_tick_callback(void (*tick)(void* param, float seconds), void* param);
void zv_obs_add_main_render_callback(void (*draw)(void* param, uint32_t cx, uint32_t cy), void* param);
void zv_obs_remove_main_render_callback(void (*draw)(void* param, uint32_t cx, uint32_t cy), void* param);
// The layer's log filter stays in front of the handler set here: a warning or error the engine
// repeats (a GL error every frame) is handed on once, its repeats as one count when the render loop
// pauses or the video is reset.
void zv_base_set_log_handler(log_handler_t handler, void* param);

// The render loop runs only while something uses the engine's pictures (a frame tap, an output's
// encoder, a display); half a second after the last user has gone it pauses: no source ticks, nothing
// is drawn and no graphics context is current until a user comes. True while it is paused.
bool zv_obs_render_idle(void);
// libobs's waits on the graphics thread: a paused render loop runs for them.
void zv_obs_wait_for_destroy_queue(void);
void zv_obs_queue_task(enum obs_task_type type, obs_task_t task, void* param, bool wait);

// The layer's own sources see libobs's names.
#ifndef ZV_CAPTURE_LAYER_SOURCE
#define obs_video_info zv_obs_video_info
#define obs_startup zv_obs_startup
#define obs_add_module_path zv_obs_add_module_path
#define obs_load_all_modules zv_obs_load_all_modules
#define obs_reset_audio zv_obs_reset_audio
#define obs_reset_video zv_obs_reset_video
#define obs_get_video_info zv_obs_get_video_info
#define obs_render_main_view zv_obs_render_main_view
#define obs_get_video zv_obs_get_video
#define obs_add_raw_video_callback zv_obs_add_raw_video_callback
#define obs_remove_raw_video_callback zv_obs_remove_raw_video_callback
#define obs_enum_encoder_types zv_obs_enum_encoder_types
#define obs_video_encoder_create zv_obs_video_encoder_create
#define obs_encoder_update zv_obs_encoder_update
#define obs_output_start zv_obs_output_start
#define obs_source_create zv_obs_source_create
#define obs_source_update zv_obs_source_update
#define obs_shutdown zv_obs_shutdown
#define obs_display_create zv_obs_display_create
#define obs_display_destroy zv_obs_display_destroy
#define obs_display_add_draw_callback zv_obs_display_add_draw_callback
#define obs_display_remove_draw_callback zv_obs_display_remove_draw_callback
#define obs_display_resize zv_obs_display_resize
#define obs_add_tick_callback zv_obs_add_tick_callback
#define obs_remove_tick_callback zv_obs_remove_tick_callback
#define obs_add_main_render_callback zv_obs_add_main_render_callback
#define obs_remove_main_render_callback zv_obs_remove_main_render_callback
#define base_set_log_handler zv_base_set_log_handler
#define obs_wait_for_destroy_queue zv_obs_wait_for_destroy_queue
#define obs_queue_task zv_obs_queue_task
#endif

// Entry points beyond libobs.

// On: the video's frames are read straight from the X screen each frame (its whole picture, without
// the pointer) instead of the composed scene, so nothing is drawn for them: for a caller whose scene
// would be exactly that picture (the screen unscaled and uncropped, nothing over it), which takes
// its scene off the output meanwhile. False, and the composed picture stays, when the screen is not
// the video's base size (or base and output differ, or the X server cannot share memory). Off: the
// composed scene again.
bool zv_obs_video_from_screen(bool on);

// True when a source kind is installed (under the names the client uses).
bool obs_source_is_exist(const char* kind);
// Hold (true) or release (false) a media source; whether it is held. A null source: nothing / false.
void obs_source_pause(obs_source_t* source, bool pause);
bool obs_source_is_pause(obs_source_t* source);
// Moves a media source to `position` milliseconds.
void obs_source_seek(obs_source_t* source, int position);
// Hands one raw frame (I420) to a "rawdata_source"; other sources ignore it.
void obs_source_yuv_frame(obs_source_t* source, const struct obs_source_frame* frame);
// Whether `item` is the last (topmost) item of its scene; with `flag` hidden items do not count.
bool obs_sceneitem_is_top(obs_sceneitem_t* item, bool flag);

// Play progress of a media source, in seconds, with the "source_name" of its settings: at least once
// a second while it plays. Kept in the settings data; takes effect when the source is created or
// updated with them.
typedef void (*obs_media_play_callback_t)(int position, int duration, const char* source_name);
void obs_data_set_vlc_play_callback(obs_data_t* settings, obs_media_play_callback_t fn);
void obs_data_set_ffmpeg_play_callback(obs_data_t* settings, obs_media_play_callback_t fn);
// Each decoded audio frame of a media source as interleaved 16-bit PCM: sample rate, channels,
// samples per channel, format (AUDIO_FORMAT_16BIT), byte count (samples x channels x 2), bytes.
typedef void (*obs_media_audio_frame_callback_t)(int sample_rate, int channels, int samples, int format, int byte_count,
                                                 const uint8_t* bytes);
void obs_data_set_ffmpeg_audio_frame_callback(obs_data_t* settings, obs_media_audio_frame_callback_t fn);

#ifdef __cplusplus
}
#endif

#endif
