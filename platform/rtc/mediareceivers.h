// The two halves of a play: RTP in through an app source, jitter buffer, decoder, and out to
// the observer (I420 frames; PCM, level and the chosen speaker).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "devicelist.h"
#include "mediapipeline.h"

namespace ave {

class VideoReceiver {
public:
    explicit VideoReceiver(int streamId);
    ~VideoReceiver();
    bool start();
    void push(const uint8_t* data, size_t size);
    long decodedFrames() const { return decoded_; }

private:
    const int streamId_;
    std::unique_ptr<MediaPipeline> pipeline_;
    GstElement* source_ = nullptr;
    std::atomic<long> decoded_{0};
};

class AudioReceiver {
public:
    using PcmTap = std::function<void(const unsigned char* data, int length, int channels, int sampleRate)>;

    AudioReceiver(int streamId, const DeviceEntry& speaker, PcmTap tap);
    ~AudioReceiver();
    bool start();
    void push(const uint8_t* data, size_t size);
    // Playout off keeps decoding (levels, PCM) but silences the speaker.
    void setPlayout(bool on);
    void setSpeakerVolume(unsigned volume);

private:
    const int streamId_;
    std::unique_ptr<MediaPipeline> pipeline_;
    GstElement* source_ = nullptr;
    PcmTap tap_;
    std::atomic<bool> playout_{false};
    std::atomic<unsigned> speakerVolume_{255};
};

}  // namespace ave
