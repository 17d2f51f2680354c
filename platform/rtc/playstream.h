// One play: asks its relay for the remote SSRCs, feeds their RTP to the video and audio
// receivers, keeps receive statistics, and sends receiver reports back towards the publisher,
// with picture-loss requests (until a frame is decoded, at the start and after each move, and
// whenever a frame is lost) and NACKs for the video packets the jitter buffer misses.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mediareceivers.h"
#include "relaylink.h"
#include "rtcpreports.h"

namespace ave {

class PlayStream {
public:
    PlayStream(int streamId, int mediaType, uint32_t ownVideoId, uint32_t ownAudioId, uint32_t remoteVideoId,
               uint32_t remoteAudioId);
    ~PlayStream();

    int open(const std::string& host, int port) { return link_.open(host, port); }
    // The worker's reconnect: the link moves, and media pipelines that failed are built anew.
    int moveTo(const std::string& host, int port);
    bool matches(int mediaType, uint32_t ownVideoId, uint32_t ownAudioId) const;
    RelayLink& link() { return link_; }

    int startVideo();
    int stopVideo();
    int startAudioReceive(const DeviceEntry& speaker, unsigned speakerVolume);
    int stopAudioReceive();
    int setPlayout(bool on);
    void setSpeakerVolume(unsigned volume);
    // At most this many decoded frames a second reach the observer.
    void setMaxFrameRate(int frameRate);
    // Test control: frames decoded by the video receiver; -1 without one.
    long decodedFrames() const;
    // Test control: a running media pipeline (video first) posts an element error.
    bool injectMediaError();

private:
    void onRelayMedia(const uint8_t* data, size_t size);
    void onTick();
    void onSilent();
    // The video receiver's requests, on its streaming threads.
    void askForKeyFrame();
    void askForRetransmission(uint16_t sequence);
    // A media pipeline's error after it started: one disconnect event and an alarm until the worker
    // reconnects.
    void onMediaFailed(const char* half, const std::string& element, const std::string& message);
    // Build and start a receiver of this stream; null when it did not start.
    std::unique_ptr<VideoReceiver> makeVideoReceiver();
    std::unique_ptr<AudioReceiver> makeAudioReceiver(const DeviceEntry& speaker, unsigned speakerVolume);
    void restartFailedMedia();

    const int streamId_;
    const int mediaType_;
    const uint32_t ownVideoId_, ownAudioId_, remoteVideoId_, remoteAudioId_;

    mutable std::mutex mutex_;  // guards the receivers and statistics
    std::unique_ptr<VideoReceiver> video_;
    std::unique_ptr<AudioReceiver> audio_;
    bool playout_ = false;
    DeviceEntry speaker_;  // own reference, to rebuild the audio on the same speaker
    std::atomic<int> maxFrameRate_{0};
    std::atomic<bool> mediaFailed_{false};
    // Frames decoded when the play last moved: key frames are asked for until one more is decoded,
    // since the publisher may reach the new relay only after the first request.
    long decodedAtMove_ = 0;
    // When a lost frame last made the play ask for a key frame (steady clock, ns).
    std::atomic<int64_t> lastKeyFrameRequest_{0};
    rtcp::ReceiverStats videoStats_{90000}, audioStats_{48000};
    // The link's request counts at the last tick's log line (the tick's thread only).
    long loggedRetransmissions_ = 0, loggedKeyFrameRequests_ = 0;
    // Last: its thread calls into the members above, so it stops first.
    RelayLink link_;
};

}  // namespace ave
