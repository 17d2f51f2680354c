// The audio half of a publish: the microphone (through webrtcdsp when gain control or noise
// suppression is on) at the engine's microphone volume, its level reported, then external PCM and
// remote PCM mixed in, handed out as local PCM and sent as Opus RTP.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "devicelist.h"
#include "mediapipeline.h"
#include "pcmmixer.h"

namespace ave {

struct AudioSettings;

// Opus bit rate for an audio mode (the modes the callers pass: 24, 15, 13, 17, 16).
int opusBitrateForMode(int audioMode);

class AudioSender {
public:
    using RtpOutput = std::function<void(const uint8_t* data, size_t size)>;

    AudioSender(int streamId, uint32_t ssrc, int audioMode, const DeviceEntry& microphone,
                const AudioSettings& settings, RtpOutput output);
    ~AudioSender();

    bool start();
    // Set before start: called once at the pipeline's first error after it started.
    void onFailure(MediaPipeline::FailureHandler handler) {
        if (pipeline_) pipeline_->onFailure(std::move(handler));
    }
    bool failed() const { return pipeline_ && pipeline_->failed(); }
    // Test control: an element posts an error. False without a pipeline.
    bool injectError() { return pipeline_ && pipeline_->injectError(); }
    void setPaused(bool paused);
    void setMicMuted(bool muted);
    // Microphone volume, digital gain and mix scaling from the engine settings.
    void applySettings(const AudioSettings& settings);
    // Whether it was built with the gain control and noise suppression of these settings.
    bool processingMatches(const AudioSettings& settings) const;
    // PCM for the mix (signed 16-bit interleaved); dropped when the format is unusable.
    void mixExternal(const unsigned char* data, int length, int channels, int sampleRate);
    void mixRemote(const unsigned char* data, int length, int channels, int sampleRate);

private:
    static GstPadProbeReturn mixProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    const int streamId_;
    RtpOutput output_;
    std::unique_ptr<MediaPipeline> pipeline_;
    PcmMixer mixer_;
    std::atomic<float> mixScaling_{1.0f};
    bool micMuted_ = false;
    bool agc_ = false, ns_ = false;
};

}  // namespace ave
