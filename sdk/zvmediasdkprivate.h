#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Sdk/utils/threadpool.h"
#include "Sdk/utils/timer.h"
#include "Sdk/v3/entity/rpc.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/v3/entity/user.h"
#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/receiptlistener.h"
#include "Sdk/v3/manager/rpclistener.h"
#include "Sdk/v3/manager/streamlistener.h"
#include "Sdk/v3/manager/userlistener.h"
#include "avesdk.h"
#include "private/devicetests.h"
#include "private/eventrelay.h"
#include "private/network/zvnetworkdevicenotify.h"
#include "private/playregistry.h"
#include "private/publishregistry.h"
#include "private/quitnotes.h"
#include "private/roomstreams.h"
#include "private/zvavelistener.h"
#include "private/zvhotplug.h"
#include "private/zvmediacallback.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"
#include "private/zvmediastatistics.h"
#include "private/zvrecordswitch.h"
#include "private/zvstreamtimings.h"
#include "zvdeviceinfo.h"
#include "zvmedialistener.h"
#include "zvmediaprofile.h"

namespace zuva {

class MediaSdkParts;
class ZvMediaSdkPrivate;
class ZvPublishThread;
class ZvPlayThread;
class ZvCameraThread;
class ZvThread;

// The engine's trace receiver: hands every line to the media SDK's task pool, so the engine's
// thread never waits for listeners.
class AveTraceCallbackTest : public AveTraceCallback {
public:
    explicit AveTraceCallbackTest(ZvMediaSdkPrivate* sdk) : sdk(sdk) {}
    void Print(int level, const char* text, int length) override;

private:
    ZvMediaSdkPrivate* const sdk;
};

// The receipt of one announcement of a publish in the room, bound to the publish's media id (two
// publishes announced at once each get their own answer). Answers once, then its owner frees it
// (the signalling SDK touches a receipt no more once it answered).
class ZvPublishReceipt : public ReceiptListener {
public:
    ZvPublishReceipt(ZvMediaSdkPrivate* owner, std::string id) : owner(owner), id(std::move(id)) {}
    void onSuccess() override;
    void onError() override {}
    void onError(const std::string& text) override;

private:
    ZvMediaSdkPrivate* const owner;
    const std::string id;
    std::atomic<bool> answered{false};
};

// The implementation behind ZvMediaSdk: the preview workers, the listeners and the task pools; and
// the receiver of the workers' results and of the signalling, engine, media log, device, network
// and media helper events, which it routes to its parts. Each part (the publishes, the plays, the
// room's streams, the event relay, the device tests, the statistics) guards its state with one lock
// under which it calls no listener and no other part; an operation that needs two parts copies out
// of one, releases it, then acts on the other. Workers are stopped and joined with no lock held.
//
// Of its own locks only the preview table's remains, and no other lock is taken under it.
class ZvMediaSdkPrivate : public ZvMediaCallback,
                          public StreamListener,
                          public UserListener,
                          public ZvAveListener,
                          public ZvMediaLogListener,
                          public RpcListener,
                          public ZvHotListener,
                          public ZvNetworkListener,
                          public ConnectListener,
                          public ZvSpeedReceiver {
public:
    static constexpr int kSamplerPeriodMs = 1000;
    // Not 30000: the report is kept off the full-minute marks of other periodic reports.
    static constexpr int kReportPeriodMs = 30200;
    static constexpr std::chrono::milliseconds kEngineWaitStep{100};
    static constexpr std::chrono::milliseconds kVersionDelay{3000};
    static constexpr size_t kVersionBufferBytes = 32;
    static constexpr int kTraceFilter = 4;
    static constexpr std::chrono::milliseconds kIdWaitStep{1000};
    static constexpr int kNoMediaIdCode = 1007;
    // A preview's opening or stop that takes longer is waited for with a log line per period.
    static constexpr std::chrono::milliseconds kPreviewStopPeriod{2000};
    static constexpr int kPlayQuitPeriodMs = 10000;
    static constexpr int kRaisedMicVolume = 60;
    static constexpr int kAnnounceFailedCode = 1006;
    static constexpr long long kReconnectRpcType = 1033;
    static constexpr int kSpeakerDeviceError = 10019;
    static constexpr int kMicDeviceError = 10020;
    // Quit ends the media SDK's work within this, whatever a device or server does.
    static constexpr std::chrono::milliseconds kQuitLimit{5000};
    static constexpr std::chrono::milliseconds kAudioInsertDelay{500};
    static constexpr std::chrono::milliseconds kCameraChangeDelay{1000};
    static constexpr std::chrono::milliseconds kCameraInsertDelay{3000};
    static constexpr size_t kCameraKeyLength = 25;
    static constexpr const char* kPreviewPrefix = "camera_";
    static constexpr const char* kVersionNoticePrefix = "sdk version:";
    // ZuvaLog events of the media SDK.
    static constexpr uint32_t kEngineVersionEvent = 630;
    static constexpr uint32_t kTraceEvent = 650;
    static constexpr uint32_t kStatisticsEvent = 618;
    static constexpr uint32_t kStartFailedEvent = 641;
    static constexpr uint32_t kNetworkEvent = 615;
    static constexpr uint32_t kUseDeviceEvent = 616;
    static constexpr uint32_t kDefaultDeviceEvent = 617;
    static constexpr uint32_t kSilentMicEvent = 632;
    static constexpr uint32_t kStuckMicEvent = 644;
    static constexpr uint32_t kAudioDeviceErrorEvent = 648;
    static_assert(kSamplerPeriodMs == 1000 && kReportPeriodMs == 30200,
                  "statistics: a sample a second, a report per 30.2 s");
    static_assert(kPlayQuitPeriodMs == 10000, "a play of a dropped member is checked after 10 s");
    static_assert(kVersionDelay.count() == 3000, "the engine version is logged 3 s after start-up");
    static_assert(kAudioInsertDelay.count() == 500 && kCameraChangeDelay.count() == 1000 &&
                      kCameraInsertDelay.count() == 3000,
                  "device notices wait 0.5 s (audio), 1 s (camera change) and 3 s (camera inserted)");

    // Its periods and those of the parts it makes. The process's instance takes the ones given to
    // MediaSdkParts::configure() before its first use (tests), otherwise these defaults.
    struct Timings {
        int samplerPeriodMs = kSamplerPeriodMs;
        int reportPeriodMs = kReportPeriodMs;
        int playQuitPeriodMs = kPlayQuitPeriodMs;
        std::chrono::milliseconds versionDelay = kVersionDelay;
        std::chrono::milliseconds quitLimit = kQuitLimit;
        std::chrono::milliseconds audioInsertDelay = kAudioInsertDelay;
        std::chrono::milliseconds cameraChangeDelay = kCameraChangeDelay;
        std::chrono::milliseconds cameraInsertDelay = kCameraInsertDelay;
        ZvRecordSwitch::Timings recording;
        ZvStreamTimings streams;
    };
    // What a test runs inside the SDK's own work; MediaSdkParts::configure() gives them before the
    // process's instance is made.
    struct TestHooks {
        // Called on a publish worker's thread between its connected report's check and the stream's
        // announcement.
        std::function<void(const std::string& id)> beforeAnnounce;
    };

    // Registers with the parts of `parts` made before it (and with signalling once that starts).
    ZvMediaSdkPrivate(const Timings& timings, TestHooks hooks, MediaSdkParts& parts);
    // Never called in production (the parts live for the process); shutDown() comes first.
    ~ZvMediaSdkPrivate() override;

    // The implementation of the process's facade (made on first use).
    static ZvMediaSdkPrivate* getInstance();

    // ---- start-up, configuration, listeners ----
    void initSdk(const std::string& nameSpace);
    void addMediaListener(ZvMediaListener* listener);
    void removeMediaListener(ZvMediaListener* listener);
    bool isNetworkConnected() const { return relay.isNetworkConnected(); }
    void sdkLog(int level, const std::string& text);

    // ---- publishing ----
    std::string startPublish(const ZvMediaProfile& profile);
    bool isPublishing(const std::string& id);
    // An empty text when no id came within the helper's idWaitLimit.
    std::string getMediaId();
    // One id pair, waiting for the pool at most the helper's idWaitLimit; 0 when none came or the SDK
    // stops.
    uint64_t takeIdPair();
    // The failure text of a start that got no media id in time.
    std::string noMediaIdText() const;
    // A media-id wait's sleep: false once the shut-down has begun (at most one step late).
    bool sleepUnlessShut(std::chrono::milliseconds step);
    std::string getPublishRtmp(const std::string& id);
    void getPublishRtmpAddr(std::string& address, std::string& name, const std::string& id);
    bool isVideoSend(const std::string& id);
    void setYuvData(const std::string& id, const unsigned char* data, int width, int height);
    void changeCamera(const std::string& id, const ZvDeviceInfo& camera);
    void changeMic(const ZvDeviceInfo& microphone);
    void changeSound(const ZvDeviceInfo& speaker);
    void setMicMute(const std::string& id, bool mute, bool system);
    void setSendAudio(const std::string& id, bool on);
    void setSendVideo(const std::string& id, bool on);
    void setPublishCaputrueSound(const std::string& id, bool on);
    void setPcmCapture(const std::string& id, bool on);
    void reconfigPublishVideo(const std::string& id, const ZvMediaProfile& profile);
    void stopPublish(const std::string& id);
    void stopAllPublish();

    // ---- playing ----
    void startPlay(const std::string& id, const ZvMediaProfile& profile);
    void stopPlay(const std::string& id);
    void stopAllPlay();
    bool isStopAll() const { return stopAllDone.load(); }
    bool isStopAllFinished();
    void enablePlaySound(const std::string& id, bool on);
    void enablePlayVideo(const std::string& id, bool on);
    bool isPlayingByUserId(const std::string& userId);
    Stream getStreamInfo(const std::string& id);

    // ---- local camera and device tests ----
    std::string startLocaleCamera(const ZvMediaProfile& profile);
    void stopLocaleCamera(const std::string& id);
    bool startMicTest(const ZvDeviceInfo& microphone);
    void stopMicTest();
    bool isStartedMicTest();
    bool startSoundTest(const ZvDeviceInfo& speaker, const std::string& path);
    void stopSoundTest();
    bool isStartedSoundTest();

    // ---- recording ----
    ZvRecordSwitch& recordSwitch() { return recording; }

    // ---- worker results (ZvMediaCallback) ----
    void yuvChange(const std::string& id, unsigned char* data, int length, int width, int height) override;
    void mediaSuccess(const std::string& id) override;
    void mediaFailed(const std::string& id, const std::string& text, int code) override;
    void mediaDisconnect(const std::string& id) override;
    void mediaConnect(const std::string& id) override;
    void mediaInfo(const std::string& id, const std::string& text) override;
    void mediaError(const std::string& id, const std::string& text) override;
    void mediaReconnect(const std::string& id, const std::string& json) override;
    void mediaPlayQuit(const std::string& id) override;
    void mediaRtcpStatus(const std::string& id, unsigned a, unsigned b, unsigned c, bool flag) override;
    void mediaRemoteVolumeLevel(const std::string& id, unsigned level) override;
    void mediaEncoded(const std::string& id, int a, int b, int c) override;

    // ---- room events ----
    void onRpcReceive(const Rpc& rpc) override;
    void onStreamCreated(const Stream& stream) override;
    void onStreamDestroyed(const Stream& stream) override;
    void onStreamList(const std::list<Stream>& streams) override;
    void onUserOut(const User& user) override;
    void onUserDisconnect(const User& user) override;
    void onUserIn(const User& user) override;
    void onLogout() override;
    void onSessionOff() override;
    // The receipt of an announcement (bound to its media id, see ZvPublishReceipt).
    void announcementSucceeded(const std::string& id);
    void announcementFailed(const std::string& id, const std::string& text);
    // Frees an answered receipt; the receipt's last act.
    void releaseReceipt(const ZvPublishReceipt* receipt);
    size_t receiptsForTest();
    void onPlayTimeout(const std::string& streamId);

    // ---- engine, media log, device, network and helper events ----
    void OutAveLocalVolumeLevel(unsigned level) override;
    void OutAveLocalPcm(unsigned char* data, int a, int b, int c) override;
    void OutAveRemotePcm(unsigned char* data, int a, int b, int c) override;
    void OutAveBandwidth(long upload, long download) override;
    void OutAveAlarmLog(int kind, int code, const std::string& text) override;
    void OnAecStatus(unsigned a, int b, int c, int d, int e) override;
    void AudioDeviceError(int code) override;
    void mediaInfoLog(int kind, const std::string& file, int line, const std::string& function,
                      const std::string& message) override;
    void updateAudioStatus(bool inserted, const std::string& uniqueId) override;
    void updateCameraStatus(bool inserted, const std::string& uniqueId) override;
    void defaultDeviceChanged(int kind) override;
    void networkDisconnect() override;
    void networkConnect() override;
    void speedFinished(int loss, int rtt) override;
    void reGetFinished() override;

    // ---- statistics ----
    void sampleStatistics();
    void reportStatistics();
    ZvMediaStatistics& statisticsForTest() { return statistics; }

    // ---- tests and exit ----
    // Stops the timers, the pools, every worker and background job, then undoes the registrations
    // made at construction. Later operations are refused with a log line. Idempotent. Queued tasks
    // are dropped; running ones are given until the deadline, and the names of those still running
    // then go to the notes at once, as does each step (the pools those tasks run on are left to the
    // process exit).
    void shutDownBy(std::chrono::steady_clock::time_point deadline, QuitNotes& notes);
    // Whether the tasks a shut-down left running have ended since (their workers are then joined).
    bool leftTasksEnded();
    // The same within the timings' quitLimit.
    void shutDown();
    const Timings& timingsInUse() const { return timings; }
    bool isShutDown() const { return shut.load(); }
    // Waits until the task pool has run everything queued before the call (tests only: no limit).
    void drainTasksForTest();
    // Queues a task of the test's own on the task pool.
    void queueForTest(std::function<void()> task) { queue("test task", std::move(task)); }
    void queueForTest(const char* what, std::function<void()> task) { queue(what, std::move(task)); }
    size_t playWorkersForTest();
    size_t publishWorkersForTest();
    size_t cameraWorkersForTest();
    size_t playQuitTimersForTest();

private:
    class Listeners : public Manager<ZvMediaListener*> {};

    template <class Call>
    void notify(Call&& call) {
        listeners.forEachListener(call);
    }
    // Queues a task on the task pool; dropped with a log line after the shut-down.
    bool queue(const char* what, std::function<void()> task);
    bool commitTo(std::unique_ptr<ThreadPool>& pool, const char* what, std::function<void()> task);
    // Starts a background job owned by this object; dropped with a log line after the shut-down.
    void startJob(const char* what, std::function<void()> job);
    void startTimers();
    void installTraceHook();
    void versionStartUp();
    void registerEverywhere();
    void unregisterEverywhere();

    void userOutTask(const User& user);
    void logoutTask();
    void startPlayTask(const std::string& id, const ZvMediaProfile& profile);
    void stopPlayTask(const std::string& id);
    void stopAllPlayTask();
    void stopPublishTask(const std::string& id);
    void stopAllPublishTask();
    void startPreviewTask(const std::string& id, const ZvMediaProfile& profile, ZvCameraThread* worker);
    void stopPreviewTask(const std::string& id);
    void announce(const std::string& id, const Stream& stream);
    void cancelPlayQuitTimer(const std::string& streamId);
    // Stops timers taken out of the room's streams (their tasks take its lock).
    static void expireAll(RoomStreams::Timers timers);
    // Takes a play worker whose start failed out of its table and destroys it.
    void retireFailedStart(const std::string& id);

    MediaSdkParts& parts;
    ZvMediaHelper& mediaHelper;
    const Timings timings;
    const TestHooks hooks;
    std::atomic<bool> shut{false};

    Listeners listeners;
    PublishRegistry publishes;
    PlayRegistry plays;
    RoomStreams rooms;
    std::mutex cameraMutex;
    std::map<std::string, ZvCameraThread*> cameraTable;

    ZvMediaStatistics statistics;

    // After the parts it acts on.
    EventRelay relay;
    std::atomic<bool> stopAllDone{true};

    DeviceTests deviceTests;

    ZvRecordSwitch recording;

    // Installed in the engine once; the engine may print at any time, and this object lives with the
    // media SDK's parts, for the process.
    AveTraceCallbackTest traceHook{this};
    std::once_flag traceHookInstalled;

    // Last: the timers and pools run tasks that use everything above.
    std::unique_ptr<Timer> samplerTimer;
    std::unique_ptr<Timer> reportTimer;
    std::shared_mutex poolsMutex;  // the two pools, ended by the shut-down
    std::unique_ptr<ThreadPool> taskPool;
    std::unique_ptr<ThreadPool> logPool;
    std::mutex leftMutex;
    std::vector<std::unique_ptr<ThreadPool>> leftPools;  // guarded by leftMutex; see shutDownBy
    OwnedThreads jobs;
};

}  // namespace zuva
