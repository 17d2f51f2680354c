// Mixes PCM handed in from outside (external media, remote streams) into the microphone signal:
// each source is converted to the microphone's format (48 kHz mono, signed 16-bit) into a bounded
// queue of its own, and every microphone buffer takes what the queues hold, summed with saturation.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace ave {

class PcmMixer {
public:
    enum Source { External = 0, Remote = 1 };
    static constexpr int kRate = 48000;

    // Interleaved signed 16-bit samples: `frames` frames of `channels` channels at `rate`.
    void add(Source source, const int16_t* samples, int frames, int channels, int rate);
    // Adds queued samples (scaled by gain) into `frames` mono samples at kRate.
    void mixInto(int16_t* samples, int frames, float gain);

private:
    // Longest backlog kept per source; older samples give way (a late source must not add delay).
    static constexpr size_t kMaxQueued = kRate / 5;
    std::mutex mutex_;
    std::deque<int16_t> queues_[2];
};

}  // namespace ave
