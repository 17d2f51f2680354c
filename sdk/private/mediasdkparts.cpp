#include "private/mediasdkparts.h"

#include <atomic>
#include <utility>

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
    shutDown();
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

void MediaSdkParts::shutDown() {
    std::call_once(stopped, [this] {
        stopping = true;
        // The workers and their tables first, then what reports to them.
        if (ZvMediaSdkPrivate* made = madeSdk.load()) made->shutDown();
        mediaHelper.shutDown();
        // Waits for the sound server end at once, so the notices' subscription job ends too.
        processSystemAudio()->stop();
        network.stop();
        cameras.stop();
        watcher.stop();
        // Last: the engine's events reach the parts above through it.
        sink.detachFromEngine();
    });
}

}  // namespace zuva
