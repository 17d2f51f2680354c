// The publish worker's controls: queued by any thread, run on the worker's thread.
#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/zuvalog.h"
#include "avesdk.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"
#include "private/zvpublishthread.h"

namespace zuva {

namespace {

std::string bit(bool on) { return on ? "1" : "0"; }

}  // namespace

// The queued task drops the private side's result. publish() calls the private side directly
// because it adds that result to its own.
void ZvPublishThread::setPublishCaputrueSound(bool on) {
    commitControl([this, on] { setPrivatePublishCaputrueSound(on); });
}

void ZvPublishThread::setPcmCapture(bool on) {
    commitControl([this, on] { setPrivatePcmCapture(on); });
}

void ZvPublishThread::setMicMute(bool on) {
    commitControl([this, on] { setPrivateMicMute(on); });
}

void ZvPublishThread::setSendAudio(bool on) {
    commitControl([this, on] { setPrivateSendAudio(on); });
}

void ZvPublishThread::setSendVideo(bool on) {
    commitControl([this, on] { setPrivateSendVideo(on); });
}

// The device is captured by value: the task runs later on the worker, when the caller's reference
// may no longer be valid.
void ZvPublishThread::changeMic(const ZvDeviceInfo& device) {
    commitControl([this, device] { changePrivateMic(device); });
}

void ZvPublishThread::resetMic() {
    commitControl([this] { resetPrivateMic(); });
}

void ZvPublishThread::stopMic() {
    commitControl([this] { stopPrivateMic(); });
}

void ZvPublishThread::changeSound(const ZvDeviceInfo& device) {
    commitControl([this, device] { changePrivateSound(device); });
}

void ZvPublishThread::reconfigPublishVideo(const ZvMediaProfile& given) {
    commitControl([this, given] { reconfigPrivatePublishVideo(given); });
}

void ZvPublishThread::changeCamera(const ZvDeviceInfo& device) {
    commitControl([this, device] { changePrivateCamera(device); });
}

// Returns -1 without a live stream, 0 when the switch is already in that position, and otherwise
// the engine's result. publish() needs the engine call to be made, so it clears soundCaptureOn
// before calling.
int ZvPublishThread::setPrivatePublishCaputrueSound(bool on) {
    if (!hasStream() || released.load()) return -1;
    if (soundCaptureOn.load() == on) return 0;
    // Sound capture and PCM capture share the engine's external-capture switch: one at a time.
    if (on && pcmCaptureOn.load()) setPrivatePcmCapture(false);
    soundCaptureOn = on;
    ZV_MEDIA_LOG("setPublishCaputrueSound" + bit(on) + streamText());
    return AveExternalPcmCapture(streamId.load(), on);
}

void ZvPublishThread::setPrivatePcmCapture(bool on) {
    if (!hasStream() || released.load() || pcmCaptureOn.load() == on) return;
    if (on && soundCaptureOn.load()) setPrivatePublishCaputrueSound(false);
    pcmCaptureOn = on;
    ZV_MEDIA_LOG("setPcmCapture" + bit(on) + streamText());
    AveExternalPcmCapture(streamId.load(), on);
}

void ZvPublishThread::setPrivateMicMute(bool on) {
    // A video-only stream has no microphone to mute. A request ignored for lack of a stream leaves
    // micMuted as it was, so the same request is not taken for a repeat later.
    if (!hasStream() || released.load() || mediaType == MediaType_Video || micMuted.load() == on) return;
    micMuted = on;
    ZV_MEDIA_LOG("setMicMute" + bit(on) + streamText());
    AveEnableMixMicMute(streamId.load(), on);
}

void ZvPublishThread::setPrivateSendAudio(bool on) {
    if (!hasStream() || released.load()) return;
    ZV_MEDIA_LOG("setSendAudio" + bit(on) + streamText());
    AveAudioSendPause(streamId.load(), on);
}

void ZvPublishThread::setPrivateSendVideo(bool on) {
    if (!hasStream() || released.load() || videoSending.load() == on || mediaType == MediaType_Audio) return;
    ZV_MEDIA_LOG("setSendVideo" + bit(on) + streamText());
    videoSending = on;
    // The argument is inverted: sending off (false) turns this mode on (true). Capture is not
    // touched, so captureStarted keeps its value.
    AveSetLowBandWidthMode(streamId.load(), !on);
}

// Swaps the device between stopping and restarting audio sending. A microphone halted by stopMic()
// needs no stop, and its device is then set with the force argument true, as in resetPrivateMic().
void ZvPublishThread::changePrivateMic(const ZvDeviceInfo& device) {
    if (released.load()) return;
    ZV_MEDIA_LOG("changeMic" + device.deviceName() + streamText());
    const bool stopped = micStopped.load();
    // The worker reads the profile without the lock because, once started, it is the only thread
    // that writes it. After stopMic() even the same device goes through, which restarts sending.
    if (!stopped && device.deviceUuid() == profile->micInfo().deviceUuid()) {
        ZV_MEDIA_LOG("mic same not changed");
        return;
    }
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    const unsigned index = static_cast<unsigned>(device.deviceIndex());
    if (!hasStream()) {
        ZV_MEDIA_LOG("changeMic not start");
        helper->setMicDevice(index, false, device.deviceUuid());
        return;
    }
    const int id = streamId.load();
    int b = 0;
    if (!stopped) {
        b = AveStopAudioSend(id);
        ZV_MEDIA_LOG("AveStopAudioSend" + std::to_string(id) + "ret:" + std::to_string(b));
    }
    const int c = helper->setMicDevice(index, stopped, device.deviceUuid());
    {
        // The lock covers just the write, which getProfile() on another thread could otherwise see
        // half done. Holding it across the engine calls would make such callers wait for the
        // engine.
        std::lock_guard<std::mutex> lock(profileMutex);
        profile->setMicInfo(device);
    }
    const int l = AveStartAudioSend(id);
    // The logged result is the sum of the stop, device and start results: 0, -1 and 0 show as -1.
    ZV_MEDIA_LOG("AveStartAudioSend" + std::to_string(id) + "ret:" + std::to_string(b + c + l));
}

void ZvPublishThread::resetPrivateMic() {
    const int id = streamId.load();
    int b = 0;
    if (!micStopped.load() && hasStream()) {
        b = AveStopAudioSend(id);
        ZV_MEDIA_LOG("AveStopAudioSend" + std::to_string(id) + "ret:" + std::to_string(b));
    }
    const ZvDeviceInfo mic = profile->micInfo();
    // Forced: the device is set again even when it is the one in use.
    const int c =
        ZvMediaHelper::getInstance()->setMicDevice(static_cast<unsigned>(mic.deviceIndex()), true, mic.deviceUuid());
    if (hasStream()) {
        const int g = AveStartAudioSend(id);
        ZV_MEDIA_LOG("AveStartAudioSend" + std::to_string(id) + "ret:" + std::to_string(b + c + g));
    }
}

void ZvPublishThread::stopPrivateMic() {
    if (released.load()) return;
    // Set ahead of the stream check, so the halt is remembered even when there is no sending to
    // stop.
    micStopped = true;
    if (!hasStream()) return;
    AveStopAudioSend(streamId.load());
    ZV_MEDIA_LOG("AveStopAudioSend" + std::to_string(streamId.load()));
}

void ZvPublishThread::changePrivateSound(const ZvDeviceInfo& device) {
    // Device changes matter only while sound is being captured; a request made at other times is
    // dropped, not kept for later.
    if (released.load() || !soundCaptureOn.load() || !hasStream()) return;
    ZV_MEDIA_LOG("changeSound" + device.deviceName() + streamText());
    const int id = streamId.load();
    AveCaptureSoundCard(id, false);
    AveSetSoundCardDevice(device.deviceIndex());
    AveCaptureSoundCard(id, true);
}

void ZvPublishThread::reconfigPrivatePublishVideo(const ZvMediaProfile& given) {
    if (released.load() || !hasStream()) return;
    AveReConfigVideoSendCodecWithNoRestartCapture(streamId.load(), given.videoWidth(), given.videoHeight(),
                                                  given.startBitrate(), given.maxBitrate(), given.targetBitrate(),
                                                  given.fps());
    // The worker's own profile, and so the stream description, keep the values it started with.
    Json::Value detail(Json::objectValue);
    // The event records the values asked for; the engine's result is not part of it.
    detail["vid"] = Json::UInt(localVid);
    detail["aid"] = Json::UInt(localAid);
    detail["width"] = given.videoWidth();
    detail["height"] = given.videoHeight();
    detail["start_bitrate"] = given.startBitrate();
    detail["max_bitrate"] = given.maxBitrate();
    detail["target_bitrate"] = given.targetBitrate();
    detail["max_framerate"] = given.fps();
    ZuvaLog::getInstance()->logInfo(kReconfigEvent, json::write(detail), false);
}

void ZvPublishThread::changePrivateCamera(const ZvDeviceInfo& device) {
    if (!hasStream() || released.load()) return;
    const int id = streamId.load();
    // The old camera's index comes from the profile, so this stop has to precede setCameraInfo
    // below.
    AveStopVideoCapture(id, profile->cameraInfo().deviceIndex());
    captureStarted = false;
    {
        std::lock_guard<std::mutex> lock(profileMutex);
        profile->setCameraInfo(device);
    }
    pause(timings.cameraChangeGapMs);
    // Capture counts as running only if the engine returns 0. If the new camera fails to start,
    // captureStarted stays false and release() does not try to stop it.
    captureStarted = AveStartVideoCapture(id, device.deviceIndex(), profile->winId()) == 0;
}

}  // namespace zuva
