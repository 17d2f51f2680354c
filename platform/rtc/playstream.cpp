/*
 * Ties a relay link to a video and an audio receiver: RTP from the link is matched by SSRC,
 * counted in the statistics and pushed into the receiver, while reports, key frame requests and
 * NACKs go back over the same link. Three kinds of thread meet here: the caller's, the link's
 * callbacks and the receivers' streaming threads. The mutex guards the receiver pointers and
 * statistics; the receivers' own callbacks do without it, using atomics and the link. Receivers
 * are built and started before they are published under the mutex. A media failure is reported
 * once, and a successful move rebuilds what failed.
 */
#include "playstream.h"

#include "avesdk.h"
#include "bandwidthmeter.h"
#include "engine.h"
#include "eventdispatcher.h"
#include "publishstream.h"
#include "streamids.h"

namespace ave {
namespace {

// A play that lost a frame asks for a key frame at most this often: the request or the key frame
// may be lost too, and a repeated request before the key frame can arrive only costs bandwidth.
constexpr std::chrono::milliseconds kKeyFrameRequestGap{150};

}  // namespace

// The callbacks capture this, which works because link_ is the last member: the receivers,
// statistics and mutex they use are constructed before it.
PlayStream::PlayStream(int streamId, int mediaType, uint32_t ownVideoId, uint32_t ownAudioId, uint32_t remoteVideoId,
                       uint32_t remoteAudioId)
    : streamId_(streamId),
      mediaType_(mediaType),
      ownVideoId_(ownVideoId),
      ownAudioId_(ownAudioId),
      remoteVideoId_(remoteVideoId),
      remoteAudioId_(remoteAudioId),
      link_(RelayLink::Role::Play, streamSsrcs(mediaType, remoteVideoId, remoteAudioId),
            {[this](const uint8_t* data, size_t size) { onRelayMedia(data, size); }, [this] { onSilent(); },
             [this] { onTick(); }}) {}

PlayStream::~PlayStream() {
    // The receivers are taken out under the lock but stopped after it. link_ still exists at this
    // point: its thread finds null pointers and drops the media, and a last request from a
    // stopping receiver can still be sent.
    std::unique_ptr<VideoReceiver> video;
    std::unique_ptr<AudioReceiver> audio;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        video.swap(video_);
        audio.swap(audio_);
    }
    video.reset();
    audio.reset();
    releaseEntry(speaker_);
}

// The comparison runs with this stream's own media type, whatever type the caller passes.
bool PlayStream::matches(int, uint32_t ownVideoId, uint32_t ownAudioId) const {
    return streamIdsMatch(mediaType_, ownVideoId_, ownAudioId_, ownVideoId, ownAudioId);
}

int PlayStream::moveTo(const std::string& host, int port) {
    int result = link_.moveTo(host, port);
    // Comes before the lock below because restartFailedMedia takes the same non-recursive mutex,
    // and before the frame count is read because a rebuilt receiver counts from zero: with an old
    // baseline of 500, the ticks would go on asking until the new receiver had passed 500 frames.
    if (result == AVE_OK && mediaFailed_) restartFailedMedia();
    if (result == AVE_OK) {
        // A new path: the publisher is asked for a key frame again by the next ticks.
        std::lock_guard<std::mutex> lock(mutex_);
        decodedAtMove_ = video_ ? video_->decodedFrames() : 0;
        if (video_ && video_->decodedFrames() > 0) {
            auto pli = rtcp::pictureLossIndication(ownVideoId_, remoteVideoId_);
            link_.send(pli.data(), pli.size());
        }
    }
    return result;
}

void PlayStream::restartFailedMedia() {
    // Cleared before the new pipelines start, so that an error in one of them can be reported
    // again.
    mediaFailed_ = false;
    bool videoFailed, audioFailed;
    DeviceEntry speaker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        videoFailed = video_ && video_->failed();
        audioFailed = audio_ && audio_->failed();
        // The copy holds a reference of its own, because speaker_ may be replaced and released by
        // startAudioReceive while the receiver is built without the lock.
        if (audioFailed) speaker = retainEntry(speaker_);
    }
    // Built and started outside the lock, as at the first start; the failed one goes on the swap.
    if (videoFailed) {
        traceInfo("play " + std::to_string(streamId_) + ": video pipeline rebuilt");
        auto receiver = makeVideoReceiver();
        std::lock_guard<std::mutex> lock(mutex_);
        video_ = std::move(receiver);
    }
    if (audioFailed) {
        traceInfo("play " + std::to_string(streamId_) + ": audio pipeline rebuilt");
        auto receiver = makeAudioReceiver(speaker, Engine::instance().audio().speakerVolume);
        std::lock_guard<std::mutex> lock(mutex_);
        audio_ = std::move(receiver);
    }
    releaseEntry(speaker);
}

void PlayStream::onMediaFailed(const char* half, const std::string& element, const std::string& message) {
    // The first error of either half wins; a later one stays silent until restartFailedMedia
    // clears the flag. Nothing is lost by that, since the restart asks both receivers whether they
    // failed.
    if (mediaFailed_.exchange(true)) return;
    const std::string text =
        "play " + std::to_string(streamId_) + " " + half + ": element " + element + " failed: " + message;
    traceError(text);
    postMediaAlarm(text);
    // Local copies make the lambda capture plain values instead of this, so the posted event does
    // not depend on the stream's lifetime.
    const uint32_t videoId = ownVideoId_, audioId = ownAudioId_;
    EventDispatcher::instance().post([=](AveObserver& observer) {
        observer.OnAvePlayDisconnetEvent(AVE_DISCONNECT_MEDIA_FAILED, videoId, audioId);
    });
}

bool PlayStream::injectMediaError() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (video_) return video_->injectError();
    return audio_ && audio_->injectError();
}

long PlayStream::decodedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_ ? video_->decodedFrames() : -1;
}

void PlayStream::setMaxFrameRate(int frameRate) {
    // Kept even while no receiver exists: makeVideoReceiver reads it without the lock, so the
    // limit carries over to receivers built later.
    maxFrameRate_ = frameRate;
    std::lock_guard<std::mutex> lock(mutex_);
    if (video_) video_->setMaxFrameRate(frameRate);
}

std::unique_ptr<VideoReceiver> PlayStream::makeVideoReceiver() {
    auto receiver = std::make_unique<VideoReceiver>(streamId_);
    receiver->setMaxFrameRate(maxFrameRate_);
    receiver->onFailure(
        [this](const std::string& element, const std::string& message) { onMediaFailed("video", element, message); });
    // Handlers go in before start, as the receiver requires. They may use this and link_ because
    // the destructor destroys the receivers before the link goes.
    receiver->onFeedback({[this] { askForKeyFrame(); }, [this](uint16_t sequence) { askForRetransmission(sequence); }});
    if (!receiver->start()) return nullptr;
    return receiver;
}

void PlayStream::askForKeyFrame() {
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    const int64_t gap = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kKeyFrameRequestGap).count();
    int64_t last = lastKeyFrameRequest_.load();
    // The exchange lets one of several simultaneous callers through. After a request at 0 ms, one
    // at 100 ms is dropped and one at 160 ms is sent. Requests from startVideo, moveTo and the
    // ticks neither obey this gap nor restart it.
    if (now - last < gap || !lastKeyFrameRequest_.compare_exchange_strong(last, now)) return;
    auto pli = rtcp::pictureLossIndication(ownVideoId_, remoteVideoId_);
    link_.send(pli.data(), pli.size());
    link_.countKeyFrameRequest();
}

void PlayStream::askForRetransmission(uint16_t sequence) {
    // One NACK for one sequence number, with no limit here: the jitter buffer's retry settings
    // decide how often a packet is asked for.
    auto nack = rtcp::genericNack(ownVideoId_, remoteVideoId_, {sequence});
    link_.send(nack.data(), nack.size());
    link_.countRetransmissions(1);
}

// Locks the mutex itself to read playout_, so callers must not hold it. The lock is dropped again
// before start, so relay media does not wait for the pipeline to start.
std::unique_ptr<AudioReceiver> PlayStream::makeAudioReceiver(const DeviceEntry& speaker, unsigned speakerVolume) {
    auto receiver = std::make_unique<AudioReceiver>(
        streamId_, speaker, [](const unsigned char* data, int length, int channels, int rate) {
            Engine::instance().forEachPublish(
                [&](PublishStream& publish) { publish.mixRemote(data, length, channels, rate); });
        });
    receiver->setSpeakerVolume(speakerVolume);
    receiver->onFailure(
        [this](const std::string& element, const std::string& message) { onMediaFailed("audio", element, message); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        receiver->setPlayout(playout_);
    }
    if (!receiver->start()) return nullptr;
    return receiver;
}

int PlayStream::startVideo() {
    if (mediaType_ == AVE_MEDIA_AUDIO) return AVE_ERR_STATE;
    auto receiver = makeVideoReceiver();
    // A failed start returns here with the previous receiver still in place.
    if (!receiver) return AVE_ERR_MEDIA;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        video_ = std::move(receiver);
    }
    // The depayloader passes nothing on until a key frame arrives, so one is requested at once
    // instead of at the next tick.
    auto pli = rtcp::pictureLossIndication(ownVideoId_, remoteVideoId_);
    link_.send(pli.data(), pli.size());
    return AVE_OK;
}

int PlayStream::stopVideo() {
    std::unique_ptr<VideoReceiver> video;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        video.swap(video_);
    }
    // The receiver stops when the local goes out of scope, after the lock is released, so the
    // link's thread is not held up by the shutdown.
    return video ? AVE_OK : AVE_ERR_STATE;
}

int PlayStream::startAudioReceive(const DeviceEntry& speaker, unsigned speakerVolume) {
    if (mediaType_ == AVE_MEDIA_VIDEO) return AVE_ERR_STATE;
    auto receiver = makeAudioReceiver(speaker, speakerVolume);
    if (!receiver) return AVE_ERR_DEVICE;
    std::lock_guard<std::mutex> lock(mutex_);
    releaseEntry(speaker_);
    // Stored only once the new receiver has started; on failure the old speaker and receiver
    // remain. stopAudioReceive leaves this reference held until the next start or the destructor.
    speaker_ = retainEntry(speaker);
    audio_ = std::move(receiver);
    return AVE_OK;
}

int PlayStream::stopAudioReceive() {
    std::unique_ptr<AudioReceiver> audio;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        audio.swap(audio_);
    }
    return audio ? AVE_OK : AVE_ERR_STATE;
}

int PlayStream::setPlayout(bool on) {
    if (mediaType_ == AVE_MEDIA_VIDEO) return AVE_ERR_STATE;
    std::lock_guard<std::mutex> lock(mutex_);
    // Remembered without a receiver too, so playout can be switched on before audio starts.
    playout_ = on;
    if (audio_) audio_->setPlayout(on);
    return AVE_OK;
}

// Unlike playout, the volume is not remembered here: a new receiver gets it from
// startAudioReceive's argument or, on a rebuild, from the engine's audio settings.
void PlayStream::setSpeakerVolume(unsigned volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (audio_) audio_->setSpeakerVolume(volume);
}

void PlayStream::onRelayMedia(const uint8_t* data, size_t size) {
    BandwidthMeter::instance().received(size);
    const auto now = rtcp::Clock::now();
    const relay::Kind kind = relay::classify(data, size);
    // Held across push as well, so that a receiver cannot be swapped out and destroyed while a
    // packet goes into it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == relay::Kind::Rtp) {
        const uint32_t ssrc = relay::rtpSsrc(data);
        const uint16_t sequence = relay::rtpSequence(data);
        const uint32_t timestamp = relay::rtpTimestamp(data);
        if (ssrc == remoteVideoId_ && mediaType_ != AVE_MEDIA_AUDIO) {
            // Counted whether or not a receiver exists, so receiver reports continue while video
            // is stopped.
            videoStats_.onPacket(sequence, timestamp, now);
            if (video_) video_->push(data, size);
        } else if (ssrc == remoteAudioId_ && mediaType_ != AVE_MEDIA_VIDEO) {
            audioStats_.onPacket(sequence, timestamp, now);
            if (audio_) audio_->push(data, size);
        }
        return;
    }
    rtcp::Packet packet;
    if (!rtcp::parse(data, size, packet)) return;
    for (const auto& [ssrc, ntpMiddle] : packet.senderReports) {
        if (ssrc == remoteVideoId_) videoStats_.onSenderReport(ntpMiddle, now);
        if (ssrc == remoteAudioId_) audioStats_.onSenderReport(ntpMiddle, now);
    }
}

void PlayStream::onTick() {
    const auto now = rtcp::Clock::now();
    struct Report {
        uint32_t ssrc;
        rtcp::ReportBlock block;
        unsigned jitterMs;
    };
    // Reports are gathered under the lock and sent after it, which keeps sending and event posting
    // out of the critical section.
    std::vector<Report> reports;
    bool wantKeyFrame = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (videoStats_.hasPackets())
            reports.push_back({remoteVideoId_, videoStats_.makeBlock(remoteVideoId_, now), videoStats_.jitterMs()});
        if (audioStats_.hasPackets())
            reports.push_back({remoteAudioId_, audioStats_.makeBlock(remoteAudioId_, now), audioStats_.jitterMs()});
        // Until a frame is decoded after the start or a move, and while a lost frame's request (or
        // the key frame it brought) may have been lost too.
        wantKeyFrame = video_ && (video_->decodedFrames() <= decodedAtMove_ || video_->waitingForKeyFrame());
    }
    // Both reports carry one sender SSRC: the own video id, or the own audio id for an audio-only
    // play.
    const uint32_t sender = mediaType_ != AVE_MEDIA_AUDIO ? ownVideoId_ : ownAudioId_;
    auto& dispatcher = EventDispatcher::instance();
    for (const auto& report : reports) {
        auto packet = rtcp::receiverReport(sender, report.block);
        link_.send(packet.data(), packet.size());
        // RTCP gives the loss as a fraction of 256, so 64 becomes 25 percent and 255 becomes 99.
        const unsigned loss = report.block.fractionLost * 100u / 256u;
        const uint32_t ssrc = report.ssrc;
        const unsigned jitter = report.jitterMs;
        const int id = streamId_;
        dispatcher.post([=](AveObserver& observer) { observer.OnRtcpStatus(ssrc, id, 0, loss, jitter, false); });
    }
    // Sent and counted before the totals are read below, so this tick's log line includes it.
    if (wantKeyFrame) {
        auto pli = rtcp::pictureLossIndication(ownVideoId_, remoteVideoId_);
        link_.send(pli.data(), pli.size());
        link_.countKeyFrameRequest();
    }
    // One line a second while the play recovers from loss, so a log shows what it asked for.
    const long retransmissions = link_.retransmissionCount(), keyFrames = link_.keyFrameRequestCount();
    // The link's counts are running totals: after 12 logged and 15 now, the line says 3.
    if (retransmissions != loggedRetransmissions_ || keyFrames != loggedKeyFrameRequests_) {
        traceInfo("play " + std::to_string(streamId_) + ": asked for " +
                  std::to_string(retransmissions - loggedRetransmissions_) + " lost packets again (NACK) and " +
                  std::to_string(keyFrames - loggedKeyFrameRequests_) + " key frames (PLI)");
        loggedRetransmissions_ = retransmissions;
        loggedKeyFrameRequests_ = keyFrames;
    }
    BandwidthMeter::instance().maybeReport();
}

// Only tells the observer; the receivers and statistics stay as they are, ready for moveTo to
// bring the play to another relay.
void PlayStream::onSilent() {
    const uint32_t videoId = ownVideoId_, audioId = ownAudioId_;
    EventDispatcher::instance().post([=](AveObserver& observer) {
        observer.OnAvePlayDisconnetEvent(AVE_DISCONNECT_RELAY_SILENT, videoId, audioId);
    });
}

}  // namespace ave
