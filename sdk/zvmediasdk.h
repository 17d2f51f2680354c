#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "Sdk/v3/entity/stream.h"
#include "Sdk/zvexport.h"
#include "zvdeviceinfo.h"
#include "zvmedialistener.h"
#include "zvmediaprofile.h"

namespace zuva {

class ZvMediaSdkPrivate;

// The media half of the library: publishing the own camera, microphone or external frames, playing
// the streams of other room members, local camera previews, the server's recording switch, device
// lists, microphone and speaker tests and the media-server speed test.
//
// Operations that change workers or devices copy their arguments, queue one task on the media
// SDK's one-thread task pool and return at once; queries answer on the caller's thread. Results and
// events reach the caller only through the registered ZvMediaListener objects.
//
// One per process, made by getInstance() and owned by the process's ZvSdkOwner (zvsdkowner.h);
// shutdown() stops and joins its threads (the owner's end calls it too).
// Media ids are "<audio id>_<video id>", preview ids "camera_<n>".
class ZV_EXPORT ZvMediaSdk {
public:
    static ZvMediaSdk* getInstance();

    // Builds the implementation object with its registrations and statistics timers. The process
    // makes exactly one, through getInstance().
    ZvMediaSdk();
    ZvMediaSdk(const ZvMediaSdk&) = delete;
    ZvMediaSdk& operator=(const ZvMediaSdk&) = delete;

    // Ends the media SDK for the rest of the process: stops the statistics timers, the task and log
    // pools, every publish, play, preview and device test, the recording requests' pool, the media
    // helper's jobs and the speed test, the device and network notices and the engine's link to it,
    // joining their threads. Queued tasks are dropped; it returns within 5 s (the quit's limit),
    // whatever a device or the sound server does: what still runs then is named in the SDK log and
    // left to the process exit.
    // Listeners hear nothing more; later calls are refused with a log line. Idempotent; call it
    // before ZvSignalSdk::shutdown(), from the application's thread, never from a listener.
    void shutdown();
    bool isShutDown() const;

    // ---- start-up and configuration ----
    // Starts the media side for a namespace: server lists, the engine, and once the engine is up
    // the engine's trace lines and, 3 s later, its version (mediaAlarmLog(0, 0, "sdk version:...")).
    void initSdk(const std::string& nameSpace);
    // false: the media service's https addresses go as plain http, where plain http is allowed.
    static void setUseSdkHttps(bool use);
    std::string getVersion() const;
    bool isInitFinished() const;
    void setServerAddr(const std::string& address);
    void setFullServerAddr(const std::string& address);
    void setMediaAddrList(const std::list<std::string>& publishHosts, const std::list<std::string>& playHosts);
    // A null listener is ignored; one already registered is not added again.
    void addMediaListener(ZvMediaListener* listener);
    // Once it has returned, the listener is not called again (a notice it is in aside).
    void removeMediaListener(ZvMediaListener* listener);
    bool isNetworkConnected();

    // ---- publishing ----
    // Returns the new publish's media id; waits while no media id is available, at most 10 s: then
    // it returns an empty text and the listeners get a failed onStreamResult with an empty id.
    std::string startPublish(const ZvMediaProfile& profile);
    // The id is live: an own publish the room confirmed, or a play or preview that runs.
    bool isPublishing(const std::string& mediaId);
    // A fresh media id without publishing; waits while none is available, at most 10 s (then "").
    std::string getMediaId();
    bool isCanPublish() const;
    // The RTMP address of the publish's media server, "/" and the media id; "" when unknown.
    std::string getPublishRtmp(const std::string& mediaId);
    // address: the first RTMP address, name: the media id; unchanged for an unknown id.
    void getPublishRtmpAddr(std::string& address, std::string& name, const std::string& mediaId);
    void startRtmp(const std::string& mediaId, const std::string& settings);
    void stopRtmp(const std::string& mediaId);
    void updateRtmp(const std::string& mediaId, const std::string& settings);
    void changeCamera(const std::string& mediaId, const ZvDeviceInfo& camera);
    void changeMic(const ZvDeviceInfo& microphone);
    ZvDeviceInfo getUserMic(const std::string& mediaId);
    void changeSound(const ZvDeviceInfo& speaker);
    // system: also mute or unmute the system's microphone.
    void setMicMute(const std::string& mediaId, bool mute, bool system);
    void setSendAudio(const std::string& mediaId, bool on);
    void setSendVideo(const std::string& mediaId, bool on);
    bool isVideoSend(const std::string& mediaId);
    void setPublishCaputrueSound(const std::string& mediaId, bool on);
    void setPcmCapture(const std::string& mediaId, bool on);
    void setPcmVolume(int percent);
    void putPcmToMix(const unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample);
    void reconfigPublishVideo(const std::string& mediaId, const ZvMediaProfile& profile);
    // One external I420 frame for the publish (copied); larger than 1920 x 1080 is dropped.
    void setYuvData(const std::string& mediaId, const unsigned char* data, int width, int height);
    void stopPublish(const std::string& mediaId);

    // ---- playing ----
    // Plays a stream the room announced (onStreamCreate); a second call reconnects the play.
    void startPlay(const std::string& mediaId, const ZvMediaProfile& profile);
    void stopPlay(const std::string& mediaId);
    bool isPlaying(const std::string& mediaId);
    void stopAllPlay();
    // false from a stopAllPlay call until every play has been stopped.
    bool isStopAll();
    bool isStopAllFinished();
    void enablePlaySound(const std::string& mediaId, bool on);
    // Off: the play's video is dropped before its decoder (no frames, nothing decoded); its sound
    // plays on. On again: a decoder is made and a key frame asked for. Plays start with video on.
    void enablePlayVideo(const std::string& mediaId, bool on);
    // Whether the first stream started for play of that user plays.
    bool isPlayingByUserId(const std::string& userId);
    // The own published stream of the id, else the room's, else an empty Stream.
    Stream getStreamInfo(const std::string& mediaId);

    // ---- local camera, devices and device tests ----
    // Returns the preview id at once; its frames and result come through the listeners.
    std::string startLocaleCamera(const ZvMediaProfile& profile);
    void stopLocaleCamera(const std::string& previewId);
    static std::vector<ZvDeviceInfo> getCameraList();
    static std::vector<ZvDeviceInfo> getMicList();
    static std::vector<ZvDeviceInfo> getSoundList();
    // Opens the microphone in the engine (closing an open test first); true when it opened.
    bool startMicTest(const ZvDeviceInfo& microphone);
    void stopMicTest();
    bool isStartedMicTest();
    // Plays the sound file on the speaker (closing an open test first); true when it started.
    bool startSoundTest(const ZvDeviceInfo& speaker, const std::string& path);
    void stopSoundTest();
    bool isStartedSoundTest();
    // The user's speed test of the media servers; the result comes as mediaSpeedFinished, like the
    // end of every test the library runs by itself (reported as loss 0 and rtt 0).
    void startSpead();
    // The same test; `done` hears its result alone (loss percent and round trip ms of the best
    // server, 100 and 0 when none answered), once, on a thread of the library. A test under way is
    // joined, one the library ran by itself included; one that has ended before the call is not
    // heard. After stopSpead() the next test to end gives the result; after shutdown(), none.
    void startSpead(std::function<void(int loss, int rtt)> done);
    void stopSpead();
    bool isSpeedFinished() const;

    // ---- recording on the server ----
    // Replaces the recording service's address ("" returns to the defaults).
    void setCustomRecordeUrl(const std::string& address);
    void startRecorde(const std::string& mediaId);
    void stopRecorde(const std::string& mediaId);

private:
    friend class ZvMediaSdkPrivate;
    friend class MediaSdkParts;
    ~ZvMediaSdk() = default;  // by the process's media parts
    // Logs the refusal of an operation after the shut-down; true then.
    bool refused(const char* operation) const;

    ZvMediaSdkPrivate* const d;  // owned by the process's media parts
};

}  // namespace zuva
