// Local camera previews and the microphone and speaker tests of the media SDK.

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

void ZvMediaSdkPrivate::stopPreviewTask(const std::string& id) {
    std::lock_guard<std::mutex> lock(cameraMutex);
    auto found = cameraTable.find(id);
    if (found == cameraTable.end()) return;
    ZvCameraThread* worker = found->second;
    worker->stop();
    // A preview that takes longer is waited for, never destroyed under its own thread.
    while (!worker->waitEnd(kPreviewStopPeriod)) ZV_MEDIA_LOG("preview still stopping:" + id);
    stopAndDestroy(worker);
    cameraTable.erase(found);
    removeLiveId(id);
}

// ---- device tests -------------------------------------------------------------------------------

bool ZvMediaSdkPrivate::startMicTest(const ZvDeviceInfo& microphone) {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    if (micTestHandle != -1) {
        AveCloseAudioRecordingDevice(micTestHandle, micTestDevice.deviceIndex());
        micTestHandle = -1;
    }
    micTestDevice = microphone;
    return AveOpenAudioRecordingDevice(&micTestHandle, micTestDevice.deviceIndex()) == 0;
}

void ZvMediaSdkPrivate::closeMicTest() {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    if (micTestHandle == -1) return;
    AveCloseAudioRecordingDevice(micTestHandle, micTestDevice.deviceIndex());
    micTestHandle = -1;
}

void ZvMediaSdkPrivate::stopMicTest() { closeMicTest(); }

bool ZvMediaSdkPrivate::isStartedMicTest() {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    return micTestHandle != -1;
}

bool ZvMediaSdkPrivate::startSoundTest(const ZvDeviceInfo& speaker, const std::string& path) {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    if (soundTestHandle != -1) {
        AveClosePlayoutDevice(soundTestHandle, soundTestDevice.deviceIndex());
        soundTestHandle = -1;
    }
    soundTestDevice = speaker;
    return AveOpenPlayoutDevice(&soundTestHandle, soundTestDevice.deviceIndex(), path.c_str()) == 0;
}

void ZvMediaSdkPrivate::closeSoundTest() {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    if (soundTestHandle == -1) return;
    AveClosePlayoutDevice(soundTestHandle, soundTestDevice.deviceIndex());
    soundTestHandle = -1;
}

void ZvMediaSdkPrivate::stopSoundTest() { closeSoundTest(); }

bool ZvMediaSdkPrivate::isStartedSoundTest() {
    std::lock_guard<std::mutex> lock(deviceTestMutex);
    return soundTestHandle != -1;
}

size_t ZvMediaSdkPrivate::cameraWorkersForTest() {
    std::lock_guard<std::mutex> lock(cameraMutex);
    return cameraTable.size();
}

}  // namespace zuva
