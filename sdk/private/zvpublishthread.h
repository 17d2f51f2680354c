#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "private/zvavelistener.h"
#include "private/zvframesource.h"
#include "private/zvmediacallback.h"
#include "private/zvstreamservers.h"
#include "private/zvstreamtimings.h"
#include "private/zvthread.h"
#include "zvdeviceinfo.h"
#include "zvmediaprofile.h"

namespace zuva {

// Publishes one local stream (camera or external frames, microphone or the computer's sound) to a
// media server through the real-time engine: picks a server of the publish list, sets the stream
// up, reports the outcome to its receiver, moves the stream to another server after a disconnect,
// runs the queued controls on its own thread and releases the stream when stopped. Every report
// carries the local media id ("<audio id>_<video id>").
//
// The owner sets the receiver, calls startPublish, and ends the worker with stopAndWait() before
// destroying it. Engine events reach it through the engine bridge while it is live.
class ZvPublishThread : public ZvThread, public ZvAveListener, public ZvFrameSource {
public:
    // One 1920 x 1080 I420 frame: the largest external frame kept.
    static constexpr int kMaxFrameWidth = 1920;
    static constexpr int kMaxFrameHeight = 1080;
    static constexpr size_t kFrameBufferBytes = static_cast<size_t>(kMaxFrameWidth) * kMaxFrameHeight * 3 / 2;
    // The codec name the engine's video settings get (the engine encodes VP8 whatever the name).
    static constexpr const char* kVideoCodecName = "H264";
    // Fixed arguments of the engine's publish start and video settings.
    static constexpr int kPublishReserved1 = 1;
    static constexpr int kPublishReserved2 = 2;
    static constexpr int kVideoCodecType = 2;
    // Results of the set-up; a negative one is the engine's.
    enum SetUpResult { kUp = 0, kNoServer = 1, kMicFailed = 2, kCameraFailed = 3, kStopped = 10 };
    // Codes of the failure reports.
    static constexpr int kPublishFailedCode = 1001;
    static constexpr int kMicFailedCode = 1002;
    static constexpr int kConnectFailedCode = 1003;
    static constexpr int kCameraFailedCode = 1004;
    static constexpr int kBadProfileCode = 1007;
    // Event log codes: the stream is up (its description), a video reconfiguration.
    static constexpr uint32_t kStreamUpEvent = 621;
    static constexpr uint32_t kReconfigEvent = 620;

    explicit ZvPublishThread(const ZvStreamTimings& timings = ZvStreamTimings());
    ~ZvPublishThread() override;

    void setMediaCallback(ZvMediaCallback* receiver) { callback.store(receiver); }
    // Copies the profile and starts the worker.
    void startPublish(const ZvMediaProfile& profile);

    ZvMediaProfile getProfile() const;
    ZvDeviceInfo getCameraInfo() const;
    // The host of the media server in use ("" while none).
    std::string getPublishIp() const;
    bool isVideoSend() const { return videoSending.load(); }
    // Wakes the worker to move the stream to a server of the (new) list.
    void rePublish();

    // Keeps one external I420 frame for the engine to pull (a later one replaces it); frames
    // larger than 1920 x 1080 and frames after a stop are ignored.
    void setYuvData(const unsigned char* data, int width, int height);
    int getWidth() const;
    int getHeight() const;
    void readLatestFrame(const FrameReader& read) override;

    // The stream description announced to the room, and the media JSON given to the engine.
    std::string streamJson() const;
    std::string getMediaJson() const;

    // Controls: each is queued and runs on the worker's thread during its live loop.
    void setPublishCaputrueSound(bool on);
    void setPcmCapture(bool on);
    void setMicMute(bool on);
    void setSendAudio(bool on);
    void setSendVideo(bool on);
    void changeMic(const ZvDeviceInfo& device);
    void resetMic();
    void stopMic();
    void changeSound(const ZvDeviceInfo& device);
    void reconfigPublishVideo(const ZvMediaProfile& profile);
    void changeCamera(const ZvDeviceInfo& device);

    void run() override;

    // Engine events: only those of this worker's stream count.
    void OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    void OnAvePublishDisconnetEvent(int type, unsigned videoId, unsigned audioId) override;
    void OnRtcpStatus(unsigned id, unsigned a, unsigned b, unsigned c, bool flag) override;
    void OnEncoded(int id, int a, int b, int c) override;

private:
    int publish();
    int startVideo();
    // result: what the video set-up gave.
    int startAudio(int result);
    void reconnectCheck();
    int release();
    void reportFailure(const std::string& text, int code);
    bool hasStream() const { return streamId.load() >= 0; }
    bool ownsId(unsigned id) const { return id == localAid || id == localVid; }
    std::string streamText() const { return " streamId:" + mediaId; }
    ZvMediaCallback* receiver() const { return callback.load(); }

    // The private sides of the controls (worker thread).
    int setPrivatePublishCaputrueSound(bool on);
    void setPrivatePcmCapture(bool on);
    void setPrivateMicMute(bool on);
    void setPrivateSendAudio(bool on);
    void setPrivateSendVideo(bool on);
    void changePrivateMic(const ZvDeviceInfo& device);
    void resetPrivateMic();
    void stopPrivateMic();
    void changePrivateSound(const ZvDeviceInfo& device);
    void reconfigPrivatePublishVideo(const ZvMediaProfile& given);
    void changePrivateCamera(const ZvDeviceInfo& device);

    std::atomic<ZvMediaCallback*> callback{nullptr};

    mutable std::mutex frameMutex;  // the frame and its size
    std::vector<unsigned char> frame;
    int frameWidth = 0;
    int frameHeight = 0;

    mutable std::mutex profileMutex;  // the profile: the worker changes devices, others copy it
    // Empty until started: a default profile would ask the engine for its default devices.
    std::optional<ZvMediaProfile> profile;
    // Fixed once started; read by engine events.
    std::string mediaId;
    unsigned localAid = 0;
    unsigned localVid = 0;
    MediaType mediaType = MediaType_AudioVideo;
    bool externalVideo = false;
    int audioMode = 0;

    std::atomic<int> streamId{-1};
    std::atomic<bool> reconnectDue{false};
    std::atomic<bool> cameraFailed{false};
    std::atomic<bool> captureStarted{false};  // camera or external-frame capture is running
    std::atomic<bool> soundCaptureOn{false};
    std::atomic<bool> pcmCaptureOn{false};
    std::atomic<bool> micMuted{false};
    std::atomic<bool> videoSending{true};
    std::atomic<int> engineMediaType{0};
    std::atomic<bool> micStopped{false};
    std::atomic<bool> released{false};

    const ZvStreamTimings timings;
    ZvStreamServers servers;
};

}  // namespace zuva
