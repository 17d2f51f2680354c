// The layer's own source kinds, under the names the client uses: screen, window and camera capture
// and the system sound on libobs 29's X11, V4L2 and PulseAudio kinds (their settings translated), a
// synthetic camera when the synthetic-devices setting is on, and the raw frame and PCM inputs.
#include <glob.h>
#include <obs/media-io/audio-io.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "layerstate.h"
#include "zuvashowmodule.h"

namespace {

const char kSyntheticCameraPrefix[] = "zv-test-camera-";
const char* const kSyntheticResolutions[] = {"640x480", "1280x720", "1280x960", "1920x1080"};
// Test pattern: a green field with a white bar crossing the top eighth once every two seconds.
const uint32_t kSyntheticColor = 0xFF40A020;

bool engineKindExists(const char* kind) {
    const char* id = nullptr;
    for (size_t n = 0; obs_enum_source_types(n, &id); ++n)
        if (std::strcmp(id, kind) == 0) return true;
    return false;
}

bool parseResolution(const char* text, uint32_t& width, uint32_t& height) {
    unsigned w = 0, h = 0;
    if (!text || std::sscanf(text, "%ux%u", &w, &h) != 2 || w == 0 || h == 0) return false;
    width = w;
    height = h;
    return true;
}

// A point sampler, made on the graphics thread at a wrapper's first 1:1 draw and released with it.
class PointSampler {
public:
    PointSampler() = default;
    PointSampler(const PointSampler&) = delete;
    PointSampler& operator=(const PointSampler&) = delete;
    ~PointSampler() {
        if (!state_) return;
        obs_enter_graphics();
        gs_samplerstate_destroy(state_);
        obs_leave_graphics();
    }
    gs_samplerstate_t* get() {
        if (!state_) {
            struct gs_sampler_info info = {};
            info.filter = GS_FILTER_POINT;
            info.address_u = info.address_v = info.address_w = GS_ADDRESS_CLAMP;
            info.max_anisotropy = 1;
            state_ = gs_samplerstate_create(&info);
        }
        return state_;
    }

private:
    gs_samplerstate_t* state_ = nullptr;
};

// One layer source: a private libobs source it drives (`child`) or, for the synthetic camera, its own
// drawing.
struct Wrapper {
    obs_source_t* self = nullptr;
    obs_source_t* child = nullptr;
    const char* childKind = nullptr;
    bool synthetic = false;
    uint32_t width = 1280;
    uint32_t height = 720;
    PointSampler pointSampler;
    // The child covers its area with an opaque picture and draws nothing else (a screen without the
    // pointer). Set on update, read while drawing.
    std::atomic<bool> opaque{false};
};

void releaseChild(Wrapper* w);

// Creates or updates the child with translated settings.
void driveChild(Wrapper* w, const char* kind, obs_data_t* translated) {
    if (w->child && w->childKind != kind) releaseChild(w);
    if (!w->child) {
        std::string name = std::string(obs_source_get_name(w->self)) + " (engine)";
        w->child = obs_source_create_private(kind, name.c_str(), translated);
        w->childKind = kind;
        if (w->child && obs_source_active(w->self)) obs_source_inc_active(w->child);
        if (w->child && obs_source_showing(w->self)) obs_source_inc_showing(w->child);
    } else {
        obs_source_update(w->child, translated);
    }
}

void releaseChild(Wrapper* w) {
    if (!w->child) return;
    if (obs_source_active(w->self)) obs_source_dec_active(w->child);
    if (obs_source_showing(w->self)) obs_source_dec_showing(w->child);
    obs_source_release(w->child);
    w->child = nullptr;
    w->childKind = nullptr;
}

void destroyWrapper(void* data) {
    auto* w = static_cast<Wrapper*>(data);
    releaseChild(w);
    delete w;
}

uint32_t wrapperWidth(void* data) {
    auto* w = static_cast<Wrapper*>(data);
    return w->child ? obs_source_get_width(w->child) : (w->synthetic ? w->width : 0);
}

uint32_t wrapperHeight(void* data) {
    auto* w = static_cast<Wrapper*>(data);
    return w->child ? obs_source_get_height(w->child) : (w->synthetic ? w->height : 0);
}

void drawSynthetic(Wrapper* w) {
    gs_effect_t* solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t* colorParam = gs_effect_get_param_by_name(solid, "color");
    struct vec4 color;
    vec4_from_rgba(&color, kSyntheticColor);
    gs_effect_set_vec4(colorParam, &color);
    while (gs_effect_loop(solid, "Solid")) gs_draw_sprite(nullptr, 0, w->width, w->height);
    const uint32_t barWidth = w->width / 10;
    const uint64_t phase = (os_gettime_ns() / 1000000ULL) % 2000ULL;
    vec4_from_rgba(&color, 0xFFFFFFFF);
    gs_effect_set_vec4(colorParam, &color);
    gs_matrix_push();
    gs_matrix_translate3f(static_cast<float>((w->width - barWidth) * phase / 2000ULL), 0.0f, 0.0f);
    while (gs_effect_loop(solid, "Solid")) gs_draw_sprite(nullptr, 0, barWidth, w->height / 8);
    gs_matrix_pop();
}

// Whether what is drawn now lands pixel for pixel in the composed picture: into libobs's main
// texture (projected at its own size), unscaled, unrotated, at whole pixels. Not inside an effect's
// technique: the sampler is taken back afterwards with passes of the wrapper's own.
bool drawnPixelForPixel() {
    if (gs_get_effect()) return false;
    if (!gs_get_render_target() || gs_get_render_target() != obs_get_main_texture()) return false;
    struct matrix4 m;
    gs_matrix_get(&m);
    const auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-4f; };
    return m.x.x == 1.0f && m.y.y == 1.0f && m.x.y == 0.0f && m.y.x == 0.0f && whole(m.t.x) && whole(m.t.y);
}

// libobs hands a sampler set for an effect's next draw to the pixel shader of the next pass begun
// with that effect; the shader lets go of it only when it draws. libobs's X11 kinds begin their
// cursor pass even without a cursor picture (there is none before the capture's first tick while
// shown) and then draw nothing: the wrapper's sampler would stay with the shader for whatever draws
// with it next, sampled by point instead of bilinearly, and once the wrapper has freed it, bound
// freed and released a second time (heap corruption, seen at the engine's shut-down). Takes it back
// from the "Draw" pass, the one those kinds draw picture and cursor with.
void dropPendingSampler(gs_effect_t* effect) {
    gs_technique_t* draw = effect ? gs_effect_get_technique(effect, "Draw") : nullptr;
    if (!draw) return;
    const size_t passes = gs_technique_begin(draw);
    for (size_t pass = 0; pass < passes; ++pass) {
        if (!gs_technique_begin_pass(draw, pass)) continue;
        gs_shader_t* shader = gs_get_pixel_shader();
        if (gs_sparam_t* image = shader ? gs_shader_get_param_by_name(shader, "image") : nullptr)
            gs_shader_set_next_sampler(image, nullptr);
        gs_technique_end_pass(draw);
    }
    gs_technique_end(draw);
}

// libobs's capture kinds sample their picture bilinearly with the base effects. Drawn 1:1 every
// sample falls on a texel's centre, so point sampling gives the same picture; with a software
// renderer (no GPU) it saves a good part of the composition's cost.
void renderPixelForPixel(Wrapper* w) {
    gs_samplerstate_t* sampler = w->pointSampler.get();
    gs_effect_t* effects[] = {obs_get_base_effect(OBS_EFFECT_OPAQUE), obs_get_base_effect(OBS_EFFECT_DEFAULT)};
    gs_eparam_t* images[] = {
        effects[0] ? gs_effect_get_param_by_name(effects[0], "image") : nullptr,
        effects[1] ? gs_effect_get_param_by_name(effects[1], "image") : nullptr,
    };
    for (gs_eparam_t* image : images)
        if (image) gs_effect_set_next_sampler(image, sampler);
    obs_source_video_render(w->child);
    for (gs_eparam_t* image : images)
        if (image) gs_effect_set_next_sampler(image, nullptr);
    for (gs_effect_t* effect : effects) dropPendingSampler(effect);
}

// An opaque picture replaces what lies under it, so blending it changes nothing; a software renderer
// would still read and mix every pixel underneath.
void renderChild(Wrapper* w) {
    const bool opaque = w->opaque;
    if (opaque) {
        gs_blend_state_push();
        gs_enable_blending(false);
    }
    if (drawnPixelForPixel())
        renderPixelForPixel(w);
    else
        obs_source_video_render(w->child);
    if (opaque) gs_blend_state_pop();
}

void renderWrapper(void* data, gs_effect_t*) {
    auto* w = static_cast<Wrapper*>(data);
    if (w->child)
        renderChild(w);
    else if (w->synthetic)
        drawSynthetic(w);
}

void enumChild(void* data, obs_source_enum_proc_t callback, void* param) {
    auto* w = static_cast<Wrapper*>(data);
    if (w->child) callback(w->self, w->child, param);
}

// Copies the items of libobs's list `from` of `properties` into our list `to`; the text of an
// integer item is kept as given, the value converted by `convert` when there is one.
void copyIntItems(obs_property_t* from, obs_property_t* to) {
    if (!from) return;
    for (size_t n = 0; n < obs_property_list_item_count(from); ++n)
        obs_property_list_add_int(to, obs_property_list_item_name(from, n), obs_property_list_item_int(from, n));
}

// Properties of libobs's kind: of the child when there is one, else of a temporary source of that
// kind with default settings (libobs's X11 and V4L2 kinds read their instance to list devices).
obs_properties_t* engineProperties(Wrapper* w, const char* kind) {
    if (w && w->child) return obs_source_properties(w->child);
    obs_source_t* probe = obs_source_create_private(kind, "properties probe", nullptr);
    if (!probe) return nullptr;
    obs_properties_t* props = obs_source_properties(probe);
    obs_source_release(probe);
    return props;
}

// ---- "display_capture" on "xshm_input" --------------------------------------------------------

const char* displayName(void*) { return "display_capture"; }

void displayDefaults(obs_data_t* settings) {
    obs_data_set_default_int(settings, "display", 0);
    obs_data_set_default_bool(settings, "show_cursor", true);
    obs_data_set_default_int(settings, "crop_mode", 0);
}

// Insets are backing pixels: left, top, right, bottom as "manual.origin.x/y" and "manual.size.width/height".
void displayUpdate(void* data, obs_data_t* settings) {
    auto* w = static_cast<Wrapper*>(data);
    obs_data_t* x = obs_data_create();
    obs_data_set_int(x, "screen", obs_data_get_int(settings, "display"));
    obs_data_set_bool(x, "show_cursor", obs_data_get_bool(settings, "show_cursor"));
    w->opaque = !obs_data_get_bool(settings, "show_cursor");
    const bool manual = obs_data_get_int(settings, "crop_mode") == 1;
    auto inset = [&](const char* key) {
        double value = manual ? obs_data_get_double(settings, key) : 0.0;
        return value > 0 ? static_cast<long long>(std::llround(value)) : 0LL;
    };
    obs_data_set_int(x, "cut_left", inset("manual.origin.x"));
    obs_data_set_int(x, "cut_top", inset("manual.origin.y"));
    obs_data_set_int(x, "cut_right", inset("manual.size.width"));
    obs_data_set_int(x, "cut_bot", inset("manual.size.height"));
    driveChild(w, "xshm_input", x);
    obs_data_release(x);
}

void* displayCreate(obs_data_t* settings, obs_source_t* source) {
    auto* w = new Wrapper;
    w->self = source;
    displayUpdate(w, settings);
    return w;
}

obs_properties_t* displayProperties(void* data) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "display", "Display", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    obs_properties_t* engine = engineProperties(static_cast<Wrapper*>(data), "xshm_input");
    copyIntItems(obs_properties_get(engine, "screen"), list);
    obs_properties_destroy(engine);
    obs_properties_add_bool(props, "show_cursor", "Show cursor");
    obs_properties_add_int(props, "crop_mode", "Crop mode", 0, 1, 1);
    return props;
}

// ---- "window_capture" on "xcomposite_input", else on "xshm_input" ----------------------------
// libobs's window capture needs a window manager with extended hints; without one (a bare X server)
// the window's area of the screen is captured instead, following the window as it moves.

const char* windowName(void*) { return "window_capture"; }

struct WindowWrapper {
    Wrapper base;
    uint32_t window = 0;
    bool showCursor = false;
    long long insets[4] = {-1, -1, -1, -1};  // left, top, right, bottom of the screen capture
    float sinceCheck = 0.0f;
};

// One connection of our own for window geometry: xcb reports a vanished window as an error reply
// instead of Xlib's process-wide error handler.
xcb_connection_t* windowConnection() {
    static std::mutex mutex;
    static xcb_connection_t* connection = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        connection = xcb_connect(nullptr, nullptr);
    }
    return connection;
}

// The window's insets from the edges of the X screen; false when the window is gone.
bool windowInsets(uint32_t window, long long insets[4]) {
    xcb_connection_t* c = windowConnection();
    if (!window || xcb_connection_has_error(c)) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
    const bool found = geometry && origin;
    if (found) {
        insets[0] = origin->dst_x;
        insets[1] = origin->dst_y;
        insets[2] = static_cast<long long>(screen->width_in_pixels) - origin->dst_x - geometry->width;
        insets[3] = static_cast<long long>(screen->height_in_pixels) - origin->dst_y - geometry->height;
        for (int n = 0; n < 4; ++n) insets[n] = insets[n] < 0 ? 0 : insets[n];
    }
    free(geometry);
    free(origin);
    return found;
}

void driveWindowChild(WindowWrapper* w) {
    obs_data_t* x = obs_data_create();
    if (engineKindExists("xcomposite_input")) {
        // libobs names a window by "id\r\nname\r\nclass"; the id alone is enough.
        std::string window = std::to_string(w->window) + "\r\n\r\n";
        obs_data_set_string(x, "capture_window", window.c_str());
        obs_data_set_bool(x, "show_cursor", w->showCursor);
        driveChild(&w->base, "xcomposite_input", x);
    } else {
        long long insets[4];
        if (windowInsets(w->window, insets)) {
            std::copy(insets, insets + 4, w->insets);
            obs_data_set_int(x, "screen", 0);
            obs_data_set_bool(x, "show_cursor", w->showCursor);
            obs_data_set_int(x, "cut_left", insets[0]);
            obs_data_set_int(x, "cut_top", insets[1]);
            obs_data_set_int(x, "cut_right", insets[2]);
            obs_data_set_int(x, "cut_bot", insets[3]);
            driveChild(&w->base, "xshm_input", x);
        } else {
            releaseChild(&w->base);
        }
    }
    obs_data_release(x);
}

void windowUpdate(void* data, obs_data_t* settings) {
    auto* w = static_cast<WindowWrapper*>(data);
    w->window = static_cast<uint32_t>(obs_data_get_int(settings, "window"));
    w->showCursor = obs_data_get_bool(settings, "show_cursor");
    driveWindowChild(w);
}

// Follows a moved or resized window twice a second (screen-area capture only).
void windowTick(void* data, float seconds) {
    auto* w = static_cast<WindowWrapper*>(data);
    if (w->base.childKind == nullptr || std::strcmp(w->base.childKind, "xshm_input") != 0) return;
    w->sinceCheck += seconds;
    if (w->sinceCheck < 0.5f) return;
    w->sinceCheck = 0.0f;
    long long insets[4];
    if (windowInsets(w->window, insets) && !std::equal(insets, insets + 4, w->insets)) driveWindowChild(w);
}

void* windowCreate(obs_data_t* settings, obs_source_t* source) {
    auto* w = new WindowWrapper;
    w->base.self = source;
    windowUpdate(w, settings);
    return w;
}

void windowDestroy(void* data) {
    auto* w = static_cast<WindowWrapper*>(data);
    releaseChild(&w->base);
    delete w;
}

// Top-level windows that are shown, by their names.
void listWindows(obs_property_t* list) {
    if (engineKindExists("xcomposite_input")) {
        obs_properties_t* engine = engineProperties(nullptr, "xcomposite_input");
        obs_property_t* windows = obs_properties_get(engine, "capture_window");
        for (size_t n = 0; windows && n < obs_property_list_item_count(windows); ++n) {
            const char* value = obs_property_list_item_string(windows, n);
            long long id = value ? std::strtoll(value, nullptr, 10) : 0;
            if (id > 0) obs_property_list_add_int(list, obs_property_list_item_name(windows, n), id);
        }
        obs_properties_destroy(engine);
        return;
    }
    xcb_connection_t* c = windowConnection();
    if (xcb_connection_has_error(c)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int n = 0; n < xcb_query_tree_children_length(tree); ++n) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[n]), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!shown) continue;
        xcb_get_property_reply_t* title = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[n], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        std::string name = title ? std::string(static_cast<const char*>(xcb_get_property_value(title)),
                                               static_cast<size_t>(xcb_get_property_value_length(title)))
                                 : std::string();
        free(title);
        if (name.empty()) name = std::to_string(children[n]);
        obs_property_list_add_int(list, name.c_str(), children[n]);
    }
    free(tree);
}

obs_properties_t* windowProperties(void*) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "window", "Window", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    listWindows(list);
    obs_properties_add_bool(props, "show_shadow", "Show shadow");
    return props;
}

void windowEnumChild(void* data, obs_source_enum_proc_t callback, void* param) {
    enumChild(&static_cast<WindowWrapper*>(data)->base, callback, param);
}

uint32_t windowWidth(void* data) { return wrapperWidth(&static_cast<WindowWrapper*>(data)->base); }
uint32_t windowHeight(void* data) { return wrapperHeight(&static_cast<WindowWrapper*>(data)->base); }
void windowRender(void* data, gs_effect_t* effect) { renderWrapper(&static_cast<WindowWrapper*>(data)->base, effect); }

void registerWindow() {
    struct obs_source_info info = {};
    info.id = "window_capture";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.get_name = windowName;
    info.create = windowCreate;
    info.destroy = windowDestroy;
    info.update = windowUpdate;
    info.video_tick = windowTick;
    info.get_width = windowWidth;
    info.get_height = windowHeight;
    info.video_render = windowRender;
    info.enum_active_sources = windowEnumChild;
    info.enum_all_sources = windowEnumChild;
    info.get_properties = windowProperties;
    obs_register_source(&info);
}

// ---- "av_capture_input" on "v4l2_input", or the synthetic camera --------------------------------

const char* cameraName(void*) { return "av_capture_input"; }

// Whether the system has V4L2 device nodes at all: probing libobs's camera kind costs a second.
bool hasVideoDevices() {
    glob_t found = {};
    const bool any = glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

bool isSyntheticDevice(const char* device) {
    return device && std::strncmp(device, kSyntheticCameraPrefix, sizeof(kSyntheticCameraPrefix) - 1) == 0;
}

void cameraUpdate(void* data, obs_data_t* settings) {
    auto* w = static_cast<Wrapper*>(data);
    const char* device = obs_data_get_string(settings, "device");
    uint32_t width = 0, height = 0;
    const bool sized = parseResolution(obs_data_get_string(settings, "resolution"), width, height);
    if (isSyntheticDevice(device) && zvcapture::syntheticCameraCount() > 0) {
        releaseChild(w);
        w->synthetic = true;
        if (sized && width >= 640 && width <= 1920 && height >= 480 && height <= 1080) {
            w->width = width;
            w->height = height;
        }
        return;
    }
    w->synthetic = false;
    if (!device || !*device) {
        releaseChild(w);
        return;
    }
    obs_data_t* x = obs_data_create();
    obs_data_set_string(x, "device_id", device);
    if (sized) obs_data_set_int(x, "resolution", static_cast<long long>(width) << 16 | height);
    if (obs_data_has_user_value(settings, "video_format"))
        obs_data_set_int(x, "pixelformat", obs_data_get_int(settings, "video_format"));
    driveChild(w, "v4l2_input", x);
    obs_data_release(x);
}

void* cameraCreate(obs_data_t* settings, obs_source_t* source) {
    auto* w = new Wrapper;
    w->self = source;
    cameraUpdate(w, settings);
    return w;
}

obs_properties_t* cameraProperties(void* data) {
    auto* w = static_cast<Wrapper*>(data);
    obs_properties_t* props = obs_properties_create();
    obs_property_t* devices =
        obs_properties_add_list(props, "device", "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_t* resolutions =
        obs_properties_add_list(props, "resolution", "Resolution", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_property_t* formats =
        obs_properties_add_list(props, "video_format", "Video format", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (int n = 1; n <= zvcapture::syntheticCameraCount(); ++n) {
        std::string number = std::to_string(n);
        obs_property_list_add_string(devices, ("Test pattern camera " + number).c_str(),
                                     (kSyntheticCameraPrefix + number).c_str());
    }
    if (w && w->synthetic) {
        for (const char* resolution : kSyntheticResolutions)
            obs_property_list_add_string(resolutions, resolution, resolution);
        obs_property_list_add_int(formats, "I420", VIDEO_FORMAT_I420);
    }
    if (engineKindExists("v4l2_input") && (w && w->child ? true : hasVideoDevices())) {
        obs_properties_t* engine = engineProperties(w, "v4l2_input");
        obs_property_t* engineDevices = obs_properties_get(engine, "device_id");
        for (size_t n = 0; engineDevices && n < obs_property_list_item_count(engineDevices); ++n)
            obs_property_list_add_string(devices, obs_property_list_item_name(engineDevices, n),
                                         obs_property_list_item_string(engineDevices, n));
        if (w && w->child) {
            // libobs packs a resolution as width<<16 | height.
            obs_property_t* engineResolutions = obs_properties_get(engine, "resolution");
            for (size_t n = 0; engineResolutions && n < obs_property_list_item_count(engineResolutions); ++n) {
                long long packed = obs_property_list_item_int(engineResolutions, n);
                std::string text = std::to_string(packed >> 16) + "x" + std::to_string(packed & 0xFFFF);
                obs_property_list_add_string(resolutions, text.c_str(), text.c_str());
            }
            copyIntItems(obs_properties_get(engine, "pixelformat"), formats);
        }
        obs_properties_destroy(engine);
    }
    return props;
}

// ---- "coreaudio_input_capture" / "coreaudio_output_capture" on PulseAudio ----------------------

struct SoundWrapper {
    Wrapper base;
    bool output = false;
};

void forwardSound(void* param, obs_source_t*, const struct audio_data* audio, bool) {
    auto* w = static_cast<SoundWrapper*>(param);
    audio_t* engine = obs_get_audio();
    struct obs_source_audio out = {};
    for (size_t c = 0; c < MAX_AV_PLANES; ++c) out.data[c] = audio->data[c];
    out.frames = audio->frames;
    out.speakers = static_cast<enum speaker_layout>(audio_output_get_channels(engine));
    out.format = AUDIO_FORMAT_FLOAT_PLANAR;
    out.samples_per_sec = audio_output_get_sample_rate(engine);
    out.timestamp = audio->timestamp;
    obs_source_output_audio(w->base.self, &out);
}

void soundUpdate(void* data, obs_data_t* settings) {
    auto* w = static_cast<SoundWrapper*>(data);
    const char* device = obs_data_get_string(settings, "device");
    obs_data_t* x = obs_data_create();
    obs_data_set_string(x, "device_id", device && *device ? device : "default");
    const bool fresh = !w->base.child;
    driveChild(&w->base, w->output ? "pulse_output_capture" : "pulse_input_capture", x);
    obs_data_release(x);
    if (fresh && w->base.child) obs_source_add_audio_capture_callback(w->base.child, forwardSound, w);
}

void* soundCreate(obs_data_t* settings, obs_source_t* source, bool output) {
    auto* w = new SoundWrapper;
    w->base.self = source;
    w->output = output;
    soundUpdate(w, settings);
    return w;
}

void soundDestroy(void* data) {
    auto* w = static_cast<SoundWrapper*>(data);
    if (w->base.child) obs_source_remove_audio_capture_callback(w->base.child, forwardSound, w);
    releaseChild(&w->base);
    delete w;
}

obs_properties_t* soundProperties(void* data) {
    auto* w = static_cast<SoundWrapper*>(data);
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "device", "Device", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    obs_properties_t* engine = w && w->base.child ? obs_source_properties(w->base.child) : nullptr;
    obs_property_t* devices = obs_properties_get(engine, "device_id");
    for (size_t n = 0; devices && n < obs_property_list_item_count(devices); ++n)
        obs_property_list_add_string(list, obs_property_list_item_name(devices, n),
                                     obs_property_list_item_string(devices, n));
    obs_properties_destroy(engine);
    return props;
}

void soundEnumChild(void* data, obs_source_enum_proc_t callback, void* param) {
    enumChild(&static_cast<SoundWrapper*>(data)->base, callback, param);
}

// ---- "rawdata_source" and "pcm_source" ----------------------------------------------------------

const char* rawName(void*) { return "rawdata_source"; }
const char* pcmName(void*) { return "pcm_source"; }

void* rawCreate(obs_data_t*, obs_source_t* source) {
    // A frame shows as soon as it arrives: the caller paces the frames.
    obs_source_set_async_unbuffered(source, true);
    return source;
}

void* pcmCreate(obs_data_t*, obs_source_t* source) { return source; }
void noDestroy(void*) {}

// ---- registration ------------------------------------------------------------------------------

void registerWrapper(const char* id, uint32_t flags, const char* (*name)(void*),
                     void* (*create)(obs_data_t*, obs_source_t*), void (*update)(void*, obs_data_t*),
                     obs_properties_t* (*properties)(void*), void (*defaults)(obs_data_t*)) {
    struct obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = flags;
    info.get_name = name;
    info.create = create;
    info.destroy = destroyWrapper;
    info.update = update;
    info.get_width = wrapperWidth;
    info.get_height = wrapperHeight;
    info.video_render = renderWrapper;
    info.enum_active_sources = enumChild;
    info.enum_all_sources = enumChild;
    info.get_properties = properties;
    info.get_defaults = defaults;
    obs_register_source(&info);
}

void registerSound(const char* id, bool output) {
    struct obs_source_info info = {};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name =
        output ? [](void*) { return "coreaudio_output_capture"; } : [](void*) { return "coreaudio_input_capture"; };
    info.create = output ? [](obs_data_t* s, obs_source_t* src) { return soundCreate(s, src, true); }
                         : [](obs_data_t* s, obs_source_t* src) { return soundCreate(s, src, false); };
    info.destroy = soundDestroy;
    info.update = soundUpdate;
    info.enum_active_sources = soundEnumChild;
    info.enum_all_sources = soundEnumChild;
    info.get_properties = soundProperties;
    obs_register_source(&info);
}

void logAbsent(const char* kind, const char* engineKind) {
    blog(LOG_WARNING, "capture: %s is absent (the engine has no %s)", kind, engineKind);
}

}  // namespace

namespace zvcapture {

void registerLayerKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (engineKindExists("xshm_input"))
            registerWrapper("display_capture", OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW, displayName, displayCreate,
                            displayUpdate, displayProperties, displayDefaults);
        else
            logAbsent("display_capture", "xshm_input");
        if (engineKindExists("xcomposite_input") || engineKindExists("xshm_input"))
            registerWindow();
        else
            logAbsent("window_capture", "xcomposite_input");
        if (engineKindExists("v4l2_input") || syntheticCameraCount() > 0)
            registerWrapper("av_capture_input", OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW, cameraName, cameraCreate,
                            cameraUpdate, cameraProperties, nullptr);
        else
            logAbsent("av_capture_input", "v4l2_input");
        if (engineKindExists("pulse_input_capture")) registerSound("coreaudio_input_capture", false);
        if (engineKindExists("pulse_output_capture")) registerSound("coreaudio_output_capture", true);

        struct obs_source_info raw = {};
        raw.id = "rawdata_source";
        raw.type = OBS_SOURCE_TYPE_INPUT;
        raw.output_flags = OBS_SOURCE_ASYNC_VIDEO;
        raw.get_name = rawName;
        raw.create = rawCreate;
        raw.destroy = noDestroy;
        obs_register_source(&raw);

        struct obs_source_info pcm = {};
        pcm.id = "pcm_source";
        pcm.type = OBS_SOURCE_TYPE_INPUT;
        pcm.output_flags = OBS_SOURCE_AUDIO;
        pcm.get_name = pcmName;
        pcm.create = pcmCreate;
        pcm.destroy = noDestroy;
        obs_register_source(&pcm);
    });
}

}  // namespace zvcapture
