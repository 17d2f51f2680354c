#include "private/device/systemaudio.h"

#include <cstdio>
#include <mutex>

#include "private/device/memorysystemaudio.h"
#include "private/device/pulsesystemaudio.h"
#include "private/zvmedialog.h"
#include "sdkowner.h"

namespace zuva {

// "gone" is 0x676F6E65: shift 24 gives 0x67 'g', then 16, 8 and 0 give 'o', 'n' and 'e'. Status 0
// gives four NUL characters, not an empty string.
std::string audioStatusText(AudioStatus status) {
    const auto code = static_cast<uint32_t>(status);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((code >> shift) & 0xFFu));
    return text;
}

// The mixer's trace names the properties with these fixed texts.
const char* audioPropertyName(AudioProperty property) {
    switch (property) {
        case AudioProperty::Owner:
            return "owner";
        case AudioProperty::ChannelCount:
            return "channel count";
        case AudioProperty::Volume:
            return "volume";
        case AudioProperty::Mute:
            return "mute";
    }
    // Reached only by a value outside the four enumerators, so callers can append the result
    // without a null check.
    return "unknown";
}

// chosen() below repeats this order by hand, because stop() must be able to reach the Pulse object
// while it connects. A change to the choice belongs in both places.
std::shared_ptr<SystemAudio> chooseSystemAudio(const std::string& server) {
    auto pulse = std::make_shared<PulseSystemAudio>(server);
    if (pulse->connect()) return pulse;
    ZV_MEDIA_LOG("system audio: no sound server answers, devices are kept in memory");
    return std::make_shared<MemorySystemAudio>();
}

namespace {

// Chooses its backend on the first request, on the thread that makes it.
class DeferredSystemAudio : public SystemAudio {
public:
    explicit DeferredSystemAudio(std::string server) : server_(std::move(server)) {}

    bool hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) override {
        return chosen().hasProperty(device, address);
    }
    AudioStatus isPropertySettable(AudioDeviceId device, const AudioPropertyAddress& address,
                                   bool& settable) override {
        return chosen().isPropertySettable(device, address, settable);
    }
    AudioStatus getOwner(AudioDeviceId device, AudioScope scope, int32_t& pid) override {
        return chosen().getOwner(device, scope, pid);
    }
    AudioStatus getChannelCount(AudioDeviceId device, AudioScope scope, uint32_t& channels) override {
        return chosen().getChannelCount(device, scope, channels);
    }
    AudioStatus getVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float& scalar) override {
        return chosen().getVolume(device, scope, element, scalar);
    }
    AudioStatus setVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float scalar) override {
        return chosen().setVolume(device, scope, element, scalar);
    }
    AudioStatus getMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool& muted) override {
        return chosen().getMute(device, scope, element, muted);
    }
    AudioStatus setMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool muted) override {
        return chosen().setMute(device, scope, element, muted);
    }
    AudioStatus listDevices(AudioScope scope, std::vector<AudioDeviceId>& devices) override {
        return chosen().listDevices(scope, devices);
    }
    AudioStatus getUniqueId(AudioDeviceId device, AudioScope scope, std::string& uniqueId) override {
        return chosen().getUniqueId(device, scope, uniqueId);
    }
    AudioStatus getDefaultDevice(AudioScope scope, AudioDeviceId& device) override {
        return chosen().getDefaultDevice(scope, device);
    }
    AudioStatus setDefaultDevice(AudioScope scope, AudioDeviceId device) override {
        return chosen().setDefaultDevice(scope, device);
    }
    // Subscribing counts as a request too, so it can be the call that makes the choice and waits
    // for the connection.
    AudioStatus subscribe(AudioNoticeHandler handler) override { return chosen().subscribe(std::move(handler)); }
    // Does not go through chosen(), so stopping an unused object connects to nothing. The pointers
    // are copied under the lock and stopped after it is released, which leaves chosen() free to
    // finish meanwhile.
    void stop() override {
        std::shared_ptr<SystemAudio> backend, connecting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            backend = backend_;
            connecting = connecting_;
        }
        // A choice still connecting ends with the memory backend; a chosen server stops waiting.
        if (connecting) connecting->stop();
        if (backend) backend->stop();
    }

private:
    SystemAudio& chosen() {
        // Threads that arrive during the choice wait here until it is complete, then share its
        // result.
        std::call_once(once_, [this] {
            std::shared_ptr<PulseSystemAudio> pulse;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Published before connecting so that stop() can interrupt the attempt. After a
                // stop, pulse stays null and no connection is tried.
                if (!stopped_) connecting_ = pulse = std::make_shared<PulseSystemAudio>(server_);
            }
            std::shared_ptr<SystemAudio> backend;
            // mutex_ is free here; holding it would make stop() wait for the very connection it
            // should end.
            if (pulse && pulse->connect()) backend = pulse;
            if (!backend) {
                ZV_MEDIA_LOG("system audio: no sound server answers, devices are kept in memory");
                backend = std::make_shared<MemorySystemAudio>();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            connecting_.reset();
            // A stop that came during the choice could not see backend_, so it is passed on here,
            // in the same locked section that publishes the backend. The Pulse object can
            // therefore receive stop() twice.
            if (stopped_) backend->stop();
            backend_ = backend;
        });
        return *backend_;
    }

    const std::string server_;
    std::once_flag once_;
    std::mutex mutex_;  // guards the three below; backend_ is set once, inside once_
    bool stopped_ = false;
    std::shared_ptr<SystemAudio> backend_;
    std::shared_ptr<SystemAudio> connecting_;
};

}  // namespace

std::shared_ptr<SystemAudio> makeProcessSystemAudio() { return std::make_shared<DeferredSystemAudio>(""); }

std::shared_ptr<SystemAudio> processSystemAudio() { return ownedSystemAudio(); }

}  // namespace zuva
