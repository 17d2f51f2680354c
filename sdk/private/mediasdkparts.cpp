#include "private/mediasdkparts.h"

#include <atomic>
#include <utility>

#include "Sdk/zuvasdk.h"
#include "private/device/systemaudio.h"
#include "sdkowner.h"
#include "zvmediasdk.h"

namespace zuva {

namespace {

std::mutex configuredMutex;
ZvMediaHelper::Timings helperTimings;   // guarded by configuredMutex
ZvMediaSdkPrivate::Timings sdkTimings;  // guarded by configuredMutex
ZvMediaSdkPrivate::TestHooks sdkHooks;  // guarded by configuredMutex
bool helperMade = false;                // guarded by configuredMutex
bool sdkMade = false;                   // guarded by configuredMutex

template <class Setting>
bool setUnlessMade(const bool& made, Setting& stored, const Setting& value) {
    std::lock_guard<std::mutex> lock(configuredMutex);
    if (made) return false;
    stored = value;
    return true;
}

ZvMediaHelper::Timings timingsOfTheHelper() {
    std::lock_guard<std::mutex> lock(configuredMutex);
    helperMade = true;
    return helperTimings;
}

// The SDK's periods and hooks, taken once.
std::pair<ZvMediaSdkPrivate::Timings, ZvMediaSdkPrivate::TestHooks> settingsOfTheSdk() {
    std::lock_guard<std::mutex> lock(configuredMutex);
    sdkMade = true;
    return {sdkTimings, sdkHooks};
}

}  // namespace

bool MediaSdkParts::configure(const ZvMediaHelper::Timings& timings) {
    return setUnlessMade(helperMade, helperTimings, timings);
}

bool MediaSdkParts::configure(const ZvMediaSdkPrivate::Timings& timings) {
    return setUnlessMade(sdkMade, sdkTimings, timings);
}

bool MediaSdkParts::configure(const ZvMediaSdkPrivate::TestHooks& hooks) {
    return setUnlessMade(sdkMade, sdkHooks, hooks);
}

MediaSdkParts& MediaSdkParts::process() { return ownedMediaParts(); }

MediaSdkParts* MediaSdkParts::existing() { return existingMediaParts(); }

MediaSdkParts::MediaSdkParts()
    : watcher(processSystemAudio()),
      network(std::make_unique<ZvNetworkImpl>()),
      mediaHelper(timingsOfTheHelper(), watcher) {
    cameras.start();
}

MediaSdkParts::~MediaSdkParts() {
    // The owner destroys these parts only when their stop ended (see shutDown).
    shutDown();
    if (stopper.joinable()) stopper.join();
    delete facadeObject.exchange(nullptr);
    // The implementation, then the members in reverse order of their declaration.
    implementation.reset();
}

ZvMediaSdk& MediaSdkParts::facade() {
    std::call_once(facadeMade, [this] { facadeObject = new ZvMediaSdk(); });
    return *facadeObject.load();
}

ZvMediaSdkPrivate& MediaSdkParts::sdk() {
    std::call_once(implementationMade, [this] {
        auto settings = settingsOfTheSdk();
        implementation = std::make_unique<ZvMediaSdkPrivate>(settings.first, std::move(settings.second), *this);
        madeSdk = implementation.get();
    });
    // Made while the parts were being stopped: it ends at once as well.
    if (stopping.load()) implementation->shutDown();
    return *implementation;
}

bool MediaSdkParts::shutDown() {
    std::unique_lock<std::mutex> lock(quitMutex);
    if (!quitStarted) {
        quitStarted = true;
        stopping = true;
        ZvMediaSdkPrivate* made = madeSdk.load();
        quitLimit = made ? made->timingsInUse().quitLimit : ZvMediaSdkPrivate::kQuitLimit;
        const auto start = std::chrono::steady_clock::now();
        quitDeadline = start + quitLimit;
        // The last tenth of the limit is for noting what did not end by the steps' deadline.
        const auto stepsDeadline = start + quitLimit * 9 / 10;
        try {
            stopper = std::thread([this, deadline = stepsDeadline] { stopParts(deadline); });
        } catch (const std::system_error& error) {
            lock.unlock();
            ZV_INFO(std::string("media SDK quit: stopping on the caller's thread: ") + error.what());
            stopParts(stepsDeadline);
            lock.lock();
        }
    }
    quitChanged.wait_until(lock, quitDeadline, [this] { return partsStopped; });
    // Tasks left running at their deadline may have ended since (a later caller: the owner's end).
    const bool ended = partsStopped && (!quitNotes.anyStillRunning() || leftTasksEnded());
    if (ended || quitReported) return ended;
    quitReported = true;
    const std::string text = "media SDK quit: not finished after " + std::to_string(quitLimit.count()) +
                             " ms:" + quitNotes.text(partsStopped) + " left running";
    lock.unlock();
    ZV_INFO(text);
    return false;
}

bool MediaSdkParts::leftTasksEnded() {
    ZvMediaSdkPrivate* made = madeSdk.load();
    return (!made || made->leftTasksEnded()) && mediaHelper.leftTasksEnded();
}

void MediaSdkParts::stopParts(std::chrono::steady_clock::time_point deadline) {
    // First: nothing below waits for a sound server that does not answer.
    quitNotes.step("the sound server's waits");
    processSystemAudio()->stop();
    // The workers and their tables, then what reports to them.
    if (ZvMediaSdkPrivate* made = madeSdk.load()) made->shutDownBy(deadline, quitNotes);
    quitNotes.step("the media helper's jobs and device tasks");
    quitNotes.stillRunning(mediaHelper.shutDown(deadline));
    quitNotes.step("the network notices");
    network.stop();
    quitNotes.step("the camera notices");
    cameras.stop();
    quitNotes.step("the device notices");
    watcher.stop();
    // Last: the engine's events reach the parts above through it.
    quitNotes.step("the engine's link");
    sink.detachFromEngine();
    std::lock_guard<std::mutex> lock(quitMutex);
    partsStopped = true;
    quitChanged.notify_all();
}

}  // namespace zuva
