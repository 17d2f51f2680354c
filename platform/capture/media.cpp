// The entry points beyond libobs: existence of kinds, media pause/seek, raw frames, the top-item
// test, and the play and audio-frame callbacks of media sources kept in their settings.
#include <obs/media-io/audio-io.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layerstate.h"
#include "zuvashowmodule.h"

namespace {

// The setters at the end store function pointers under these keys and attachMediaCallbacks reads
// them back, so both sides must keep the same integer form.
const char kPlayCallbackKey[] = "zv.play_callback";
const char kAudioFrameCallbackKey[] = "zv.audio_frame_callback";
const uint64_t kProgressPeriodNs = 1000000000ULL;

bool isMediaKind(const char* kind) {
    return kind && (std::strcmp(kind, "ffmpeg_source") == 0 || std::strcmp(kind, "vlc_source") == 0);
}

// One media source whose settings carry callbacks. Lives from the first create/update with callbacks
// until the source's "destroy" signal.
struct MediaTap {
    // Weak, because a strong reference held here would keep the source alive, and the "destroy"
    // signal that frees the tap would not come.
    obs_weak_source_t* weak = nullptr;
    std::atomic<obs_media_play_callback_t> play{nullptr};
    std::atomic<obs_media_audio_frame_callback_t> audio{nullptr};
    std::string name;            // guarded by tapsMutex
    uint64_t lastReportNs = 0;   // graphics thread only
    bool audioAttached = false;  // guarded by tapsMutex
};

// Never destroyed: the engine's threads may still tick while the process exits.
std::mutex& tapsMutex = *new std::mutex;
std::map<obs_source_t*, std::unique_ptr<MediaTap>>& taps =
    *new std::map<obs_source_t*, std::unique_ptr<MediaTap>>;  // guarded by tapsMutex

template <typename T>
T callbackFrom(obs_data_t* settings, const char* key) {
    return reinterpret_cast<T>(static_cast<intptr_t>(obs_data_get_int(settings, key)));
}

// Must not take tapsMutex: attachMediaCallbacks holds it while adding this callback, which needs
// the lock libobs holds during this call, so the two would be taken in opposite orders. The
// callback pointer is atomic for that reason.
void onAudio(void* param, obs_source_t*, const struct audio_data* audio, bool) {
    auto* tap = static_cast<MediaTap*>(param);
    obs_media_audio_frame_callback_t fn = tap->audio.load();
    if (!fn || !audio || audio->frames == 0) return;
    // The engine mixes float planar audio at its own rate and layout.
    audio_t* output = obs_get_audio();
    const int channels = static_cast<int>(audio_output_get_channels(output));
    const int rate = static_cast<int>(audio_output_get_sample_rate(output));
    const int frames = static_cast<int>(audio->frames);
    // Interleaved: channel c of frame n goes to n * channels + c, so in stereo the right sample of
    // frame 3 lands at index 7.
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int c = 0; c < channels; ++c) {
        const float* plane = reinterpret_cast<const float*>(audio->data[c]);
        for (int n = 0; n < frames; ++n) {
            // A missing plane becomes silence. The clamp keeps the conversion within int16_t: 1.5
            // becomes 1.0 and then 32767, and 0.5 becomes 16383.
            float value = plane ? plane[n] : 0.0f;
            if (value > 1.0f) value = 1.0f;
            if (value < -1.0f) value = -1.0f;
            pcm[static_cast<size_t>(n) * channels + c] = static_cast<int16_t>(value * 32767.0f);
        }
    }
    // The size is in bytes: 480 stereo frames are 960 samples, 1920 bytes. The buffer is freed
    // when onAudio returns, so the callback must copy what it keeps.
    fn(rate, channels, frames, AUDIO_FORMAT_16BIT, static_cast<int>(pcm.size() * sizeof(int16_t)),
       reinterpret_cast<const uint8_t*>(pcm.data()));
}

// The "destroy" signal comes before the source's own destroy stops its media thread: the audio
// callback is removed first (libobs runs capture callbacks under the lock that removal takes), so no
// call reaches the tap once it is freed.
void onDestroy(void* param, calldata_t* data) {
    obs_source_t* source = static_cast<obs_source_t*>(calldata_ptr(data, "source"));
    std::unique_ptr<MediaTap> gone;
    {
        std::lock_guard<std::mutex> lock(tapsMutex);
        auto found = taps.find(source);
        if (found == taps.end() || found->second.get() != param) return;
        gone = std::move(found->second);
        taps.erase(found);
    }
    // Done after tapsMutex is released: the removal waits for an audio callback in progress, and
    // client code in that callback may itself be waiting for tapsMutex in an update.
    if (gone->audioAttached) obs_source_remove_audio_capture_callback(source, onAudio, gone.get());
    obs_weak_source_release(gone->weak);
}

// What a report needs once tapsMutex is released: `source` is a strong reference that onTick gives
// back after the call, and the name is a copy because an update may change the tap's.
struct DueReport {
    obs_source_t* source;
    obs_media_play_callback_t fn;
    std::string name;
};

// Graphics thread, once per frame: progress of every playing media source with a play callback.
void onTick(void*, float) {
    const uint64_t now = os_gettime_ns();
    // Reports are gathered under the lock and made after it, so a callback may call
    // zv_obs_source_update, which takes tapsMutex again.
    std::vector<DueReport> due;
    {
        std::lock_guard<std::mutex> lock(tapsMutex);
        for (auto& entry : taps) {
            MediaTap& tap = *entry.second;
            obs_media_play_callback_t fn = tap.play.load();
            if (!fn || now - tap.lastReportNs < kProgressPeriodNs) continue;
            obs_source_t* source = obs_weak_source_get_source(tap.weak);
            if (!source) continue;
            if (obs_source_media_get_state(source) != OBS_MEDIA_STATE_PLAYING) {
                obs_source_release(source);
                continue;
            }
            // Set just for a playing source, so one that was paused for longer than the period
            // reports on the first tick that finds it playing again.
            tap.lastReportNs = now;
            due.push_back({source, fn, tap.name});
        }
    }
    for (DueReport& report : due) {
        // libobs counts in milliseconds and the callback gets whole seconds, rounded down: 12700
        // becomes 12.
        int position = static_cast<int>(obs_source_media_get_time(report.source) / 1000);
        int duration = static_cast<int>(obs_source_media_get_duration(report.source) / 1000);
        report.fn(position, duration, report.name.c_str());
        obs_source_release(report.source);
    }
}

}  // namespace

namespace zvcapture {

// libobs registers later versions of a kind as "<kind>_v<N>" ("text_ft2_source_v2",
// "chroma_key_filter_v2"); the client names the kind without the version and gets the latest.
std::string installedKind(const char* kind) {
    std::string found;
    if (!obs_initialized()) return found;
    int foundVersion = -1;
    const size_t length = std::strlen(kind);
    bool (*lists[])(size_t, const char**) = {obs_enum_source_types, obs_enum_filter_types, obs_enum_transition_types};
    for (auto list : lists) {
        const char* id = nullptr;
        for (size_t n = 0; list(n, &id); ++n) {
            if (std::strncmp(id, kind, length) != 0) continue;
            // Stays -1, and so loses, for an id that merely begins with the same letters. The
            // plain name counts as version 1, so a "_v2" wins over it in whatever order the lists
            // give them.
            int version = -1;
            if (id[length] == '\0')
                version = 1;
            else if (std::strncmp(id + length, "_v", 2) == 0 && id[length + 2] >= '0' && id[length + 2] <= '9')
                version = std::atoi(id + length + 2);
            if (version > foundVersion) {
                foundVersion = version;
                found = id;
            }
        }
    }
    return found;
}

void startMediaCallbacks() { zv_obs_add_tick_callback(onTick, nullptr); }

// Runs after each create and update made through the layer, once the source holds its settings.
// The first run with a callback makes the tap; later ones change it in place, so the pointer that
// libobs holds as `param` stays valid.
void attachMediaCallbacks(obs_source_t* source) {
    if (!source || !isMediaKind(obs_source_get_unversioned_id(source))) return;
    obs_data_t* settings = obs_source_get_settings(source);
    auto play = callbackFrom<obs_media_play_callback_t>(settings, kPlayCallbackKey);
    auto audio = callbackFrom<obs_media_audio_frame_callback_t>(settings, kAudioFrameCallbackKey);
    std::string name = obs_data_get_string(settings, "source_name");
    obs_data_release(settings);
    if (!play && !audio) return;
    std::lock_guard<std::mutex> lock(tapsMutex);
    std::unique_ptr<MediaTap>& tap = taps[source];
    if (!tap) {
        tap.reset(new MediaTap);
        tap->weak = obs_source_get_weak_source(source);
        signal_handler_connect(obs_source_get_signal_handler(source), "destroy", onDestroy, tap.get());
    }
    tap->play = play;
    tap->audio = audio;
    tap->name = name;
    // Attached once, or repeated updates would deliver each block several times. If a later update
    // leaves just a play callback, onAudio stays attached and returns at its null check.
    if (audio && !tap->audioAttached) {
        tap->audioAttached = true;
        obs_source_add_audio_capture_callback(source, onAudio, tap.get());
    }
}

}  // namespace zvcapture

extern "C" {

// When no version of the kind is installed, the name goes to libobs as given. The callbacks are
// read from the finished source, not from `settings`, which may be null.
obs_source_t* zv_obs_source_create(const char* id, const char* name, obs_data_t* settings, obs_data_t* hotkey_data) {
    if (!id || zvcapture::kindHidden(id)) return nullptr;
    std::string kind = zvcapture::installedKind(id);
    obs_source_t* source = obs_source_create(kind.empty() ? id : kind.c_str(), name, settings, hotkey_data);
    zvcapture::attachMediaCallbacks(source);
    return source;
}

void zv_obs_source_update(obs_source_t* source, obs_data_t* settings) {
    obs_source_update(source, settings);
    zvcapture::attachMediaCallbacks(source);
}

bool obs_source_is_exist(const char* kind) {
    return kind && !zvcapture::kindHidden(kind) && !zvcapture::installedKind(kind).empty();
}

void obs_source_pause(obs_source_t* source, bool pause) {
    if (source) obs_source_media_play_pause(source, pause);
}

bool obs_source_is_pause(obs_source_t* source) {
    return source && obs_source_media_get_state(source) == OBS_MEDIA_STATE_PAUSED;
}

// `position` is in milliseconds, unlike the seconds a play callback reports: to return to a
// reported 12, pass 12000.
void obs_source_seek(obs_source_t* source, int position) {
    if (source) obs_source_media_set_time(source, position);
}

void obs_source_yuv_frame(obs_source_t* source, const struct obs_source_frame* frame) {
    if (!source || !frame) return;
    const char* kind = obs_source_get_unversioned_id(source);
    if (!kind || std::strcmp(kind, "rawdata_source") != 0) return;
    // Copies the descriptor, not the pixels, so that a missing timestamp can be filled in without
    // changing the caller's frame.
    struct obs_source_frame stamped = *frame;
    if (stamped.timestamp == 0) stamped.timestamp = os_gettime_ns();
    obs_source_output_video(source, &stamped);
}

// libobs walks a scene from bottom to top, so the last item kept is the top one. With A, B and a
// hidden C above them, B is the top when `flag` is set and C when it is not.
bool obs_sceneitem_is_top(obs_sceneitem_t* item, bool flag) {
    if (!item) return false;
    struct Walk {
        bool visibleOnly;
        obs_sceneitem_t* last;
    } walk{flag, nullptr};
    obs_scene_enum_items(
        obs_sceneitem_get_scene(item),
        [](obs_scene_t*, obs_sceneitem_t* each, void* param) {
            auto* w = static_cast<Walk*>(param);
            if (!w->visibleOnly || obs_sceneitem_visible(each)) w->last = each;
            return true;
        },
        &walk);
    return walk.last == item;
}

void obs_data_set_vlc_play_callback(obs_data_t* settings, obs_media_play_callback_t fn) {
    obs_data_set_int(settings, kPlayCallbackKey, static_cast<long long>(reinterpret_cast<intptr_t>(fn)));
}

// Writes the same key as the vlc setter, so attachMediaCallbacks need not tell the kinds apart; in
// one settings object the later call wins.
void obs_data_set_ffmpeg_play_callback(obs_data_t* settings, obs_media_play_callback_t fn) {
    obs_data_set_int(settings, kPlayCallbackKey, static_cast<long long>(reinterpret_cast<intptr_t>(fn)));
}

void obs_data_set_ffmpeg_audio_frame_callback(obs_data_t* settings, obs_media_audio_frame_callback_t fn) {
    obs_data_set_int(settings, kAudioFrameCallbackKey, static_cast<long long>(reinterpret_cast<intptr_t>(fn)));
}

}  // extern "C"
