/*
 * Sets up the capture engine's video for one preview widget, draws the engine's main view into the
 * widget's native window and tears it all down again. Either constructor makes the parts first;
 * the engine set-up then resets the video, builds the unit-square vertex buffer and creates the
 * transitions, and the first paint, resize or show with an exposed window creates the display.
 * From then on the engine's graphics thread calls RenderMain(), which reads the placement and
 * scale that ResizePreview() writes on the widget's side, so those values are atomic. Placement is
 * kept in device pixels, while scene items live in base pixels of a 1920 x 1080 canvas. Selected
 * video files have their box sent through the signal relay, and pointer moves use the resulting
 * tool rectangle to show or hide the video tool.
 */
#include "zvobs/zuvapreviewwidget.h"

#include <obs/obs-nix-platform.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "capture/zuvashowmodule.h"
#include "zvobs/monitorinfo.h"
#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvaoutputowner.h"
#include "zvobs/zuvapreviewengine.h"
#include "zvobs/zuvascenemodel.h"
#include "zvobs/zvobslaunch.h"
#include "zvobs/zvobsrecorder.h"
#include "zvobs/zvobssignal.h"
#include "zvobs/zvobsvideotool.h"

// Red ends up in the lowest byte, the reverse of QRgb's order. Opaque orange (red 255, green 128,
// blue 0) gives 0xFF0080FF.
uint32_t QColorToInt(const QColor& color) {
    return (uint32_t(color.alpha()) & 0xFF) << 24 | (uint32_t(color.blue()) & 0xFF) << 16 |
           (uint32_t(color.green()) & 0xFF) << 8 | (uint32_t(color.red()) & 0xFF);
}

namespace {
const char kVideoFailed[] = "Failed to initialize video";
}  // namespace

using namespace zvpreview;

// ---- allocation, construction, destruction ------------------------------------------------------

void* ZuVaPreviewWidget::operator new(std::size_t size) {
    void* pointer = bmalloc(size);
    // A throwing operator new must not return null, so a failed allocation becomes std::bad_alloc
    // here.
    if (!pointer) throw std::bad_alloc();
    return pointer;
}

// Memory from bmalloc() has to go back through bfree(), so this pairs with operator new above and
// neither can be changed alone.
void ZuVaPreviewWidget::operator delete(void* pointer) { bfree(pointer); }

// Does the whole set-up in one go. If the engine refuses the video, the exception leaves from
// ZuVaPreviewInit(), before the output is opened and before anything is connected to the relay;
// the destructor does not run for an object whose constructor threw.
ZuVaPreviewWidget::ZuVaPreviewWidget(const QColor& color, const ZvVideoInfo& info, OBSMode mode, QWidget* parent,
                                     const Timings& timings)
    : QWidget(parent), m_timings(timings), m_backgroundColor(color), m_videoInfo(info), m_mode(mode) {
    prepareWidget();
    const char* id = nullptr;
    // Looks for the NVENC encoder by its id; changedVideoInfo() uses the answer to decide whether
    // a width of 848 is replaced.
    for (size_t n = 0; obs_enum_encoder_types(n, &id); ++n) {
        if (id && std::strcmp(id, "ffmpeg_nvenc") == 0) {
            m_hasNvenc = true;
            break;
        }
    }
    ZuVaPreviewInit();
    m_output->open();
    connectParts(true);
    createVideoTool();
    m_hasVlc = obs_source_is_exist("vlc_source");
}

// Touches no engine video. On this path m_hasNvenc stays false, so changedVideoInfo() takes a
// width of 848 as given.
ZuVaPreviewWidget::ZuVaPreviewWidget(OBSMode mode, QWidget* parent, const Timings& timings)
    : QWidget(parent), m_timings(timings), m_mode(mode) {
    prepareWidget();
}

// Finishes a widget made by the second constructor and can throw like the first one. It is meant
// to run once: another call would connect the relay signals again, so each would arrive twice, and
// would create a second video tool.
void ZuVaPreviewWidget::initObs(const QColor& color, const ZvVideoInfo& info) {
    m_backgroundColor = color;
    m_videoInfo = info;
    ZuVaPreviewInit();
    m_output->open();
    connectParts(false);
    createVideoTool();
}

ZuVaPreviewWidget::~ZuVaPreviewWidget() {
    // First, so the graphics thread draws nothing of what goes below.
    if (m_display) obs_display_remove_draw_callback(m_display, RenderMain, this);
    // The taps stop while the output and the scenes they were built on still exist. The relay
    // holds a plain pointer to the tap hub, so its audio callback is cleared before the hub is
    // destroyed.
    m_taps->stopAll();
    ZvObsSignal::instance()->setAudioCallback(nullptr, nullptr);
    m_output->close();
    // Must come before m_sources.reset(): the hook installed in makeParts() calls
    // m_sources->unwatch() when a source goes.
    clearScenes();
    m_taps.reset();
    if (m_box) {
        // Graphics objects may only be destroyed inside the graphics context, hence the enter and
        // leave pair.
        obs_enter_graphics();
        gs_vertexbuffer_destroy(m_box);
        obs_leave_graphics();
        m_box = nullptr;
    }
    EnableOSXVSync(true);
    // Gives back the one reference held for an item being stretched when the widget goes in the
    // middle of a drag.
    if (m_stretchItem) obs_sceneitem_release(m_stretchItem);
    m_stretchItem = nullptr;
    // The registry was built on the scene model, so it goes first.
    m_sources.reset();
    m_scenes.reset();
    if (m_display) obs_display_destroy(m_display);
    m_display = nullptr;
}

// Shared by both constructors. The parts are made first, so no event or shortcut set up below can
// find them null.
void ZuVaPreviewWidget::prepareWidget() {
    makeParts();
    // Together with the null paint engine, these attributes keep Qt from painting or clearing the
    // area the engine draws into. WA_NativeWindow gives the widget a window of its own, whose id
    // CreateDisplay() hands to the engine.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NativeWindow);
    // Moves must arrive with no button pressed too, since the video tool appears on hovering.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &ZuVaPreviewWidget::on_preview_customContextMenuRequested);
    const std::pair<QKeySequence, void (ZuVaPreviewWidget::*)()> keys[] = {
        {QKeySequence(Qt::Key_Up), &ZuVaPreviewWidget::NudgeUp},
        {QKeySequence(Qt::Key_Down), &ZuVaPreviewWidget::NudgeDown},
        {QKeySequence(Qt::Key_Left), &ZuVaPreviewWidget::NudgeLeft},
        {QKeySequence(Qt::Key_Right), &ZuVaPreviewWidget::NudgeRight},
        {QKeySequence(Qt::Key_Delete), &ZuVaPreviewWidget::on_actionRemoveSource_triggered}};
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(key.first, this);
        // The keys work while the widget's top-level window is active, even if another child has
        // the focus. Two previews in one window would make each key ambiguous, and Qt then emits
        // activatedAmbiguously instead of activated.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.second);
    }
}

// The order follows the dependencies: the registry takes the scene model, and the tap hub takes
// both the scene model and the output owner.
void ZuVaPreviewWidget::makeParts() {
    m_scenes = std::make_unique<ZuVaSceneModel>();
    m_sources = std::make_unique<ZuVaSourceRegistry>(this, *m_scenes, m_timings,
                                                     [this](obs_scene_item* item) { SetSelectItem(item); });
    // Keeps the registry's watches in step with the scene model, so a source that is going away is
    // no longer followed.
    m_scenes->setSourceGoing([this](const QString& name) { m_sources->unwatch(name); });
    m_output = std::make_unique<ZuVaOutputOwner>();
    m_taps = std::make_unique<ZuVaTapHub>(*m_scenes, *m_output);
    // Direct: each signal leaves the widget on the thread the part emits it on, as before the split.
    const auto direct = Qt::DirectConnection;
    // With a direct connection the widget's own signal may leave on an engine thread. Receivers
    // living on the GUI thread should use an automatic or queued connection, or their slots will
    // run on that engine thread.
    connect(m_output.get(), &ZuVaOutputOwner::recordeFailed, this, &ZuVaPreviewWidget::recordeFailed, direct);
    connect(m_output.get(), &ZuVaOutputOwner::streamFailed, this, &ZuVaPreviewWidget::streamFailed, direct);
    connect(m_output.get(), &ZuVaOutputOwner::recordeSuccess, this, &ZuVaPreviewWidget::recordeSuccess, direct);
    connect(m_output.get(), &ZuVaOutputOwner::streamSuccess, this, &ZuVaPreviewWidget::streamSuccess, direct);
    connect(m_taps.get(), &ZuVaTapHub::videoDataChanged, this, &ZuVaPreviewWidget::videoDataChanged, direct);
    connect(m_taps.get(), &ZuVaTapHub::videoImageChanged, this, &ZuVaPreviewWidget::videoImageChanged, direct);
    connect(m_taps.get(), &ZuVaTapHub::thumbVideoDataChanged, this, &ZuVaPreviewWidget::thumbVideoDataChanged, direct);
    connect(m_taps.get(), &ZuVaTapHub::thumbVideoImageChanged, this, &ZuVaPreviewWidget::thumbVideoImageChanged,
            direct);
    connect(m_taps.get(), &ZuVaTapHub::wholeVideoImageChanged, this, &ZuVaPreviewWidget::wholeVideoImageChanged,
            direct);
    connect(m_taps.get(), &ZuVaTapHub::audioFrameCallback, this, &ZuVaPreviewWidget::audioFrameCallback, direct);
}

// The relay is shared, and these connections are automatic: a signal emitted on another thread is
// queued to the widget's thread. Only the first constructor passes true; after initObs() the
// relay's sound and camera failures do not reach this widget.
void ZuVaPreviewWidget::connectParts(bool full) {
    ZvObsSignal* relay = ZvObsSignal::instance();
    connect(relay, &ZvObsSignal::signalPlayCallback, this, &ZuVaPreviewWidget::onPlayCallBack);
    connect(relay, &ZvObsSignal::sliderPosChanged, this, &ZuVaPreviewWidget::onSliderPosChanged);
    if (!full) return;
    connect(relay, &ZvObsSignal::audioFrameCallback, this, &ZuVaPreviewWidget::audioFrameCallback);
    connect(relay, &ZvObsSignal::openCameraFailed, this, &ZuVaPreviewWidget::onOpenCameraFailed);
    relay->setAudioCallback(&ZuVaTapHub::audioHandler, m_taps.get());
}

void ZuVaPreviewWidget::createVideoTool() {
    m_videoTool = new ZvObsVideoTool(this);
    connect(m_videoTool, &ZvObsVideoTool::startVideo, this, &ZuVaPreviewWidget::onStartVideo);
    // The tool counts seconds; seeks are in milliseconds.
    connect(m_videoTool, &ZvObsVideoTool::videoSeekChanged, this,
            [this](int seconds) { onVideoSeekChanged(seconds * 1000); });
}

// True does not mean ready. A start-up launched here, or one still running, also gives true; use
// isCanObs() to learn whether the engine can be used.
bool ZuVaPreviewWidget::initObsModules() {
    ZvObsLaunch* launch = ZvObsLaunch::instance();
    if (!launch->hasStarted()) {
        launch->launch(nullptr, [](bool) {});
        return true;
    }
    // Still running gives true, ended gives its result, so false comes only from a start-up that
    // ended and failed.
    return !launch->hasEnded() || launch->result();
}

bool ZuVaPreviewWidget::isCanObs() {
    ZvObsLaunch* launch = ZvObsLaunch::instance();
    return launch->hasEnded() && launch->result();
}

void EnableOSXVSync(bool enable) {
    // The window server switch exists on one other desktop system only; X11 has nothing to switch.
    Q_UNUSED(enable);
}

void ZuVaPreviewWidget::ZuVaPreviewInit() {
    // An engine nobody started is started through the shared launch; the widget then needs it to
    // have ended before it can reset the video (its creator waits for it, as the video page does).
    if (!obs_initialized() && !ZvObsLaunch::instance()->hasStarted()) initObsModules();
    EnableOSXVSync(false);
    // Has to come first, as the vertex buffer and the transitions need the graphics set up by this
    // reset. If it throws, neither is made.
    resetVideoOrThrow();
    InitPrimitives();
    CreateDefaultScene();
}

void ZuVaPreviewWidget::resetVideoOrThrow() {
    std::vector<MonitorInfo> screens;
    GetMonitors(screens);  // read before the reset, as the engine's set-up expects; not used
    struct obs_video_info video = {};
    video.graphics_module = "libZuVa_OpenGL.so";
    video.fps_num = uint32_t(m_videoInfo.fps);
    video.fps_den = 1;
    // The canvas is fixed; only the output size follows the caller. Scene coordinates therefore
    // stay the same whatever size is recorded or streamed.
    video.base_width = 1920;
    video.base_height = 1080;
    // A requested width of 848 becomes 1280 x 720 whatever the height, so 848 x 480 is output as
    // 1280 x 720. Other sizes pass unchanged.
    const bool wide848 = m_videoInfo.width == 848;
    video.output_width = wide848 ? 1280 : uint32_t(m_videoInfo.width);
    video.output_height = wide848 ? 720 : uint32_t(m_videoInfo.height);
    video.output_format = VIDEO_FORMAT_NV12;
    video.adapter = 0;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_601;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    video.background_color = QColorToInt(m_backgroundColor);
    qInfo() << "color value:" << video.background_color;
    ZvObsLaunch* launch = ZvObsLaunch::instance();
    // While a start-up is still running the reset is not even attempted and the call throws at
    // once, so the creator has to wait for the launch to end.
    const bool starting = launch->hasStarted() && !launch->hasEnded();
    if (starting || obs_reset_video(&video) != 0) throw std::runtime_error(kVideoFailed);
    ResizePreview(1920, 1080);
    // Stores the size really used, so that getVideoSize() reports 1280 x 720 after a request for
    // 848 x 480. After a throw the requested size remains.
    m_videoInfo.width = int(video.output_width);
    m_videoInfo.height = int(video.output_height);
}

void ZuVaPreviewWidget::InitPrimitives() {
    obs_enter_graphics();
    // A repeated call replaces the buffer instead of leaking the old one.
    if (m_box) gs_vertexbuffer_destroy(m_box);
    // Five points walk round the unit square and return to the start. Drawn as a line strip they
    // give a closed outline; as a triangle strip, the first and last triangles cover the two
    // halves of the square. Callers scale it to the size they need.
    gs_render_start(true);
    gs_vertex2f(0.0f, 0.0f);
    gs_vertex2f(0.0f, 1.0f);
    gs_vertex2f(1.0f, 1.0f);
    gs_vertex2f(1.0f, 0.0f);
    gs_vertex2f(0.0f, 0.0f);
    m_box = gs_render_save();
    obs_leave_graphics();
}

// Makes no scene: it creates each transition type that has no settings and puts the fade into
// output channel 0.
void ZuVaPreviewWidget::CreateDefaultScene() {
    const char* id = nullptr;
    for (size_t n = 0; obs_enum_transition_types(n, &id); ++n) {
        if (obs_is_source_configurable(id)) continue;
        const char* name = obs_source_get_display_name(id);
        obs_source_t* transition = obs_source_create_private(id, name ? name : id, nullptr);
        if (!transition) continue;
        if (std::strcmp(id, "fade_transition") == 0) obs_set_output_source(0, transition);
        // Drops the creation reference. The fade lives on because the output channel holds its
        // own; the others end here.
        obs_source_release(transition);
    }
}

void ZuVaPreviewWidget::changedVideoInfo(const ZvVideoInfo& info) {
    m_videoInfo = info;
    qInfo() << "size:" << info.fps << info.width << info.height;
    if (!obs_get_video()) qInfo() << "get video failed";
    struct obs_video_info video = {};
    // Starts from the running settings, so canvas size, pixel format and colour space are kept and
    // only frame rate and output size change. Without a running video there is nothing to start
    // from.
    if (!obs_get_video_info(&video)) return;
    video.fps_num = uint32_t(info.fps);
    video.fps_den = 1;
    // Unlike the first set-up, this replaces a width of 848 only when the NVENC encoder was found.
    const bool wide848 = m_hasNvenc && info.width == 848;
    video.output_width = wide848 ? 1280 : uint32_t(info.width);
    video.output_height = wide848 ? 720 : uint32_t(info.height);
    // The engine refuses a reset while its video is in use, for example by a running output; the
    // preview placement is then left alone.
    const int result = obs_reset_video(&video);
    qInfo() << "size3333:" << info.fps << info.width << info.height << result;
    if (result != 0) return;
    if (wide848) {
        m_videoInfo.width = 1280;
        m_videoInfo.height = 720;
    }
    ResizePreview(video.base_width, video.base_height);
}

// Fits a canvas of cx by cy into the widget, centred and with its aspect kept. For an 800 x 600
// widget at ratio 1 and a 1920 x 1080 canvas, the widget is the narrower shape, so the width
// decides: scale 800/1920, picture 800 x 450, placed at x 0 and y 75.
void ZuVaPreviewWidget::ResizePreview(unsigned int cx, unsigned int cy) {
    // A zero side would divide by zero below; the earlier placement stays.
    if (cx == 0 || cy == 0) return;
    const qreal ratio = devicePixelRatioF();
    const int width = qRound(this->width() * ratio);
    const int height = qRound(this->height() * ratio);
    m_deviceWidth = width;
    m_deviceHeight = height;
    if (width <= 0 || height <= 0) return;
    const double windowAspect = double(width) / double(height);
    const double baseAspect = double(cx) / double(cy);
    int pictureWidth, pictureHeight;
    float scale;
    if (windowAspect > baseAspect) {
        scale = float(height) / float(cy);
        pictureWidth = int(height * baseAspect);
        pictureHeight = height;
    } else {
        scale = float(width) / float(cx);
        pictureWidth = width;
        pictureHeight = int(width / baseAspect);
    }
    m_previewScale = scale;
    m_previewCX = pictureWidth;
    m_previewCY = pictureHeight;
    m_previewX = width / 2 - pictureWidth / 2;
    m_previewY = height / 2 - pictureHeight / 2;
}

// ---- display and drawing --------------------------------------------------------------------------

void ZuVaPreviewWidget::CreateDisplay() {
    // Called from paint, resize and show, and does its work once. Before the window is exposed
    // there is nothing to draw on, so a later event tries again.
    if (m_display || !windowHandle() || !windowHandle()->isExposed()) return;
    const qreal ratio = devicePixelRatioF();
    struct gs_init_data init = {};
    init.cx = uint32_t(qRound(width() * ratio));
    init.cy = uint32_t(qRound(height() * ratio));
    init.format = static_cast<gs_color_format>(3);
    init.zsformat = GS_ZS_NONE;
    init.window.id = uint32_t(winId());
    init.window.display = obs_get_nix_platform_display();
    m_display = obs_display_create(&init, 0x0027272A);
    if (!m_display) return;
    obs_display_add_draw_callback(m_display, RenderMain, this);
    uint32_t cx = 0, cy = 0;
    if (engineBaseSize(cx, cy)) ResizePreview(cx, cy);
}

// Runs on the engine's graphics thread for each frame of the display; data is the widget given
// when the callback was added, which is why the destructor removes the callback before anything
// else.
void ZuVaPreviewWidget::RenderMain(void* data, unsigned int, unsigned int) {
    auto* widget = static_cast<ZuVaPreviewWidget*>(data);
    struct obs_video_info video = {};
    if (!obs_get_video_info(&video)) return;
    ++widget->m_renderedFrames;
    const float scale = widget->m_previewScale;
    widget->m_previewCX = int(video.base_width * scale);
    widget->m_previewCY = int(video.base_height * scale);
    const int x = widget->m_previewX, y = widget->m_previewY;
    gs_viewport_push();
    gs_projection_push();
    // Within the picture's viewport one unit is one base pixel, so the main view is scaled to the
    // preview by the projection alone.
    gs_ortho(0.0f, float(video.base_width), 0.0f, float(video.base_height), -100.0f, 100.0f);
    gs_set_viewport(x, y, widget->m_previewCX, widget->m_previewCY);
    widget->DrawBackdrop(float(video.base_width), float(video.base_height));
    obs_render_main_view();
    gs_load_vertexbuffer(nullptr);
    // For the editing marks one unit is one device pixel and the origin is the picture's corner.
    // With the picture at y 75 in a widget 600 high, the vertical range is -75 to 525, so marks
    // can also be drawn in the margins around the picture.
    const float right = float(widget->m_deviceWidth - x), bottom = float(widget->m_deviceHeight - y);
    gs_ortho(float(-x), right, float(-y), bottom, -100.0f, 100.0f);
    gs_reset_viewport();
    widget->DrawSceneEditing();
    gs_projection_pop();
    gs_viewport_pop();
}

void ZuVaPreviewWidget::DrawBackdrop(float cx, float cy) {
    if (!m_box) return;
    gs_effect_t* solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t* color = gs_effect_get_param_by_name(solid, "color");
    gs_technique_t* tech = gs_effect_get_technique(solid, "Solid");
    vec4 colour;
    // Alpha is fixed at 1, so a translucent background colour still fills the canvas solidly.
    vec4_set(&colour, float(m_backgroundColor.redF()), float(m_backgroundColor.greenF()),
             float(m_backgroundColor.blueF()), 1.0f);
    gs_effect_set_vec4(color, &colour);
    gs_technique_begin(tech);
    gs_technique_begin_pass(tech, 0);
    gs_matrix_push();
    gs_matrix_identity();
    // Stretches the unit square over the canvas; the push and pop around it keep the scale from
    // reaching the main view.
    gs_matrix_scale3f(cx, cy, 1.0f);
    gs_load_vertexbuffer(m_box);
    gs_draw(GS_TRISTRIP, 0, 0);
    gs_matrix_pop();
    gs_technique_end_pass(tech);
    gs_technique_end(tech);
    gs_load_vertexbuffer(nullptr);
}

namespace {

// Whether the item's box can be taken back: each unit-square corner returns within 0.01.
bool boxInvertible(const matrix4& box) {
    matrix4 inverse;
    matrix4_inv(&inverse, &box);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& corner : corners) {
        vec3 point, back;
        vec3_set(&point, corner[0], corner[1], 0.0f);
        vec3_transform(&back, &point, &box);
        vec3_transform(&back, &back, &inverse);
        // An item scaled to zero width maps the corners (0, 0) and (1, 0) to one point, so no
        // inverse can bring both back and the test fails.
        if (std::fabs(back.x - point.x) > 0.01f || std::fabs(back.y - point.y) > 0.01f) return false;
    }
    return true;
}

}  // namespace

void ZuVaPreviewWidget::DrawSceneEditing() {
    // Runs on the engine's graphics thread: the current scene is taken with a reference of its own.
    obs_source_t* sceneSource = m_scenes->currentSceneRef();
    if (!sceneSource) return;
    obs_scene_t* scene = obs_scene_from_source(sceneSource);
    if (scene && m_box) {
        gs_effect_t* solid = obs_get_base_effect(OBS_EFFECT_SOLID);
        gs_eparam_t* color = gs_effect_get_param_by_name(solid, "color");
        gs_technique_t* tech = gs_effect_get_technique(solid, "Solid");
        vec4 colour;
        vec4_set(&colour, 1.5f, 0.6f, 0.4f, 1.0f);
        gs_effect_set_vec4(color, &colour);
        // The pass stays open across the enumeration, so drawSelection() needs only to load and
        // draw its shapes.
        gs_technique_begin(tech);
        gs_technique_begin_pass(tech, 0);
        obs_scene_enum_items(
            scene,
            [](obs_scene_t*, obs_sceneitem_t* item, void* param) {
                auto* widget = static_cast<ZuVaPreviewWidget*>(param);
                if (obs_sceneitem_selected(item)) widget->drawSelection(item);
                // Returning true continues with the next item; several may be selected.
                return true;
            },
            this);
        gs_load_vertexbuffer(nullptr);
        gs_technique_end_pass(tech);
        gs_technique_end(tech);
    }
    // Balances currentSceneRef(), also when no marks were drawn.
    obs_source_release(sceneSource);
}

// Must be called inside the open solid pass of DrawSceneEditing(), with m_box present. Draws four
// corner handles and the outline, then reports where the item is.
void ZuVaPreviewWidget::drawSelection(obs_scene_item* item) {
    matrix4 box;
    obs_sceneitem_get_box_transform(item, &box);
    // A collapsed item gets no marks and reports no box.
    if (!boxInvertible(box)) return;
    const float scale = m_previewScale;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& corner : corners) {
        vec3 point;
        vec3_set(&point, corner[0], corner[1], 0.0f);
        vec3_transform(&point, &point, &box);
        // Only the position is scaled, not the square, so handles stay 5 device pixels wide at
        // each preview scale. A bottom right corner at (800, 450) gets a handle from (795, 445) to
        // (800, 450).
        vec3_mulf(&point, &point, scale);
        // A 5 x 5 square inside the box at each corner.
        point.x -= corner[0] * 5.0f;
        point.y -= corner[1] * 5.0f;
        gs_matrix_push();
        gs_matrix_translate3f(point.x, point.y, 0.0f);
        gs_matrix_scale3f(5.0f, 5.0f, 1.0f);
        gs_load_vertexbuffer(m_box);
        gs_draw(GS_TRISTRIP, 0, 0);
        gs_matrix_pop();
    }
    gs_matrix_push();
    // The later call acts on the points first: the box turns the unit square into the item's shape
    // in base pixels, and the scale then takes it to device pixels.
    gs_matrix_scale3f(scale, scale, 1.0f);
    gs_matrix_mul(&box);
    gs_load_vertexbuffer(m_box);
    gs_draw(GS_LINESTRIP, 0, 0);
    gs_matrix_pop();
    obs_source_t* source = obs_sceneitem_get_source(item);
    const QByteArray name = nameOf(source).toUtf8();
    // Any other selected item posts a box of 1 x 1 at the origin, which leaves practically no area
    // to hover over.
    if (isMediaKind(kindOf(source)) && obs_sceneitem_is_top(item, true))
        reportMediaBox(item);
    else
        ZvObsSignal::instance()->postSliderPos(name.constData(), 0, 0, 1, 1);
}

// Where a video file's box is on the widget, for the video tool.
void ZuVaPreviewWidget::mediaBoxPass(obs_scene* scene) {
    for (obs_sceneitem_t* item : m_scenes->itemsOf(scene)) {
        // Items that are neither locked nor a logo are passed over here.
        if (!itemLocked(item) && !itemIsLogo(item)) continue;
        if (!isMediaKind(kindOf(obs_sceneitem_get_source(item)))) continue;
        obs_sceneitem_is_top(item, true);
        reportMediaBox(item);
    }
}

// Turns the item's box into device pixels of the widget. With the picture 800 x 450 at (0, 75), an
// item at base (960, 540) sized 480 x 270 is reported at (400, 300) as 200 x 112, the fraction
// being cut off. The diagonal entries used for the size equal width and height only for an item
// that is not rotated.
void ZuVaPreviewWidget::reportMediaBox(obs_scene_item* item) {
    uint32_t width = 0, height = 0;
    if (!engineBaseSize(width, height)) return;
    matrix4 box;
    obs_sceneitem_get_box_transform(item, &box);
    const float sx = float(m_previewCX) / float(width), sy = float(m_previewCY) / float(height);
    const QByteArray name = nameOf(obs_sceneitem_get_source(item)).toUtf8();
    ZvObsSignal::instance()->postSliderPos(name.constData(), int(box.t.x * sx + m_previewX),
                                           int(box.t.y * sy + m_previewY), int(box.x.x * sx), int(box.y.y * sy));
}

void ZuVaPreviewWidget::paintEvent(QPaintEvent* event) {
    // Paints nothing itself; a paint event is simply one of the moments at which the window may
    // have become exposed.
    CreateDisplay();
    QWidget::paintEvent(event);
}

void ZuVaPreviewWidget::resizeEvent(QResizeEvent* event) {
    CreateDisplay();
    if (isVisible() && m_display) {
        const qreal ratio = devicePixelRatioF();
        // The engine's surface is sized in device pixels: 640 x 360 at ratio 1.5 becomes 960 x
        // 540.
        obs_display_resize(m_display, uint32_t(qRound(width() * ratio)), uint32_t(qRound(height() * ratio)));
    }
    uint32_t cx = 0, cy = 0;
    // Refits the picture even without a display, so the placement is right once one is created.
    // Without engine video there is no canvas size and the step is skipped.
    if (engineBaseSize(cx, cy)) ResizePreview(cx, cy);
    QWidget::resizeEvent(event);
}

void ZuVaPreviewWidget::showEvent(QShowEvent* event) {
    CreateDisplay();
    uint32_t cx = 0, cy = 0;
    if (engineBaseSize(cx, cy)) ResizePreview(cx, cy);
    QWidget::showEvent(event);
    move(3, 3);
    if (m_videoTool) {
        m_videoTool->setToolFixWidth(width());
        // The tool is placed in global coordinates, so it does not follow the widget by itself and
        // is positioned again on later moves.
        m_videoTool->move(mapToGlobal(QPoint(0, 0)));
    }
}

void ZuVaPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    dragSelected(event);
    // The video tool shows while the pointer is over the reported media box.
    if (m_toolArmed && m_videoTool) {
        const qreal ratio = devicePixelRatioF();
        // The event is in logical pixels and the tool rectangle in device pixels; at ratio 1.5 the
        // point (100, 40) is tested as (150, 60).
        const QPoint device(qRound(event->localPos().x() * ratio), qRound(event->localPos().y() * ratio));
        if (m_toolRect.contains(device)) {
            // The play state is refreshed before the tool appears, so its button matches the
            // playback.
            m_videoTool->setVideoStatus(getVideoIsStarted());
            m_videoTool->setToolFixWidth(width());
            m_videoTool->move(mapToGlobal(QPoint(0, 0)) - QPoint(3, 3));
            m_videoTool->show();
            m_videoTool->raise();
        } else {
            m_videoTool->hide();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void ZuVaPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    else
        QWidget::mouseDoubleClickEvent(event);
}

void ZuVaPreviewWidget::setObsLogHandle(void (*handler)(int, const char*, va_list, void*), void* param) {
    // The engine has one log handler for the whole process, so this replaces it for other users of
    // the engine too, and it stays set after the widget is gone; param has to live as long.
    base_set_log_handler(handler, param);
}
