// One publish: its relay link (SSRC = video id / audio id), its video and audio senders, the
// sender reports it sends and the receiver reports it reads back from the players.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "audiosender.h"
#include "relaylink.h"
#include "retransmithistory.h"
#include "videosender.h"

namespace ave {

class PublishStream {
public:
    PublishStream(int streamId, int mediaType, uint32_t videoId, uint32_t audioId, const VideoConfig& video);
    ~PublishStream();

    int open(const std::string& host, int port) { return link_.open(host, port); }
    // The worker's reconnect: the link moves, and media pipelines that failed are built anew.
    int moveTo(const std::string& host, int port);
    bool matches(int mediaType, uint32_t videoId, uint32_t audioId) const;
    uint32_t videoId() const { return videoId_; }
    uint32_t audioId() const { return audioId_; }
    RelayLink& link() { return link_; }

    void setVideoConfig(const VideoConfig& config);
    // camera null: external frames.
    int startVideo(const DeviceEntry* camera);
    int stopVideo();
    bool videoRunning() const;
    // Wakes the external-frame puller; false when the video runs on a camera or not at all. A
    // sender being rebuilt just now is not waited for: its clock pulls the frame.
    bool externalFrameReady();
    void setLowBandwidth(bool on);

    void setAudioMode(int mode);
    int startAudio(const DeviceEntry& microphone, const AudioSettings& settings);
    int stopAudio();
    bool audioRunning() const;
    void setAudioPaused(bool paused);
    void setMicMuted(bool muted);
    void setExternalPcm(bool on) { externalPcm_ = on; }
    void setRemotePcm(bool on) { remotePcm_ = on; }
    void applyAudioSettings(const AudioSettings& settings);
    void mixExternal(const unsigned char* data, int length, int channels, int rate);
    void mixRemote(const unsigned char* data, int length, int channels, int rate);
    // Test control: a running media pipeline (video first) posts an element error.
    bool injectMediaError();

private:
    struct SsrcCounts {
        uint32_t packets = 0;
        uint32_t octets = 0;
        uint32_t lastTimestamp = 0;
        uint64_t intervalBytes = 0;
        uint32_t intervalFrames = 0;  // RTP packets with the marker bit: last packet of a frame
    };
    void sendRtp(const uint8_t* data, size_t size);
    void onRelayMedia(const uint8_t* data, size_t size);
    void onTick();
    void onSilent();
    // A media pipeline's error after it started: one disconnect event and an alarm until the worker
    // reconnects.
    void onMediaFailed(const char* half, const std::string& element, const std::string& message);
    // Builds and starts a sender of this stream (under mutex_); null when it did not start.
    std::unique_ptr<VideoSender> makeVideoSender(const DeviceEntry* camera);
    std::unique_ptr<AudioSender> makeAudioSender(const AudioSettings& settings);
    void restartFailedMedia();

    const int streamId_;
    const int mediaType_;
    const uint32_t videoId_, audioId_;

    mutable std::mutex mutex_;  // guards senders and configuration
    VideoConfig videoConfig_;
    int audioMode_ = 15;
    bool lowBandwidth_ = false;
    bool audioPaused_ = false;
    bool micMuted_ = false;
    std::unique_ptr<VideoSender> video_;
    std::unique_ptr<AudioSender> audio_;
    // The devices the senders run on (own references), to rebuild them on the same ones.
    bool externalVideo_ = false;
    DeviceEntry camera_, microphone_;
    std::atomic<bool> mediaFailed_{false};

    std::atomic<bool> externalPcm_{false}, remotePcm_{false};
    std::mutex countsMutex_;
    std::map<uint32_t, SsrcCounts> counts_;
    // The video sent lately, for players' NACKs (audio relies on Opus's own concealment).
    RetransmitHistory videoHistory_;
    // Link thread only: when players' requests last made a key frame.
    std::chrono::steady_clock::time_point lastRequestedKeyFrame_{};
    long loggedRetransmissions_ = 0;  // the resend count at the last tick's log line (its thread only)
    // Last: its thread calls into the members above, so it stops first.
    RelayLink link_;
};

}  // namespace ave
