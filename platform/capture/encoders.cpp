// The client's H.264 encoder name on libobs's x264 encoder, with the client's settings keys
// translated; encoders this system never has (NVENC) are not listed.
#include <cstring>
#include <string>
#include <vector>

#include "layerstate.h"
#include "zuvashowmodule.h"

namespace {

const char kClientH264[] = "vt_h264_hw";
const char kEngineH264[] = "obs_x264";

// Each call builds the list anew, empty before the engine starts. The x264 entry keeps its place
// and is only renamed, so the caller sees the client's id where the engine has its own. The vector
// holds pointers, not copies of the names.
std::vector<const char*> listedEncoderTypes() {
    std::vector<const char*> types;
    if (!obs_initialized()) return types;
    const char* id = nullptr;
    for (size_t n = 0; obs_enum_encoder_types(n, &id); ++n) {
        if (std::strstr(id, "nvenc")) continue;
        types.push_back(std::strcmp(id, kEngineH264) == 0 ? kClientH264 : id);
    }
    return types;
}

// Looks only for the keys whose names or form x264 does not share. An update with just bitrate,
// keyint_sec or profile has none of them and needs no translation. Default values do not count,
// only values that were set.
bool hasClientKeys(obs_data_t* settings) {
    static const char* const keys[] = {"limit_bitrate", "max_bitrate", "max_bitrate_window", "bframes"};
    for (const char* key : keys)
        if (obs_data_has_user_value(settings, key)) return true;
    return false;
}

// The client's keys (bitrate, limit_bitrate, max_bitrate, max_bitrate_window, keyint_sec, profile,
// bframes) as x264's (rate_control, bitrate, use_bufsize, buffer_size, keyint_sec, profile, x264opts).
obs_data_t* x264Settings(obs_data_t* client) {
    // Works on a copy, so the caller's settings stay as they were. The caller of this function
    // owns the result and must release it.
    obs_data_t* settings = obs_data_create();
    if (client) obs_data_apply(settings, client);
    // Set after the copy, so it overrides a rate_control the client gave.
    obs_data_set_string(settings, "rate_control", "ABR");
    // x264's own options that the caller gives are kept; the translated ones follow them.
    std::string options = client ? obs_data_get_string(client, "x264opts") : "";
    if (client && obs_data_get_bool(client, "limit_bitrate")) {
        long long maxBitrate = obs_data_get_int(client, "max_bitrate");
        double window = obs_data_get_double(client, "max_bitrate_window");
        if (maxBitrate > 0) {
            obs_data_set_bool(settings, "use_bufsize", true);
            // For example, max_bitrate 6000 with a window of 1.5 gives buffer_size 9000 and the
            // option vbv-maxrate=6000. A window that is missing, zero or negative counts as 1.
            obs_data_set_int(settings, "buffer_size", static_cast<long long>(maxBitrate * (window > 0 ? window : 1.0)));
            options += std::string(options.empty() ? "" : " ") + "vbv-maxrate=" + std::to_string(maxBitrate);
        }
    }
    // Only an explicit false turns B-frames off. An unset or true value adds no option and leaves
    // the choice to the encoder.
    if (client && obs_data_has_user_value(client, "bframes") && !obs_data_get_bool(client, "bframes"))
        options += std::string(options.empty() ? "" : " ") + "bframes=0";
    obs_data_set_string(settings, "x264opts", options.c_str());
    return settings;
}

}  // namespace

extern "C" {

// The index counts in the filtered list, not in the engine's, so skipped encoders leave no gap.
// Past the end, *id is left untouched.
bool zv_obs_enum_encoder_types(size_t idx, const char** id) {
    std::vector<const char*> types = listedEncoderTypes();
    if (idx >= types.size()) return false;
    *id = types[idx];
    return true;
}

obs_encoder_t* zv_obs_video_encoder_create(const char* id, const char* name, obs_data_t* settings,
                                           obs_data_t* hotkey_data) {
    // The check comes before the translation, so hiding the client's H.264 encoder takes the
    // client's name, not the engine's.
    if (!id || zvcapture::kindHidden(id)) return nullptr;
    if (std::strcmp(id, kClientH264) != 0) return obs_video_encoder_create(id, name, settings, hotkey_data);
    obs_data_t* translated = x264Settings(settings);
    obs_encoder_t* encoder = obs_video_encoder_create(kEngineH264, name, translated, hotkey_data);
    obs_data_release(translated);
    return encoder;
}

void zv_obs_encoder_update(obs_encoder_t* encoder, obs_data_t* settings) {
    const char* id = encoder ? obs_encoder_get_id(encoder) : nullptr;
    // An encoder made under the client's name reports the engine's id here, hence the comparison
    // with that one.
    if (!id || std::strcmp(id, kEngineH264) != 0 || !settings || !hasClientKeys(settings)) {
        obs_encoder_update(encoder, settings);
        return;
    }
    obs_data_t* translated = x264Settings(settings);
    obs_encoder_update(encoder, translated);
    obs_data_release(translated);
}

}  // extern "C"
