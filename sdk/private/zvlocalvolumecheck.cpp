/*
 * Classifies a stream of volume levels by counting runs of zeros and of equal values under one
 * mutex.
 */
#include "private/zvlocalvolumecheck.h"

namespace zuva {

ZvLocalVolumeCheck::Verdict ZvLocalVolumeCheck::level(uint32_t value, bool muted, bool systemMuted,
                                                      uint32_t& stuckLevel) {
    std::lock_guard<std::mutex> lock(mutex);
    if (value != 0) {
        silenceCount = 0;
        if (muted) return Verdict::None;
        if (lastLevel != 0 && lastLevel == value) {
            // The count is compared before it grows: the first level only sets lastLevel, levels 2
            // to 51 raise the count to 50, and level 52 reports. After the reset the next report
            // is level 103.
            if (repeatCount++ == kRepeatLimit) {
                repeatCount = 0;
                stuckLevel = lastLevel;
                return Verdict::Stuck;
            }
            return Verdict::None;
        }
        lastLevel = value;
        repeatCount = 0;
        return Verdict::None;
    }
    Verdict verdict = Verdict::None;
    if (muted || systemMuted) {
        silenceCount = 0;
    } else if (++silenceCount == kSilentLevels) {
        verdict = Verdict::Silent;
    }
    lastLevel = 0;
    repeatCount = 0;
    return verdict;
}

bool ZvLocalVolumeCheck::takeVolumeRaise() {
    std::lock_guard<std::mutex> lock(mutex);
    const bool allowed = volumeRaiseAllowed;
    volumeRaiseAllowed = false;
    return allowed;
}

}  // namespace zuva
