#pragma once

// System audio on a PulseAudio server. A device is a sink (output) or a source (input); its id is
// the PulseAudio index plus 1, because 0 means "no device" to every user of the ids while
// PulseAudio gives index 0 to its first sink and source. The master element is the whole volume
// (its loudest channel; writing it scales all channels and keeps their balance), the channels are
// the entries of the channel map; volumes are relative to PulseAudio's normal volume, as the
// desktop's sound settings show them in percent, and end at 1.0. Mute exists on the master only.
// PulseAudio has no exclusive owner: the owner reads -1. A device's unique id, where one is
// needed, is its PulseAudio name (stable across restarts, unlike the index).

#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>
#include <vector>

#include "private/device/pulseconnection.h"
#include "private/device/systemaudio.h"

namespace zuva {

class PulseSystemAudio : public SystemAudio {
public:
    // server: as for PulseConnection (empty: the user's default server).
    explicit PulseSystemAudio(std::string server = "")
        : PulseSystemAudio(std::move(server), PulseConnection::Timings()) {}
    PulseSystemAudio(std::string server, const PulseConnection::Timings& timings);

    static AudioDeviceId idOfIndex(uint32_t pulseIndex) { return pulseIndex + 1; }
    static uint32_t indexOfId(AudioDeviceId id) { return id - 1; }

    // Connects now; false when no server answers in time.
    bool connect() { return connection.connect(); }
    // Ends the waits for the server under way; every later call fails at once.
    void stop() override { connection.stop(); }

    bool hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) override;
    AudioStatus isPropertySettable(AudioDeviceId device, const AudioPropertyAddress& address, bool& settable) override;
    AudioStatus getOwner(AudioDeviceId device, AudioScope scope, int32_t& pid) override;
    AudioStatus getChannelCount(AudioDeviceId device, AudioScope scope, uint32_t& channels) override;
    AudioStatus getVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float& scalar) override;
    AudioStatus setVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float scalar) override;
    AudioStatus getMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool& muted) override;
    AudioStatus setMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool muted) override;
    AudioStatus listDevices(AudioScope scope, std::vector<AudioDeviceId>& devices) override;
    AudioStatus getUniqueId(AudioDeviceId device, AudioScope scope, std::string& uniqueId) override;
    AudioStatus getDefaultDevice(AudioScope scope, AudioDeviceId& device) override;
    AudioStatus setDefaultDevice(AudioScope scope, AudioDeviceId device) override;
    // Sink and source removals, and the server's default sink or source changing. The handler runs
    // on the connection's loop thread.
    AudioStatus subscribe(AudioNoticeHandler handler) override;

private:
    // What one sink or source reports about its volume.
    struct DeviceState {
        pa_cvolume volume{};
        bool mute = false;
    };

    AudioStatus fetch(AudioDeviceId device, AudioScope scope, DeviceState& state);
    // Fetches the device and checks that it has the property at the address.
    AudioStatus fetchHolding(AudioDeviceId device, const AudioPropertyAddress& address, DeviceState& state);
    AudioStatus writeVolume(AudioDeviceId device, AudioScope scope, const pa_cvolume& volume);
    // The server's default sink and source names.
    AudioStatus defaultNames(std::string& sink, std::string& source);
    // On the loop thread: one change event, and the server's answer about its defaults.
    void onEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    // Under noticeMutex.
    void tellLocked(const AudioNotice& notice);

    std::mutex noticeMutex;
    AudioNoticeHandler noticeHandler;  // guarded by noticeMutex
    std::string knownSink;             // the defaults last seen, guarded by noticeMutex
    std::string knownSource;
    // Last, so it goes first: its loop thread stops before anything it calls into is gone.
    PulseConnection connection;
};

}  // namespace zuva
