/*
 * Runs one outgoing stream: packets from the video and audio senders pass through sendRtp, which
 * counts them per SSRC, keeps video for resending and hands them to the relay link. In the other
 * direction the link's thread brings players' RTCP, a periodic tick and the silence notice, which
 * turn into observer events, key frames, resent packets and sender reports. mutex_ covers the
 * senders and their configuration, countsMutex_ the packet counts, so counting does not wait for a
 * sender being rebuilt. Stream settings are also kept in members, because a restart builds a new
 * sender from them.
 */
#include "publishstream.h"

#include "avesdk.h"
#include "bandwidthmeter.h"
#include "engine.h"
#include "enginesettings.h"
#include "eventdispatcher.h"
#include "rtcpreports.h"
#include "streamids.h"

namespace ave {
namespace {

// Players' key-frame requests closer together than this make one key frame: many players (or a
// player repeating itself) must not turn the stream into key frames only.
constexpr std::chrono::milliseconds kMinRequestedKeyFrameGap{100};

}  // namespace

// The handlers capture this, but nothing calls them yet: the link's thread starts in open, when
// the members they use have long been built.
PublishStream::PublishStream(int streamId, int mediaType, uint32_t videoId, uint32_t audioId, const VideoConfig& video)
    : streamId_(streamId),
      mediaType_(mediaType),
      videoId_(videoId),
      audioId_(audioId),
      videoConfig_(video),
      link_(RelayLink::Role::Publish, streamSsrcs(mediaType, videoId, audioId),
            {[this](const uint8_t* data, size_t size) { onRelayMedia(data, size); }, [this] { onSilent(); },
             [this] { onTick(); }}) {}

PublishStream::~PublishStream() {
    std::unique_ptr<VideoSender> video;
    std::unique_ptr<AudioSender> audio;
    {
        // The link's thread is still running and its handlers take mutex_, so the senders are only
        // moved out here and destroyed after the lock is released. A handler that runs meanwhile
        // finds null pointers.
        std::lock_guard<std::mutex> lock(mutex_);
        video.swap(video_);
        audio.swap(audio_);
    }
    // Senders stop (joining their streaming threads) before the link they send through goes.
    video.reset();
    audio.reset();
    // The device references go last, since the senders were running on them until now.
    releaseEntry(camera_);
    releaseEntry(microphone_);
}

int PublishStream::moveTo(const std::string& host, int port) {
    const int result = link_.moveTo(host, port);
    // Failed media is rebuilt only after a relay has accepted the stream; if the move fails, the
    // failure mark stays for the next attempt.
    if (result == AVE_OK && mediaFailed_) restartFailedMedia();
    return result;
}

void PublishStream::restartFailedMedia() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the rebuild, so that an error in a new pipeline is reported again instead of
    // being taken for the old one.
    mediaFailed_ = false;
    if (video_ && video_->failed()) {
        traceInfo("publish " + std::to_string(streamId_) + ": video pipeline rebuilt");
        // Destroyed before its successor is made: a plain assignment would build the new sender
        // while the old one still held the camera.
        video_.reset();
        video_ = makeVideoSender(externalVideo_ ? nullptr : &camera_);
    }
    if (audio_ && audio_->failed()) {
        traceInfo("publish " + std::to_string(streamId_) + ": audio pipeline rebuilt");
        audio_.reset();
        // The microphone comes back with the engine's present audio settings, not the ones passed
        // to startAudio.
        audio_ = makeAudioSender(Engine::instance().audio());
    }
}

void PublishStream::onMediaFailed(const char* half, const std::string& element, const std::string& message) {
    // The exchange lets one failure through. If video and audio both fail, the second is dropped
    // here, until restartFailedMedia clears the flag.
    if (mediaFailed_.exchange(true)) return;
    const std::string text =
        "publish " + std::to_string(streamId_) + " " + half + ": element " + element + " failed: " + message;
    traceError(text);
    // Copied to locals so that the posted lambda holds plain values; using the members in it would
    // capture this, and the event could then outlive the stream.
    const uint32_t videoId = videoId_, audioId = audioId_;
    auto& dispatcher = EventDispatcher::instance();
    postMediaAlarm(text);
    dispatcher.post([=](AveObserver& observer) {
        observer.OnAvePublishDisconnetEvent(AVE_DISCONNECT_MEDIA_FAILED, videoId, audioId);
    });
}

std::unique_ptr<VideoSender> PublishStream::makeVideoSender(const DeviceEntry* camera) {
    auto sender = std::make_unique<VideoSender>(streamId_, videoId_, videoConfig_, camera,
                                                [this](const uint8_t* data, size_t size) { sendRtp(data, size); });
    // Set before start, so that an error raised while the pipeline comes up already has a handler.
    sender->onFailure(
        [this](const std::string& element, const std::string& message) { onMediaFailed("video", element, message); });
    if (!sender->start()) return nullptr;
    // A new sender knows nothing of an earlier setLowBandwidth, so the remembered state is applied
    // again.
    sender->setHeld(lowBandwidth_);
    return sender;
}

std::unique_ptr<AudioSender> PublishStream::makeAudioSender(const AudioSettings& settings) {
    auto sender = std::make_unique<AudioSender>(streamId_, audioId_, audioMode_, microphone_, settings,
                                                [this](const uint8_t* data, size_t size) { sendRtp(data, size); });
    sender->onFailure(
        [this](const std::string& element, const std::string& message) { onMediaFailed("audio", element, message); });
    // Mute and pause are set before start, so that a muted or paused stream does not let out sound
    // in its first moments.
    sender->setMicMuted(micMuted_);
    sender->setPaused(audioPaused_);
    if (!sender->start()) return nullptr;
    return sender;
}

// The caller's media type is ignored; the stream's own type is the one used for comparing the ids.
bool PublishStream::matches(int, uint32_t videoId, uint32_t audioId) const {
    return streamIdsMatch(mediaType_, videoId_, audioId_, videoId, audioId);
}

void PublishStream::sendRtp(const uint8_t* data, size_t size) {
    // 12 bytes is the fixed RTP header, with the SSRC in its last four; anything shorter could not
    // be read for the counts.
    if (size >= 12) {
        std::lock_guard<std::mutex> lock(countsMutex_);
        auto& counts = counts_[relay::rtpSsrc(data)];
        ++counts.packets;
        // Sender reports count payload without the header: a 172-byte packet adds 160. The
        // interval figure below takes the full 172, as it measures bandwidth.
        counts.octets += static_cast<uint32_t>(size - 12);
        counts.lastTimestamp = relay::rtpTimestamp(data);
        counts.intervalBytes += size;
        // The top bit of the second byte is the RTP marker: 0xE0 is the marker plus payload type
        // 96, while 0x60 is the same type without it.
        if (data[1] & 0x80) ++counts.intervalFrames;
    }
    // Stored before it is sent, so that even a very quick NACK finds the packet in the history.
    if (size >= 12 && relay::rtpSsrc(data) == videoId_) videoHistory_.store(data, size);
    BandwidthMeter::instance().sent(size);
    link_.send(data, size);
}

void PublishStream::setVideoConfig(const VideoConfig& config) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept even when no video runs, because the next makeVideoSender starts from it.
    videoConfig_ = config;
    if (video_) video_->reconfigure(config);
}

// Also serves as a restart: the running sender is destroyed first, then its camera reference is
// released, then the new camera is retained and a sender built on it. After a failure video_ is
// null, and the error code tells a camera problem from one with external frames.
int PublishStream::startVideo(const DeviceEntry* camera) {
    if (mediaType_ == AVE_MEDIA_AUDIO) return AVE_ERR_STATE;
    std::lock_guard<std::mutex> lock(mutex_);
    video_.reset();
    releaseEntry(camera_);
    externalVideo_ = camera == nullptr;
    if (camera) camera_ = retainEntry(*camera);
    video_ = makeVideoSender(camera);
    if (!video_) return camera ? AVE_ERR_DEVICE : AVE_ERR_MEDIA;
    return AVE_OK;
}

int PublishStream::stopVideo() {
    std::unique_ptr<VideoSender> video;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out so that the sender is destroyed when the function returns, after mutex_ is
        // released; other callers need not wait while its threads join. The camera reference stays
        // until the next startVideo or the destructor.
        video.swap(video_);
    }
    return video ? AVE_OK : AVE_ERR_STATE;
}

bool PublishStream::externalFrameReady() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return true;  // being reconfigured: the sender's own clock will pull
    if (!video_ || !externalVideo_) return false;
    video_->wakePuller();
    return true;
}

bool PublishStream::videoRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_ != nullptr;
}

void PublishStream::setLowBandwidth(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    lowBandwidth_ = on;
    if (video_) video_->setHeld(on);
}

void PublishStream::setAudioMode(int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect with the next sender built; a running one keeps the mode it was made with.
    audioMode_ = mode;
}

int PublishStream::startAudio(const DeviceEntry& microphone, const AudioSettings& settings) {
    if (mediaType_ == AVE_MEDIA_VIDEO) return AVE_ERR_STATE;
    std::lock_guard<std::mutex> lock(mutex_);
    // Same order as in startVideo: sender first, then the device reference it used.
    audio_.reset();
    releaseEntry(microphone_);
    microphone_ = retainEntry(microphone);
    audio_ = makeAudioSender(settings);
    return audio_ ? AVE_OK : AVE_ERR_DEVICE;
}

int PublishStream::stopAudio() {
    std::unique_ptr<AudioSender> audio;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        audio.swap(audio_);
    }
    return audio ? AVE_OK : AVE_ERR_STATE;
}

bool PublishStream::audioRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_ != nullptr;
}

void PublishStream::setAudioPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    audioPaused_ = paused;
    if (audio_) audio_->setPaused(paused);
}

void PublishStream::setMicMuted(bool muted) {
    std::lock_guard<std::mutex> lock(mutex_);
    micMuted_ = muted;
    if (audio_) audio_->setMicMuted(muted);
}

void PublishStream::applyAudioSettings(const AudioSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!audio_) return;
    // Settings that fit the running pipeline's processing are changed in place. Otherwise the
    // sender is rebuilt on the same microphone, which interrupts the sound, and if that fails
    // audio_ stays null and audioRunning turns false.
    if (audio_->processingMatches(settings)) {
        audio_->applySettings(settings);
        return;
    }
    audio_.reset();
    audio_ = makeAudioSender(settings);
    if (audio_)
        traceInfo("publish " + std::to_string(streamId_) + ": microphone restarted with gain control " +
                  (settings.agc ? "on" : "off") + ", noise suppression " + (settings.ns ? "on" : "off"));
    else
        traceError("publish " + std::to_string(streamId_) + ": microphone did not restart");
}

bool PublishStream::injectMediaError() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Audio gets the error only when there is no video sender; a video sender that returns false
    // does not pass it on.
    if (video_) return video_->injectError();
    return audio_ && audio_->injectError();
}

void PublishStream::mixExternal(const unsigned char* data, int length, int channels, int rate) {
    // Tested before taking the lock, so that callers delivering sound to a stream that does not
    // mix it never wait for mutex_.
    if (!externalPcm_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (audio_) audio_->mixExternal(data, length, channels, rate);
}

void PublishStream::mixRemote(const unsigned char* data, int length, int channels, int rate) {
    if (!remotePcm_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (audio_) audio_->mixRemote(data, length, channels, rate);
}

// Players' receiver reports (through the relay) and their requests for a key frame.
void PublishStream::onRelayMedia(const uint8_t* data, size_t size) {
    BandwidthMeter::instance().received(size);
    if (relay::classify(data, size) != relay::Kind::Rtcp) return;
    rtcp::Packet packet;
    if (!rtcp::parse(data, size, packet)) {
        traceDebug("publish " + std::to_string(streamId_) + ": malformed RTCP dropped");
        return;
    }
    const uint32_t now = rtcp::ntpMiddleNow();
    for (const auto& block : packet.blocks) {
        if (block.ssrc != videoId_ && block.ssrc != audioId_) continue;
        // Jitter arrives in RTP clock ticks, so the divisor depends on the stream: 900 ticks of
        // video at 90 kHz and 480 of audio at 48 kHz are both 10 ms.
        const uint32_t clockRate = block.ssrc == videoId_ ? 90000 : 48000;
        const unsigned rtt = rtcp::roundTripMs(block, now);
        // The lost fraction is in 256ths: 64 gives 25 percent, and the highest value, 255, gives
        // 99.
        const unsigned loss = block.fractionLost * 100u / 256u;
        // Widened to 64 bits because the product passes 32 bits once jitter exceeds about 4.29
        // million ticks.
        const unsigned jitter = static_cast<unsigned>(uint64_t(block.jitter) * 1000 / clockRate);
        const uint32_t ssrc = block.ssrc;
        const int id = streamId_;
        link_.countReceiverReport();
        EventDispatcher::instance().post(
            [=](AveObserver& observer) { observer.OnRtcpStatus(ssrc, id, rtt, loss, jitter, true); });
    }
    const auto arrival = std::chrono::steady_clock::now();
    bool keyFrameAsked = false;
    for (uint32_t ssrc : packet.pictureLossSsrcs) keyFrameAsked = keyFrameAsked || ssrc == videoId_;
    // A request inside the gap is dropped without restarting it: of requests at 0, 60 and 120 ms,
    // the first and third make a key frame.
    if (keyFrameAsked && arrival - lastRequestedKeyFrame_ >= kMinRequestedKeyFrameGap) {
        lastRequestedKeyFrame_ = arrival;
        traceInfo("publish " + std::to_string(streamId_) + ": key frame asked for (PLI)");
        link_.countKeyFrameRequest();
        std::lock_guard<std::mutex> lock(mutex_);
        if (video_) video_->requestKeyFrame();
    }
    std::vector<uint8_t> copy;
    long resent = 0;
    for (const auto& [ssrc, sequence] : packet.nacks) {
        if (ssrc != videoId_ || !videoHistory_.take(sequence, copy, arrival)) continue;
        // Resent packets go straight to the link, not through sendRtp, so they do not raise the
        // sender report's packet and octet counts or enter the history again.
        BandwidthMeter::instance().sent(copy.size());
        link_.send(copy.data(), copy.size());
        ++resent;
    }
    if (resent > 0) link_.countRetransmissions(resent);
}

void PublishStream::onTick() {
    std::map<uint32_t, SsrcCounts> counts;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        // Copying and clearing under one lock means that no packet falls between two intervals or
        // into both. Packet and octet totals are left to grow, as sender reports carry running
        // totals.
        counts = counts_;
        for (auto& [ssrc, entry] : counts_) entry.intervalBytes = entry.intervalFrames = 0;
    }
    const int intervalMs = EngineSettings::instance().keepAliveMs;
    uint64_t streamBytes = 0;
    // An SSRC has an entry only once it has sent a packet, so there is no report for a half that
    // never started.
    for (const auto& [ssrc, entry] : counts) {
        auto report = rtcp::senderReport(ssrc, entry.lastTimestamp, entry.packets, entry.octets);
        link_.send(report.data(), report.size());
        streamBytes += entry.intervalBytes;
        traceDebug("publish " + std::to_string(streamId_) + " ssrc " + std::to_string(ssrc) + ": " +
                   std::to_string(entry.intervalFrames) + " frames, " + std::to_string(entry.intervalBytes) + " bytes");
    }
    const long resent = link_.retransmissionCount();
    // The link's counter never goes back, so the difference is what this interval added: 52 now
    // against 40 logged reads as 12.
    if (resent != loggedRetransmissions_) {
        traceInfo("publish " + std::to_string(streamId_) + ": resent " +
                  std::to_string(resent - loggedRetransmissions_) + " packets players asked for again (NACK)");
        loggedRetransmissions_ = resent;
    }
    const long kbps = kbpsOf(streamBytes, intervalMs);
    const int id = streamId_;
    auto& dispatcher = EventDispatcher::instance();
    dispatcher.post([id, kbps](AveObserver& observer) { observer.OutAveStreamBandwidth(id, kbps); });
    auto video = counts.find(videoId_);
    VideoConfig config;
    bool videoOn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        videoOn = video_ != nullptr && !lowBandwidth_;
        config = videoConfig_;
    }
    // The counts entry outlives stopVideo, so its presence alone does not show that video is
    // running; videoOn settles that and also leaves out a held stream.
    if (videoOn && video != counts.end()) {
        const long videoKbps = kbpsOf(video->second.intervalBytes, intervalMs);
        const uint32_t videoId = videoId_;
        dispatcher.post([=](AveObserver& observer) {
            observer.OnEncoded(videoId, config.width, config.height, static_cast<int>(videoKbps));
        });
    }
    BandwidthMeter::instance().maybeReport();
}

// Only reports the silence; the stream stays with its relay until moveTo is called.
void PublishStream::onSilent() {
    const uint32_t videoId = videoId_, audioId = audioId_;
    EventDispatcher::instance().post([=](AveObserver& observer) {
        observer.OnAvePublishDisconnetEvent(AVE_DISCONNECT_RELAY_SILENT, videoId, audioId);
    });
}

}  // namespace ave
