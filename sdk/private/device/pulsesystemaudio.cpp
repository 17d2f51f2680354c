/*
 * Answers property reads and writes on sinks and sources by sending PulseAudio queries through the
 * connection and waiting for them. Each call puts a request object on its stack, passes it as
 * userdata to a callback that fills it on the loop thread, and copies the result out only on
 * kAudioOk. Volume and mute calls first fetch the device's present state, which also proves that
 * the device and element exist, and setters then send a second request. Change notices take
 * another path: server events arrive on the loop thread, which holds the loop's lock and then
 * takes noticeMutex, so no code here may wait for the connection while holding noticeMutex.
 */
#include "private/device/pulsesystemaudio.h"

#include <algorithm>
#include <cmath>

namespace zuva {

namespace {

// The answer to a sink or source query.
struct DeviceInfoRequest : PulseRequest {
    // These fields are written without the request's mutex. That works because complete() locks it
    // afterwards and run() reads the outcome under it, so a caller that sees kAudioOk also sees
    // the fields.
    pa_cvolume volume{};
    bool mute = false;
    bool found = false;
};

// PulseAudio calls this once per entry with eol 0, then once more with a null info and a positive
// eol, or with a negative eol on error. The request is completed only at the end, so the caller
// cannot wake up while an entry is still being copied.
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

// PA_VOLUME_NORM is 65536, so 32768 reads as 0.5. An amplified 98304 would be 1.5 and is cut to
// 1.0.
float scalarOf(pa_volume_t volume) {
    return std::min(1.0f, static_cast<float>(volume) / static_cast<float>(PA_VOLUME_NORM));
}

// The reverse of scalarOf within 0 to 1: 0.5 gives 32768, and 1.7 is bounded to 1.0 and gives
// 65536. Amplification above normal can therefore not be set from here.
pa_volume_t volumeOf(float scalar) {
    const float bounded = std::clamp(scalar, 0.0f, 1.0f);
    return static_cast<pa_volume_t>(std::lround(bounded * static_cast<float>(PA_VOLUME_NORM)));
}

// Decides which elements a property has. For a stereo device, volume elements 1 and 2 pass and 3
// does not; this bound is what keeps the later values[element - 1] inside the channels in use.
// Properties other than volume exist on the master element alone.
bool holds(const pa_cvolume& volume, const AudioPropertyAddress& address) {
    if (address.property == AudioProperty::Volume) return address.element <= volume.channels;
    return address.element == kMasterElement;
}

// The indexes of a sink or source list.
struct ListRequest : PulseRequest {
    std::vector<AudioDeviceId> devices;
};

// Entries arrive one call at a time and are collected until the end marker. A server without
// devices sends just the marker, which gives kAudioOk and an empty list, unlike the single-device
// callbacks, where no entry means kAudioNoDevice.
template <class Info>
void onListEntry(pa_context* context, const Info* info, int eol, void* userdata) {
    auto* request = static_cast<ListRequest*>(userdata);
    if (eol < 0)
        request->completeWithError(context);
    else if (info)
        request->devices.push_back(PulseSystemAudio::idOfIndex(info->index));
    else
        request->complete(kAudioOk);
}

// The name (or index) of one sink or source.
struct NameRequest : PulseRequest {
    std::string name;
    uint32_t index = PA_INVALID_INDEX;
    bool found = false;
};

// Serves lookups by index and by name alike, so it keeps both values and each caller takes the one
// it was missing.
template <class Info>
void onNamedDevice(pa_context* context, const Info* info, int eol, void* userdata) {
    auto* request = static_cast<NameRequest*>(userdata);
    if (eol < 0) {
        request->completeWithError(context);
    } else if (info) {
        request->name = info->name ? info->name : "";
        request->index = info->index;
        request->found = true;
    } else {
        request->complete(request->found ? kAudioOk : kAudioNoDevice);
    }
}

struct ServerRequest : PulseRequest {
    std::string sink;
    std::string source;
};

}  // namespace

PulseSystemAudio::PulseSystemAudio(std::string server, const PulseConnection::Timings& timings)
    : connection(std::move(server), timings) {}

// The common read behind the volume, mute, channel count and owner calls. The id for no device is
// refused before indexOfId, where 0 - 1 would wrap around to the largest index. state is left
// untouched on failure.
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
    // Reached only when the device answered, so kAudioNoProperty means an existing device without
    // that element, while a missing device or server keeps its own status.
    return holds(state.volume, address) ? kAudioOk : kAudioNoProperty;
}

AudioStatus PulseSystemAudio::writeVolume(AudioDeviceId device, AudioScope scope, const pa_cvolume& volume) {
    PulseRequest request;
    const uint32_t index = indexOfId(device);
    // The lambda and the callback refer to locals and to the caller's volume; this is sound
    // because run() does not return while a callback could still use the request.
    return connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_set_sink_volume_by_index(context, index, &volume, &onSuccess, &request)
                   : pa_context_set_source_volume_by_index(context, index, &volume, &onSuccess, &request);
    });
}

bool PulseSystemAudio::hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) {
    DeviceState state;
    // A time-out or a lost server also reads as false here; callers that need the difference have
    // to use a call that returns a status.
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
    // The fetch serves only to report a missing device; pid is written just when the device
    // exists.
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
    // The master reads as the loudest channel: with channels at 65536 and 32768 it returns 1.0.
    // Channel elements count from 1, the values array from 0.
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
    // PulseAudio takes the volumes of all channels in one call, so a change to one channel sends
    // the others back as they were fetched.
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
    // The state itself is not used; the fetch refuses a missing device or a channel element before
    // anything is written.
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

AudioStatus PulseSystemAudio::listDevices(AudioScope scope, std::vector<AudioDeviceId>& devices) {
    ListRequest request;
    const AudioStatus status = connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_get_sink_info_list(context, &onListEntry<pa_sink_info>, &request)
                   : pa_context_get_source_info_list(context, &onListEntry<pa_source_info>, &request);
    });
    // The caller's list is replaced as a whole on success and keeps its old content on failure.
    if (status == kAudioOk) devices = std::move(request.devices);
    return status;
}

AudioStatus PulseSystemAudio::getUniqueId(AudioDeviceId device, AudioScope scope, std::string& uniqueId) {
    if (device == kNoAudioDevice) return kAudioNoDevice;
    NameRequest request;
    const uint32_t index = indexOfId(device);
    const AudioStatus status = connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_get_sink_info_by_index(context, index, &onNamedDevice<pa_sink_info>, &request)
                   : pa_context_get_source_info_by_index(context, index, &onNamedDevice<pa_source_info>, &request);
    });
    if (status == kAudioOk) uniqueId = request.name;
    return status;
}

AudioStatus PulseSystemAudio::defaultNames(std::string& sink, std::string& source) {
    ServerRequest request;
    const AudioStatus status = connection.run(request, [&](pa_context* context) {
        return pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* answer = static_cast<ServerRequest*>(userdata);
                // The strings belong to the library and are valid only during the callback, hence
                // the copies. A server without a default leaves the name empty, and the request
                // still succeeds.
                if (info && info->default_sink_name) answer->sink = info->default_sink_name;
                if (info && info->default_source_name) answer->source = info->default_source_name;
                answer->complete(info ? kAudioOk : kAudioRequestFailed);
            },
            &request);
    });
    if (status == kAudioOk) {
        sink = request.sink;
        source = request.source;
    }
    return status;
}

// Takes two requests, because the server info names the default device but does not give its
// index. If the device goes away between them, the second request fails and device stays
// unchanged.
AudioStatus PulseSystemAudio::getDefaultDevice(AudioScope scope, AudioDeviceId& device) {
    std::string sink, source;
    AudioStatus status = defaultNames(sink, source);
    if (status != kAudioOk) return status;
    const std::string name = scope == AudioScope::Output ? sink : source;
    if (name.empty()) return kAudioNoDevice;
    NameRequest request;
    status = connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output
                   ? pa_context_get_sink_info_by_name(context, name.c_str(), &onNamedDevice<pa_sink_info>, &request)
                   : pa_context_get_source_info_by_name(context, name.c_str(), &onNamedDevice<pa_source_info>,
                                                        &request);
    });
    if (status == kAudioOk) device = idOfIndex(request.index);
    return status;
}

AudioStatus PulseSystemAudio::setDefaultDevice(AudioScope scope, AudioDeviceId device) {
    std::string name;
    // PulseAudio sets defaults by name, so the id is turned into a name first. The lookup also
    // refuses an unknown device before anything is changed.
    AudioStatus status = getUniqueId(device, scope, name);
    if (status != kAudioOk) return status;
    PulseRequest request;
    return connection.run(request, [&](pa_context* context) {
        return scope == AudioScope::Output ? pa_context_set_default_sink(context, name.c_str(), &onSuccess, &request)
                                           : pa_context_set_default_source(context, name.c_str(), &onSuccess, &request);
    });
}

AudioStatus PulseSystemAudio::subscribe(AudioNoticeHandler handler) {
    if (!handler) {
        // The events are stopped before noticeMutex is taken. In the other order this thread would
        // wait for the loop's lock while a callback holding that lock waits for noticeMutex, and
        // both would hang.
        const AudioStatus stopped = connection.watch(PA_SUBSCRIPTION_MASK_NULL, nullptr);
        std::lock_guard<std::mutex> lock(noticeMutex);
        // Needed besides ending the watch: a server info query started by an earlier event may
        // still be answered, and tellLocked then finds no handler and stays silent.
        noticeHandler = nullptr;
        return stopped;
    }
    std::string sink, source;
    const AudioStatus status = defaultNames(sink, source);
    if (status != kAudioOk) return status;
    {
        // The known defaults are in place before events are asked for, so the first server event
        // is compared with real names and does not report an unchanged default. The block ends
        // before watch() for the same lock order as above.
        std::lock_guard<std::mutex> lock(noticeMutex);
        noticeHandler = std::move(handler);
        knownSink = sink;
        knownSource = source;
    }
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    return connection.watch(mask, [this](pa_context* context, pa_subscription_event_type_t type, uint32_t index) {
        onEvent(context, type, index);
    });
}

// Runs on the loop thread, where waiting for an answer would block the very thread that delivers
// it. Other events, such as a new sink or a volume change, are ignored.
void PulseSystemAudio::onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto change = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The type packs two values, what kind of object and what happened to it, which the two masks
    // separate.
    if (change == PA_SUBSCRIPTION_EVENT_REMOVE &&
        (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE)) {
        std::lock_guard<std::mutex> lock(noticeMutex);
        // A removed device can no longer be queried, so the notice is built from the event alone:
        // the removal of sink index 0 is told as output device 1.
        tellLocked({AudioNotice::Kind::DeviceRemoved,
                    facility == PA_SUBSCRIPTION_EVENT_SINK ? AudioScope::Output : AudioScope::Input, idOfIndex(index)});
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // The event does not say what changed: the answer is compared with the defaults last seen.
        if (pa_operation* operation = pa_context_get_server_info(context, &PulseSystemAudio::onServerInfo, this))
            pa_operation_unref(operation);
    }
}

void PulseSystemAudio::onServerInfo(pa_context*, const pa_server_info* info, void* self) {
    if (!info) return;
    auto* audio = static_cast<PulseSystemAudio*>(self);
    // Held while the handler runs, so the handler must not call subscribe() or other calls here
    // that wait for the server.
    std::lock_guard<std::mutex> lock(audio->noticeMutex);
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const std::string source = info->default_source_name ? info->default_source_name : "";
    // Sink and source are compared separately: one answer can give two notices, one, or none when
    // the event was about something else. The new name is stored before the handler is told, so
    // the same change is not told twice.
    if (sink != audio->knownSink) {
        audio->knownSink = sink;
        // The notice carries no device because the answer holds only names, and finding the id
        // would need another query.
        audio->tellLocked({AudioNotice::Kind::DefaultChanged, AudioScope::Output, kNoAudioDevice});
    }
    if (source != audio->knownSource) {
        audio->knownSource = source;
        audio->tellLocked({AudioNotice::Kind::DefaultChanged, AudioScope::Input, kNoAudioDevice});
    }
}

void PulseSystemAudio::tellLocked(const AudioNotice& notice) {
    if (noticeHandler) noticeHandler(notice);
}

}  // namespace zuva
