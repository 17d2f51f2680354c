#include "private/device/systemaudio.h"

#include <cstdio>

#include "private/device/memorysystemaudio.h"
#include "private/device/pulsesystemaudio.h"
#include "private/zvmedialog.h"

namespace zuva {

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
    return "unknown";
}

std::shared_ptr<SystemAudio> chooseSystemAudio(const std::string& server) {
    auto pulse = std::make_shared<PulseSystemAudio>(server);
    if (pulse->connect()) return pulse;
    ZV_MEDIA_LOG("system audio: no sound server answers, devices are kept in memory");
    return std::make_shared<MemorySystemAudio>();
}

std::shared_ptr<SystemAudio> processSystemAudio() {
    static const std::shared_ptr<SystemAudio> audio = chooseSystemAudio("");
    return audio;
}

}  // namespace zuva
