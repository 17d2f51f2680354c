#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Sdk/v3/manager/connectlistener.h"
#include "Sdk/v3/manager/manager.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/streamlistener.h"
#include "Sdk/v3/manager/userlistener.h"
#include "private/cfullspeed.h"
#include "private/zvmediaaddresses.h"
#include "private/zvmediadevices.h"
#include "private/zvhotplug.h"
#include "private/zvmediaidpool.h"
#include "private/zvserverinfo.h"
#include "private/zvserverlists.h"
#include "private/zvspeedranking.h"
#include "zvmediaprofile.h"

namespace zuva {

// Who hears the end of a speed test and of a server re-fetch: the media SDK's implementation.
class ZvSpeedReceiver {
public:
    virtual ~ZvSpeedReceiver() = default;
    // loss and rtt of the best server of a user's test; 0 and 0 after an automatic one.
    virtual void speedFinished(int loss, int rtt) = 0;
    // A re-fetch is over: the streams may move to the new servers.
    virtual void reGetFinished() = 0;
};

// The media engine's core: starts the real-time engine, hands it the media user id, keeps the
// media web-service addresses, the media-server lists (fetched at start-up and again when a
// stream's servers have all failed, ranked by the UDP speed test) and the media-id pool, and holds
// the marks publishes and plays poll (engine ready, may publish, network connected).
//
// One per process, among the media SDK's parts (MediaSdkParts); their shut-down stops and joins its
// background jobs and removes its signalling registrations. Every background job (start-up, media user,
// server-list requests and their retries, the end of a speed test) runs on its own thread owned by
// the helper.
class ZvMediaHelper : public StreamListener, public UserListener, public ConnectListener {
public:
    static constexpr const char* kDefaultNameSpace = "zuva";
    static constexpr const char* kVersionPrefix = "1.0.0.0";
    static constexpr const char* kMediaUserPrefix = "zuva ";
    static constexpr const char* kMediaUserSuffix = " 5";
    // AveCreate's arguments.
    static constexpr int kEngineCreateArgs[3] = {0, 1, 3};
    // A microphone volume of 0 at start-up becomes this.
    static constexpr unsigned kStartMicVolume = 100;
    static constexpr std::chrono::milliseconds kEngineWaitStep{20};
    static constexpr std::chrono::milliseconds kProfileIdWaitStep{500};
    // A play or publish start without media ids gives up after this, reporting a failed result.
    static constexpr std::chrono::milliseconds kIdWaitLimit{10000};
    static constexpr int kServerListTimeoutSeconds = 5;
    static constexpr std::chrono::milliseconds kServerListRetryDelay{1000};
    // The transfer error of a TLS connect failure.
    static constexpr int32_t kTlsConnectError = 35;
    // The automatic test after a server list, the user's test and the test during a re-fetch.
    static constexpr int kListTestSeconds = 2;
    static constexpr int kListTestRate = 100;
    static constexpr int kUserTestSeconds = 5;
    static constexpr int kUserTestRate = 100;
    static constexpr int kReGetTestSeconds = 2;
    static constexpr int kReGetTestRate = 10;
    static constexpr int kSpeedDatagramBytes = 1200;
    static constexpr int kSpeedTag = 1;
    // Reported for a user's test in which no server answered.
    static constexpr int kNoAnswerLoss = 100;
    static constexpr uint32_t kSpeedResultEvent = 622;
    static constexpr uint32_t kReGetResultEvent = 637;
    static_assert(kServerListTimeoutSeconds == 5 && kServerListRetryDelay.count() == 1000,
                  "a server-list request times out after 5 s and a failed one is retried after 1 s");
    static_assert(kIdWaitLimit.count() == 10000, "a start waits at most 10 s for media ids");

    // Its periods. The process's helper takes the ones given to MediaSdkParts::configure() before its
    // first use (tests), otherwise these defaults.
    struct Timings {
        int serverListTimeoutSeconds = kServerListTimeoutSeconds;
        std::chrono::milliseconds serverListRetryDelay = kServerListRetryDelay;
        // Each server's bursts last this many seconds instead of the test's own length (0: as long as
        // the test asks: 2 s after a list, 5 s for the user's test, 2 s during a re-fetch).
        int burstSeconds = 0;
        // How long a play or publish start waits for the pool's next id pair.
        std::chrono::milliseconds idWaitLimit = kIdWaitLimit;
        CFullSpeed::Timings speed;
    };
    // The process's helper, one of the media SDK's parts.
    static ZvMediaHelper* getInstance();
    // The helper when the parts have been made, else null (none is made).
    static ZvMediaHelper* existing();

    // The devices it makes watch `hotPlug`.
    ZvMediaHelper(const Timings& timings, ZvHotPlug& hotPlug);
    ~ZvMediaHelper() override = default;

    ZvMediaHelper(const ZvMediaHelper&) = delete;
    ZvMediaHelper& operator=(const ZvMediaHelper&) = delete;

    // ---- start-up and settings ----
    // Null: nobody hears the ends of tests and re-fetches. Once it returns, the previous receiver
    // is not called any more.
    void setMainSdk(ZvSpeedReceiver* sdk);
    // Stores the namespace, requests the server lists and, unless it runs already or is done,
    // starts the engine on a thread of its own (one engine per process).
    void initSdk(const std::string& nameSpace);
    bool isInitSdk() const { return engineReady.load(); }
    bool isCanPublish() const { return canPublish.load(); }
    // Whether the engine start-up, including opening the start devices after it reports ready, is over.
    bool isEngineStartUpOver() const;
    std::string nameSpace() const;
    void setNameSpace(const std::string& nameSpace);
    void setServerAddr(const std::string& address) { addresses.setServerAddr(address); }
    void setFullServerAddr(const std::string& address) { addresses.setFullServerAddr(address); }
    void setServerAddrList(const std::vector<std::string>& list) { addresses.setServerAddrList(list); }
    std::string getMediaUrl() const { return addresses.getMediaUrl(); }
    std::string getAllMediaUrl() const { return addresses.getAllMediaUrl(); }
    void changeToHttp() { addresses.changeToHttp(); }
    void changeUrl() { addresses.changeUrl(); }
    // Whether the media addresses may go from https to plain http (default: allowed).
    void setAllowPlainHttp(bool allow) { addresses.setAllowPlainHttp(allow); }
    // false: the media addresses are sent as http (only while plain http is allowed).
    void setUseHttps(bool use) { addresses.setUseHttps(use); }
    const ZvMediaAddresses& mediaAddresses() const { return addresses; }
    std::string getSdkVersion() const;
    // "1.0.0.0_" and the build stamp.
    std::string getVersion() const { return versionText(); }
    // The build date and time as "YYYY-MM-DD-hh:mm:ss".
    std::string getbuildtime() const { return buildStamp(); }
    static std::string versionText();
    static std::string buildStamp();
    // Hands the user id to the engine once it is ready, on a thread of its own; then publishing is
    // allowed.
    void setMediaUser(const std::string& userId);
    bool isNetworkConnected() const { return networkConnected.load(); }
    void setNetworkConnected(bool connected) { networkConnected = connected; }
    // "zuva <signalling user id> 5" becomes the media user.
    void onLoginConnect() override;

    // ---- server lists ----
    ZvServerList getPlayServerList() const { return lists.playList(); }
    ZvServerList getPublishServerList() const { return lists.publishList(); }
    ZvAddressList getRtmpList() const { return lists.rtmpList(); }
    void setPlayServerList(const ZvServerList& list) { lists.setPlayServerList(list); }
    void setPublishServerList(const ZvServerList& list) { lists.setPublishServerList(list); }
    void setPublishLiveList(const ZvAddressList& list) { lists.setPublishLiveList(list); }
    void setMediaAddrList(const ZvAddressList& publishHosts, const ZvAddressList& playHosts) {
        lists.setMediaAddrList(publishHosts, playHosts);
    }
    const ZvServerLists& serverLists() const { return lists; }
    // Requests the lists on a thread of the helper and returns at once; failures are retried every
    // second. A request asked for while one is under way is made once that one is over.
    void getServers();
    // Fetches the lists again and ranks the servers with a short test; ignored while a re-fetch is
    // in progress. The receiver hears reGetFinished when it is over.
    void reGetServers(int type, int loss);
    bool isGetServers() const { return gettingServers.load(); }
    static bool isSuccessed(const std::string& reply);

    // ---- media ids ----
    void onMediaIds(const std::list<unsigned int>& ids) override;
    void onLogin() override;
    void onLogout() override;
    int idSize() { return idPool.idSize(); }
    uint64_t getId() { return idPool.getId(); }
    // Sleeps for the given time; false when its owner is stopping.
    using Sleep = std::function<bool(std::chrono::milliseconds)>;
    // One id pair from the pool, waiting at most idWaitLimit for it with `sleep(step)` between looks;
    // 0 when none came in time or `sleep` returned false.
    uint64_t waitForIdPair(std::chrono::milliseconds step, const Sleep& sleep);
    std::chrono::milliseconds idWaitLimit() const { return timings.idWaitLimit; }
    // The profile for playing the stream: its size, ids, bit rates, frame rate, content type and
    // audio codec, the rest from `base`, and a fresh local id pair; none when the pool had no pair
    // within idWaitLimit or `sleep` (by default the helper's own, ended by its shut-down) said stop.
    std::optional<ZvMediaProfile> getProfile(const Stream& stream, const ZvMediaProfile& base,
                                             const Sleep& sleep = {});

    // ---- devices ----
    // The engine's device lists, defaults and choices, created on first use. The operations below
    // only forward to it.
    ZvMediaDevices& devices();
    std::vector<ZvDeviceInfo> getMicList() { return devices().getMicList(); }
    std::vector<ZvDeviceInfo> getSoundList() { return devices().getSoundList(); }
    std::vector<ZvDeviceInfo> getCameraList() { return devices().getCameraList(); }
    std::vector<ZvDeviceInfo> getLastMicList() { return devices().getLastMicList(); }
    std::vector<ZvDeviceInfo> getLastSoundList() { return devices().getLastSoundList(); }
    std::vector<ZvDeviceInfo> getLastCameraList() { return devices().getLastCameraList(); }
    void micChanged() { devices().micChanged(); }
    void soundChanged() { devices().soundChanged(); }
    void cameraChanged() { devices().cameraChanged(); }
    ZvDeviceInfo getDefaultMic() { return devices().getDefaultMic(); }
    ZvDeviceInfo getDefaultSound() { return devices().getDefaultSound(); }
    void setDefaultMic(const ZvDeviceInfo& device) { devices().setDefaultMic(device); }
    void setDefaultSound(const ZvDeviceInfo& device) { devices().setDefaultSound(device); }
    int setMicDevice(unsigned index, bool force, const std::string& uniqueId) {
        return devices().setMicDevice(index, force, uniqueId);
    }
    int startPlayout(int index, bool force, const std::string& uniqueId) {
        return devices().startPlayout(index, force, uniqueId);
    }
    std::string getMicDevice() { return devices().getMicDevice(); }
    std::string getSoundDevice() { return devices().getSoundDevice(); }
    ZvDeviceInfo getUserMicDevice() { return devices().getUserMicDevice(); }
    bool isMicCanUse() { return devices().isMicCanUse(); }
    bool isSoundCanUse() { return devices().isSoundCanUse(); }
    int getSysMicVolume() { return devices().getSysMicVolume(); }
    int setSysMicVolume(int percent) { return devices().setSysMicVolume(percent); }
    int getSysSoundVolume() { return devices().getSysSoundVolume(); }
    int getMixSoundVolume() { return devices().getMixSoundVolume(); }
    int setMixSoundVolume(int percent) { return devices().setMixSoundVolume(percent); }
    int setSysSoundVolume(int percent) { return devices().setSysSoundVolume(percent); }
    bool getSysSoundMute() { return devices().getSysSoundMute(); }
    int setSysSoundMute(bool mute) { return devices().setSysSoundMute(mute); }
    void setMicMute(bool mute) { devices().setMicMute(mute); }
    bool getMicMute() { return devices().getMicMute(); }
    void setSystemMicMute(bool mute) { devices().setSystemMicMute(mute); }
    int audioFrameCallback(int sampleRate, int channels, const unsigned char* data, int length) {
        return devices().audioFrameCallback(sampleRate, channels, data, length);
    }
    void setPcmCapture(bool on) { devices().setPcmCapture(on); }
    int setPcmVolume(int percent) { return devices().setPcmVolume(percent); }

    // ---- speed test and ranking ----
    // Ignored while a test runs. seconds is both the length of the test and, from
    // kAllHostsBelowSeconds on, the sign to probe only the first kRankedHostLimit hosts.
    void startSpeed(int seconds, int rate);
    // A user's test result: loss percent and round trip ms of the best server (100 and 0 when no
    // server answered).
    using SpeedDone = std::function<void(int loss, int rtt)>;
    // The user's test: joins the test that is running, else starts one. `done`, when given, hears the
    // result of that test alone, once, on the thread that reports it (none after the shut-down).
    void startSpeadTest(SpeedDone done = nullptr);
    void stopSpeadTest() { stopSpeed(); }
    void stopSpeed();
    bool isMeidaSpeedFinished() const { return speedTestFinished.load(); }
    bool isSpeedRunning() const { return speedRunning.load(); }
    std::vector<ZvSpeedServer> speedResults() const { return speedHandler.results(); }

    // ---- tests only ----
    CFullSpeed& speedEngineForTest() { return speedEngine; }

    // Stops every job of the helper and a running test, and removes the signalling registrations.
    // Queued device tasks are dropped, a running one is given until the deadline: the names of
    // those still running then (the helper must then stay).
    std::vector<std::string> shutDown(
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
    // After shutDown(): whether the device tasks it left running have ended since (then joined).
    bool leftTasksEnded();

private:

    class Receivers : public Manager<ZvSpeedReceiver*> {};

    void registerWithSignalling();
    bool startJob(std::function<void()> job, const char* what);
    void startEngine();
    void fetchLoop();
    // One request; false when it has to be retried.
    bool requestServers();
    void takeServerReply(const ZvServerList& publish, const ZvAddressList& rtmp, const ZvServerList& play);
    // What the end of one test reports, taken together with the end of the run.
    struct SpeedReport {
        std::vector<ZvSpeedServer> results;
        bool user = false;  // the user asked for this test (or joined it)
        std::vector<SpeedDone> waiting;
        bool reGet = false;
    };
    // With speedRunMutex held; the report of a test that could not start.
    std::optional<SpeedReport> startSpeedLocked(int seconds, int rate);
    void speedRunEnded(bool stopped);
    // With speedRunMutex held: the results, and whose test it was.
    SpeedReport takeSpeedReport();
    // The report at the end of a test: events 622 (and 637 during a re-fetch), the receiver's
    // speedFinished, the user's result to those who wait for it, and the end of a re-fetch.
    void speedFinished(const SpeedReport& report);
    void endReGet();
    template <class Call>
    void tellReceiver(Call&& call);

    const Timings timings;
    ZvHotPlug& hotPlug;
    std::atomic<bool> speedStopped{false};
    ZvServerLists lists;
    ZvMediaIdPool idPool;
    mutable std::mutex nameSpaceMutex;
    std::string nameSpace_ = kDefaultNameSpace;
    ZvMediaAddresses addresses;
    CFullSpeed speedEngine;
    CFullSpeedCallBackEx speedHandler;
    // A run's start and its report's taking change running and whose run it is under this one lock:
    // a user's ask joins the run still to report or starts the next one, so the user's mark is never
    // taken with the results of a run that has given way to another, nor lost between two runs.
    std::mutex speedRunMutex;
    std::atomic<bool> speedRunning{false};
    std::atomic<uint64_t> speedRun{0};  // counts the runs started
    bool userSpeedTest = false;         // the run to report next is (also) the user's
    std::vector<SpeedDone> userSpeedWaiting;
    std::mutex receiverChangeMutex;  // one change of receiver at a time
    Receivers mainSdk;
    std::atomic<bool> engineReady{false};
    std::atomic<bool> engineFailed{false};  // the last start failed; device lists answer empty
    std::atomic<bool> canPublish{false};
    std::atomic<bool> networkConnected{true};
    std::atomic<bool> speedTestFinished{false};
    mutable std::mutex versionMutex;
    std::string engineVersion;
    std::atomic<bool> reGetInProgress{false};
    std::atomic<bool> gettingServers{false};
    std::atomic<bool> reGetType{false};
    std::atomic<int32_t> reGetLoss{0};

    mutable std::mutex jobMutex;  // the two marks below
    bool engineStarting = false;
    bool fetchRunning = false;  // a fetch loop runs
    bool fetchWanted = false;   // the loop makes another request
    std::once_flag devicesCreated;
    std::unique_ptr<ZvMediaDevices> mediaDevices;
    std::atomic<ZvMediaDevices*> createdDevices{nullptr};
    OwnedThreads jobs;  // last: its jobs use everything above
};

}  // namespace zuva
