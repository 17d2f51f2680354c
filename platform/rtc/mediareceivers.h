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
    // Set before start: called once at the pipeline's first error after it started.
    void onFailure(MediaPipeline::FailureHandler handler) {
        if (pipeline_) pipeline_->onFailure(std::move(handler));
    }
    bool failed() const { return pipeline_ && pipeline_->failed(); }
    // Test control: an element posts an error. False without a pipeline.
    bool injectError() { return pipeline_ && pipeline_->injectError(); }
    void push(const uint8_t* data, size_t size);
    long decodedFrames() const { return decoded_; }
    // At most this many frames a second reach the observer (0: every decoded frame).
    void setMaxFrameRate(int frameRate) { maxFrameRate_ = frameRate; }

    // What the pipeline asks of the publisher, on its streaming threads: a key frame (a frame could
    // not be decoded after a loss) and the packets the jitter buffer misses. Set before start.
    struct Feedback {
        std::function<void()> keyFrame;
        std::function<void(uint16_t sequence)> retransmit;
    };
    void onFeedback(Feedback feedback);
    // A key frame was asked for and no frame has been decoded since.
    bool waitingForKeyFrame() const { return keyFrameWanted_; }

private:
    bool dueForDelivery(GstSample* sample);
    static GstPadProbeReturn onUpstreamEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    const int streamId_;
    std::unique_ptr<MediaPipeline> pipeline_;
    GstElement* source_ = nullptr;
    std::atomic<long> decoded_{0};
    std::atomic<int> maxFrameRate_{0};
    GstClockTime lastDelivered_ = GST_CLOCK_TIME_NONE;  // the frames' streaming thread only
    Feedback feedback_;
    // Released once feedback_ is in place, acquired by the probes (see StreamingHandler).
    std::atomic<bool> feedbackReady_{false};
    std::atomic<bool> keyFrameWanted_{false};
};

class AudioReceiver {
public:
    using PcmTap = std::function<void(const unsigned char* data, int length, int channels, int sampleRate)>;

    AudioReceiver(int streamId, const DeviceEntry& speaker, PcmTap tap);
    ~AudioReceiver();
    bool start();
    // Set before start: called once at the pipeline's first error after it started.
    void onFailure(MediaPipeline::FailureHandler handler) {
        if (pipeline_) pipeline_->onFailure(std::move(handler));
    }
    bool failed() const { return pipeline_ && pipeline_->failed(); }
    // Test control: an element posts an error. False without a pipeline.
    bool injectError() { return pipeline_ && pipeline_->injectError(); }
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
