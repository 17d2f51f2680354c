/*
 * Builds and runs the GStreamer pipeline behind one published audio stream. The constructor
 * assembles everything: microphone, conversion to 48 kHz mono, optional processing, volume and
 * level, then a point where other PCM is mixed in and a tee that feeds the local PCM callback and
 * the Opus RTP output. start() sets it going and the destructor stops it. When construction fails,
 * pipeline_ is null or not ok, so the other methods test it before use.
 */
#include "audiosender.h"

#include "engine.h"
#include "eventdispatcher.h"

namespace ave {
namespace {

constexpr int kOpusPayloadType = 111;
constexpr int kSendSampleRate = 48000;
constexpr int kOpusFrameMs = 20;

// Dividing by 255.0 keeps the fraction: micVolume 128 with digitalGain 1.5 gives about 0.75, and
// 255 with 1.0 leaves the level as it is.
double micGain(const AudioSettings& settings) { return settings.micVolume / 255.0 * settings.digitalGain; }

}  // namespace

// Modes without a case get 32000, mode 15 among them.
int opusBitrateForMode(int audioMode) {
    switch (audioMode) {
        case 24:
            return 64000;
        case 13:
            return 16000;
        case 16:
        case 17:
            return 48000;
        default:
            return 32000;
    }
}

AudioSender::AudioSender(int streamId, uint32_t ssrc, int audioMode, const DeviceEntry& microphone,
                         const AudioSettings& settings, RtpOutput output)
    : streamId_(streamId), output_(std::move(output)), agc_(settings.agc), ns_(settings.ns) {
    GstElement* source = DeviceList::makeMicrophoneSource(microphone);
    if (!source) {
        traceError("audio send " + std::to_string(streamId) + ": no microphone element");
        return;
    }
    // The processing element is named only when it is available and wanted, so a system without it
    // still gets a working pipeline.
    const bool dsp = Engine::instance().webrtcDspAvailable() && (settings.agc || settings.ns);
    const std::string raw =
        "audio/x-raw,format=S16LE,layout=interleaved,rate=" + std::to_string(kSendSampleRate) + ",channels=1";
    // Volume and level stand ahead of the mix point, so gain, mute and the reported level concern
    // the microphone alone. The PCM queue drops its oldest buffers beyond ten, so a slow observer
    // cannot hold up the sending branch.
    std::string description =
        "audioconvert ! audioresample ! capsfilter caps=" + raw +
        (dsp ? std::string(" ! webrtcdsp name=dsp echo-cancel=false gain-control=") +
                   (settings.agc ? "true" : "false") + " noise-suppression=" + (settings.ns ? "true" : "false")
             : std::string()) +
        " ! volume name=micvolume ! level name=miclevel post-messages=true interval=" +
        std::to_string(kLevelIntervalNs) +
        " ! identity name=mixpoint ! tee name=split"
        " split. ! queue name=pcmqueue leaky=downstream max-size-buffers=10 max-size-time=0 max-size-bytes=0"
        " ! appsink name=pcm sync=false async=false max-buffers=1 drop=true"
        // The encoder runs on the capture's thread: Opus takes a fraction of each block's time, and a
        // queue here only added a thread woken for every block.
        " split. ! valve name=pause drop=false"
        " ! opusenc bitrate=" +
        std::to_string(opusBitrateForMode(audioMode)) + " frame-size=" + std::to_string(kOpusFrameMs) +
        " ! rtpopuspay pt=" + std::to_string(kOpusPayloadType) + " ssrc=" + std::to_string(ssrc) +
        " ! appsink name=rtp sync=false async=false";
    pipeline_ = std::make_unique<MediaPipeline>("audio-send-" + std::to_string(streamId), source, description);
    if (!pipeline_->ok()) return;
    applySettings(settings);
    // The probe sits before the tee, so both branches carry the mixed sound.
    if (GstElement* mixpoint = pipeline_->element("mixpoint")) {
        GstPad* pad = gst_element_get_static_pad(mixpoint, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &AudioSender::mixProbe, this, nullptr);
        gst_object_unref(pad);
    }
    pipeline_->onLevel([](const std::string&, unsigned level) {
        EventDispatcher::instance().post([level](AveObserver& observer) { observer.OutAveLocalVolumeLevel(level); });
    });
    // The inner lambda captures data and size by reference, so deliver() has to finish with it
    // before this callback returns. The level above is captured by value and can be posted.
    pipeline_->onBytes("pcm", [](uint8_t* data, size_t size) {
        EventDispatcher::instance().deliver(
            [&](AveObserver& observer) { observer.OutAveLocalPcm(data, static_cast<int>(size), kSendSampleRate, 1); });
    });
    pipeline_->countOverruns("pcmqueue", [] { EventDispatcher::instance().countDroppedFrame(); });
    pipeline_->onBytes("rtp", [this](uint8_t* data, size_t size) { output_(data, size); });
}

AudioSender::~AudioSender() {
    // Members are destroyed in reverse order, mixer_ before pipeline_, so without this stop the
    // probe could still run on a destroyed mixer.
    if (pipeline_) pipeline_->stop();
}

bool AudioSender::start() {
    return pipeline_ && pipeline_->ok() && pipeline_->start(MediaPipeline::kSourceStartTimeoutMs);
}

void AudioSender::setPaused(bool paused) {
    // The valve is on the RTP branch only: local PCM goes on during a pause.
    if (GstElement* pause = pipeline_ ? pipeline_->element("pause") : nullptr)
        g_object_set(pause, "drop", paused ? TRUE : FALSE, nullptr);
}

void AudioSender::setMicMuted(bool muted) {
    // Kept so that applySettings() sets the same mute again along with the volume.
    micMuted_ = muted;
    if (GstElement* volume = pipeline_ ? pipeline_->element("micvolume") : nullptr)
        g_object_set(volume, "mute", muted ? TRUE : FALSE, nullptr);
}

void AudioSender::applySettings(const AudioSettings& settings) {
    if (!pipeline_ || !pipeline_->ok()) return;
    if (GstElement* volume = pipeline_->element("micvolume"))
        g_object_set(volume, "volume", micGain(settings), "mute", micMuted_ ? TRUE : FALSE, nullptr);
    mixScaling_ = settings.mixScaling.load();
}

// Both switches are written into the pipeline's description, so a difference calls for a new
// sender, not applySettings().
bool AudioSender::processingMatches(const AudioSettings& settings) const {
    return settings.agc == agc_ && settings.ns == ns_;
}

void AudioSender::mixExternal(const unsigned char* data, int length, int channels, int sampleRate) {
    // length counts bytes: 1920 bytes of stereo are 1920 / (2 * 2) = 480 frames.
    if (data && length > 0 && channels > 0)
        mixer_.add(PcmMixer::External, reinterpret_cast<const int16_t*>(data), length / (2 * channels), channels,
                   sampleRate);
}

void AudioSender::mixRemote(const unsigned char* data, int length, int channels, int sampleRate) {
    if (data && length > 0 && channels > 0)
        mixer_.add(PcmMixer::Remote, reinterpret_cast<const int16_t*>(data), length / (2 * channels), channels,
                   sampleRate);
}

GstPadProbeReturn AudioSender::mixProbe(GstPad*, GstPadProbeInfo* info, gpointer self) {
    auto* sender = static_cast<AudioSender*>(self);
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    // This may return a copy and give up the old buffer, so the result must go back into the probe
    // info.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        sender->mixer_.mixInto(reinterpret_cast<int16_t*>(map.data), static_cast<int>(map.size / 2),
                               sender->mixScaling_);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

}  // namespace ave
