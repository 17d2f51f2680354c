/*
 * Builds, starts and ends the object behind the media SDK facade, and gives its other operations
 * their two ways to run work: queue() for ordered tasks on a one-thread pool, startJob() for
 * background jobs that may sleep. Construction makes the pools before it registers for events,
 * because events turn into queued tasks. initSdk() then leaves a job waiting for the engine, which
 * hooks the trace output and tells the listeners the version. The shut-down raises one flag, ends
 * the sources of work (timers, pools, jobs), then the workers, and undoes the registrations last.
 */
#include "zvmediasdkprivate.h"

#include <json/json.h>

#include <future>
#include <thread>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "Sdk/zvsignalsdkprivate.h"
#include "private/mediasdkparts.h"
#include "private/zvcamerathread.h"
#include "private/zvmediabridge.h"
#include "private/zvplaythread.h"
#include "private/zvpublishthread.h"
#include "zvmediasdk.h"

namespace zuva {

// Runs on the engine's thread. The text is cut by its length, so it needs no terminator; length 0
// still passes on an empty line.
void AveTraceCallbackTest::Print(int level, const char* text, int length) {
    if (!sdk || !text || length < 0) return;
    sdk->sdkLog(level, std::string(text, static_cast<size_t>(length)));
}

ZvMediaSdkPrivate* ZvMediaSdkPrivate::getInstance() { return &MediaSdkParts::process().sdk(); }

// The relay gets queueing, jobs and a sleep as functions. Its sleep answers false only when it was
// cut short and the shut flag is set; one that ran its full time counts as done even if the
// shut-down has begun since.
ZvMediaSdkPrivate::ZvMediaSdkPrivate(const Timings& timings, TestHooks hooks, MediaSdkParts& parts)
    : parts(parts),
      mediaHelper(parts.helper()),
      timings(timings),
      hooks(std::move(hooks)),
      relay({[this](const char* what, std::function<void()> task) { return queue(what, std::move(task)); },
             [this](const char* what, std::function<void()> job) { startJob(what, std::move(job)); },
             [this](std::chrono::milliseconds delay) { return jobs.sleepFor(delay) || !shut.load(); }},
            {timings.audioInsertDelay, timings.cameraChangeDelay, timings.cameraInsertDelay}, listeners, statistics,
            publishes, plays, rooms),
      recording(mediaHelper.mediaAddresses(), timings.recording) {
    // One thread per pool: tasks run one after another in the order queued, so a stop queued
    // behind a start finds the start finished.
    taskPool = std::make_unique<ThreadPool>(1);
    logPool = std::make_unique<ThreadPool>(1);
    // With signalling only once its initSdk has made the managers (refused before).
    ZvSignalSdkPrivate::whenStarted([this] { registerEverywhere(); });
    parts.engineSink().addListener(this);
    ZvMediaLog::getInstance()->setCallback(this);
    parts.hotPlug().setListener(this);
    mediaHelper.setMainSdk(this);
    parts.networkNotice().addListener(this);
    // Sets the starting state; later changes come through the listener registered just above.
    relay.setNetworkConnected(parts.networkNotice().isConnected());
    startTimers();
}

ZvMediaSdkPrivate::~ZvMediaSdkPrivate() { shutDown(); }

// May run long after construction, whenever signalling starts, hence the check: an SDK already
// shut down must not register again.
void ZvMediaSdkPrivate::registerEverywhere() {
    if (shut.load()) return;
    ZvSignalSdk* signal = ZvSignalSdk::getInstance();
    signal->addStreamListener(this);
    signal->addUserListener(this);
    signal->addConnectListener(this);
}

void ZvMediaSdkPrivate::unregisterEverywhere() {
    ZvMediaLog::getInstance()->removeCallback();
    ZvSignalSdk* signal = ZvSignalSdk::getInstance();
    signal->removeStreamListener(this);
    signal->removeUserListener(this);
    signal->removeConnectListener(this);
    parts.engineSink().removeListener(this);
    parts.hotPlug().removeListener();
    parts.networkNotice().removeListener();
    mediaHelper.setMainSdk(nullptr);
}

void ZvMediaSdkPrivate::startTimers() {
    samplerTimer = std::make_unique<Timer>();
    reportTimer = std::make_unique<Timer>();
    samplerTimer->StartTimer(timings.samplerPeriodMs, [this] { sampleStatistics(); });
    reportTimer->StartTimer(timings.reportPeriodMs, [this] { reportStatistics(); });
}

// The pool comes by reference so that its pointer is read under the lock; the shut-down swaps it
// for null. Many threads may commit at once, since they share the lock.
bool ZvMediaSdkPrivate::commitTo(std::unique_ptr<ThreadPool>& pool, const char* what, std::function<void()> task) {
    std::string refusal = "the media SDK is stopping";
    {
        // Not waited for: a task that queues another while the shut-down ends the pools drops it.
        std::shared_lock<std::shared_mutex> lock(poolsMutex, std::try_to_lock);
        // A held lock or a null pool keeps the default refusal text; a pool that throws supplies
        // its own.
        if (lock.owns_lock() && pool) {
            try {
                pool->commitNamed(what, std::move(task));
                return true;
            } catch (const std::exception& error) {
                refusal = error.what();
            }
        }
    }
    // Outside the lock: the line itself goes through the log pool.
    ZV_MEDIA_LOG(std::string(what) + " dropped: " + refusal);
    return false;
}

// False means the task was not accepted, so the caller still owns what it would have handed over:
// startLocaleCamera deletes its worker then. True is no promise that it runs, as the shut-down
// drops waiting tasks.
bool ZvMediaSdkPrivate::queue(const char* what, std::function<void()> task) {
    return commitTo(taskPool, what, std::move(task));
}

// A thread that cannot be created is logged and the job is lost; the exception does not reach the
// caller.
void ZvMediaSdkPrivate::startJob(const char* what, std::function<void()> job) {
    try {
        if (!jobs.start(std::move(job))) ZV_MEDIA_LOG(std::string(what) + " dropped: the media SDK is stopping");
    } catch (const std::system_error& error) {
        ZV_MEDIA_LOG(std::string(what) + " not started: " + error.what());
    }
}

// With a single worker, the marker task runs after everything queued earlier. Calling this from a
// task of the pool would make that task wait for itself.
void ZvMediaSdkPrivate::drainTasksForTest() {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> drained = done->get_future();
    if (queue("drain", [done] { done->set_value(); })) drained.wait();
}

void ZvMediaSdkPrivate::shutDown() {
    QuitNotes notes;
    shutDownBy(std::chrono::steady_clock::now() + timings.quitLimit, notes);
}

void ZvMediaSdkPrivate::shutDownBy(std::chrono::steady_clock::time_point deadline, QuitNotes& notes) {
    // Only the first caller does the work; a second returns at once, even while the first is still
    // busy. The flag goes up before the pools are stopped so that a running task waiting for a
    // media id gives up.
    if (shut.exchange(true)) return;
    notes.step("the statistics timers");
    samplerTimer->Expire();
    reportTimer->Expire();
    notes.step("the media SDK's task and log pools");
    std::unique_ptr<ThreadPool> tasks;
    std::unique_ptr<ThreadPool> lines;
    {
        std::unique_lock<std::shared_mutex> lock(poolsMutex);
        tasks.swap(taskPool);
        lines.swap(logPool);
    }
    // Queued tasks are dropped (the workers they would have stopped are stopped below); a running
    // one is given until the deadline.
    std::vector<std::string> unfinished = tasks->stopBy(deadline);
    // Both pools share one point in time, not a limit each: with 5 s in all, a task pool that
    // takes 4 s leaves the log pool 1 s.
    for (std::string& name : lines->stopBy(deadline)) unfinished.push_back(std::move(name));
    if (!unfinished.empty()) {
        // A worker still runs a task that uses this object and the pool: both stay until that task has
        // ended (see MediaSdkParts::shutDown).
        std::lock_guard<std::mutex> lock(leftMutex);
        leftPools.push_back(std::move(tasks));
        leftPools.push_back(std::move(lines));
        notes.stillRunning(unfinished);
    }
    notes.step("the media SDK's background jobs");
    // Stopped after the pools because tasks start jobs too, such as the clean-up of a failed play.
    jobs.stop();
    notes.step("the recording requests");
    recording.stop();
    notes.step("the play-quit timers");
    expireAll(rooms.closePlayQuitTimers());
    // Each table is emptied under its lock and its workers stopped outside it: a stopping worker's
    // last reports take these locks.
    std::map<std::string, ZvCameraThread*> cameras;
    {
        std::lock_guard<std::mutex> lock(cameraMutex);
        cameras.swap(cameraTable);
    }
    for (auto& entry : cameras) {
        notes.step("the preview worker " + entry.first);
        stopAndDestroy(entry.second);
    }
    for (auto& entry : plays.takeAll()) {
        notes.step("the play worker " + entry.first);
        plays.retire(entry.second);
    }
    for (auto& entry : publishes.takeAll()) {
        notes.step("the publish worker " + entry.first);
        publishes.retire(entry.first, entry.second);
    }
    notes.step("the media SDK's registrations");
    // Events can still arrive until here; whatever they queue is dropped, as the pools are gone.
    unregisterEverywhere();
    listeners.clearListener();
}

// Can be asked repeatedly. One busy pool is enough for false; with no pools left behind the answer
// is true.
bool ZvMediaSdkPrivate::leftTasksEnded() {
    std::lock_guard<std::mutex> lock(leftMutex);
    for (const auto& pool : leftPools) {
        // A deadline already passed: no wait, and the workers are joined when they have left.
        if (!pool->stopBy(std::chrono::steady_clock::now()).empty()) return false;
    }
    return true;
}

// ---- start-up -----------------------------------------------------------------------------------

void ZvMediaSdkPrivate::initSdk(const std::string& nameSpace) {
    ZuvaLog::getInstance()->setNameSpace(nameSpace);
    mediaHelper.initSdk(nameSpace);
    // Logged in before the media side started: the media user comes from that log-in all the same.
    if (ZvSignalSdk::getInstance()->isLogin()) mediaHelper.onLoginConnect();
    startJob("start-up", [this] { versionStartUp(); });
}

// Polls without a limit and leaves early only when a sleep is cut short. With the defaults, an
// engine up after 250 ms is noticed at about 300 ms, and its version follows at about 3.3 s.
void ZvMediaSdkPrivate::versionStartUp() {
    ZvMediaHelper* helper = &mediaHelper;
    while (!helper->isInitSdk()) {
        if (!jobs.sleepFor(kEngineWaitStep)) return;
    }
    installTraceHook();
    if (!jobs.sleepFor(timings.versionDelay)) return;
    char buffer[kVersionBufferBytes] = {};
    AveGetSDKVersion(buffer);
    // A version that fills all 32 bytes keeps its first 31 characters; an untouched buffer gives
    // an empty version.
    buffer[kVersionBufferBytes - 1] = '\0';
    const std::string version(buffer);
    // The log gets the bare version, the listeners the prefixed one: "1.2" becomes "sdk
    // version:1.2".
    ZuvaLog::getInstance()->logInfo(kEngineVersionEvent, version, false);
    const std::string notice = std::string(kVersionNoticePrefix) + version;
    notify([&](ZvMediaListener* listener) { listener->mediaAlarmLog(0, 0, notice); });
}

// Runs once however often initSdk() is called. The filter is set first, so it already applies when
// the first line arrives; the result is only logged and does not stop the start-up.
void ZvMediaSdkPrivate::installTraceHook() {
    std::call_once(traceHookInstalled, [this] {
        AveSetTraceFilter(kTraceFilter);
        const int result = AveSetTraceCallback(&traceHook);
        ZV_MEDIA_LOG("AveSetTraceCallback" + std::to_string(result));
    });
}

// The text is copied into the task because the caller's string is gone when the task runs. Lines
// keep their order, but wait behind any long task, such as a preview being opened.
void ZvMediaSdkPrivate::sdkLog(int level, const std::string& text) {
    queue("trace line", [this, level, text] {
        Json::Value record(Json::objectValue);
        record["level"] = level;
        record["msg"] = text;
        ZuvaLog::getInstance()->logInfo(kTraceEvent, json::write(record), false);
        notify([&](ZvMediaListener* listener) { listener->mediaSdkLog(level, text); });
    });
}

// ---- listeners ----------------------------------------------------------------------------------

void ZvMediaSdkPrivate::addMediaListener(ZvMediaListener* listener) {
    if (listener) listeners.addListener(listener);
}

void ZvMediaSdkPrivate::removeMediaListener(ZvMediaListener* listener) {
    if (listener) listeners.removeListener(listener);
}

// ---- statistics ---------------------------------------------------------------------------------

void ZvMediaSdkPrivate::sampleStatistics() {
    ZvMediaHelper* helper = &mediaHelper;
    ZvMediaStatistics::SystemVolumes volumes;
    // -1 marks a muted device, so a mute differs from a volume of 0: a microphone at 40 is sampled
    // as 40, and as -1 once muted. The mix volume has no such mark.
    volumes.mic = helper->getMicMute() ? -1 : helper->getSysMicVolume();
    volumes.sound = helper->getSysSoundMute() ? -1 : helper->getSysSoundVolume();
    volumes.mixSound = helper->getMixSoundVolume();
    statistics.sample(volumes);
}

// By default the first report comes after 30.2 s and so covers about 30 samples.
void ZvMediaSdkPrivate::reportStatistics() {
    ZuvaLog::getInstance()->logInfo(kStatisticsEvent, statistics.takeReport(), true);
}

}  // namespace zuva
