#include "zvsdkowner.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Sdk/signalsdkparts.h"
#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/zuvasdk.h"
#include "aveowner.h"
#include "private/device/systemaudio.h"
#include "private/mediasdkparts.h"
#include "sdkowner.h"

namespace zuva {

// In the order of their making; destroyed by ~ZvSdkOwner in the order it names.
struct ZvSdkOwner::Parts {
    // Threads that could not join themselves, joined once both SDKs have stopped.
    OwnedThreads orphans;
    // First made, last gone: the engine's events reach the media parts only while those are attached.
    ave::EngineOwner engine;
    std::once_flag audioMade;
    std::shared_ptr<SystemAudio> systemAudio;
    SignalSdkParts signal;
    std::once_flag mediaMade;
    std::unique_ptr<MediaSdkParts> media;
    std::atomic<MediaSdkParts*> madeMedia{nullptr};
};

namespace {

std::atomic<ZvSdkOwner::Parts*> currentParts{nullptr};

ZvSdkOwner::Parts& ownerParts() {
    ZvSdkOwner::Parts* parts = currentParts.load(std::memory_order_acquire);
    if (!parts) {
        std::fprintf(stderr, "ZvMediaSdk: the library was used while no zuva::ZvSdkOwner exists\n");
        std::abort();
    }
    return *parts;
}

}  // namespace

ZvSdkOwner::ZvSdkOwner() : parts(std::make_unique<Parts>()) {
    Parts* none = nullptr;
    if (!currentParts.compare_exchange_strong(none, parts.get())) {
        std::fprintf(stderr, "ZvMediaSdk: a second zuva::ZvSdkOwner in one process\n");
        std::abort();
    }
}

ZvSdkOwner::~ZvSdkOwner() {
    // Every thread first, the media side's (which logs to the signalling side's event log) before
    // the signalling side's; then the objects, in the same order.
    MediaSdkParts* media = parts->madeMedia.load();
    const bool mediaEnded = !media || media->shutDown();
    parts->signal.shutDown();
    if (!mediaEnded) {
        // A media task still runs past the quit's deadline (the log names it) and uses these parts:
        // none of them is destroyed, and the thread ends with the process. They stay the current
        // ones, so that thread still finds them.
        ZV_INFO("ZvSdkOwner: the library's parts are left to the process exit");
        (void)parts.release();
        return;
    }
    parts->orphans.stop();
    parts->madeMedia = nullptr;
    parts->media.reset();
    if (parts->systemAudio) parts->systemAudio->stop();
    // The signalling parts, the system audio and the engine, in reverse order of their declaration.
    parts.reset();
    currentParts = nullptr;
}

bool ZvSdkOwner::exists() { return currentParts.load() != nullptr; }

SignalSdkParts& ownedSignalParts() { return ownerParts().signal; }

MediaSdkParts& ownedMediaParts() {
    ZvSdkOwner::Parts& parts = ownerParts();
    std::call_once(parts.mediaMade, [&parts] {
        parts.media = std::make_unique<MediaSdkParts>();
        parts.madeMedia = parts.media.get();
    });
    return *parts.media;
}

std::shared_ptr<SystemAudio> ownedSystemAudio() {
    ZvSdkOwner::Parts& parts = ownerParts();
    std::call_once(parts.audioMade, [&parts] { parts.systemAudio = makeProcessSystemAudio(); });
    return parts.systemAudio;
}

bool adoptEndingThread(std::thread& thread, std::function<bool()> ended) {
    ZvSdkOwner::Parts* parts = currentParts.load();
    return parts && parts->orphans.adopt(thread, std::move(ended));
}

SignalSdkParts* existingSignalParts() {
    ZvSdkOwner::Parts* parts = currentParts.load();
    return parts ? &parts->signal : nullptr;
}

MediaSdkParts* existingMediaParts() {
    ZvSdkOwner::Parts* parts = currentParts.load();
    return parts ? parts->madeMedia.load() : nullptr;
}

}  // namespace zuva
