/*
 * Turns calls that carry integer ids into work on publish streams, play streams, camera previews
 * and device tests, which the engine keeps in maps under one mutex. A start call draws an id and
 * registers the object, later calls find it by that id, and a stop call takes it out of its map,
 * so that it ends with its last reference. The lock covers the map access but not the slow work:
 * opening, starting and tearing down run after it is released. Audio settings live in one shared
 * block, which is handed to a stream when its audio starts and pushed to the registered streams
 * when a volume, gain or processing switch changes. Device choices are kept as list indexes and
 * looked up afresh at each use.
 */
#include "engine.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engineparts.h"
#include "enginesettings.h"
#include "eventdispatcher.h"
#include "localdevices.h"
#include "playstream.h"
#include "publishstream.h"

namespace ave {
namespace {

constexpr const char* kVersionText = "zvrtc " ZV_RTC_VERSION " gst";
// getSDKVersion is given no buffer length, so callers must provide this many bytes; at most 31
// characters and the terminator are written.
constexpr int kVersionBufferSize = 32;
// The audio device name calls carry no lengths either: both the name and the id buffer must hold
// this many bytes.
constexpr int kAudioNameSize = 128;

// Copies as much as fits and terminates the result: "camera" into a size of 4 becomes "cam" and a
// zero byte. A null buffer or a size of zero or less leaves everything untouched, which also keeps
// size - 1 from going negative before the cast.
void copyText(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

unsigned clampVolume(unsigned volume) { return std::min(volume, 255u); }

}  // namespace

Engine& Engine::instance() { return ownedEngine(); }

Engine::Engine() {
    // GStreamer must be initialised before the factory lookup below or any element or device
    // monitor made later.
    gst_init(nullptr, nullptr);
    // The lookup only tells whether the plugin is installed. It returns a reference, which is
    // dropped at once; the answer is kept for setProcessing.
    GstElementFactory* dsp = gst_element_factory_find("webrtcdsp");
    webrtcDsp_ = dsp != nullptr;
    if (dsp) gst_object_unref(dsp);
}

Engine::~Engine() { stop(); }

// Ends the engine's work for good: a stopped monitor is not started again, so afterwards only
// synthetic devices can be listed. Calling it twice is harmless, as when the destructor follows an
// explicit stop: the maps are then empty and the monitor is gone.
void Engine::stop() {
    stopAll();
    devices_.stopMonitor();
}

// Empties the maps by swapping them into locals, so new lookups find nothing while the old objects
// are torn down. The locals are declared outside the locked block because their destruction has to
// come after the unlock.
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
        // A preview that is still starting is in no map and belongs to the openVideoDevice call
        // that waits for it, so it is cancelled here and not destroyed. The pointer is valid while
        // the mutex is held, since that call removes it under the same mutex before the preview
        // can go.
        for (CameraPreview* starting : startingPreviews_) starting->cancel();
    }
    // Destructors stop pipelines and join threads outside the engine lock.
}

// The returned shared pointer keeps the stream alive for the caller even if another thread stops
// it meanwhile. An unknown id gives null, which the calls below turn into AVE_ERR_NO_STREAM.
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
    // Only a negative injected result makes creation fail. Nothing is built here, as the
    // constructor has already set up GStreamer.
    const int injected = EngineSettings::instance().createResult.load();
    if (injected < 0) return injected;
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
    // Assigning a string can replace its storage, so two threads must not do it at once.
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
    // On failure the caller's count keeps its earlier value, and the negative result is passed on
    // unchanged.
    if (n < 0) {
        traceWarning("device enumeration failed: " + std::to_string(n));
        return n;
    }
    *count = n;
    return AVE_OK;
}

// Each call enumerates the devices anew, so an index belongs to the list as it is now: plugging a
// device in or out between two calls can make the same index name another device.
int Engine::deviceName(DeviceKind kind, int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength) {
    if (!name || !uniqueId) return AVE_ERR_ARGUMENT;
    DeviceEntry entry;
    // A failed enumeration and an index out of range look the same here, and both are reported as
    // a bad argument.
    if (!devices_.at(kind, index, entry)) return AVE_ERR_ARGUMENT;
    copyText(entry.name, name, nameLength);
    copyText(entry.uniqueId, uniqueId, uniqueIdLength);
    // For a real device, at() hands over a reference that must be dropped once the texts are
    // copied; synthetic entries have none.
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

// With no output parameter, the return value is either the count or the negative enumeration
// error.
int Engine::numberOfCaptureDevices() { return devices_.reportedCount(DeviceKind::Capture); }

int Engine::getCaptureDevice(int index, char* name, int nameLength, char* uniqueId, int uniqueIdLength) {
    return deviceName(DeviceKind::Capture, index, name, nameLength, uniqueId, uniqueIdLength);
}

// Checks that the index names a device now, then keeps the index and not the device. Publishes
// already sending keep their microphone; the choice is read at the next startAudioSend.
int Engine::setRecordingDevice(int index, int) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Recording, index, entry)) return AVE_ERR_ARGUMENT;
    if (entry.device) gst_object_unref(entry.device);
    audio_.recordingIndex = index;
    traceInfo("recording device " + std::to_string(index) + ": " + entry.name);
    return AVE_OK;
}

// As with the microphone, only the index is kept: it is read by the next startAudioReceive, and
// plays already receiving are not touched.
int Engine::setPlayoutDevice(int index) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Playout, index, entry)) return AVE_ERR_ARGUMENT;
    if (entry.device) gst_object_unref(entry.device);
    audio_.playoutIndex = index;
    traceInfo("playout device " + std::to_string(index) + ": " + entry.name);
    return AVE_OK;
}

// Capturing what a sound card plays is not built (see captureSoundCard), so choosing its card is not
// either.
int Engine::setSoundCardDevice(int playoutIndex) {
    DeviceEntry entry;
    if (!devices_.at(DeviceKind::Playout, playoutIndex, entry)) return AVE_ERR_ARGUMENT;
    releaseEntry(entry);
    traceWarning("sound card capture device " + std::to_string(playoutIndex) + ": not implemented");
    return AVE_ERR_NOT_IMPLEMENTED;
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
    // From now on setStartingMicVolume leaves the volume alone: a level set by this call outranks
    // the starting one.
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

// Gain control and noise suppression run in webrtcdsp, which takes its settings only when it
// starts: running publishes restart their microphone pipeline with the new ones.
int Engine::setProcessing(std::atomic<bool>& setting, bool on, const char* what) {
    // Switching off is accepted without the plugin, since off is then already the state.
    if (on && !webrtcDsp_) {
        traceWarning(std::string(what) + " on: not available without webrtcdsp");
        return AVE_ERR_NOT_IMPLEMENTED;
    }
    // The exchange stores the new value and returns the old one in a single atomic step. Switching
    // on twice gives false and then true, so only the first call counts as a change and the second
    // spares the running microphones a restart.
    const bool changed = setting.exchange(on) != on;
    traceInfo(std::string(what) + (on ? " on" : " off"));
    if (changed) applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::setAgcStatus(bool on) { return setProcessing(audio_.agc, on, "automatic gain control"); }

int Engine::setNsStatus(bool on) { return setProcessing(audio_.ns, on, "noise suppression"); }

// webrtcdsp's echo canceller needs an echo probe on the path of every speaker that plays, which the
// engine does not insert: switching it on is refused rather than reported and ignored.
int Engine::setEcStatus(bool on) {
    if (on) {
        traceWarning("echo cancellation on: not implemented");
        return AVE_ERR_NOT_IMPLEMENTED;
    }
    traceInfo("echo cancellation off");
    return AVE_OK;
}

int Engine::setAudioDigitalAgc(float scale) {
    // Written as a negated range so that NaN is refused too: comparisons with NaN are false, so a
    // test for below 0 or above 10 would let it through.
    if (!(scale >= 0.0f && scale <= 10.0f)) return AVE_ERR_ARGUMENT;
    audio_.digitalGain = scale;
    applyAudioSettingsToStreams();
    return AVE_OK;
}

int Engine::externalMeidaAudioInput(bool on) {
    // Nothing is pushed to the streams, because inPutPCMToMix reads this switch on each call.
    audio_.externalMediaInput = on;
    return AVE_OK;
}

int Engine::setMixVolumeScaling(float scale) {
    // The same negated form as in setAudioDigitalAgc, which refuses NaN along with values outside
    // 0 to 10.
    if (!(scale >= 0.0f && scale <= 10.0f)) return AVE_ERR_ARGUMENT;
    audio_.mixScaling = scale;
    applyAudioSettingsToStreams();
    return AVE_OK;
}

// Works on copies of the maps so that the engine lock is free while the streams apply the
// settings, which may mean restarting a pipeline. The copies also hold references: a stream
// stopped meanwhile stays valid here and may end when this method returns.
void Engine::applyAudioSettingsToStreams() {
    std::map<int, std::shared_ptr<PublishStream>> publishes;
    std::map<int, std::shared_ptr<PlayStream>> plays;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publishes = publishes_;
        plays = plays_;
    }
    for (auto& [id, stream] : publishes) stream->applyAudioSettings(audio_);
    for (auto& [id, stream] : plays) stream->setSpeakerVolume(audio_.speakerVolume);
}

// ---- test control

void Engine::resetForTests() {
    // stopAll and not stop: stopping the device monitor would hide the real devices for the rest
    // of the process.
    stopAll();
    audio_.micVolume = kDefaultMicVolume;
    // Lets setStartingMicVolume take effect again, as before the first setMicVolume.
    audio_.micVolumeSet = false;
    audio_.speakerVolume = 255;
    audio_.agc = audio_.ns = false;
    audio_.digitalGain = 1.0f;
    audio_.mixScaling = 1.0f;
    audio_.externalMediaInput = false;
    audio_.recordingIndex = 0;
    audio_.playoutIndex = 0;
}

// Sets the level used until someone calls setMicVolume. It leaves micVolumeSet as it is, so a
// later starting level can still replace this one, and running streams are not told. Values above
// 255 are lowered to 255 and not refused, unlike in setMicVolume.
void Engine::setStartingMicVolume(unsigned volume) {
    if (!audio_.micVolumeSet) audio_.micVolume = clampVolume(volume);
}

void Engine::dropTraffic(int streamId, bool drop) {
    // The id may belong to a publish or a play, so both maps are tried; an unknown id changes
    // nothing.
    if (auto stream = publish(streamId)) stream->link().setDropping(drop);
    if (auto stream = play(streamId)) stream->link().setDropping(drop);
}

// False means either that the stream did not take the error or that the id is unknown.
bool Engine::injectMediaError(int streamId) {
    if (auto stream = publish(streamId)) return stream->injectMediaError();
    if (auto stream = play(streamId)) return stream->injectMediaError();
    return false;
}

// -1 marks an unknown id, apart from the 0 of a play that has decoded nothing yet.
long Engine::playDecodedFrames(int streamId) {
    auto stream = play(streamId);
    return stream ? stream->decodedFrames() : -1;
}

avetest::LinkCounters Engine::linkCounters(int streamId) {
    avetest::LinkCounters counters;
    // A borrowed pointer into one of the two streams below. Their shared pointers must stay in
    // scope until the counters are read, or a concurrent stop could destroy the link in between.
    RelayLink* link = nullptr;
    auto publishStream = publish(streamId);
    auto playStream = play(streamId);
    if (publishStream) link = &publishStream->link();
    if (playStream) link = &playStream->link();
    if (link) {
        counters.sent = link->sentCount();
        counters.received = link->receivedCount();
        counters.rtcpReceiverReports = link->receiverReportCount();
        counters.keyFrameRequests = link->keyFrameRequestCount();
        counters.retransmissions = link->retransmissionCount();
    }
    return counters;
}

// ---- publish

int Engine::startPublishStream(int* streamId, int mediaType, unsigned int videoId, unsigned int audioId, int, int,
                               int audioMode, int maxBitrateKbps, int width, int height, int, const char*,
                               const char* host, int port) {
    if (!streamId) return AVE_ERR_ARGUMENT;
    *streamId = -1;
    if (!host || mediaType < AVE_MEDIA_AUDIO || mediaType > AVE_MEDIA_BOTH) return AVE_ERR_ARGUMENT;
    VideoConfig video;
    // Both sizes must be positive to count: 640 by 0 keeps the default width as well as the
    // default height.
    if (width > 0 && height > 0) {
        video.width = width;
        video.height = height;
    }
    if (maxBitrateKbps > 0) video.bitrateKbps = maxBitrateKbps;
    const int id = nextId();
    auto stream = std::make_shared<PublishStream>(id, mediaType, videoId, audioId, video);
    stream->setAudioMode(audioMode);
    // Registered before the relay answers, so a failed start can still be stopped by its id.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publishes_[id] = stream;
    }
    *streamId = id;
    // Runs without the engine lock, so other calls go on while the relay is awaited. The local
    // reference keeps the stream valid if it is stopped by its id in the meantime.
    int result = stream->open(host, port);
    traceInfo("publish " + std::to_string(id) + " vid " + std::to_string(videoId) + " aid " + std::to_string(audioId) +
              " to " + host + ":" + std::to_string(port) + ": " + std::to_string(result));
    // After a failed open the stream is still registered and its id already given out, so the
    // caller has to release it with stopPublishStream.
    return result;
}

int Engine::stopPublishStream(int streamId, int, unsigned int, unsigned int) {
    // Declared outside the locked block so that this reference is dropped after the unlock. If it
    // is the last one, the stream is torn down here, before the call returns; if another call is
    // still using the stream, it ends when that call lets go.
    std::shared_ptr<PublishStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = publishes_.find(streamId);
        if (found == publishes_.end()) return AVE_ERR_NO_STREAM;
        stream = found->second;
        publishes_.erase(found);
    }
    return AVE_OK;
}

int Engine::rePublish(int mediaType, unsigned int videoId, unsigned int audioId, const char*, const char* host,
                      int port) {
    if (!host) return AVE_ERR_ARGUMENT;
    std::shared_ptr<PublishStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The search does not stop at the first match. The map is ordered by id, so among several
        // matching publishes the one with the highest id is moved.
        for (auto& [id, candidate] : publishes_)
            if (candidate->matches(mediaType, videoId, audioId)) stream = candidate;
    }
    if (!stream) return AVE_ERR_NO_STREAM;
    return stream->moveTo(host, port);
}

int Engine::setVideoSendCodec(int streamId, int, int width, int height, int startBitrateKbps, int maxBitrateKbps, int,
                              int targetBitrateKbps, int frameRate, const char*, int, bool, int, bool) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    // The limits apply to each side separately: 1920 by 1080 passes, while 1080 by 1920 fails on
    // its height.
    if (width <= 0 || height <= 0 || width > 1920 || height > 1080 || frameRate <= 0 || frameRate > 60)
        return AVE_ERR_ARGUMENT;
    // The bitrate is the first positive one of target, start and maximum: a target of 0, a start
    // of 300 and a maximum of 800 give 300. The maximum serves only as this last resort and is not
    // kept as a cap.
    VideoConfig config{
        width, height, frameRate,
        targetBitrateKbps > 0 ? targetBitrateKbps : (startBitrateKbps > 0 ? startBitrateKbps : maxBitrateKbps)};
    // Reached when none of the three was positive; the default bitrate then applies.
    if (config.bitrateKbps <= 0) config.bitrateKbps = VideoConfig{}.bitrateKbps;
    stream->setVideoConfig(config);
    return AVE_OK;
}

int Engine::reConfigVideoSendCodecWithNoRestartCapture(int streamId, int width, int height, int startBitrateKbps,
                                                       int maxBitrateKbps, int targetBitrateKbps, int frameRate) {
    // The constants fill parameters that setVideoSendCodec leaves unnamed and so ignores; the two
    // calls differ only in their signature.
    return setVideoSendCodec(streamId, 2, width, height, startBitrateKbps, maxBitrateKbps, 0, targetBitrateKbps,
                             frameRate, "VP8", 0, false, 0, true);
}

int Engine::setAudioSendCodec(int streamId, int audioMode) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setAudioMode(audioMode);
    return AVE_OK;
}

int Engine::startAudioSend(int streamId) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    if (EngineSettings::instance().recordingFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry microphone;
    // If the chosen microphone is gone, the first one listed is used. A failed at() does not write
    // the entry, so the second attempt starts from an empty one and no reference is lost.
    if (!devices_.at(DeviceKind::Recording, audio_.recordingIndex, microphone) &&
        !devices_.at(DeviceKind::Recording, 0, microphone))
        return AVE_ERR_DEVICE;
    int result = stream->startAudio(microphone, audio_);
    // Dropped whether or not the start succeeded: the entry's reference belongs to this call, so
    // the stream can keep the device only through a reference of its own.
    if (microphone.device) gst_object_unref(microphone.device);
    return result;
}

int Engine::stopAudioSend(int streamId) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->stopAudio();
    return AVE_OK;
}

int Engine::audioSendPause(int streamId, bool pause) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setAudioPaused(pause);
    return AVE_OK;
}

int Engine::setLowBandWidthMode(int streamId, bool on) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setLowBandwidth(on);
    return AVE_OK;
}

int Engine::enableMixMicMute(int streamId, bool mute) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setMicMuted(mute);
    return AVE_OK;
}

int Engine::enableRemotePCMToMix(int streamId, bool on) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setRemotePcm(on);
    return AVE_OK;
}

int Engine::externalPcmCapture(int streamId, bool on) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setExternalPcm(on);
    return AVE_OK;
}

// Mixing what the sound card plays into the microphone is not built: switching it on is refused
// (off is what the engine does).
int Engine::captureSoundCard(int streamId, bool on) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    if (!on) return AVE_OK;
    traceWarning("publish " + std::to_string(streamId) + ": sound card capture not implemented");
    return AVE_ERR_NOT_IMPLEMENTED;
}

int Engine::inPutPCMToMix(const unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample) {
    // In 16-bit stereo this is 2048 samples per channel, about 43 ms at 48000 Hz.
    constexpr int kMaxMixBytes = 8192;
    // Arguments are checked before the switch below, so a bad block is refused even while external
    // input is off.
    if (!data || length <= 0 || length > kMaxMixBytes || bytesPerSample != 2 || channels < 1 || channels > 8 ||
        sampleRate < 8000 || sampleRate > 192000)
        return AVE_ERR_ARGUMENT;
    // While external input is off, a valid block is dropped and still reported as a success.
    if (!audio_.externalMediaInput) return AVE_OK;
    forEachPublish([&](PublishStream& stream) { stream.mixExternal(data, length, channels, sampleRate); });
    return AVE_OK;
}

// ---- capture

int Engine::startVideoCapture(int streamId, int cameraIndex, void*) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    if (EngineSettings::instance().captureFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry camera;
    // Unlike the microphone, a missing camera has no fallback: the call fails and no other camera
    // is opened.
    if (!devices_.at(DeviceKind::Capture, cameraIndex, camera)) return AVE_ERR_DEVICE;
    // The entry is a local, so the pointer is good only for the length of this call.
    int result = stream->startVideo(&camera);
    if (camera.device) gst_object_unref(camera.device);
    return result;
}

int Engine::stopVideoCapture(int streamId, int) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    return stream->stopVideo();
}

int Engine::startVideoFakeCapture(int streamId, int, void*) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    // A null entry stands for fake capture. Since both kinds go through startVideo, both are ended
    // by the same stopVideo.
    return stream->startVideo(nullptr);
}

int Engine::stopVideoFakeCapture(int streamId) { return stopVideoCapture(streamId, 0); }

int Engine::externalFrameReady(int streamId) {
    auto stream = publish(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    return stream->externalFrameReady() ? AVE_OK : AVE_ERR_STATE;
}

int Engine::openVideoDevice(int* videoId, int cameraIndex, int frameRate, int width, int height, int timeoutMs, void*) {
    if (!videoId || width <= 0 || height <= 0 || width > 1920 || height > 1080 || frameRate <= 0 || frameRate > 60)
        return AVE_ERR_ARGUMENT;
    *videoId = -1;
    if (EngineSettings::instance().captureFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry camera;
    if (!devices_.at(DeviceKind::Capture, cameraIndex, camera)) return AVE_ERR_DEVICE;
    const int id = nextId();
    auto preview = std::make_unique<CameraPreview>(id, camera, frameRate, width, height);
    preview->cameraIndex = cameraIndex;
    // Dropped before the start, so the preview must by now hold its own reference to a real
    // device.
    if (camera.device) gst_object_unref(camera.device);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes the preview known to stopAll while start() waits without the lock. It is not in
        // previews_ yet, so closeVideoDevice cannot find it.
        startingPreviews_.insert(preview.get());
    }
    int result = preview->start(timeoutMs);
    // The order matters twice. The raw pointer leaves startingPreviews_ before the preview can be
    // destroyed, so stopAll cannot meet a dangling one. And as this guard is declared after the
    // preview, a failed start releases the lock first and then destroys the preview, whose
    // teardown thus runs unlocked.
    std::lock_guard<std::mutex> lock(mutex_);
    startingPreviews_.erase(preview.get());
    if (result != AVE_OK) return result;
    previews_[id] = std::move(preview);
    *videoId = id;
    return AVE_OK;
}

int Engine::closeVideoDevice(int videoId, int) {
    // Takes ownership out of the map under the lock; the preview is then destroyed on return,
    // after the inner block has released it.
    std::unique_ptr<CameraPreview> preview;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = previews_.find(videoId);
        if (found == previews_.end()) return AVE_ERR_NO_STREAM;
        preview = std::move(found->second);
        previews_.erase(found);
    }
    return AVE_OK;
}

// ---- play

int Engine::startPlayStream(int* streamId, int mediaType, unsigned int ownVideoId, unsigned int ownAudioId,
                            unsigned int remoteVideoId, unsigned int remoteAudioId, int, int, int, int, int, int,
                            const char*, const char* host, int port) {
    if (!streamId) return AVE_ERR_ARGUMENT;
    *streamId = -1;
    if (!host || mediaType < AVE_MEDIA_AUDIO || mediaType > AVE_MEDIA_BOTH) return AVE_ERR_ARGUMENT;
    const int id = nextId();
    auto stream = std::make_shared<PlayStream>(id, mediaType, ownVideoId, ownAudioId, remoteVideoId, remoteAudioId);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Registered before open() for the same reason as a publish: a play whose open fails keeps
        // its id and must be released with stopPlayStream.
        plays_[id] = stream;
    }
    *streamId = id;
    int result = stream->open(host, port);
    traceInfo("play " + std::to_string(id) + " of vid " + std::to_string(remoteVideoId) + " aid " +
              std::to_string(remoteAudioId) + " from " + host + ":" + std::to_string(port) + ": " +
              std::to_string(result));
    return result;
}

int Engine::stopPlayStream(int streamId, int, unsigned int, unsigned int) {
    // Outlives the locked block, so a last reference is dropped without the engine lock held.
    std::shared_ptr<PlayStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = plays_.find(streamId);
        if (found == plays_.end()) return AVE_ERR_NO_STREAM;
        stream = found->second;
        plays_.erase(found);
    }
    return AVE_OK;
}

int Engine::rePlay(int mediaType, unsigned int ownVideoId, unsigned int ownAudioId, const char*, const char* host,
                   int port) {
    if (!host) return AVE_ERR_ARGUMENT;
    std::shared_ptr<PlayStream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Plays are matched by the caller's own ids, not by the remote ones being played. As in
        // rePublish, the highest stream id wins among several matches.
        for (auto& [id, candidate] : plays_)
            if (candidate->matches(mediaType, ownVideoId, ownAudioId)) stream = candidate;
    }
    if (!stream) return AVE_ERR_NO_STREAM;
    return stream->moveTo(host, port);
}

// Streams carry VP8 whatever codec name the caller gives (as on the sending side), and the decoder
// takes the picture size from the stream; the frame rate (0: none) caps the frames handed to the
// observer.
int Engine::setVideoReceiveCodec(int streamId, int, int, int, int, int, int, int, unsigned char frameRate,
                                 const char*) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->setMaxFrameRate(frameRate);
    return AVE_OK;
}

int Engine::startRendererVideo(int streamId, void*) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    // The injected failure is returned before the stream is touched, so its video state stays as
    // it was.
    if (EngineSettings::instance().rendererFails) return AVE_ERR_MEDIA;
    return stream->startVideo();
}

int Engine::stopRendererVideo(int streamId, int) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->stopVideo();
    return AVE_OK;
}

int Engine::startAudioReceive(int streamId) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    if (EngineSettings::instance().playoutFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry speaker;
    if (!devices_.at(DeviceKind::Playout, audio_.playoutIndex, speaker)) {
        // The chosen speaker went away: the last one listed (the null speaker where synthetic
        // devices are listed), else an unlisted null speaker keeps the stream decoding.
        std::vector<DeviceEntry> all;
        // The result can be ignored: a failed enumeration leaves the list empty, which leads to
        // the unlisted null speaker below.
        devices_.enumerate(DeviceKind::Playout, all);
        if (all.empty()) {
            speaker = nullSpeaker();
        } else {
            // Copying an entry copies the device pointer without taking a reference. Clearing the
            // pointer in the list hands its one reference to the speaker; otherwise releaseEntries
            // and the unref after the start would both drop it.
            speaker = all.back();
            all.back().device = nullptr;
        }
        releaseEntries(all);
    }
    int result = stream->startAudioReceive(speaker, audio_.speakerVolume);
    if (speaker.device) gst_object_unref(speaker.device);
    return result;
}

int Engine::stopAudioReceive(int streamId) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    stream->stopAudioReceive();
    return AVE_OK;
}

int Engine::startAudioPlayout(int streamId) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    if (EngineSettings::instance().playoutFaults.openFails) return AVE_ERR_DEVICE;
    // Playout is switched apart from receiving: the speaker is chosen in startAudioReceive, and
    // this call does not look at the device list.
    return stream->setPlayout(true);
}

int Engine::stopAudioPlayout(int streamId) {
    auto stream = play(streamId);
    if (!stream) return AVE_ERR_NO_STREAM;
    return stream->setPlayout(false);
}

// ---- device tests

int Engine::openAudioRecordingDevice(int* handle, int index) {
    if (!handle) return AVE_ERR_ARGUMENT;
    if (EngineSettings::instance().recordingFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry microphone;
    if (!devices_.at(DeviceKind::Recording, index, microphone)) return AVE_ERR_ARGUMENT;
    auto test = std::make_unique<DeviceTest>(microphone, audio_);
    test->deviceIndex = index;
    if (microphone.device) gst_object_unref(microphone.device);
    // A test that does not start is destroyed on return, and the caller's handle is left
    // unwritten. An id is drawn only after success.
    if (test->start() != AVE_OK) return AVE_ERR_DEVICE;
    const int id = nextId();
    std::lock_guard<std::mutex> lock(mutex_);
    // Recording and playout tests share this map and its ids; the closing calls tell them apart by
    // recording().
    deviceTests_[id] = std::move(test);
    *handle = id;
    return AVE_OK;
}

int Engine::openPlayoutDevice(int* handle, int index, const char* soundFile) {
    if (!handle || !soundFile) return AVE_ERR_ARGUMENT;
    // Opened just to learn whether the file can be read, so that a bad path is reported as an
    // argument error before a device is looked up.
    if (FILE* file = std::fopen(soundFile, "rb"))
        std::fclose(file);
    else
        return AVE_ERR_ARGUMENT;
    if (EngineSettings::instance().playoutFaults.openFails) return AVE_ERR_DEVICE;
    DeviceEntry speaker;
    if (!devices_.at(DeviceKind::Playout, index, speaker)) return AVE_ERR_ARGUMENT;
    auto test = std::make_unique<DeviceTest>(speaker, soundFile, audio_);
    test->deviceIndex = index;
    if (speaker.device) gst_object_unref(speaker.device);
    if (test->start() != AVE_OK) return AVE_ERR_DEVICE;
    const int id = nextId();
    std::lock_guard<std::mutex> lock(mutex_);
    deviceTests_[id] = std::move(test);
    *handle = id;
    return AVE_OK;
}

int Engine::closeAudioRecordingDevice(int handle, int) {
    std::unique_ptr<DeviceTest> test;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = deviceTests_.find(handle);
        // The handle of a playout test is answered like an unknown one, and that test goes on
        // running.
        if (found == deviceTests_.end() || !found->second->recording()) return AVE_ERR_NO_STREAM;
        test = std::move(found->second);
        deviceTests_.erase(found);
    }
    return AVE_OK;
}

int Engine::closePlayoutDevice(int handle, int) {
    std::unique_ptr<DeviceTest> test;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = deviceTests_.find(handle);
        // The reverse of the check in closeAudioRecordingDevice: a recording test is not closed
        // from here.
        if (found == deviceTests_.end() || found->second->recording()) return AVE_ERR_NO_STREAM;
        test = std::move(found->second);
        deviceTests_.erase(found);
    }
    return AVE_OK;
}

}  // namespace ave
