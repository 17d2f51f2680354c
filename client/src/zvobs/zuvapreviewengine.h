// Engine helpers shared by the preview widget's source files. Internal to the preview widget.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

#include "capture/zuvashowmodule.h"
#include "zvobs/zvobssignal.h"

namespace zvpreview {

constexpr int kChannels = 64;
constexpr int kFirstPcmChannel = 11;
constexpr unsigned long long kBlockNs = 10000000ULL;  // 10 ms

// These are unversioned ids, as returned by kindOf. A null kind is accepted and is not media.
inline bool isMediaKind(const char* kind) {
    return kind && (std::strcmp(kind, "ffmpeg_source") == 0 || std::strcmp(kind, "vlc_source") == 0);
}

// The unversioned id stays the same across versions of a source type, so it can be compared with a
// fixed name. The string belongs to the engine and must not be freed.
inline const char* kindOf(obs_source_t* source) { return source ? obs_source_get_unversioned_id(source) : nullptr; }

inline bool kindIs(obs_source_t* source, const char* kind) {
    const char* id = kindOf(source);
    return id && std::strcmp(id, kind) == 0;
}

// A flag of a source's settings; a missing source reads as true.
inline bool sourceFlag(obs_source_t* source, const char* key) {
    if (!source) return true;
    // Fetching the settings adds a reference, which has to be released on each path.
    obs_data_t* settings = obs_source_get_settings(source);
    const bool value = obs_data_get_bool(settings, key);
    obs_data_release(settings);
    return value;
}

// The settings object is the source's own, so the flag is stored even when update is false.
// Passing true also makes the source apply its settings again.
inline void setSourceFlag(obs_source_t* source, const char* key, bool value, bool update) {
    if (!source) return;
    obs_data_t* settings = obs_source_get_settings(source);
    obs_data_set_bool(settings, key, value);
    if (update) obs_source_update(source, settings);
    obs_data_release(settings);
}

inline bool itemLocked(obs_sceneitem_t* item) { return sourceFlag(obs_sceneitem_get_source(item), "isLock"); }

// The kind is checked first, so an item without a source is not a logo, although sourceFlag alone
// would answer true for it.
inline bool itemIsLogo(obs_sceneitem_t* item) {
    obs_source_t* source = obs_sceneitem_get_source(item);
    return kindIs(source, "image_source") && sourceFlag(source, "logo_file");
}

// The name is copied, so the result stays valid after the source is gone. A missing source or name
// gives a null string.
inline QString nameOf(obs_source_t* source) {
    const char* name = source ? obs_source_get_name(source) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

// Returns false when video is not set up, in which case both arguments keep their old values, and
// also when either size is zero. Callers should use the sizes only after a true result.
inline bool engineBaseSize(uint32_t& width, uint32_t& height) {
    struct obs_video_info video = {};
    if (!obs_get_video_info(&video)) return false;
    width = video.base_width;
    height = video.base_height;
    return width > 0 && height > 0;
}

// The corners of an item's box, min and max.
inline void boundingBox(obs_sceneitem_t* item, vec3& tl, vec3& br) {
    matrix4 box;
    obs_sceneitem_get_box_transform(item, &box);
    // Both corners start inverted, so the first point replaces them. All four box corners are
    // visited because rotation can make any of them the extreme.
    vec3_set(&tl, M_INFINITE, M_INFINITE, 0.0f);
    vec3_set(&br, -M_INFINITE, -M_INFINITE, 0.0f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& corner : corners) {
        vec3 point;
        vec3_set(&point, corner[0], corner[1], 0.0f);
        vec3_transform(&point, &point, &box);
        vec3_min(&tl, &tl, &point);
        vec3_max(&br, &br, &point);
    }
}

inline void mediaPlayProgress(int position, int duration, const char* sourceName) {
    ZvObsSignal::instance()->postPlayCallback(position, duration, sourceName);
}

// The byte count comes before the pointer here but after it in postAudioFrame, so the last two
// arguments change places.
inline void mediaAudioFrame(int sampleRate, int channels, int samples, int format, int byteCount,
                            const uint8_t* bytes) {
    ZvObsSignal::instance()->postAudioFrame(sampleRate, channels, samples, format, bytes, byteCount);
}

// The thumbnail picture tap delivers every third frame, counted over every widget.
inline std::atomic<unsigned> s_thumbFrames{0};

}  // namespace zvpreview
