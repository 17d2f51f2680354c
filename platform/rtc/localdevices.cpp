/*
 * Builds the GStreamer pipelines for a camera preview, a microphone test and a speaker test, and
 * passes frames, PCM and levels to the observer through EventDispatcher. The constructors build
 * the pipeline and attach its handlers without starting it. A device or pipeline that cannot be
 * made leaves pipeline_ null or not ok, which start() turns into AVE_ERR_DEVICE. Frames and PCM
 * are delivered on the streaming thread, while microphone levels are queued for the event thread.
 */
#include "localdevices.h"

#include <chrono>

#include "engine.h"
#include "eventdispatcher.h"

namespace ave {
namespace {
// The speaker test file's format.
constexpr const char* kSoundFileFormat = "format=pcm pcm-format=s16le sample-rate=44100 num-channels=2";
// The microphone test's PCM: mono at the rate a publish sends.
constexpr int kTestSampleRate = 48000;
}  // namespace

CameraPreview::CameraPreview(int previewId, const DeviceEntry& camera, int frameRate, int width, int height)
    : previewId_(previewId) {
    GstElement* source = DeviceList::makeCameraSource(camera);
    if (!source) return;
    // The leaky two-buffer queue gives up its oldest frame when the observer is slow, so the
    // camera is not held up. With async=false the state change does not wait for a frame, which is
    // why start() waits for one itself.
    pipeline_ = std::make_unique<MediaPipeline>(
        "preview-" + std::to_string(previewId), source,
        "videoconvert ! videoscale ! videorate drop-only=true ! video/x-raw,format=I420,width=" +
            std::to_string(width) + ",height=" + std::to_string(height) + ",framerate=" + std::to_string(frameRate) +
            "/1 ! queue name=framequeue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0"
            " ! appsink name=frames sync=false async=false max-buffers=1 drop=true");
    if (!pipeline_->ok()) return;
    pipeline_->onSample("frames", [this](GstSample* sample) {
        TightI420 frame(sample);
        if (!frame.ok()) return;
        // Counted before delivery, so the first frame ends start() even with no observer or a slow
        // one. The handler uses this object: pipeline_ is its last member and so is destroyed
        // first, while the mutex and condition variable still exist.
        if (++frames_ == 1) wake();
        EventDispatcher::instance().deliver([&](AveObserver& observer) {
            observer.OutAveLocalYuv(frame.data(), frame.length(), previewId_, frame.width(), frame.height());
        });
    });
    pipeline_->countOverruns("framequeue", [] { EventDispatcher::instance().countDroppedFrame(); });
    pipeline_->onFailure([this](const std::string&, const std::string&) { wake(); });
}

void CameraPreview::wake() {
    // Taking the lock orders the change the waiter checks before its wake-up.
    { std::lock_guard<std::mutex> lock(firstFrameMutex_); }
    firstFrame_.notify_all();
}

void CameraPreview::cancel() {
    {
        // cancelled_ is not cleared again, so a start() that follows cancel() also returns
        // AVE_ERR_DEVICE.
        std::lock_guard<std::mutex> lock(firstFrameMutex_);
        cancelled_ = true;
    }
    firstFrame_.notify_all();
}

// Two waits follow each other: up to 3000 ms for the pipeline, which cancel() does not shorten,
// then up to timeoutMs for the first frame. A timeoutMs of 2000 can thus take about 5 seconds; a
// negative one counts as 0.
int CameraPreview::start(int timeoutMs) {
    if (!pipeline_ || !pipeline_->ok() || !pipeline_->start(MediaPipeline::kSourceStartTimeoutMs)) {
        return AVE_ERR_DEVICE;
    }
    std::unique_lock<std::mutex> lock(firstFrameMutex_);
    const bool arrived = firstFrame_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] {
        return frames_ > 0 || pipeline_->failed() || cancelled_;
    });
    return arrived && frames_ > 0 && !pipeline_->failed() && !cancelled_ ? AVE_OK : AVE_ERR_DEVICE;
}

DeviceTest::DeviceTest(const DeviceEntry& microphone, const AudioSettings& settings) : recording_(true) {
    GstElement* source = DeviceList::makeMicrophoneSource(microphone);
    if (!source) return;
    // The test's PCM goes to the observer as a publish's does, so a level meter can follow it; a slow
    // observer loses buffers, never holds the microphone.
    pipeline_ = std::make_unique<MediaPipeline>(
        "microphone-test", source,
        "audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=S16LE,layout=interleaved,rate=" +
            std::to_string(kTestSampleRate) + ",channels=1 ! volume volume=" +
            std::to_string(settings.micVolume / 255.0) + " ! level post-messages=true interval=" +
            std::to_string(kLevelIntervalNs) +
            " ! queue name=pcmqueue leaky=downstream max-size-buffers=10 max-size-time=0 max-size-bytes=0"
            " ! appsink name=pcm sync=false async=false max-buffers=1 drop=true");
    if (!pipeline_->ok()) return;
    // The level element sits after the volume and before the queue, so levels include micVolume
    // (51 of 255 gives a factor of 0.2) and still arrive when PCM buffers are dropped.
    pipeline_->onLevel([](const std::string&, unsigned level) {
        EventDispatcher::instance().post([level](AveObserver& observer) { observer.OutAveLocalVolumeLevel(level); });
    });
    pipeline_->onBytes("pcm", [](uint8_t* data, size_t size) {
        EventDispatcher::instance().deliver(
            [&](AveObserver& observer) { observer.OutAveLocalPcm(data, static_cast<int>(size), kTestSampleRate, 1); });
    });
    pipeline_->countOverruns("pcmqueue", [] { EventDispatcher::instance().countDroppedFrame(); });
}

DeviceTest::DeviceTest(const DeviceEntry& speaker, const std::string& soundFile, const AudioSettings& settings)
    : recording_(false) {
    GstElement* sink = DeviceList::makeSpeakerSink(speaker);
    if (!sink) return;
    // Turns the floating reference into one held here, released at the end whether or not the
    // pipeline took the sink.
    gst_object_ref_sink(sink);
    pipeline_ = std::make_unique<MediaPipeline>(
        "speaker-test", nullptr,
        std::string("filesrc name=file ! rawaudioparse use-sink-caps=false ") + kSoundFileFormat +
            " ! audioconvert ! audioresample ! volume name=speakervolume volume=" +
            std::to_string(settings.speakerVolume / 255.0));
    // Set as a property rather than in the launch text, so spaces or quotes in the path need no
    // escaping.
    if (pipeline_->ok()) g_object_set(pipeline_->element("file"), "location", soundFile.c_str(), nullptr);
    if (pipeline_->ok() && !pipeline_->append("speakervolume", sink)) pipeline_.reset();
    gst_object_unref(sink);
}

int DeviceTest::start() {
    const bool started = pipeline_ && pipeline_->ok() && pipeline_->start(MediaPipeline::kSourceStartTimeoutMs);
    return started ? AVE_OK : AVE_ERR_DEVICE;
}

}  // namespace ave
