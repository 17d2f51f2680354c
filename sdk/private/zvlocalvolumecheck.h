#pragma once

#include <cstdint>
#include <mutex>

namespace zuva {

// Watches the local microphone's volume levels for two faults: a long run of silence (the
// microphone may be turned down) and the same level over and over (the capture may be stuck).
// It only decides; the caller records the events and acts.
class ZvLocalVolumeCheck {
public:
    // Zero levels in a row that count as silence.
    static constexpr int32_t kSilentLevels = 200;
    // Equal levels in a row after the first one that count as stuck: the 52nd equal level, then
    // every 51st.
    static constexpr int32_t kRepeatLimit = 50;

    enum class Verdict { None, Silent, Stuck };

    // One level. muted: the microphone is muted here; systemMuted: the system's microphone mute.
    // stuckLevel receives the repeated level with a Stuck verdict.
    Verdict level(uint32_t value, bool muted, bool systemMuted, uint32_t& stuckLevel);
    // True the first time only: the one raise of the microphone volume after silence.
    bool takeVolumeRaise();

private:
    std::mutex mutex;
    int32_t silenceCount = 0;
    uint32_t lastLevel = 0;
    int32_t repeatCount = 0;
    bool volumeRaiseAllowed = true;
};

}  // namespace zuva
