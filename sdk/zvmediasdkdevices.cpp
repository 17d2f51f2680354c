// Local camera previews of the media SDK and the routing of the microphone and speaker tests.

#include <thread>

#include "avesdk.h"
#include "private/zvcamerathread.h"
#include "zvmediasdkprivate.h"

namespace zuva {

namespace {

// Preview ids are never reused while the process runs.
std::atomic<unsigned> previewCounter{0};

}  // namespace

std::string ZvMediaSdkPrivate::startLocaleCamera(const ZvMediaProfile& profile) {
    const std::string id = kPreviewPrefix + std::to_string(++previewCounter);
    auto* worker = new ZvCameraThread(timings.streams);
    worker->setMediaCallback(this);
    if (!queue("startLocaleCamera", [this, id, profile, worker] { startPreviewTask(id, profile, worker); })) {
        delete worker;
    }
    return id;
}

// Previews open one after another: opened at once, one of three previews of the same camera failed
// to open (seen on a slow machine). The opening is bounded by the engine's open time-out.
void ZvMediaSdkPrivate::startPreviewTask(const std::string& id, const ZvMediaProfile& profile, ZvCameraThread* worker) {
    worker->startCamera(id, profile);
    while (!worker->waitInit(kPreviewStopPeriod) && worker->isRunning()) ZV_MEDIA_LOG("preview still opening:" + id);
    if (!worker->isSuccess() || !worker->isInit()) {
        stopAndDestroy(worker);
        return;
    }
    std::lock_guard<std::mutex> lock(cameraMutex);
    cameraTable[id] = worker;
}

void ZvMediaSdkPrivate::stopLocaleCamera(const std::string& id) {
    queue("stopLocaleCamera", [this, id] { stopPreviewTask(id); });
}

// Previews start and stop on the task pool only, so the preview is taken out first and stopped
// outside the lock.
void ZvMediaSdkPrivate::stopPreviewTask(const std::string& id) {
    ZvCameraThread* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(cameraMutex);
        auto found = cameraTable.find(id);
        if (found == cameraTable.end()) return;
        worker = found->second;
        cameraTable.erase(found);
    }
    worker->stop();
    // A preview that takes longer is waited for, never destroyed under its own thread.
    while (!worker->waitEnd(kPreviewStopPeriod)) ZV_MEDIA_LOG("preview still stopping:" + id);
    stopAndDestroy(worker);
    publishes.removeLive(id);
}

// ---- device tests -------------------------------------------------------------------------------

bool ZvMediaSdkPrivate::startMicTest(const ZvDeviceInfo& microphone) { return deviceTests.startMic(microphone); }

void ZvMediaSdkPrivate::stopMicTest() { deviceTests.stopMic(); }

bool ZvMediaSdkPrivate::isStartedMicTest() { return deviceTests.isMicStarted(); }

bool ZvMediaSdkPrivate::startSoundTest(const ZvDeviceInfo& speaker, const std::string& path) {
    return deviceTests.startSound(speaker, path);
}

void ZvMediaSdkPrivate::stopSoundTest() { deviceTests.stopSound(); }

bool ZvMediaSdkPrivate::isStartedSoundTest() { return deviceTests.isSoundStarted(); }

size_t ZvMediaSdkPrivate::cameraWorkersForTest() {
    std::lock_guard<std::mutex> lock(cameraMutex);
    return cameraTable.size();
}

}  // namespace zuva
