/*
 * Carries one outgoing stream from start to release on a worker thread. startPublish() copies the
 * profile and starts the worker; run() waits for permission, lets publish() bring up the server
 * connection, microphone, video and audio in that order, then alternates reconnectCheck() with
 * queued tasks until it is stopped, and releases the stream. Callers on other threads and engine
 * events influence the worker through atomic flags and wakeUp(), while separate mutexes guard the
 * latest external frame and the profile. Set-up steps return early on failure and leave the
 * cleaning up to release(), which reads the shared state to see what was started.
 */
#include "private/zvpublishthread.h"

#include <cstring>
#include <iostream>

#include "Sdk/utils/jsonutil.h"
#include "Sdk/utils/stdoutline.h"
#include "Sdk/utils/zuvalog.h"
#include "Sdk/zvsignalsdk.h"
#include "avesdk.h"
#include "private/zvmediabridge.h"
#include "private/zvmediadescription.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"

namespace zuva {

namespace {

constexpr size_t kPublishVersionBufferBytes = 64;

}  // namespace

// The frame buffer gets its full size here, so storing a frame never reallocates. The bare name
// timings is the parameter; this->timings is the member, which is declared before servers and
// therefore already initialised.
ZvPublishThread::ZvPublishThread(const ZvStreamTimings& timings)
    : frame(kFrameBufferBytes, 0),
      timings(timings),
      servers([] { return ZvMediaHelper::getInstance()->getPublishServerList(); }, [this] { return isStopping(); },
              [this](int ms) { return pause(ms); }, this->timings) {}

// Joining has to happen here and not in the base class: once this destructor ends, the members
// that run() uses are destroyed.
ZvPublishThread::~ZvPublishThread() { stopAndJoin(); }

void ZvPublishThread::startPublish(const ZvMediaProfile& given) {
    {
        std::lock_guard<std::mutex> lock(profileMutex);
        profile = given;
    }
    // These copies are written before start() and not changed afterwards, so the worker and the
    // engine events read them without a lock.
    mediaId = given.getMediaId();
    localAid = given.localeAid();
    localVid = given.localeVid();
    mediaType = given.mediaType();
    externalVideo = given.videoDataSource() != VideoDataSource_Camera;
    audioMode = ZvMediaDescription::audioMode(given.audioCodec());
    start();
}

ZvMediaProfile ZvPublishThread::getProfile() const {
    std::lock_guard<std::mutex> lock(profileMutex);
    // Before the start the optional is empty, so a default profile is returned instead of
    // dereferencing it.
    return profile ? *profile : ZvMediaProfile();
}

ZvDeviceInfo ZvPublishThread::getCameraInfo() const {
    std::lock_guard<std::mutex> lock(profileMutex);
    return profile ? profile->cameraInfo() : ZvDeviceInfo();
}

std::string ZvPublishThread::getPublishIp() const { return servers.address(); }

// ---- external frames ----------------------------------------------------------------------------

void ZvPublishThread::setYuvData(const unsigned char* data, int width, int height) {
    // Each side is checked on its own, so a 1080 x 1920 portrait frame is refused although its
    // byte count would fit. Refusing zero sizes lets a frameWidth of 0 mean that no frame has
    // arrived.
    if (!data || width <= 0 || height <= 0 || width > kMaxFrameWidth || height > kMaxFrameHeight) return;
    if (isStopping()) return;
    // I420 takes 1.5 bytes per pixel: 640 x 480 gives 460,800 bytes. The largest accepted size
    // gives 3,110,400, exactly the size of the buffer, so the copy cannot overrun it.
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    {
        // The lock ends before the engine is told of the frame. If the engine pulled it within
        // that call, readLatestFrame() would otherwise lock the same non-recursive mutex twice on
        // one thread.
        std::lock_guard<std::mutex> lock(frameMutex);
        std::memcpy(frame.data(), data, bytes);
        frameWidth = width;
        frameHeight = height;
    }
    // The engine pulls the frame now instead of at its next frame-rate tick.
    if (isInit() && hasStream()) AveExternalFrameReady(streamId.load());
}

int ZvPublishThread::getWidth() const {
    std::lock_guard<std::mutex> lock(frameMutex);
    return frameWidth;
}

int ZvPublishThread::getHeight() const {
    std::lock_guard<std::mutex> lock(frameMutex);
    return frameHeight;
}

// The reader runs under the lock, so the frame cannot be overwritten while it is being read. It
// must not call setYuvData(), getWidth() or getHeight(), which take the same lock, nor keep the
// pointer after returning. The same frame is handed out again until a newer one replaces it.
void ZvPublishThread::readLatestFrame(const FrameReader& read) {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (frameWidth <= 0) {
        read(nullptr, 0, 0);
        return;
    }
    read(frame.data(), frameWidth, frameHeight);
}

// ---- descriptions -------------------------------------------------------------------------------

std::string ZvPublishThread::streamJson() const { return ZvMediaDescription::streamJson(getProfile(), getPublishIp()); }

std::string ZvPublishThread::getMediaJson() const {
    return ZvMediaDescription::mediaJson(getProfile(), ZvSignalSdk::getInstance()->getUserId());
}

// ---- the worker ---------------------------------------------------------------------------------

void ZvPublishThread::run() {
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    // A wait that ends without permission finishes the worker without a report. Like the other
    // ways through run(), it still calls setInit(true).
    if (!servers.waitWhile([helper] { return !helper->isCanPublish(); }, timings.permissionPollMs)) {
        setInit(true);
        return;
    }
    if (!profile->isValid()) {
        // No engine call for a profile the engine cannot take.
        const bool waited = servers.pause(timings.invalidProfileDelayMs);
        setSuccess(false);
        setInit(true);
        // A false result from the pause suppresses the report.
        if (waited) reportFailure("publish parame error", kBadProfileCode);
        return;
    }
    const int result = publish();
    if (result != kUp) {
        setSuccess(false);
        setInit(true);
        // The half-built stream is taken down before the failure is reported, so the receiver
        // hears of it after the engine calls are finished. release() copes with any stage, since
        // it checks streamId and captureStarted.
        release();
        switch (result) {
            // A requested stop is not a failure, so nothing is reported.
            case kStopped:
                break;
            case kNoServer:
                reportFailure("connect server failed", kConnectFailedCode);
                break;
            case kMicFailed:
                reportFailure("please check mic", kMicFailedCode);
                break;
            case kCameraFailed:
                reportFailure("please check camera", kCameraFailedCode);
                break;
            default:
                // A positive sum of engine results fits no case: reported without a text.
                if (result < 0) {
                    reportFailure("publish failed", kPublishFailedCode);
                } else {
                    reportFailure("", 0);
                }
        }
        return;
    }

    ZvMediaBridge* bridge = ZvMediaBridge::getInstance();
    // The worker is registered with the bridge before setInit(true), because setYuvData() asks the
    // engine to pull frames as soon as isInit() holds. Failed set-ups return earlier and so have
    // nothing to unregister.
    bridge->addFrameSource(streamId.load(), this);
    bridge->addListener(this);
    setInit(true);
    writeStdoutLine("publish success");
    ZV_MEDIA_LOG("publish success");
    if (ZvMediaCallback* r = receiver()) r->mediaSuccess(mediaId);
    ZuvaLog::getInstance()->logInfo(kStreamUpEvent, streamJson(), false);

    while (!isStopping()) {
        reconnectCheck();
        // A move that found no server starts over after a poll (the lists may be re-fetched
        // meanwhile); otherwise the worker sleeps until a task, a disconnect or the stop.
        runTask(reconnectDue.load() ? timings.reconnectPollMs : -1);
    }

    // Unregistered before release(), so the bridge no longer has this worker on its lists when the
    // stream is taken down.
    bridge->removeListener(this);
    bridge->removeFrameSource(streamId.load());
    release();
}

void ZvPublishThread::reportFailure(const std::string& text, int code) {
    ZV_MEDIA_LOG("publish failed:" + text + " code:" + std::to_string(code));
    // The receiver pointer is loaded once, so the null check and the call use the same value even
    // if setMediaCallback() changes it in between.
    if (ZvMediaCallback* r = receiver()) r->mediaFailed(mediaId, text, code);
}

// Returns kUp (0), one of the positive set-up codes, or a sum of engine results. Nothing is undone
// here after a server has accepted the stream: run() calls release() for any result other than
// kUp.
int ZvPublishThread::publish() {
    released = false;
    cameraFailed = false;
    captureStarted = false;
    char version[kPublishVersionBufferBytes] = {};
    AveGetSDKVersion(version);
    // Guarantees a terminator, without which building the string below could read past the buffer.
    version[kPublishVersionBufferBytes - 1] = '\0';
    ZV_MEDIA_LOG(std::string("sdk version=") + version);

    const bool captureSound = profile->captrueSound();
    const std::string media = getMediaJson();
    ZvServerInfo chosen;
    const ZvStreamServers::Outcome outcome = servers.connect(
        [&](const ZvServerInfo& server) {
            ZV_MEDIA_LOG("start pulish server" + server.host);
            // Capturing the computer's sound publishes as audio and video whatever the profile's
            // type. The value is kept because the stop calls must name the type the stream was
            // started with.
            engineMediaType = captureSound ? MediaType_AudioVideo : mediaType;
            int id = -1;
            const int result = AveStartPublishStream(
                &id, engineMediaType.load(), localVid, localAid, kPublishReserved1, kPublishReserved2, audioMode,
                profile->maxBitrate(), profile->videoWidth(), profile->videoHeight(), profile->isLive() ? 0 : 1,
                media.c_str(), server.host.c_str(), server.port);
            // Stored even when the attempt fails, because the failure callback below passes it to
            // AveStopPublishStream. It stays -1 if the engine assigns no id.
            streamId = id;
            return result;
        },
        [&](const ZvServerInfo& server, int) {
            ZV_MEDIA_LOG("AveStartPublishStream failed." + server.host);
            AveStopPublishStream(streamId.load(), engineMediaType.load(), localVid, localAid);
        },
        chosen);
    switch (outcome) {
        case ZvStreamServers::Outcome::NoServers:
            return kNoServer;
        case ZvStreamServers::Outcome::AllFailed:
            ZV_MEDIA_LOG("all servers connect failed");
            // The refused attempts were already stopped one by one. With -1, release() returns
            // early instead of stopping the last of them a second time.
            streamId = -1;
            return kNoServer;
        case ZvStreamServers::Outcome::Stopped:
            // A refused attempt was stopped already.
            if (chosen.host.empty()) {
                streamId = -1;
                return kStopped;
            }
            // A server had accepted the stream before the stop was noticed. streamId is kept, so
            // the release() in run() stops it.
            servers.setAddress(chosen.host);
            ZV_MEDIA_LOG("AveStartPublishStream success., but quit");
            return kStopped;
        case ZvStreamServers::Outcome::Connected:
            break;
    }
    servers.setAddress(chosen.host);
    ZV_MEDIA_LOG("AveStartPublishStream success." + chosen.host);

    const ZvDeviceInfo mic = profile->micInfo();
    // Index -1 means no device is to be chosen; cast to unsigned it would become 4294967295. Sound
    // capture and video-only streams do without the microphone.
    if (!captureSound && mediaType != MediaType_Video && mic.deviceIndex() != -1) {
        const int chosenMic = ZvMediaHelper::getInstance()->setMicDevice(static_cast<unsigned>(mic.deviceIndex()),
                                                                         false, mic.deviceUuid());
        if (chosenMic != 0) {
            ZV_MEDIA_LOG("AveSetRecordingDevice failed");
            return kMicFailed;
        }
    }
    int result = 0;
    if (mediaType != MediaType_Audio) {
        result = startVideo();
        // Only these two codes end the set-up here. Other results are carried on into the audio
        // step.
        if (result == kStopped || result == kCameraFailed) return result;
    }
    if (mediaType != MediaType_Video) {
        result = startAudio(result);
        // Tested before the result, so that a stop during the set-up is not reported as a
        // microphone failure.
        if (isStopping()) {
            ZV_MEDIA_LOG("publish success., but quit");
            return kStopped;
        }
        if (result < 0) {
            ZV_MEDIA_LOG("AveStartAudioSend failed:" + std::to_string(result));
            return kMicFailed;
        }
    }
    // Cleared first, otherwise setPrivatePublishCaputrueSound(true) could take the request for a
    // repeat and return 0 without calling the engine.
    soundCaptureOn = false;
    if (captureSound) {
        result += setPrivatePublishCaputrueSound(true);
        ZV_MEDIA_LOG("setPublishCaputrueSound" + std::to_string(result));
        if (isStopping()) {
            ZV_MEDIA_LOG("publish success., but quit");
            return kStopped;
        }
    }
    soundCaptureOn = captureSound;
    return result;
}

// Sets the encoder, then starts either the external-frame capture or the camera. Returns kStopped,
// kCameraFailed, or the sum of the engine results, which for a camera that came up is 0.
int ZvPublishThread::startVideo() {
    const int id = streamId.load();
    int result = AveSetVideoSendCodec(id, kVideoCodecType, profile->videoWidth(), profile->videoHeight(),
                                      profile->startBitrate(), profile->maxBitrate(), profile->minBitrate(),
                                      profile->targetBitrate(), profile->fps(), kVideoCodecName, profile->encodeLevel(),
                                      profile->isDeinterlaced(), profile->h264CodecType(), profile->isLive());
    ZV_MEDIA_LOG("AveSetVideoSendCodec" + std::to_string(result));
    if (isStopping()) {
        ZV_MEDIA_LOG("publish success., but quit");
        return kStopped;
    }
    if (result < 0) return kCameraFailed;
    if (externalVideo) {
        const int fake = AveStartVideoFakeCapture(id, 0, profile->winId());
        // Taken from the capture's own result, not from the sum, so release() stops a capture that
        // started even if the codec call returned a positive number.
        captureStarted = fake == 0;
        result += fake;
        ZV_MEDIA_LOG("AveAllocateFakeCamera" + std::to_string(result));
        videoSending = true;
        return result;
    }
    const int capture = AveStartVideoCapture(id, profile->cameraInfo().deviceIndex(), profile->winId());
    captureStarted = capture == 0;
    if (result + capture != 0) {
        ZV_MEDIA_LOG("allocatCaptureDevice" + std::to_string(result + capture));
        cameraFailed = true;
        return kCameraFailed;
    }
    if (isStopping()) {
        ZV_MEDIA_LOG("publish success., but quit");
        return kStopped;
    }
    videoSending = true;
    return 0;
}

// Adds the codec result to what the video step gave. With 0 and 0, sending starts and its result
// is returned; with -1 from the codec, sending is not started and -1 is returned.
int ZvPublishThread::startAudio(int result) {
    const int id = streamId.load();
    result += AveSetAudioSendCodec(id, audioMode);
    ZV_MEDIA_LOG("AveSetAudioSendCodec" + std::to_string(result));
    // Sending starts only when everything before went well.
    if (result == 0) result = AveStartAudioSend(id);
    return result;
}

void ZvPublishThread::rePublish() {
    // The flag is set before the wake-up: a worker woken first could find nothing due and go back
    // to sleep.
    reconnectDue = true;
    // The worker sleeps until something wakes it; a flag alone would wait for the next task.
    wakeUp();
}

// Moves the stream when a move is due. Success clears the flag; any other outcome leaves it set,
// so the loop in run() tries again after reconnectPollMs unless it is stopping. The stream is
// named by its type and its video and audio ids, and streamId stays the same.
void ZvPublishThread::reconnectCheck() {
    if (!reconnectDue.load()) return;
    const std::string media = getMediaJson();
    const int type = mediaType;
    ZvServerInfo chosen;
    const ZvStreamServers::Outcome outcome = servers.move(
        [&](const ZvServerInfo& server) {
            return AveRePublish(type, localVid, localAid, media.c_str(), server.host.c_str(), server.port);
        },
        [&](const ZvServerInfo& server, int) {
            const std::string text = "AveRePublishConn failed:" + mediaId + " ip:" + server.host;
            if (ZvMediaCallback* r = receiver()) r->mediaError(mediaId, text);
            ZV_MEDIA_LOG(text);
        },
        chosen);
    if (outcome == ZvStreamServers::Outcome::Connected) {
        Json::Value notice(Json::objectValue);
        notice["server_name"] = "media";
        // Has to be read before setAddress() below, which replaces the old address.
        notice["old_server_ip"] = getPublishIp();
        notice["new_server_ip"] = chosen.host;
        notice["user_data"] = "aid=" + std::to_string(localAid) + "&vid=" + std::to_string(localVid);
        // The stream is on its new server before anyone hears of the move: a receiver that reads
        // its address (or its stream record) from the notice's callback gets the new one.
        servers.setAddress(chosen.host);
        // Cleared before the callback, so that a rePublish() made from within it is not wiped out.
        reconnectDue = false;
        if (ZvMediaCallback* r = receiver()) r->mediaReconnect(mediaId, json::write(notice));
    } else if (outcome == ZvStreamServers::Outcome::AllFailed) {
        if (ZvMediaCallback* r = receiver()) r->mediaDisconnect(mediaId);
    }
}

// Stops what is running, the stream itself last because the other stop calls still use its id. The
// result adds up the engine's return values, and the logged numbers are running sums: -1 from
// sound capture followed by 0 from the capture stop is logged as -1.
int ZvPublishThread::release() {
    ZV_MEDIA_LOG("start release publish");
    released = true;
    const int id = streamId.load();
    if (id < 0) return 0;
    ZV_MEDIA_LOG("start release resources");
    int c = 0;
    if (soundCaptureOn.load()) c = AveExternalPcmCapture(id, false);
    // Only a capture that started is stopped: a set-up that failed or was stopped before it
    // reports nothing about it.
    if (mediaType != MediaType_Audio && captureStarted.load()) {
        if (externalVideo) {
            c += AveStopVideoFakeCapture(id);
            ZV_MEDIA_LOG("AveStopVideoFakeCapture ret=" + std::to_string(c));
        } else if (!cameraFailed.load()) {
            // changePrivateCamera() updates the profile, so this is the index of the camera
            // started last, not necessarily the first one.
            c += AveStopVideoCapture(id, getCameraInfo().deviceIndex());
            const std::string text = "AveStopVideoCapture ret=" + std::to_string(c);
            ZvMediaCallback* r = receiver();
            if (r) r->mediaInfo(mediaId, text);
            ZV_MEDIA_LOG(text);
            if (r && c < 0) r->mediaError(mediaId, "AveStopVideoCapture failed:" + std::to_string(c));
        }
    }
    if (mediaType != MediaType_Video) {
        c += AveStopAudioSend(id);
        ZV_MEDIA_LOG("AveStopAudioSend" + std::to_string(c) + "streamId:" + std::to_string(id));
    }
    const int l = AveStopPublishStream(id, engineMediaType.load(), localVid, localAid);
    ZV_MEDIA_LOG("AveStopPublishStream" + std::to_string(c + l));
    return c + l;
}

// ---- engine events ------------------------------------------------------------------------------

void ZvPublishThread::OutAveLocalYuv(unsigned char* data, int length, int id, int width, int height) {
    ZvMediaCallback* r = receiver();
    // The id >= 0 test keeps an event with id -1 from matching a worker that has no stream yet,
    // whose streamId is also -1.
    if (r && id == streamId.load() && id >= 0) r->yuvChange(mediaId, data, length, width, height);
}

void ZvPublishThread::OnAvePublishDisconnetEvent(int /*type*/, unsigned videoId, unsigned audioId) {
    if (!ZvStreamServers::isDisconnectOf(mediaType, videoId, audioId, localVid, localAid)) return;
    ZV_MEDIA_LOG("OnAvePublishDisconnetEvent" + mediaId);
    // Listeners hear of the disconnect before the worker can report the move that follows it.
    if (ZvMediaCallback* r = receiver()) {
        r->mediaInfo(mediaId, "publish disconnect ip:" + getPublishIp() + mediaId);
        r->mediaDisconnect(mediaId);
    }
    // Only the flag is set here; the move itself runs in reconnectCheck() on the worker, so the
    // event returns without waiting for a server.
    reconnectDue = true;
    wakeUp();
}

void ZvPublishThread::OnRtcpStatus(unsigned id, unsigned a, unsigned b, unsigned c, bool flag) {
    ZvMediaCallback* r = receiver();
    // The event may carry either the audio or the video id of this stream; both are reported under
    // the one mediaId.
    if (r && ownsId(id)) r->mediaRtcpStatus(mediaId, a, b, c, flag);
}

void ZvPublishThread::OnEncoded(int id, int a, int b, int c) {
    ZvMediaCallback* r = receiver();
    // Encoder figures are held back while a move is due and resume once reconnectCheck() clears
    // the flag.
    if (r && ownsId(static_cast<unsigned>(id)) && !reconnectDue.load()) r->mediaEncoded(mediaId, a, b, c);
}

}  // namespace zuva
