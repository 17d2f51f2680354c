// The video half of a publish: a camera (or external frames pulled from the observer) scaled to
// the configured size and rate, shown locally through OutAveLocalYuv and sent as VP8 RTP.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devicelist.h"
#include "mediapipeline.h"

namespace ave {

struct VideoConfig {
    int width = 640;
    int height = 360;
    int frameRate = 15;
    int bitrateKbps = 600;
};

class VideoSender {
public:
    using RtpOutput = std::function<void(const uint8_t* data, size_t size)>;

    // camera: a device entry, or null for external frames pulled through InAveLocalYuv.
    VideoSender(int streamId, uint32_t ssrc, const VideoConfig& config, const DeviceEntry* camera, RtpOutput output);
    ~VideoSender();

    bool start();
    // Set before start: called once at the pipeline's first error after it started.
    void onFailure(MediaPipeline::FailureHandler handler) {
        if (pipeline_) pipeline_->onFailure(std::move(handler));
    }
    bool failed() const { return pipeline_ && pipeline_->failed(); }
    // Test control: an element posts an error. False without a pipeline.
    bool injectError() { return pipeline_ && pipeline_->injectError(); }
    // New size, rate and bit rate on the running pipeline.
    void reconfigure(const VideoConfig& config);
    // Holds back the encoded video (local frames keep coming); a resume starts with a key frame.
    void setHeld(bool held);
    void requestKeyFrame();
    VideoConfig config() const;
    // External frames: the observer has a new frame; it is pulled now instead of at the next tick.
    void wakePuller();

private:
    void pullExternalFrames();
    std::string description(const VideoConfig& config) const;

    const int streamId_;
    const uint32_t ssrc_;
    const bool external_;
    RtpOutput output_;
    mutable std::mutex mutex_;
    VideoConfig config_;
    std::unique_ptr<MediaPipeline> pipeline_;

    std::atomic<bool> stopping_{false};
    std::mutex pullMutex_;
    std::condition_variable pullWake_;
    bool frameReady_ = false;  // guarded by pullMutex_
    // Ready frames are pulled at most this many times the configured rate.
    static constexpr int kReadyPullsPerInterval = 2;
    std::thread puller_;
};

}  // namespace ave
