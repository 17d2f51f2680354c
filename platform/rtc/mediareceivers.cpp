#include "mediareceivers.h"

#include "eventdispatcher.h"

namespace ave {
namespace {

// Receivers do not wait for their sinks: those reach PLAYING with the first media, which may
// come much later (or never, while the publisher is away).
constexpr int kReceiverStartTimeoutMs = 0;
constexpr int kPcmRate = 48000;
// Jitter buffer depth: enough for loopback and LAN reordering without adding visible delay. Packets
// in order pass at once; the video's depth is how long a missing packet is waited for: several
// retransmission requests, and the last packet of a frame is missed only when the next frame comes.
constexpr int kVideoJitterMs = 150;
constexpr int kAudioJitterMs = 60;
// A missing video packet is asked for this long after it was due, and again this often while the
// jitter buffer waits for it. Fixed: the buffer measures round trips only on retransmissions it can
// tell apart, which ours (the original packet again) are not; these fit loopback and LAN round trips.
// The retry gap is also set as the minimum: left automatic, the minimum is the packet spacing (a
// frame interval, 67 ms at 15 frames/s), which leaves two or three requests before the packet is
// given up and a lost retransmission costs a frame interval each time.
constexpr int kRetransmitDelayMs = 5;
constexpr int kRetransmitRetryMs = 25;

void applyVolume(MediaPipeline* pipeline, bool playout, unsigned volume) {
    if (GstElement* element = pipeline ? pipeline->element("speakervolume") : nullptr)
        g_object_set(element, "volume", volume / 255.0, "mute", playout ? FALSE : TRUE, nullptr);
}

}  // namespace

VideoReceiver::VideoReceiver(int streamId) : streamId_(streamId) {
    pipeline_ = std::make_unique<MediaPipeline>(
        "video-receive-" + std::to_string(streamId), nullptr,
        "appsrc name=rtpin is-live=true format=time do-timestamp=true block=false max-bytes=2000000"
        " caps=application/x-rtp,media=video,clock-rate=90000,encoding-name=VP8,payload=96"
        " ! rtpjitterbuffer latency=" +
            std::to_string(kVideoJitterMs) +
            // A lost packet is asked for again (NACK) while the jitter buffer still waits for it; a
            // frame lost all the same is not decoded, and a key frame is asked for at once.
            " do-retransmission=true rtx-delay=" + std::to_string(kRetransmitDelayMs) + " rtx-retry-timeout=" +
            std::to_string(kRetransmitRetryMs) + " rtx-min-retry-timeout=" + std::to_string(kRetransmitRetryMs) +
            " rtx-retry-period=" + std::to_string(kVideoJitterMs - 10) +
            " name=jitter"
            " ! rtpvp8depay name=depay wait-for-keyframe=true request-keyframe=true"
            " ! vp8dec ! videoconvert ! video/x-raw,format=I420"
            " ! queue name=framequeue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0"
            " ! appsink name=frames sync=false async=false max-buffers=1 drop=true");
    if (!pipeline_->ok()) return;
    source_ = pipeline_->element("rtpin");
    pipeline_->onSample("frames", [this](GstSample* sample) {
        TightI420 frame(sample);
        if (!frame.ok()) return;
        ++decoded_;
        keyFrameWanted_ = false;
        if (!dueForDelivery(sample)) return;
        EventDispatcher::instance().deliver([&](AveObserver& observer) {
            observer.OutAveRemoteYuv(frame.data(), frame.length(), streamId_, frame.width(), frame.height());
        });
    });
    pipeline_->countOverruns("framequeue", [] { EventDispatcher::instance().countDroppedFrame(); });
    // Upstream requests leave the jitter buffer (retransmissions) and the depayloader (key frames)
    // through their sink pads; they end here instead of at the app source, which ignores them.
    for (const char* name : {"jitter", "depay"}) {
        GstElement* element = pipeline_->element(name);
        GstPad* pad = element ? gst_element_get_static_pad(element, "sink") : nullptr;
        if (!pad) continue;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &VideoReceiver::onUpstreamEvent, this, nullptr);
        gst_object_unref(pad);
    }
}

void VideoReceiver::onFeedback(Feedback feedback) {
    feedback_ = std::move(feedback);
    feedbackReady_.store(true, std::memory_order_release);
}

GstPadProbeReturn VideoReceiver::onUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* receiver = static_cast<VideoReceiver*>(self);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event) return GST_PAD_PROBE_OK;
    const bool ready = receiver->feedbackReady_.load(std::memory_order_acquire);
    if (gst_video_event_is_force_key_unit(event)) {
        receiver->keyFrameWanted_ = true;
        if (ready && receiver->feedback_.keyFrame) receiver->feedback_.keyFrame();
        return GST_PAD_PROBE_DROP;
    }
    const GstStructure* structure = gst_event_get_structure(event);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_UPSTREAM && structure &&
        gst_structure_has_name(structure, "GstRTPRetransmissionRequest")) {
        guint sequence = 0;
        if (ready && receiver->feedback_.retransmit && gst_structure_get_uint(structure, "seqnum", &sequence))
            receiver->feedback_.retransmit(static_cast<uint16_t>(sequence));
        return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// The jitter buffer smooths the timestamps, so a quarter of a frame interval is left for what jitter
// remains; a stream at the cap passes whole, a faster one is thinned to it.
bool VideoReceiver::dueForDelivery(GstSample* sample) {
    const int rate = maxFrameRate_;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstClockTime pts = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
    if (rate <= 0 || !GST_CLOCK_TIME_IS_VALID(pts)) return true;
    const GstClockTime minimumGap = GST_SECOND * 3 / (4 * static_cast<GstClockTime>(rate));
    if (GST_CLOCK_TIME_IS_VALID(lastDelivered_) && pts >= lastDelivered_ && pts - lastDelivered_ < minimumGap)
        return false;
    lastDelivered_ = pts;
    return true;
}

VideoReceiver::~VideoReceiver() {
    if (pipeline_) pipeline_->stop();
}

bool VideoReceiver::start() { return pipeline_->ok() && pipeline_->start(kReceiverStartTimeoutMs); }

void VideoReceiver::push(const uint8_t* data, size_t size) { pushCopy(source_, data, size); }

AudioReceiver::AudioReceiver(int streamId, const DeviceEntry& speaker, PcmTap tap)
    : streamId_(streamId), tap_(std::move(tap)) {
    GstElement* sink = DeviceList::makeSpeakerSink(speaker);
    if (!sink) {
        traceError("audio receive " + std::to_string(streamId) + ": no speaker element");
        return;
    }
    gst_object_ref_sink(sink);
    const std::string raw =
        "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(kPcmRate) + ",channels=1";
    pipeline_ = std::make_unique<MediaPipeline>(
        "audio-receive-" + std::to_string(streamId), nullptr,
        "appsrc name=rtpin is-live=true format=time do-timestamp=true block=false max-bytes=500000"
        " caps=application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,payload=111"
        " ! rtpjitterbuffer latency=" +
            std::to_string(kAudioJitterMs) + " ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! " +
            raw + " ! level name=level post-messages=true interval=" + std::to_string(kLevelIntervalNs) +
            " ! tee name=split"
            " split. ! queue name=pcmqueue leaky=downstream max-size-buffers=10 max-size-time=0 max-size-bytes=0"
            " ! appsink name=pcm sync=false async=false max-buffers=1 drop=true"
            // The speaker plays on the jitter buffer's thread, after the PCM tap (the tee's first
            // branch), which never waits: a queue here only added a thread woken for every block.
            " split. ! volume name=speakervolume mute=true");
    if (pipeline_->ok()) {
        if (!pipeline_->append("speakervolume", sink)) traceError("audio receive: cannot link the speaker");
        source_ = pipeline_->element("rtpin");
        pipeline_->onLevel([this](const std::string&, unsigned level) {
            const int id = streamId_;
            EventDispatcher::instance().post(
                [id, level](AveObserver& observer) { observer.OutAveRemoteVolumeLevel(id, level); });
        });
        pipeline_->onBytes("pcm", [this](uint8_t* data, size_t size) {
            EventDispatcher::instance().deliver(
                [&](AveObserver& observer) { observer.OutAveRemotePcm(data, static_cast<int>(size), kPcmRate, 1); });
            if (tap_) tap_(data, static_cast<int>(size), 1, kPcmRate);
        });
        pipeline_->countOverruns("pcmqueue", [] { EventDispatcher::instance().countDroppedFrame(); });
    }
    gst_object_unref(sink);
}

AudioReceiver::~AudioReceiver() {
    if (pipeline_) pipeline_->stop();
}

bool AudioReceiver::start() { return pipeline_ && pipeline_->ok() && pipeline_->start(kReceiverStartTimeoutMs); }

void AudioReceiver::push(const uint8_t* data, size_t size) { pushCopy(source_, data, size); }

void AudioReceiver::setPlayout(bool on) {
    playout_ = on;
    applyVolume(pipeline_.get(), playout_, speakerVolume_);
}

void AudioReceiver::setSpeakerVolume(unsigned volume) {
    speakerVolume_ = volume;
    applyVolume(pipeline_.get(), playout_, speakerVolume_);
}

}  // namespace ave
