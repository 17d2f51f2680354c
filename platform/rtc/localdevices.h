// Local device use without a stream: a camera preview (frames through OutAveLocalYuv) and the
// microphone and speaker tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "devicelist.h"
#include "mediapipeline.h"

namespace ave {

struct AudioSettings;

class CameraPreview {
public:
    CameraPreview(int previewId, const DeviceEntry& camera, int frameRate, int width, int height);
    // AVE_OK once the first frame arrived within timeoutMs; AVE_ERR_DEVICE on a failure, the
    // time-out or cancel().
    int start(int timeoutMs);
    // Ends a start() waiting for its first frame (from any thread).
    void cancel();
    int cameraIndex = -1;

private:
    // Woken by the first frame, a pipeline failure or cancel(), so start() never polls.
    void wake();

    const int previewId_;
    std::atomic<long> frames_{0};
    std::mutex firstFrameMutex_;
    std::condition_variable firstFrame_;
    bool cancelled_ = false;  // guarded by firstFrameMutex_
    std::unique_ptr<MediaPipeline> pipeline_;
};

class DeviceTest {
public:
    // Microphone test: levels through OutAveLocalVolumeLevel.
    DeviceTest(const DeviceEntry& microphone, const AudioSettings& settings);
    // Speaker test: plays a raw sound file (s16le, 44100 Hz, 2 channels) once.
    DeviceTest(const DeviceEntry& speaker, const std::string& soundFile, const AudioSettings& settings);
    int start();
    bool recording() const { return recording_; }
    int deviceIndex = -1;

private:
    const bool recording_;
    std::unique_ptr<MediaPipeline> pipeline_;
};

}  // namespace ave
