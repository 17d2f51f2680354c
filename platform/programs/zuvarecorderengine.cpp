#include "zuvarecorderengine.h"

#include <xcb/xcb.h>

#include <QFileInfo>
#include <cstdlib>
#include <cstring>

#include "zuvashowmodule.h"

namespace zvrecorder {

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kFps = 15;
constexpr int kKeyIntervalSec = 2;
constexpr int kAudioBitrate = 160;
// Output channel 0 is the scene; the speaker and the client's sources take the next ones.
constexpr uint32_t kSpeakerChannel = 1;
constexpr uint32_t kFirstInputChannel = 2;
constexpr uint32_t kChannels = 64;  // MAX_CHANNELS of libobs

void onOutputStart(void* data, calldata_t* call) {
    auto* report = static_cast<RecorderEngine::Report*>(data);
    if (*report) (*report)(static_cast<int>(calldata_int(call, "code")));
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

QString windowTitle(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8) {
    for (auto [property, type] :
         {std::pair<xcb_atom_t, xcb_atom_t>{netName, utf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
        if (property == XCB_ATOM_NONE) continue;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
        if (reply && xcb_get_property_value_length(reply) > 0) {
            QString title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                              xcb_get_property_value_length(reply));
            std::free(reply);
            return title;
        }
        std::free(reply);
    }
    return QString();
}

uint32_t searchChildren(xcb_connection_t* c, xcb_window_t parent, const QString& title, xcb_atom_t netName,
                        xcb_atom_t utf8, int depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree) return 0;
    uint32_t found = 0;
    xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // Topmost first: a title shown twice names the window in front.
    for (int n = count - 1; n >= 0 && !found; --n)
        if (windowTitle(c, children[n], netName, utf8) == title) found = children[n];
    // A window manager reparents top-level windows into its frames.
    for (int n = count - 1; n >= 0 && !found && depth > 0; --n)
        found = searchChildren(c, children[n], title, netName, utf8, depth - 1);
    std::free(tree);
    return found;
}

obs_data_t* videoSettings(int level) {
    obs_data_t* settings = obs_data_create();
    const int bitrate = bitrateForLevel(level);
    if (bitrate > 0) {
        obs_data_set_int(settings, "bitrate", bitrate);
        obs_data_set_int(settings, "max_bitrate", bitrate);
    }
    obs_data_set_bool(settings, "limit_bitrate", true);
    obs_data_set_double(settings, "max_bitrate_window", 1.5);
    obs_data_set_int(settings, "keyint_sec", kKeyIntervalSec);
    obs_data_set_string(settings, "profile", "");
    // x264's fastest preset halves the encoder's share of a core against "superfast" (bench/README.md):
    // no B-frames, one reference, the simplest motion search. A screen at 15 frames/s with a key frame
    // every two seconds loses little by it. The deblocking filter and CABAC come back on: at this fixed
    // bit rate they keep edges clean and save bits, for no cost the bench can see. Two threads rather
    // than x264's one and a half per core: a frame takes a few milliseconds, and waking a dozen
    // threads for each cost more than the work they shared.
    obs_data_set_bool(settings, "bframes", false);
    obs_data_set_string(settings, "preset", "ultrafast");
    obs_data_set_string(settings, "x264opts", "deblock=0:0 cabac=1 threads=2");
    return settings;
}

}  // namespace

int bitrateForLevel(int level) {
    switch (level) {
        case 0:
            return 1000;
        case 1:
            return 1200;
        case 2:
            return 1500;
        default:
            return 0;
    }
}

uint32_t findWindowByTitle(const QString& title) {
    if (title.isEmpty()) return 0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 0;
    }
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t window = screen ? searchChildren(c, screen->root, title, netName, utf8, 2) : 0;
    xcb_disconnect(c);
    return window;
}

RecorderEngine::RecorderEngine() = default;

RecorderEngine::~RecorderEngine() {
    if (output_) obs_output_force_stop(output_);
    releaseRecording();
    // Released sources are destroyed on the engine's own threads. The process ends without the
    // engine's teardown, so wait for them here: the screen capture's X shared-memory segment goes
    // with its source, and one left behind stays in the system until it restarts.
    if (obs_initialized()) obs_wait_for_destroy_queue();
}

bool RecorderEngine::startEngine(QString* error) {
    // Software GL draws on the engine's own thread rather than a pool of its own: cheaper for
    // one small scene. Real GPU drivers ignore it.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");
    if (!obs_startup(nullptr, nullptr, nullptr)) {
        *error = QStringLiteral("the capture engine did not start (no X display?)");
        return false;
    }
    obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");
    struct obs_audio_info audio = {};
    audio.samples_per_sec = 48000;
    audio.speakers = SPEAKERS_STEREO;
    if (!obs_reset_audio(&audio)) {
        *error = QStringLiteral("the capture engine refused its audio set-up");
        return false;
    }
    struct obs_video_info video = {};
    video.graphics_module = "libZuVa_OpenGL.so";
    video.fps_num = kFps;
    video.fps_den = 1;
    video.base_width = video.output_width = kWidth;
    video.base_height = video.output_height = kHeight;
    video.output_format = VIDEO_FORMAT_NV12;
    // On the CPU: in software GL the shader passes cost more than the CPU's conversion, and only the
    // recording consumes the frames.
    video.gpu_conversion = false;
    video.colorspace = VIDEO_CS_709;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    video.background_color = 0xff000000;
    if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
        *error = QStringLiteral("the capture engine refused its video set-up");
        return false;
    }
    obs_load_all_modules();
    return true;
}

bool RecorderEngine::setCapture(const RecordSettings& settings, QString* error) {
    obs_source_t* source = nullptr;
    obs_data_t* data = obs_data_create();
    if (settings.desktop) {
        obs_data_set_int(data, "display", settings.desktopIndex);
        // With the pointer drawn in, libobs's screen capture shows nothing at all on servers where
        // it cannot read the cursor image (Xvfb); the screen without the pointer is the safe choice.
        obs_data_set_bool(data, "show_cursor", false);
        source = obs_source_create("display_capture", "zuva_desktop", data, nullptr);
    } else {
        const uint32_t window = findWindowByTitle(settings.title);
        if (!window) {
            obs_data_release(data);
            *error = QStringLiteral("no window titled \"%1\"").arg(settings.title);
            return false;
        }
        obs_data_set_int(data, "window", window);
        obs_data_set_bool(data, "show_cursor", true);
        source = obs_source_create("window_capture", "zuva_window", data, nullptr);
    }
    obs_data_release(data);
    if (!source) {
        *error = QStringLiteral("the screen cannot be captured here");
        return false;
    }
    if (captureItem_) obs_sceneitem_remove(captureItem_);
    captureItem_ = obs_scene_add(scene_, source);
    desktop_ = settings.desktop;
    obs_source_release(source);
    // The whole capture fits the frame, its aspect kept.
    struct vec2 bounds;
    vec2_set(&bounds, kWidth, kHeight);
    obs_sceneitem_set_bounds_type(captureItem_, OBS_BOUNDS_SCALE_INNER);
    obs_sceneitem_set_bounds_alignment(captureItem_, OBS_ALIGN_CENTER);
    obs_sceneitem_set_bounds(captureItem_, &bounds);
    applyCrop();
    // The logo stays on top.
    if (logo_) {
        obs_sceneitem_t* logo = obs_scene_sceneitem_from_source(scene_, logo_);
        if (logo) {
            obs_sceneitem_set_order(logo, OBS_ORDER_MOVE_TOP);
            obs_sceneitem_release(logo);
        }
    }
    chooseVideoPath();
    return true;
}

// A whole screen of the video's size, uncropped, with no logo over it, is the picture the scene
// would compose: the engine then reads it straight from the screen and draws nothing (the scene's
// composition in software GL was the larger part of the recorder's cost). Otherwise the scene.
void RecorderEngine::chooseVideoPath() {
    if (!scene_) return;
    obs_source_t* capture = captureItem_ ? obs_sceneitem_get_source(captureItem_) : nullptr;
    const bool plainScreen = desktop_ && !logo_ && capture && crop_.left <= 0 && crop_.right <= 0 && crop_.top <= 0 &&
                             crop_.bottom <= 0 && obs_source_get_width(capture) == kWidth &&
                             obs_source_get_height(capture) == kHeight;
    const bool direct = plainScreen && zv_obs_video_from_screen(true);
    if (!direct) zv_obs_video_from_screen(false);
    obs_set_output_source(0, direct ? nullptr : obs_scene_get_source(scene_));
    screenDirect_ = direct;
}

void RecorderEngine::applyCrop() {
    if (!captureItem_) return;
    struct obs_sceneitem_crop crop = {std::max(crop_.left, 0), std::max(crop_.top, 0), std::max(crop_.right, 0),
                                      std::max(crop_.bottom, 0)};
    obs_sceneitem_set_crop(captureItem_, &crop);
}

bool RecorderEngine::startRecording(const RecordSettings& settings, Report started, Report stopped, QString* error) {
    if (output_) {
        *error = QStringLiteral("a recording is already running");
        return false;
    }
    releaseRecording();
    scene_ = obs_scene_create_private("zuva_recording");
    crop_ = settings.crop;
    if (!settings.logoPath.isEmpty() && QFileInfo(settings.logoPath).isFile()) {
        obs_data_t* data = obs_data_create();
        obs_data_set_string(data, "file", settings.logoPath.toUtf8().constData());
        logo_ = obs_source_create("image_source", "zuva_logo", data, nullptr);
        obs_data_release(data);
    }
    if (!setCapture(settings, error)) {
        releaseRecording();
        return false;
    }
    if (logo_) {
        obs_sceneitem_t* item = obs_scene_add(scene_, logo_);
        struct vec2 position;
        vec2_set(&position, kWidth - 16, 16);
        obs_sceneitem_set_alignment(item, OBS_ALIGN_TOP | OBS_ALIGN_RIGHT);
        obs_sceneitem_set_pos(item, &position);
    }
    setSpeaker(settings.speaker);

    obs_data_t* video = videoSettings(settings.level);
    video_ = obs_video_encoder_create("vt_h264_hw", "zuva_h264", video, nullptr);
    obs_data_release(video);
    obs_data_t* audio = obs_data_create();
    obs_data_set_bool(audio, "cbr", true);
    obs_data_set_int(audio, "bitrate", kAudioBitrate);
    audio_ = obs_audio_encoder_create("ffmpeg_aac", "zuva_aac", audio, 0, nullptr);
    obs_data_release(audio);
    obs_data_t* file = obs_data_create();
    obs_data_set_string(file, "path", settings.path.toUtf8().constData());
    // The muxer writes the duration into the metadata at the end. No key-frame index: FFmpeg 5.1's
    // "flvflags=add_keyframe_index" moves the file's data when it inserts the index and leaves
    // recordings of a few seconds unreadable; GStreamer seeks these files without it.
    obs_data_set_string(file, "muxer_settings", "");
    output_ = obs_output_create("ffmpeg_muxer", "zuva_file_output", file, nullptr);
    obs_data_release(file);
    if (!video_ || !audio_ || !output_) {
        *error = QStringLiteral("the encoders cannot be made here");
        output_ = nullptr;
        releaseRecording();
        return false;
    }
    obs_encoder_set_video(video_, obs_get_video());
    obs_encoder_set_audio(audio_, obs_get_audio());
    obs_output_set_video_encoder(output_, video_);
    obs_output_set_audio_encoder(output_, audio_, 0);
    started_ = std::move(started);
    stopped_ = std::move(stopped);
    signal_handler_t* handler = obs_output_get_signal_handler(output_);
    signal_handler_connect(handler, "start", onOutputStart, &started_);
    signal_handler_connect(handler, "stop", onOutputStart, &stopped_);
    if (!obs_output_start(output_)) {
        const char* reason = obs_output_get_last_error(output_);
        *error = QStringLiteral("the recording did not start") +
                 (reason && *reason ? QStringLiteral(": ") + QString::fromUtf8(reason) : QString());
        signal_handler_disconnect(handler, "start", onOutputStart, &started_);
        signal_handler_disconnect(handler, "stop", onOutputStart, &stopped_);
        releaseRecording();
        return false;
    }
    return true;
}

void RecorderEngine::stopRecording() {
    if (output_) obs_output_stop(output_);
}

void RecorderEngine::releaseRecording() {
    if (output_) {
        signal_handler_t* handler = obs_output_get_signal_handler(output_);
        signal_handler_disconnect(handler, "start", onOutputStart, &started_);
        signal_handler_disconnect(handler, "stop", onOutputStart, &stopped_);
        obs_output_release(output_);
        output_ = nullptr;
    }
    obs_encoder_release(video_);
    obs_encoder_release(audio_);
    video_ = audio_ = nullptr;
    for (AudioInput& input : inputs_) {
        obs_set_output_source(input.channel, nullptr);
        obs_source_release(input.source);
    }
    inputs_.clear();
    if (speaker_) {
        obs_set_output_source(kSpeakerChannel, nullptr);
        obs_source_release(speaker_);
        speaker_ = nullptr;
    }
    if (scene_) {
        obs_set_output_source(0, nullptr);
        obs_scene_release(scene_);
        scene_ = nullptr;
    }
    if (screenDirect_) zv_obs_video_from_screen(false);
    screenDirect_ = desktop_ = false;
    captureItem_ = nullptr;
    obs_source_release(logo_);
    logo_ = nullptr;
}

void RecorderEngine::setCrop(const Crop& crop) {
    crop_ = crop;
    applyCrop();
    chooseVideoPath();
}

bool RecorderEngine::switchToDesktop(int index, QString* error) {
    if (!scene_) return false;
    RecordSettings settings;
    settings.desktop = true;
    settings.desktopIndex = index;
    return setCapture(settings, error);
}

bool RecorderEngine::switchToWindow(const QString& title, QString* error) {
    if (!scene_) return false;
    RecordSettings settings;
    settings.title = title;
    return setCapture(settings, error);
}

void RecorderEngine::setSpeaker(const QString& device) {
    if (!scene_ || !obs_source_is_exist("coreaudio_output_capture")) return;
    obs_data_t* data = obs_data_create();
    obs_data_set_string(data, "device", device.toUtf8().constData());
    if (speaker_) {
        obs_source_update(speaker_, data);
    } else {
        speaker_ = obs_source_create("coreaudio_output_capture", "zuva_speaker", data, nullptr);
        if (speaker_) obs_set_output_source(kSpeakerChannel, speaker_);
    }
    obs_data_release(data);
}

uint32_t RecorderEngine::freeChannel() const {
    for (uint32_t channel = kFirstInputChannel; channel < kChannels; ++channel) {
        bool used = false;
        for (const AudioInput& input : inputs_) used = used || input.channel == channel;
        if (!used) return channel;
    }
    return 0;
}

void RecorderEngine::pushAudio(const QString& name, int rate, int channels, uint64_t stamp, const QByteArray& pcm) {
    if (!output_ || rate <= 0 || channels < 1 || channels > 8 || pcm.isEmpty()) return;
    auto it = inputs_.find(name);
    if (it == inputs_.end()) {
        const uint32_t channel = freeChannel();
        if (!channel) return;
        AudioInput input;
        input.channel = channel;
        input.source = obs_source_create_private("pcm_source", ("zuva_audio_" + name).toUtf8().constData(), nullptr);
        if (!input.source) return;
        obs_set_output_source(channel, input.source);
        it = inputs_.insert(name, input);
    }
    const uint64_t now = os_gettime_ns();
    uint64_t placed = now;
    if (stamp) {
        // The first block of a source sets its clock against ours; later blocks keep their spacing.
        if (!it->placed) {
            it->offset = static_cast<int64_t>(now) - static_cast<int64_t>(stamp);
            it->placed = true;
        }
        placed = static_cast<uint64_t>(static_cast<int64_t>(stamp) + it->offset);
    }
    struct obs_source_audio audio = {};
    audio.data[0] = reinterpret_cast<const uint8_t*>(pcm.constData());
    audio.frames = static_cast<uint32_t>(pcm.size() / (2 * channels));
    audio.speakers = static_cast<speaker_layout>(channels);
    audio.format = AUDIO_FORMAT_16BIT;
    audio.samples_per_sec = static_cast<uint32_t>(rate);
    audio.timestamp = placed;
    obs_source_output_audio(it->source, &audio);
}

void RecorderEngine::closeAudio(const QString& name) {
    auto it = inputs_.find(name);
    if (it == inputs_.end()) return;
    obs_set_output_source(it->channel, nullptr);
    obs_source_release(it->source);
    inputs_.erase(it);
}

}  // namespace zvrecorder
