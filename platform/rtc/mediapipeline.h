// A GStreamer pipeline built from a source element and a launch description, with the bus
// watched on the streaming threads (errors, level messages) and helpers for app sinks/sources.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ave {

// Level elements post their RMS this often.
constexpr guint64 kLevelIntervalNs = 100 * GST_MSECOND;

// 0 (silence) .. 100 (full scale) from an RMS in dB, linear over the last 60 dB.
unsigned levelFromRmsDb(double rmsDb);

// A handler that a streaming thread calls. GStreamer may run it on a pooled thread that it wakes
// under GLib locks the thread sanitizer cannot see: `ready`, released once the handler is in place
// and acquired before each call, is an order it can see.
template <typename Function>
class StreamingHandler {
public:
    explicit StreamingHandler(Function function) : function_(std::move(function)) {
        ready_.store(true, std::memory_order_release);
    }
    template <typename... Args>
    void operator()(Args&&... args) const {
        if (ready_.load(std::memory_order_acquire)) function_(std::forward<Args>(args)...);
    }

private:
    Function function_;
    std::atomic<bool> ready_{false};
};

class MediaPipeline {
public:
    using SampleHandler = std::function<void(GstSample* sample)>;
    // Non-const as GStreamer and the observer's slots hand it on; mapped for reading only.
    using BytesHandler = std::function<void(uint8_t* data, size_t size)>;
    using LevelHandler = std::function<void(const std::string& element, unsigned level)>;
    // The first error after a successful start: the element that posted it and its message.
    using FailureHandler = std::function<void(const std::string& element, const std::string& message)>;

    // source (floating, may be null: the description then starts with its own source) followed
    // by the description, linked into one pipeline named `name`.
    MediaPipeline(const std::string& name, GstElement* source, const std::string& description);
    ~MediaPipeline();
    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    bool ok() const { return pipeline_ != nullptr; }
    bool failed() const { return failed_; }
    // A named element (the pipeline keeps it alive; do not unref).
    GstElement* element(const char* name) const;

    // Adds element (a reference is taken) to the pipeline after the named one and links them.
    bool append(const char* after, GstElement* element);
    // Calls handler for every sample of the app sink (on its streaming thread). Set before start.
    void onSample(const char* appsink, SampleHandler handler);
    // The same with each sample's bytes, mapped for reading for the length of the call.
    void onBytes(const char* appsink, BytesHandler handler);
    void onLevel(LevelHandler handler) { levelHandler_ = std::move(handler); }
    // Set before start; called once, on the thread that posted the error (or the starting one).
    void onFailure(FailureHandler handler) { failureHandler_ = std::move(handler); }
    // Counts buffers a leaky queue drops (the queue's overrun) into counter.
    void countOverruns(const char* queue, std::function<void()> counter);

    // PLAYING; false when a state change fails or an error arrives within timeoutMs (a change
    // still under way after it counts as started).
    bool start(int timeoutMs);
    void stop();
    // Test control: the pipeline's first element posts an error, as a failing device or codec would.
    bool injectError();
    // How long pipelines fed by a local source (device or sender) may take to start.
    static constexpr int kSourceStartTimeoutMs = 3000;

private:
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer handler);
    void reportFailure();

    std::string name_;
    GstElement* pipeline_ = nullptr;
    std::atomic<bool> failed_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> failureReported_{false};
    std::mutex errorMutex_;  // guards the first error's element and message
    std::string errorElement_, errorMessage_;
    LevelHandler levelHandler_;
    FailureHandler failureHandler_;
    // Released by start() before any streaming thread runs: the level and failure handlers set
    // before it are acquired through it on the bus's streaming threads (see StreamingHandler).
    std::atomic<bool> armed_{false};
    std::vector<StreamingHandler<SampleHandler>*> sampleHandlers_;
    std::vector<StreamingHandler<std::function<void()>>*> overrunCounters_;
};

// A video frame of a sample as tight I420 (width*height*3/2 bytes): points into the mapped
// buffer when its layout already is tight, else into `scratch`.
class TightI420 {
public:
    explicit TightI420(GstSample* sample);
    ~TightI420();
    bool ok() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }
    int length() const { return length_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GstVideoFrame* frame_ = nullptr;
    unsigned char* data_ = nullptr;
    int length_ = 0, width_ = 0, height_ = 0;
    std::vector<unsigned char> scratch_;
};

// The alarm of a media pipeline that failed while running (kind -1, code AVE_ERR_MEDIA).
void postMediaAlarm(const std::string& text);

// Pushes a copy of the bytes into an app source; false when it refuses.
bool pushCopy(GstElement* appsrc, const void* data, size_t size);

}  // namespace ave
