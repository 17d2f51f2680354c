/*
 * Averages the channels and picks the nearest earlier sample on the way in, then adds and uses up
 * queued samples on the way out. One mutex covers both queues, so add and mixInto may run on
 * different threads.
 */
#include "pcmmixer.h"

#include <algorithm>

namespace ave {

void PcmMixer::add(Source source, const int16_t* samples, int frames, int channels, int rate) {
    if (!samples || frames <= 0 || channels <= 0 || rate <= 0) return;
    const int64_t outFrames = int64_t(frames) * kRate / rate;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& queue = queues_[source];
    for (int64_t i = 0; i < outFrames; ++i) {
        // At 16000 Hz, 160 frames become 480 and an input sample is used three times; at 96000
        // every second one is skipped.
        const int64_t in = std::min<int64_t>(i * rate / kRate, frames - 1);
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += samples[in * channels + c];
        queue.push_back(static_cast<int16_t>(sum / channels));
    }
    if (queue.size() > kMaxQueued) queue.erase(queue.begin(), queue.begin() + (queue.size() - kMaxQueued));
}

void PcmMixer::mixInto(int16_t* samples, int frames, float gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& queue : queues_) {
        // A short queue leaves the rest of the buffer unchanged.
        const int n = std::min<int>(frames, static_cast<int>(queue.size()));
        for (int i = 0; i < n; ++i) {
            const int mixed = samples[i] + static_cast<int>(queue[i] * gain);
            samples[i] = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
        }
        queue.erase(queue.begin(), queue.begin() + n);
    }
}

}  // namespace ave
