#include "private/device/pulsesystemaudio.h"

#include <algorithm>
#include <cmath>

namespace zuva {

namespace {

// The answer to a sink or source query.
struct DeviceInfoRequest : PulseRequest {
    pa_cvolume volume{};
    bool mute = false;
    bool found = false;
};

template <class Info>
void onDeviceInfo(pa_context* context, const Info* info, int eol, void* userdata) {
    auto* request = static_cast<DeviceInfoRequest*>(userdata);
    if (eol < 0) {
        request->completeWithError(context);
    } else if (info) {
        request->volume = info->volume;
        request->mute = info->mute != 0;
        request->found = true;
    } else {
        request->complete(request->found ? kAudioOk : kAudioNoDevice);
    }
}

void onSuccess(pa_context* context, int success, void* userdata) {
    auto* request = static_cast<PulseRequest*>(userdata);
    if (success)
        request->complete(kAudioOk);
    else
        request->completeWithError(context);
}

float scalarOf(pa_volume_t volume) {
    return std::min(1.0f, static_cast<float>(volume) / static_cast<float>(PA_VOLUME_NORM));
}

pa_volume_t volumeOf(float scalar) {
    const float bounded = std::clamp(scalar, 0.0f, 1.0f);
    return static_cast<pa_volume_t>(std::lround(bounded * static_cast<float>(PA_VOLUME_NORM)));
}

bool holds(const pa_cvolume& volume, const AudioPropertyAddress& address) {
    if (address.property == AudioProperty::Volume) return address.element <= volume.channels;
    return address.element == kMasterElement;
}

}  // namespace

PulseSystemAudio::PulseSystemAudio(std::string server) : connection(std::move(server)) {}

AudioStatus PulseSystemAudio::fetch(AudioDeviceId device, AudioScope scope, DeviceState& state) {
    if (device == kNoAudioDevice) return kAudioNoDevice;
    DeviceInfoRequest request;
    const uint32_t index = indexOfId(device);
    const AudioStatus status = connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_get_sink_info_by_index(context, index, &onDeviceInfo<pa_sink_info>, &request)
                   : pa_context_get_source_info_by_index(context, index, &onDeviceInfo<pa_source_info>, &request);
    });
    if (status == kAudioOk) {
        state.volume = request.volume;
        state.mute = request.mute;
    }
    return status;
}

AudioStatus PulseSystemAudio::fetchHolding(AudioDeviceId device, const AudioPropertyAddress& address,
                                           DeviceState& state) {
    const AudioStatus status = fetch(device, address.scope, state);
    if (status != kAudioOk) return status;
    return holds(state.volume, address) ? kAudioOk : kAudioNoProperty;
}

AudioStatus PulseSystemAudio::writeVolume(AudioDeviceId device, AudioScope scope, const pa_cvolume& volume) {
    PulseRequest request;
    const uint32_t index = indexOfId(device);
    return connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_set_sink_volume_by_index(context, index, &volume, &onSuccess, &request)
                   : pa_context_set_source_volume_by_index(context, index, &volume, &onSuccess, &request);
    });
}

bool PulseSystemAudio::hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) {
    DeviceState state;
    return fetchHolding(device, address, state) == kAudioOk;
}

AudioStatus PulseSystemAudio::isPropertySettable(AudioDeviceId device, const AudioPropertyAddress& address,
                                                 bool& settable) {
    settable = false;
    DeviceState state;
    const AudioStatus status = fetchHolding(device, address, state);
    if (status != kAudioOk) return status;
    // PulseAudio scales every sink and source in software when the hardware cannot.
    settable = address.property == AudioProperty::Volume || address.property == AudioProperty::Mute;
    return kAudioOk;
}

AudioStatus PulseSystemAudio::getOwner(AudioDeviceId device, AudioScope scope, int32_t& pid) {
    DeviceState state;
    const AudioStatus status = fetch(device, scope, state);
    if (status == kAudioOk) pid = -1;
    return status;
}

AudioStatus PulseSystemAudio::getChannelCount(AudioDeviceId device, AudioScope scope, uint32_t& channels) {
    DeviceState state;
    const AudioStatus status = fetch(device, scope, state);
    if (status == kAudioOk) channels = state.volume.channels;
    return status;
}

AudioStatus PulseSystemAudio::getVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float& scalar) {
    DeviceState state;
    const AudioStatus status = fetchHolding(device, {AudioProperty::Volume, scope, element}, state);
    if (status != kAudioOk) return status;
    scalar = scalarOf(element == kMasterElement ? pa_cvolume_max(&state.volume) : state.volume.values[element - 1]);
    return kAudioOk;
}

AudioStatus PulseSystemAudio::setVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float scalar) {
    DeviceState state;
    const AudioStatus status = fetchHolding(device, {AudioProperty::Volume, scope, element}, state);
    if (status != kAudioOk) return status;
    if (element == kMasterElement)
        pa_cvolume_scale(&state.volume, volumeOf(scalar));
    else
        state.volume.values[element - 1] = volumeOf(scalar);
    return writeVolume(device, scope, state.volume);
}

AudioStatus PulseSystemAudio::getMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool& muted) {
    DeviceState state;
    const AudioStatus status = fetchHolding(device, {AudioProperty::Mute, scope, element}, state);
    if (status == kAudioOk) muted = state.mute;
    return status;
}

AudioStatus PulseSystemAudio::setMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool muted) {
    DeviceState state;
    const AudioStatus status = fetchHolding(device, {AudioProperty::Mute, scope, element}, state);
    if (status != kAudioOk) return status;
    PulseRequest request;
    const uint32_t index = indexOfId(device);
    return connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_set_sink_mute_by_index(context, index, muted, &onSuccess, &request)
                   : pa_context_set_source_mute_by_index(context, index, muted, &onSuccess, &request);
    });
}

}  // namespace zuva
