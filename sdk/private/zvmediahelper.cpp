/*
 * Drives the media engine's start-up, the server-list requests, the speed test over the listed
 * servers and the hand-out of media ids for stream profiles. Slow work runs as jobs that end with
 * the shut-down, and flags under jobMutex keep one start-up and one fetch loop running at a time.
 * A server reply with publish and play servers starts a speed test; its report goes to the log,
 * the receiver and the waiting callers, and then ends a re-fetch in progress. speedRunMutex covers
 * starting, stopping and collecting a test, and is released before a report is delivered, since
 * receivers may call back in.
 */
#include "private/zvmediahelper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "Sdk/utils/httper.h"
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "Sdk/zvsignalsdkprivate.h"
#include "avesdk.h"
#include "private/mediasdkparts.h"
#include "private/zvmediabridge.h"
#include "private/zvmedialog.h"
#include "private/zvserverlistreply.h"

namespace zuva {

namespace {

constexpr size_t kVersionBufferBytes = 64;

}  // namespace

ZvMediaHelper* ZvMediaHelper::getInstance() { return &MediaSdkParts::process().helper(); }

// Answers null while the media parts do not exist, for callers that must cope without them.
ZvMediaHelper* ZvMediaHelper::existing() {
    MediaSdkParts* parts = MediaSdkParts::existing();
    return parts ? &parts->helper() : nullptr;
}

// The speed handler gets two callbacks: the first lets it see whether the test has been stopped,
// the second reports the end of a run to speedRunEnded. The id pool's callback asks signalling for
// more media ids.
ZvMediaHelper::ZvMediaHelper(const Timings& timings, ZvHotPlug& hotPlug)
    : timings(timings),
      hotPlug(hotPlug),
      idPool([] { ZvSignalSdk::getInstance()->getMediaIds(); }),
      speedEngine(timings.speed),
      speedHandler(
          lists, [this] { return speedStopped.load(); }, [this](bool stopped) { speedRunEnded(stopped); }) {
    // Used by the jobs, so made first (the signalling parts outlive the media parts).
    Httper::getInstance();
    ZvMediaLog::getInstance();
    ZuvaLog::getInstance();
    // With signalling only once its initSdk has made the managers (refused before).
    ZvSignalSdkPrivate::whenStarted([this] { registerWithSignalling(); });
}

void ZvMediaHelper::registerWithSignalling() {
    // Run once the signalling SDK has started (never after the shut-down).
    if (jobs.stopping()) return;
    ZvSignalSdk::getInstance()->addStreamListener(this);
    ZvSignalSdk::getInstance()->addUserListener(this);
}

// The order matters: the stop flag is raised first for the speed handler, then the jobs are
// stopped so that no new work begins, and only then are device tasks, speed engine and listeners
// taken down. The names returned are device tasks still running at the deadline; the helper must
// stay until leftTasksEnded answers true.
std::vector<std::string> ZvMediaHelper::shutDown(std::chrono::steady_clock::time_point deadline) {
    speedStopped = true;
    jobs.stop();
    std::vector<std::string> unfinished;
    // Only devices that exist: none are made by the shut-down.
    if (ZvMediaDevices* made = createdDevices.load()) unfinished = made->stopTasks(deadline);
    {
        // A test still running: its end is not reported any more (no job starts after the stop),
        // and nobody waits for it.
        std::lock_guard<std::mutex> lock(speedRunMutex);
        speedEngine.StopFullSpeed();
        speedRunning = false;
        userSpeedTest = false;
        userSpeedWaiting.clear();
    }
    ZvSignalSdk::getInstance()->removeStreamListener(this);
    ZvSignalSdk::getInstance()->removeUserListener(this);
    std::lock_guard<std::mutex> lock(receiverChangeMutex);
    mainSdk.clearListener();
    return unfinished;
}

// Uses the present moment as the deadline, so it checks for a running task without giving it more
// time. Without devices there is nothing to wait for.
bool ZvMediaHelper::leftTasksEnded() {
    ZvMediaDevices* made = createdDevices.load();
    return !made || made->stopTasks(std::chrono::steady_clock::now()).empty();
}

// Turns a stopping helper and a failed thread start alike into false and a log line. A caller that
// raised a running flag beforehand must lower it on false, as initSdk and getServers do.
bool ZvMediaHelper::startJob(std::function<void()> job, const char* what) {
    try {
        if (jobs.start(std::move(job))) return true;
        ZV_MEDIA_LOG(std::string(what) + " not started: the media helper is stopping");
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string(what) + " not started: " + error.what());
    }
    return false;
}

template <class Call>
void ZvMediaHelper::tellReceiver(Call&& call) {
    mainSdk.forEachListener(call);
}

// Keeps at most one receiver. Clearing and adding happen under one mutex, so two concurrent calls
// cannot leave both receivers registered; null just removes the current one.
void ZvMediaHelper::setMainSdk(ZvSpeedReceiver* sdk) {
    std::lock_guard<std::mutex> lock(receiverChangeMutex);
    mainSdk.clearListener();
    if (sdk) mainSdk.addListener(sdk);
}

// ---- start-up and settings ----------------------------------------------------------------------

void ZvMediaHelper::initSdk(const std::string& nameSpace) {
    // Set ahead of getServers, whose job puts the name space into the request body.
    setNameSpace(nameSpace);
    getServers();
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        // A repeated call asks for the servers again but does not start the engine twice. After a
        // failed start both flags are false, so a later call tries again and clears engineFailed.
        if (engineReady || engineStarting) return;
        engineStarting = true;
        engineFailed = false;
    }
    if (!startJob([this] { startEngine(); }, "engine start-up")) {
        std::lock_guard<std::mutex> lock(jobMutex);
        // Without this, a job that never ran would leave the flag up and later initSdk calls would
        // return at the check above.
        engineStarting = false;
    }
}

void ZvMediaHelper::startEngine() {
    // The destructor lowers engineStarting on the early returns as well as at the normal end. The
    // flag stays up while the start devices are opened, so isEngineStartUpOver turns true only
    // after that.
    struct Done {
        ZvMediaHelper* helper;
        ~Done() {
            std::lock_guard<std::mutex> lock(helper->jobMutex);
            helper->engineStarting = false;
        }
    } done{this};

    const int createdResult = AveCreate(kEngineCreateArgs[0], kEngineCreateArgs[1], kEngineCreateArgs[2]);
    if (createdResult != AVE_OK) {
        engineFailed = true;
        ZV_MEDIA_LOG("AveCreate failed:" + std::to_string(createdResult) + ", the engine is not ready");
        return;
    }
    // Attached before engineReady is set, so threads waiting for the engine find the bridge
    // already in place.
    const int sink = ZvMediaBridge::getInstance()->attachToEngine();
    if (sink != AVE_OK) {
        engineFailed = true;
        ZV_MEDIA_LOG("AveSetSDKSink failed:" + std::to_string(sink) + ", the engine is not ready");
        return;
    }
    unsigned int micVolume = 0;
    // Raises the volume only if it was read and is 0; any other level is kept, and a failed read
    // changes nothing.
    if (AveGetMicVolume(&micVolume) == AVE_OK && micVolume == 0) AveSetMicVolume(kStartMicVolume);
    char version[kVersionBufferBytes] = {};
    AveGetSDKVersion(version);
    version[kVersionBufferBytes - 1] = '\0';
    {
        std::lock_guard<std::mutex> lock(versionMutex);
        engineVersion = version;
    }
    // Must come before openStartDevices, whose enumerations wait for this very flag and would
    // otherwise run into their time limit with empty lists. The version is stored earlier, so
    // whoever sees the engine ready can read it.
    engineReady = true;
    ZV_MEDIA_LOG(std::string("sdk version:") + version);
    writeStdoutLine(std::string("sdk version:") + version);
    devices().openStartDevices();
}

bool ZvMediaHelper::isEngineStartUpOver() const {
    std::lock_guard<std::mutex> lock(jobMutex);
    return engineReady && !engineStarting;
}

std::string ZvMediaHelper::nameSpace() const {
    std::lock_guard<std::mutex> lock(nameSpaceMutex);
    return nameSpace_;
}

void ZvMediaHelper::setNameSpace(const std::string& nameSpace) {
    std::lock_guard<std::mutex> lock(nameSpaceMutex);
    nameSpace_ = nameSpace;
}

std::string ZvMediaHelper::getSdkVersion() const {
    std::lock_guard<std::mutex> lock(versionMutex);
    return engineVersion;
}

// Rearranges the compiler's date so that it starts with the year. The stamp is made once and tells
// when this source was compiled, which need not be when the rest of the program was.
std::string ZvMediaHelper::buildStamp() {
    static const std::string stamp([] {
        static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char* date = __DATE__;  // "Mmm dd yyyy"
        const char* month = std::strstr(kMonths, std::string(date, 3).c_str());
        // The position in the month string gives the number: "Mar" is found at offset 6, and 6 / 3
        // + 1 = 3. A one-digit day is padded with a space in __DATE__, which atoi skips, so it
        // prints as 05 rather than 5.
        const int monthNumber = month ? static_cast<int>(month - kMonths) / 3 + 1 : 0;
        char text[64] = {};
        std::snprintf(text, sizeof text, "%d-%02d-%02d-%s", std::atoi(date + 7), monthNumber, std::atoi(date + 4),
                      __TIME__);
        return std::string(text);
    }());
    return stamp;
}

std::string ZvMediaHelper::versionText() { return std::string(kVersionPrefix) + "_" + buildStamp(); }

void ZvMediaHelper::setMediaUser(const std::string& userId) {
    startJob(
        [this, userId] {
            // This wait has no limit and does not look at engineFailed. It ends when a start-up
            // succeeds, which may be a later retry, or when sleepFor returns false.
            while (!engineReady) {
                if (!jobs.sleepFor(kEngineWaitStep)) return;
            }
            ZV_MEDIA_LOG(userId);
            AveSetUserId(userId.c_str());
            // Set after the id has been handed over, so whoever sees it true can count on
            // AveSetUserId having been called.
            canPublish = true;
            writeStdoutLine("set userId" + userId);
        },
        "media user");
}

void ZvMediaHelper::onLoginConnect() {
    setMediaUser(kMediaUserPrefix + ZvSignalSdk::getInstance()->getUserId() + kMediaUserSuffix);
}

// ---- server lists -------------------------------------------------------------------------------

bool ZvMediaHelper::isSuccessed(const std::string& reply) { return ZvServerListReply::isSuccessed(reply); }

// Merges requests: while a fetch runs, further calls only set fetchWanted. Five calls during one
// request therefore lead to one more request, not five.
void ZvMediaHelper::getServers() {
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        fetchWanted = true;
        if (fetchRunning) return;
        fetchRunning = true;
    }
    if (!startJob([this] { fetchLoop(); }, "server-list request")) {
        std::lock_guard<std::mutex> lock(jobMutex);
        fetchRunning = false;
    }
}

void ZvMediaHelper::fetchLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(jobMutex);
            // Testing fetchWanted and lowering fetchRunning under the same lock as in getServers
            // means that a request cannot slip in between and be lost: it is either seen here or
            // starts a new job.
            if (!fetchWanted) {
                fetchRunning = false;
                return;
            }
            // Cleared before the request goes out, so a call arriving meanwhile, perhaps after a
            // change of name space, gets a fetch of its own.
            fetchWanted = false;
        }
        if (requestServers()) continue;
        // A failed request is repeated after this pause for as long as it takes. False means that
        // the jobs are stopping, and then the loop ends.
        const bool slept = jobs.sleepFor(timings.serverListRetryDelay);
        std::lock_guard<std::mutex> lock(jobMutex);
        if (!slept) {
            fetchRunning = false;
            return;
        }
        ZV_MEDIA_LOG("getServers server");
        fetchWanted = true;
    }
}

// Returns true only when a reply with servers was taken over; each false makes fetchLoop pause and
// ask again. A good reply without servers keeps the current address, while a refused or failed
// request moves on through changeUrl first.
bool ZvMediaHelper::requestServers() {
    ZV_MEDIA_LOG("getServers server----");
    Json::Value body(Json::objectValue);
    body["namespace"] = nameSpace();
    const std::string url = addresses.serverListUrl();
    const HttpRs result = Httper::getInstance()->postJSON(url, json::write(body), timings.serverListTimeoutSeconds);
    if (result.success && !result.replyBody.empty()) {
        if (isSuccessed(result.replyBody)) {
            writeStdoutLine(result.replyBody);
            ZV_MEDIA_LOG("getServers" + result.replyBody);
            const ZvServerListReply reply = ZvServerListReply::parse(result.replyBody);
            if (!reply.hasServers) {
                ZV_MEDIA_LOG("getServers server is Null");
                return false;
            }
            for (const std::string& entry : reply.skipped) ZV_MEDIA_LOG("getServers skipped bad entry " + entry);
            takeServerReply(reply.publish, reply.rtmp, reply.play);
            return true;
        }
        changeUrl();
        ZV_MEDIA_LOG("getServers:" + result.getErrorInfo());
        return false;
    }
    if (result.curlCode == kTlsConnectError) changeToHttp();
    ZV_MEDIA_LOG("getServers" + result.getErrorInfo());
    changeUrl();
    return false;
}

void ZvMediaHelper::takeServerReply(const ZvServerList& publish, const ZvAddressList& rtmp, const ZvServerList& play) {
    // Stored before the speed test starts, because the test takes its candidates from these lists.
    lists.takeReply(publish, rtmp, play);
    if (!publish.empty() && !play.empty()) {
        startSpeed(kListTestSeconds, kListTestRate);
    } else if (reGetInProgress) {
        ZV_MEDIA_LOG("getServers: no speed test for this list, the re-fetch ends");
        endReGet();
    }
}

void ZvMediaHelper::reGetServers(int type, int loss) {
    bool idle = false;
    // Only the caller that flips the flag from false to true goes on. Others return without
    // effect, and their type and loss are dropped, until endReGet lowers it.
    if (!reGetInProgress.compare_exchange_strong(idle, true)) return;
    ZV_MEDIA_LOG("regetserver type:" + std::to_string(type));
    // Only zero or non-zero survives: types 1 and 3 are stored alike.
    reGetType = type != 0;
    reGetLoss = loss;
    gettingServers = true;
    getServers();
}

void ZvMediaHelper::endReGet() {
    // Idle before the receiver hears of it: a receiver that checks, or asks for the next re-fetch,
    // from its callback must not find this one still running.
    reGetInProgress = false;
    gettingServers = false;
    tellReceiver([](ZvSpeedReceiver* receiver) { receiver->reGetFinished(); });
}

// ---- media ids ----------------------------------------------------------------------------------

void ZvMediaHelper::onMediaIds(const std::list<unsigned int>& ids) { idPool.add(ids); }

void ZvMediaHelper::onLogin() { idPool.clearAndAsk(); }

void ZvMediaHelper::onLogout() { idPool.clear(); }

// Returns 0 when no pair arrived within the limit or when sleep returned false, which is how a
// caller cancels the wait. A pair that is already there is returned without sleeping.
uint64_t ZvMediaHelper::waitForIdPair(std::chrono::milliseconds step, const Sleep& sleep) {
    const auto deadline = std::chrono::steady_clock::now() + timings.idWaitLimit;
    while (idSize() == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The last sleep is cut to the time left: with a step of 50 ms and 20 ms to go, it sleeps
        // 20.
        if (left.count() <= 0 || !sleep(std::min(step, left))) return 0;
    }
    return getId();
}

// Copies base, overwrites it with the stream's values and then takes a pair of local ids from the
// pool. No profile is returned without a pair, so the caller must handle nullopt. Without a sleep
// function the wait uses the one of the jobs, which the shut-down interrupts.
std::optional<ZvMediaProfile> ZvMediaHelper::getProfile(const Stream& stream, const ZvMediaProfile& base,
                                                       const Sleep& sleep) {
    ZvMediaProfile profile = base;
    profile.setVideoWidth(stream.getVideoWidth());
    profile.setVideoHeight(stream.getVideoHeight());
    profile.setVid(stream.getVid());
    profile.setAid(stream.getAid());
    profile.setStartBitrate(stream.getStartBitrate());
    profile.setTargetBitrate(stream.getTargetBitrate());
    profile.setAvgBitrate(stream.getAvgBitrate());
    profile.setMaxBitrate(stream.getMaxBitrate());
    profile.setMinBitrate(stream.getMinBitrate());
    profile.setFps(stream.getMaxFramerate());
    profile.setContentType(static_cast<ContentType>(stream.getContentType()));
    profile.setAudioCodec(static_cast<AudioCodec>(stream.getAudioCodecCode()));
    // A base with a custom media type keeps its own; otherwise the stream decides.
    if (!base.customMediaType()) profile.setMediaType(static_cast<MediaType>(stream.getVideoType()));

    // Bounded: the caller is the media SDK's one task thread, where a mute or a stop queues behind.
    const uint64_t pair = waitForIdPair(
        kProfileIdWaitStep, sleep ? sleep : Sleep([this](std::chrono::milliseconds step) { return jobs.sleepFor(step); }));
    if (pair == 0) {
        ZV_MEDIA_LOG("getProfile: no media id after " + std::to_string(timings.idWaitLimit.count()) +
                     " ms or the media helper is stopping");
        return std::nullopt;
    }
    // An audio profile gets only the audio id, a video profile only the video id, and any other
    // type both. The pair has left the pool in each case, even if one half stays unused.
    if (profile.mediaType() != MediaType_Video) profile.setLocaleAid(ZvMediaIdPool::audioOf(pair));
    if (profile.mediaType() != MediaType_Audio) profile.setLocaleVid(ZvMediaIdPool::videoOf(pair));
    return profile;
}

// ---- devices ------------------------------------------------------------------------------------

ZvMediaDevices& ZvMediaHelper::devices() {
    // Made on first use, by whichever thread comes first; others calling at that moment wait until
    // the object is complete.
    std::call_once(devicesCreated, [this] {
        mediaDevices = std::make_unique<ZvMediaDevices>(processSystemAudio(), hotPlug,
                                                        [this] { return engineReady.load(); },
                                                        [this] { return engineFailed.load(); });
        // Published last, so that shutDown and leftTasksEnded can find out whether devices exist
        // without creating them.
        createdDevices = mediaDevices.get();
    });
    return *mediaDevices;
}

// ---- speed test and ranking ---------------------------------------------------------------------

void ZvMediaHelper::startSpeed(int seconds, int rate) {
    // Filled only when the test could not start. That report is delivered after the lock is
    // released, because a receiver may call startSpeed or stopSpeed, which need the same mutex.
    std::optional<SpeedReport> notStarted;
    {
        std::lock_guard<std::mutex> lock(speedRunMutex);
        notStarted = startSpeedLocked(seconds, rate);
    }
    if (notStarted) speedFinished(*notStarted);
}

// While a test is already running no second one starts: the request joins it, and done is answered
// when that test ends, with its seconds and rate instead of the user test's.
void ZvMediaHelper::startSpeadTest(SpeedDone done) {
    std::optional<SpeedReport> notStarted;
    {
        std::lock_guard<std::mutex> lock(speedRunMutex);
        userSpeedTest = true;
        if (done) userSpeedWaiting.push_back(std::move(done));
        notStarted = startSpeedLocked(kUserTestSeconds, kUserTestRate);
    }
    if (notStarted) speedFinished(*notStarted);
}

// Expects speedRunMutex held. An empty result means that a test is running, either an earlier one
// or the one just started; a report means that the start failed and the caller must deliver it.
std::optional<ZvMediaHelper::SpeedReport> ZvMediaHelper::startSpeedLocked(int seconds, int rate) {
    if (speedRunning) return std::nullopt;
    speedRunning = true;
    // Numbers the runs, so that speedRunEnded can recognise a late end notice from an earlier one.
    ++speedRun;
    // Lowered before the engine starts, since the handler reads it and would take the new run for
    // a stopped one.
    speedStopped = false;
    std::list<stServer> candidates = speedCandidates(lists.ordered(), seconds);
    // Also makes the report of a failed start come out empty instead of carrying the previous
    // run's figures.
    speedHandler.clearResults();
    if (reGetInProgress) {
        rate = kReGetTestRate;
        seconds = kReGetTestSeconds;
    }
    // A positive burstSeconds replaces the length of the run only; the candidates above and the
    // log line below go by seconds.
    const int runSeconds = timings.burstSeconds > 0 ? timings.burstSeconds : seconds;
    ZV_MEDIA_LOG("speed test: " + std::to_string(candidates.size()) + " hosts at " + std::to_string(rate) +
                 " kB/s for " + std::to_string(seconds) + " s");
    const int set =
        speedEngine.SetFullSpeed(candidates, rate, runSeconds, kSpeedDatagramBytes, &speedHandler, kSpeedTag);
    if (set == 0 && speedEngine.StartFullSpeed() == 0) return std::nullopt;
    // Nothing will end this test by itself: it ends here as one without results.
    ZV_MEDIA_LOG("speed test could not start (rate " + std::to_string(rate) + ", seconds " +
                 std::to_string(runSeconds) + ")");
    speedEngine.StopFullSpeed();
    speedStopped = true;
    speedRunning = false;
    return takeSpeedReport();
}

void ZvMediaHelper::stopSpeed() {
    std::lock_guard<std::mutex> lock(speedRunMutex);
    speedStopped = true;
    // The exchange makes sure that repeated calls stop the engine once. With no test running, only
    // the stop flag is set.
    if (speedRunning.exchange(false)) speedEngine.StopFullSpeed();
}

// This must not lock speedRunMutex on the send thread: StopFullSpeed is called with that mutex
// held and joins this thread, so both would wait for ever. Only the run number is read here, and
// the rest is left to the job.
void ZvMediaHelper::speedRunEnded(bool stopped) {
    // Called on the run's own send thread: no other run can have started yet.
    const uint64_t run = speedRun.load();
    // On a job of its own: stopping the engine joins the thread this was called on.
    startJob(
        [this, stopped, run] {
            if (stopped) {
                // No report for a stopped test, but a re-fetch waiting for it is over.
                if (reGetInProgress) endReGet();
                return;
            }
            SpeedReport report;
            {
                std::lock_guard<std::mutex> lock(speedRunMutex);
                // Stopped meanwhile and another run started: the end of that one reports.
                if (run != speedRun) return;
                speedStopped = true;
                // stopSpeed may have stopped the engine since the notice; then only the report is
                // left to collect.
                if (speedRunning.load()) {
                    speedEngine.StopFullSpeed();
                    speedRunning = false;
                }
                report = takeSpeedReport();
            }
            speedFinished(report);
        },
        "speed test end");
}

// Expects speedRunMutex held. The user flag and the waiting callbacks are moved out, so each
// callback is answered by one report only. The re-fetch flag is merely read, as endReGet lowers it
// after delivery.
ZvMediaHelper::SpeedReport ZvMediaHelper::takeSpeedReport() {
    SpeedReport report;
    report.results = speedHandler.results();
    report.reGet = reGetInProgress.load();
    report.user = std::exchange(userSpeedTest, false);
    report.waiting.swap(userSpeedWaiting);
    return report;
}

// Must be called without speedRunMutex, as it runs receiver and caller code.
void ZvMediaHelper::speedFinished(const SpeedReport& report) {
    const std::vector<ZvSpeedServer>& results = report.results;
    if (!results.empty()) {
        const std::string text = speedResultsJson(results);
        ZuvaLog::getInstance()->logInfo(kSpeedResultEvent, text, false);
        if (report.reGet) {
            Json::Value detail(Json::objectValue);
            detail["type"] = reGetType.load();
            detail["lost"] = reGetLoss.load();
            Json::Value array;
            // The text is parsed back so that the results nest in the log entry as a JSON array
            // instead of a quoted string.
            json::parse(text, array);
            detail["result"] = array;
            ZuvaLog::getInstance()->logInfo(kReGetResultEvent, json::write(detail), false);
        }
    }
    int loss = 0;
    int rtt = 0;
    // Only a user's test carries figures; other tests report 0 and 0. A user's test without
    // results gives kNoAnswerLoss with rtt 0, otherwise the first entry's values count.
    if (report.user) {
        loss = results.empty() ? kNoAnswerLoss : results.front().loss;
        rtt = results.empty() ? 0 : results.front().rtt;
    }
    speedTestFinished = true;
    tellReceiver([loss, rtt](ZvSpeedReceiver* receiver) { receiver->speedFinished(loss, rtt); });
    for (const SpeedDone& done : report.waiting) done(loss, rtt);
    // Comes last because it allows the next re-fetch, which would overwrite the type and loss
    // logged above.
    if (report.reGet) endReGet();
}

}  // namespace zuva
