#include "engine.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstring>

#include "enginesettings.h"
#include "eventdispatcher.h"
#include "streams.h"

namespace ave {
namespace {

constexpr const char* kVersionText = "zvrtc " ZV_RTC_VERSION " gst";
constexpr int kVersionBufferSize = 32;
constexpr int kAudioNameSize = 128;

void copyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

unsigned clampVolume(unsigned volume) { return std::min(volume, 255u); }

}  // namespace

Engine& Engine::instance() {
    // The dispatcher is made first so it outlives the engine's threads at exit.
    EventDispatcher::instance();
    static Engine engine;
    return engine;
}

Engine::Engine() {
    gst_init(nullptr, nullptr);
    GstElementFactory* dsp = gst_element_factory_find("webrtcdsp");
    webrtcDsp_ = dsp != nullptr;
    if (dsp) gst_object_unref(dsp);
}

Engine::~Engine() { stopAll(); }

void Engine::stopAll() {
    std::map<int, std::shared_ptr<PublishStream>> publishes;
    std::map<int, std::shared_ptr<PlayStream>> plays;
    std::map<int, std::unique_ptr<CameraPreview>> previews;
    std::map<int, std::unique_ptr<DeviceTest>> tests;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publishes.swap(publishes_);
        plays.swap(plays_);
        previews.swap(previews_);
        tests.swap(deviceTests_);
    }
    // Destructors stop pipelines and join threads outside the engine lock.
}

std::shared_ptr<PublishStream> Engine::publish(int streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = publishes_.find(streamId);
    return found == publishes_.end() ? nullptr : found->second;
}

std::shared_ptr<PlayStream> Engine::play(int streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = plays_.find(streamId);
    return found == plays_.end() ? nullptr : found->second;
}

// ---- engine

int Engine::create(int, int, int) {
    traceInfo(std::string("engine created, ") + kVersionText + (webrtcDsp_ ? ", webrtcdsp" : ""));
    return AVE_OK;
}

int Engine::setSDKSink(AveObserver* observer) {
    EventDispatcher::instance().setObserver(observer);
    return AVE_OK;
}

int Engine::getSDKVersion(char* buffer) {
    if (!buffer) return AVE_ERR_ARGUMENT;
    copyText(kVersionText, buffer, kVersionBufferSize);
    return AVE_OK;
}

int Engine::setUserId(const char* userId) {
    if (!userId) return AVE_ERR_ARGUMENT;
    std::lock_guard<std::mutex> lock(mutex_);
    userId_ = userId;
    return AVE_OK;
}

int Engine::setTraceFilter(int level) {
    EventDispatcher::instance().setTraceFilter(level);
    return AVE_OK;
}

int Engine::setTraceCallback(AveTraceCallback* callback) {
    EventDispatcher::instance().setTraceCallback(callback);
    return AVE_OK;
}

// ---- devices

int Engine::countDevices(DeviceKind kind, int* count) {
    if (!count) return AVE_ERR_ARGUMENT;
    int n = devices_.reportedCount(kind);
    if (n < 0) {
        traceWarning("device enumeration failed: " + std::to_string(n));
        return n;
    }
    *count = n;
    return AVE_OK;
}

int Engine::deviceName(DeviceKind kind, int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength) {
    if (!name || !uniqueId) return AVE_ERR_ARGUMENT;
    DeviceEntry entry;
    if (!devices_.at(kind, index, entry)) return AVE_ERR_ARGUMENT;
    copyText(entry.name, name, nameLength);
    copyText(entry.uniqueId, uniqueId, uniqueIdLength);
    if (entry.device) gst_object_unref(entry.device);
    return AVE_OK;
}

int Engine::getNumOfRecordingDevices(int* count) { return countDevices(DeviceKind::Recording, count); }

int Engine::getRecordingDeviceName(int index, char* name, char* uniqueId) {
    return deviceName(DeviceKind::Recording, index, name, kAudioNameSize, uniqueId, kAudioNameSize);
}

int Engine::getNumOfPlayoutDevices(int* count) { return countDevices(DeviceKind::Playout, count); }

int Engine::getPlayoutDeviceName(int index, char* name, char* uniqueId) {
    return deviceName(DeviceKind::Playout, index, name, kAudioNameSize, uniqueId, kAudioNameSize);
}

int Engine::numberOfCaptureDevices() { return devices_.reportedCount(DeviceKind::Capture); }

int Engine::getCaptureDevice(int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength) {
    return deviceName(DeviceKind::Capture, index, name, nameLength, uniqueId, uniqueIdLength);
}

int Engine::setRecordingDevice(int index, int) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Recording, index, entry)) return AVE_ERR_ARGUMENT;
    if (entry.device) gst_object_unref(entry.device);
    audio_.recordingIndex = index;
    traceInfo("recording device " + std::to_string(index) + ": " + entry.name);
    return AVE_OK;
}

int Engine::setPlayoutDevice(int index) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Playout, index, entry)) return AVE_ERR_ARGUMENT;
    if (entry.device) gst_object_unref(entry.device);
    audio_.playoutIndex = index;
    traceInfo("playout device " + std::to_string(index) + ": " + entry.name);
    return AVE_OK;
}

int Engine::setSoundCardDevice(int playoutIndex) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Playout, playoutIndex, entry)) return AVE_ERR_ARGUMENT;
    if (entry.device) gst_object_unref(entry.device);
    audio_.soundCardIndex = playoutIndex;
    return AVE_OK;
}

// ---- volumes and switches

int Engine::getMicVolume(unsigned int* volume) {
    if (!volume) return AVE_ERR_ARGUMENT;
    *volume = audio_.micVolume;
    return AVE_OK;
}

int Engine::setMicVolume(unsigned int volume) {
    if (volume > 255) return AVE_ERR_ARGUMENT;
    audio_.micVolume = volume;
    audio_.micVolumeSet = true;
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::getSpeakerVolume(unsigned int* volume) {
    if (!volume) return AVE_ERR_ARGUMENT;
    *volume = audio_.speakerVolume;
    return AVE_OK;
}

int Engine::setSpeakerVolume(unsigned int volume) {
    if (volume > 255) return AVE_ERR_ARGUMENT;
    audio_.speakerVolume = clampVolume(volume);
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::setAgcStatus(bool on) {
    audio_.agc = on;
    traceInfo(std::string("automatic gain control ") + (on ? "on" : "off") + (webrtcDsp_ ? "" : " (no webrtcdsp)"));
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::setNsStatus(bool on) {
    audio_.ns = on;
    traceInfo(std::string("noise suppression ") + (on ? "on" : "off") + (webrtcDsp_ ? "" : " (no webrtcdsp)"));
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::setEcStatus(bool on) {
    audio_.ec = on;
    traceInfo(std::string("echo cancellation ") + (on ? "on" : "off") + (webrtcDsp_ ? "" : " (no webrtcdsp)"));
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::setAudioDigitalAgc(float scale) {
    if (!(scale >= 0.0f && scale <= 10.0f)) return AVE_ERR_ARGUMENT;
    audio_.digitalGain = scale;
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::externalMeidaAudioInput(bool on) {
    audio_.externalMediaInput = on;
    return AVE_OK;
}

int Engine::setMixVolumeScaling(float scale) {
    if (!(scale >= 0.0f && scale <= 10.0f)) return AVE_ERR_ARGUMENT;
    audio_.mixScaling = scale;
    applyAudioSettingsToStreams();
    return AVE_OK;
}

void Engine::applyAudioSettingsToStreams() {}

// ---- test control

void Engine::resetForTests() {
    stopAll();
    audio_.micVolume = kDefaultMicVolume;
    audio_.micVolumeSet = false;
    audio_.speakerVolume = 255;
    audio_.agc = audio_.ns = audio_.ec = false;
    audio_.digitalGain = 1.0f;
    audio_.mixScaling = 1.0f;
    audio_.externalMediaInput = false;
    audio_.recordingIndex = 0;
    audio_.playoutIndex = 0;
    audio_.soundCardIndex = -1;
}

void Engine::setStartingMicVolume(unsigned volume) {
    if (!audio_.micVolumeSet) audio_.micVolume = clampVolume(volume);
}

void Engine::dropTraffic(int, bool) {}

avetest::LinkCounters Engine::linkCounters(int) { return {}; }

int Engine::startPublishStream(int*, int, unsigned int, unsigned int, int, int, int, int, int, int, int, const char*,
                               const char*, int) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::stopPublishStream(int, int, unsigned int, unsigned int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::rePublish(int, unsigned int, unsigned int, const char*, const char*, int) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::setVideoSendCodec(int, int, int, int, int, int, int, int, int, const char*, int, bool, int, bool) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::reConfigVideoSendCodecWithNoRestartCapture(int, int, int, int, int, int, int) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::setAudioSendCodec(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startAudioSend(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopAudioSend(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::audioSendPause(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::setLowBandWidthMode(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::enableMixMicMute(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::enableRemotePCMToMix(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::externalPcmCapture(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::captureSoundCard(int, bool) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startVideoCapture(int, int, void*) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopVideoCapture(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startVideoFakeCapture(int, int, void*) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopVideoFakeCapture(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::openVideoDevice(int*, int, int, int, int, int, void*) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::closeVideoDevice(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startPlayStream(int*, int, unsigned int, unsigned int, unsigned int, unsigned int, int, int, int, int, int,
                            int, const char*, const char*, int) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::stopPlayStream(int, int, unsigned int, unsigned int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::rePlay(int, unsigned int, unsigned int, const char*, const char*, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::setVideoReceiveCodec(int, int, int, int, int, int, int, int, unsigned char, const char*) {
    return AVE_ERR_NOT_IMPLEMENTED;
}
int Engine::startRendererVideo(int, void*) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopRendererVideo(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startAudioReceive(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopAudioReceive(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::startAudioPlayout(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::stopAudioPlayout(int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::openAudioRecordingDevice(int*, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::closeAudioRecordingDevice(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::openPlayoutDevice(int*, int, const char*) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::closePlayoutDevice(int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
int Engine::inPutPCMToMix(const unsigned char*, int, int, int, int) { return AVE_ERR_NOT_IMPLEMENTED; }
}  // namespace ave
