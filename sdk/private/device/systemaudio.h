#pragma once

// "System audio": the media engine's one way to the machine's sound devices. Each device is
// addressed by an id and a scope (output or input); its properties sit on elements: element 0 is
// the master element, elements 1..N the channels. Every call answers with a status (0 or a
// four-character code, see below) and never waits longer than the backend's time-out.
//
// Backends: PulseAudio (pulsesystemaudio.h) and an in-memory one (memorysystemaudio.h) for tests
// and for machines where no sound server answers. Device lists, defaults and change notices
// belong here too, so the whole platform side of audio devices stays behind this one seam.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuva {

// 0 stays "no device" for every user of these ids.
using AudioDeviceId = uint32_t;
constexpr AudioDeviceId kNoAudioDevice = 0;

enum class AudioScope { Output, Input };

enum class AudioProperty {
    Owner,         // pid of the exclusive owner (int32, -1: nobody); master element only
    ChannelCount,  // channels per frame (uint32); master element only
    Volume,        // float scalar 0.0 .. 1.0
    Mute,          // bool
};

constexpr uint32_t kMasterElement = 0;

struct AudioPropertyAddress {
    AudioProperty property;
    AudioScope scope;
    uint32_t element = kMasterElement;
};

// A change of the machine's devices: the default device of a direction changed, or a device went.
struct AudioNotice {
    enum class Kind { DefaultChanged, DeviceRemoved };
    Kind kind = Kind::DefaultChanged;
    AudioScope scope = AudioScope::Output;
    AudioDeviceId device = 0;  // DeviceRemoved: the device that went
};
using AudioNoticeHandler = std::function<void(const AudioNotice&)>;

// Result of a system-audio call: 0, or a code whose four bytes (most significant first) spell
// what went wrong, so a trace line can show it as text.
using AudioStatus = int32_t;

constexpr AudioStatus audioStatusCode(const char (&text)[5]) {
    return static_cast<AudioStatus>((static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                    (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                    static_cast<uint32_t>(static_cast<unsigned char>(text[3])));
}

constexpr AudioStatus kAudioOk = 0;
constexpr AudioStatus kAudioNoServer = audioStatusCode("gone");       // no sound server (any more)
constexpr AudioStatus kAudioTimedOut = audioStatusCode("time");       // the server did not answer in time
constexpr AudioStatus kAudioNoDevice = audioStatusCode("!dev");       // no device with this id and scope
constexpr AudioStatus kAudioNoProperty = audioStatusCode("who?");     // the device lacks the property there
constexpr AudioStatus kAudioNotSettable = audioStatusCode("nope");    // the property cannot be written
constexpr AudioStatus kAudioRequestFailed = audioStatusCode("fail");  // the server refused the request

// The four bytes of a status from the most significant on, as characters ("gone").
std::string audioStatusText(AudioStatus status);
// "volume", "mute", "owner", "channel count".
const char* audioPropertyName(AudioProperty property);

class SystemAudio {
public:
    virtual ~SystemAudio() = default;

    // Whether the device has the property at that address (false also when it cannot be asked).
    virtual bool hasProperty(AudioDeviceId device, const AudioPropertyAddress& address) = 0;
    // Whether the property may be written there; an error status leaves `settable` false.
    virtual AudioStatus isPropertySettable(AudioDeviceId device, const AudioPropertyAddress& address,
                                           bool& settable) = 0;

    // Readers write their out-parameter only when they answer kAudioOk.
    virtual AudioStatus getOwner(AudioDeviceId device, AudioScope scope, int32_t& pid) = 0;
    virtual AudioStatus getChannelCount(AudioDeviceId device, AudioScope scope, uint32_t& channels) = 0;
    virtual AudioStatus getVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float& scalar) = 0;
    virtual AudioStatus setVolume(AudioDeviceId device, AudioScope scope, uint32_t element, float scalar) = 0;
    virtual AudioStatus getMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool& muted) = 0;
    virtual AudioStatus setMute(AudioDeviceId device, AudioScope scope, uint32_t element, bool muted) = 0;

    // The devices of one direction, in the system's order.
    virtual AudioStatus listDevices(AudioScope scope, std::vector<AudioDeviceId>& devices) = 0;
    // A device's unique id: stable across restarts of the sound server, unlike its id.
    virtual AudioStatus getUniqueId(AudioDeviceId device, AudioScope scope, std::string& uniqueId) = 0;
    virtual AudioStatus getDefaultDevice(AudioScope scope, AudioDeviceId& device) = 0;
    virtual AudioStatus setDefaultDevice(AudioScope scope, AudioDeviceId device) = 0;
    // From now on every notice goes to `handler` (null: to nobody). It may run on a thread of the
    // backend that waits for it, so it must not call into this system audio: it hands the notice on.
    // Once subscribe returns, the previous handler is neither running nor called any more.
    virtual AudioStatus subscribe(AudioNoticeHandler handler) = 0;
    // Ends every wait for the server under way and refuses those to come (the process is ending).
    virtual void stop() {}
};

// PulseAudio on `server` ("": the user's default) when it answers, otherwise an empty in-memory
// backend (every device then reads as absent).
std::shared_ptr<SystemAudio> chooseSystemAudio(const std::string& server);
// A system audio that runs chooseSystemAudio("") on its first request, not on creation, so the
// thread that makes the media SDK never waits for a sound server that does not answer.
std::shared_ptr<SystemAudio> makeProcessSystemAudio();
// The process's one, held by its ZvSdkOwner (made on first use).
std::shared_ptr<SystemAudio> processSystemAudio();

}  // namespace zuva
