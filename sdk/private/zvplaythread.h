#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Sdk/utils/timer.h"
#include "private/zvavelistener.h"
#include "private/zvmediacallback.h"
#include "private/zvstreamservers.h"
#include "private/zvstreamtimings.h"
#include "private/zvthread.h"
#include "zvmediaprofile.h"

namespace zuva {

// Plays one remote stream of the room from a media server through the real-time engine: picks a
// server of the play list, sets up video decoding and audio playout, reports the outcome and the
// frames to its receiver, moves the stream to another server after a disconnect, and runs two
// frame checks: a play that shows too few frames is reconnected, a publisher that sends too few is
// reported gone. Every report carries the remote media id ("<audio id>_<video id>").
//
// The owner sets the receiver, calls startPlay, and ends the worker with stopAndWait() before
// destroying it.
class ZvPlayThread : public ZvThread, public ZvAveListener {
public:
    // The codec name the engine's video decoder settings get.
    static constexpr const char* kVideoCodecName = "H264";
    static constexpr int kPlayReserved1 = 1;
    static constexpr int kPlayReserved2 = 2;
    static constexpr int kVideoCodecType = 2;
    // A check that counted at most this many frames fails.
    static constexpr int kCheckFrameLimit = 3;
    enum SetUpResult { kUp = 0, kNoServer = 1, kSpeakerFailed = 2, kPlayoutFailed = 3, kStopped = 10 };
    static constexpr int kConnectFailedCode = 2003;
    static constexpr int kSoundFailedCode = 2002;
    static constexpr int kInitFailedCode = 0;

    explicit ZvPlayThread(const ZvStreamTimings& timings = ZvStreamTimings());
    ~ZvPlayThread() override;

    void setMediaCallback(ZvMediaCallback* receiver) { callback.store(receiver); }
    // Copies the profile and starts the worker.
    void startPlay(const ZvMediaProfile& profile);

    ZvMediaProfile getProfile() const;
    std::string getPlayIp() const;

    // Starts the play check: after playCheckMs with at most kCheckFrameLimit frames, reconnects.
    void getPlayExist();
    // Starts the publisher check: after publisherCheckMs with at most kCheckFrameLimit frames,
    // reports mediaPlayQuit once.
    void getPublishExist();
    // The next loop turn moves the play to a server of the list; cancels the publisher check.
    void reconnetPlay();

    // Controls, queued and run on the worker's thread.
    void setEnablePlayAudio(bool on);
    // Video off drops the stream's video before the engine's decoder; the sound plays on. Taken
    // at once when the play is up, else at its start.
    void setEnablePlayVideo(bool on);
    void changeSound(int index);
    void resetSound();
    void stopSound();

    void run() override;

    void OnAvePlayDisconnetEvent(int type, unsigned videoId, unsigned audioId) override;
    void OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) override;
    void OutAveStreamBandwidth(long /*a*/, long /*b*/) override {}
    void OnEncoded(int id, int a, int b, int c) override;
    void OutAveRemoteVolumeLevel(int streamId, unsigned level) override;
    void OnRtcpStatus(unsigned id, unsigned a, unsigned b, unsigned c, bool flag) override;

private:
    int play();
    void reconnectCheck();
    int release();
    void reportFailure(const std::string& text, int code);
    void reportError(const std::string& text);
    // (Re)starts a check's timer while the worker is live.
    void armCheck(Timer& timer, int ms, std::function<void()> fired);
    void playCheckFired();
    void publisherCheckFired();
    bool canControl() const { return !released.load() && streamId.load() >= 0; }
    void stopAudio();
    void startAudio();
    ZvMediaCallback* receiver() const { return callback.load(); }

    void setPrivateEnablePlayAudio(bool on);
    void applyVideoWanted();
    // Whether frames count in the checks: not while the video is dropped on purpose.
    bool videoChecked() const { return mediaType != MediaType_Audio && videoWanted.load(); }
    void changePrivateSound(int index);
    void resetPrivateSound();
    void stopPrivateSound();

    mutable std::mutex profileMutex;  // the profile: the worker changes the speaker, others copy it
    // Empty until started: a default profile would ask the engine for its default devices.
    std::optional<ZvMediaProfile> profile;
    // Fixed once started; read by engine events.
    std::string remoteId;
    unsigned ownAid = 0, ownVid = 0, remoteAid = 0, remoteVid = 0;
    MediaType mediaType = MediaType_AudioVideo;
    int audioMode = 0;

    std::atomic<ZvMediaCallback*> callback{nullptr};
    std::atomic<int> streamId{-1};
    std::atomic<bool> audioStarted{false};
    std::atomic<bool> videoWanted{true};
    bool videoRunning = false;  // the worker's thread only
    std::atomic<int> publisherCount{0};
    std::atomic<bool> publisherCheckActive{true};
    std::atomic<int> playCount{0};
    std::atomic<bool> playCheckActive{true};
    std::atomic<bool> reconnectDue{false};
    std::atomic<bool> soundStopped{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> released{false};

    const ZvStreamTimings timings;
    ZvStreamServers servers;

    std::mutex checksMutex;  // checks start only while the worker is live
    bool checksOpen = false;
    // Last: their tasks use the members above, so they stop first.
    Timer playCheckTimer;
    Timer publisherCheckTimer;
};

}  // namespace zuva
