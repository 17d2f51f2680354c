#include "videosender.h"

#include <chrono>

#include "eventdispatcher.h"

namespace ave {
namespace {

constexpr int kMaxExternalWidth = 1920;
constexpr int kMaxExternalHeight = 1080;
constexpr size_t kExternalBufferBytes = kMaxExternalWidth * kMaxExternalHeight * 3 / 2;
constexpr int kVp8PayloadType = 96;
constexpr int kRtpMtu = 1200;
// A key frame at least this often (in frames per frame rate), besides those asked for by players.
constexpr int kKeyFrameSeconds = 3;

std::string rawCaps(const VideoConfig& config) {
    return "video/x-raw,format=I420,width=" + std::to_string(config.width) +
           ",height=" + std::to_string(config.height) + ",framerate=" + std::to_string(config.frameRate) + "/1";
}

}  // namespace

VideoSender::VideoSender(int streamId, uint32_t ssrc, const VideoConfig& config, const DeviceEntry* camera,
                         RtpOutput output)
    : streamId_(streamId), ssrc_(ssrc), external_(camera == nullptr), output_(std::move(output)), config_(config) {
    GstElement* source = nullptr;
    if (camera) {
        source = DeviceList::makeCameraSource(*camera);
    } else {
        source = gst_element_factory_make("appsrc", "external");
        if (source)
            g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "max-bytes",
                         guint64(kExternalBufferBytes * 2), "block", FALSE, nullptr);
    }
    if (!source) {
        traceError("video send " + std::to_string(streamId) + ": no source element");
        return;
    }
    pipeline_ = std::make_unique<MediaPipeline>("video-send-" + std::to_string(streamId), source, description(config));
    if (!pipeline_->ok()) return;
    pipeline_->onSample("local", [this](GstSample* sample) {
        TightI420 frame(sample);
        if (!frame.ok()) return;
        EventDispatcher::instance().deliver([&](AveObserver& observer) {
            observer.OutAveLocalYuv(frame.data(), frame.length(), streamId_, frame.width(), frame.height());
        });
    });
    pipeline_->countOverruns("localqueue", [] { EventDispatcher::instance().countDroppedFrame(); });
    pipeline_->onBytes("rtp", [this](uint8_t* data, size_t size) { output_(data, size); });
}

std::string VideoSender::description(const VideoConfig& config) const {
    // External frames come paced by the puller at the configured rate; a rate converter would only
    // hold each one back until the next arrived.
    return std::string("videoconvert ! videoscale") + (external_ ? "" : " ! videorate drop-only=true") +
           " ! capsfilter name=size caps=" + rawCaps(config) +
           " ! tee name=split"
           " split. ! queue name=localqueue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0"
           " ! appsink name=local sync=false async=false max-buffers=1 drop=true"
           " split. ! queue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0"
           " ! valve name=hold drop=false"
           // One encoder thread: libvpx keeps its threads in step by busy-waiting, which on a busy
           // machine costs more CPU than it saves and holds frames back whenever one is descheduled.
           " ! vp8enc name=encoder deadline=1 cpu-used=16 threads=1 end-usage=cbr lag-in-frames=0"
           " error-resilient=partitions keyframe-max-dist=" +
           std::to_string(config.frameRate * kKeyFrameSeconds) +
           " target-bitrate=" + std::to_string(config.bitrateKbps * 1000) +
           " ! rtpvp8pay name=payloader pt=" + std::to_string(kVp8PayloadType) + " mtu=" + std::to_string(kRtpMtu) +
           " ssrc=" + std::to_string(ssrc_) +
           " picture-id-mode=15-bit"
           " ! appsink name=rtp sync=false async=false";
}

VideoSender::~VideoSender() {
    {
        std::lock_guard<std::mutex> lock(pullMutex_);
        stopping_ = true;
    }
    pullWake_.notify_all();
    if (puller_.joinable()) puller_.join();
    if (pipeline_) pipeline_->stop();
}

bool VideoSender::start() {
    if (!pipeline_ || !pipeline_->ok()) return false;
    if (!pipeline_->start(MediaPipeline::kSourceStartTimeoutMs)) return false;
    if (external_) puller_ = std::thread([this] { pullExternalFrames(); });
    return true;
}

VideoConfig VideoSender::config() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return config_;
}

void VideoSender::reconfigure(const VideoConfig& config) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
    }
    if (!pipeline_ || !pipeline_->ok()) return;
    if (GstElement* size = pipeline_->element("size")) {
        GstCaps* caps = gst_caps_from_string(rawCaps(config).c_str());
        g_object_set(size, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (GstElement* encoder = pipeline_->element("encoder")) {
        g_object_set(encoder, "target-bitrate", config.bitrateKbps * 1000, "keyframe-max-dist",
                     config.frameRate * kKeyFrameSeconds, nullptr);
    }
    requestKeyFrame();
}

void VideoSender::setHeld(bool held) {
    if (!pipeline_ || !pipeline_->ok()) return;
    if (GstElement* hold = pipeline_->element("hold")) g_object_set(hold, "drop", held ? TRUE : FALSE, nullptr);
    if (!held) requestKeyFrame();
}

void VideoSender::requestKeyFrame() {
    if (!pipeline_ || !pipeline_->ok()) return;
    GstElement* encoder = pipeline_->element("encoder");
    if (!encoder) return;
    // Straight to the encoder's source pad, where upstream key-frame requests are handled.
    if (GstPad* pad = gst_element_get_static_pad(encoder, "src")) {
        gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
        gst_object_unref(pad);
    }
}

// External frames: the observer is asked for the latest frame as soon as it says one is ready, and
// otherwise at the configured rate; a frame whose size changed renegotiates the source; width 0 (or
// a frame that does not fit) sends nothing.
void VideoSender::wakePuller() {
    {
        std::lock_guard<std::mutex> lock(pullMutex_);
        frameReady_ = true;
    }
    pullWake_.notify_all();
}

void VideoSender::pullExternalFrames() {
    using Clock = std::chrono::steady_clock;
    std::vector<unsigned char> buffer(kExternalBufferBytes);
    GstElement* source = pipeline_->element("external");
    int lastWidth = 0, lastHeight = 0, lastRate = 0;
    auto tick = Clock::now();
    auto earliest = tick;  // a ready frame is pulled no sooner than this after the last pull
    while (true) {
        const int rate = std::max(1, config().frameRate);
        const auto interval = std::chrono::microseconds(1000000 / rate);
        tick += interval;
        {
            std::unique_lock<std::mutex> lock(pullMutex_);
            if (pullWake_.wait_until(lock, tick, [this] { return stopping_.load() || frameReady_; }) && stopping_)
                return;
            if (frameReady_ && Clock::now() < earliest &&
                pullWake_.wait_until(lock, earliest, [this] { return stopping_.load(); }))
                return;
            if (frameReady_) tick = Clock::now();  // the clock starts again from a frame that came by itself
            frameReady_ = false;
        }
        if (Clock::now() - tick > std::chrono::seconds(1)) tick = Clock::now();
        earliest = Clock::now() + interval / kReadyPullsPerInterval;
        int length = static_cast<int>(buffer.size()), width = 0, height = 0;
        EventDispatcher::instance().deliver(
            [&](AveObserver& observer) { observer.InAveLocalYuv(buffer.data(), length, streamId_, width, height); });
        if (width <= 0 || height <= 0 || width > kMaxExternalWidth || height > kMaxExternalHeight || (width % 2) ||
            (height % 2) || length < width * height * 3 / 2)
            continue;
        if (width != lastWidth || height != lastHeight || rate != lastRate) {
            GstCaps* caps =
                gst_caps_from_string(("video/x-raw,format=I420,width=" + std::to_string(width) +
                                      ",height=" + std::to_string(height) + ",framerate=" + std::to_string(rate) + "/1")
                                         .c_str());
            gst_app_src_set_caps(GST_APP_SRC(source), caps);
            gst_caps_unref(caps);
            lastWidth = width;
            lastHeight = height;
            lastRate = rate;
        }
        pushCopy(source, buffer.data(), static_cast<size_t>(width) * height * 3 / 2);
    }
}

}  // namespace ave
