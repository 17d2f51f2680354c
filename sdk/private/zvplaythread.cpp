/*
 * Runs the playing of one remote stream on a worker thread. startPlay fixes the ids and starts the
 * worker; run waits for permission, lets play set the stream up, then alternates between
 * reconnectCheck and queued tasks until the stop, and ends in release. Engine events are matched
 * against the stream's ids and passed to the receiver. Events and timer checks don't move the
 * stream themselves: they set reconnectDue and wake the worker, which does it on its next turn.
 */
#include "private/zvplaythread.h"

#include <iostream>

#include "Sdk/utils/stdoutline.h"
#include "Sdk/zvsignalsdk.h"
#include "avesdk.h"
#include "private/zvmediabridge.h"
#include "private/zvmediadescription.h"
#include "private/zvmediahelper.h"
#include "private/zvmedialog.h"

namespace zuva {

// The server list gets the member timings, not the parameter, which may be a temporary made from
// the default argument. This relies on timings being declared before servers in the class, since
// members are built in that order.
ZvPlayThread::ZvPlayThread(const ZvStreamTimings& timings)
    : timings(timings),
      servers([] { return ZvMediaHelper::getInstance()->getPlayServerList(); }, [this] { return isStopping(); },
              [this](int ms) { return pause(ms); }, this->timings) {}

ZvPlayThread::~ZvPlayThread() {
    // The worker is joined first because run() opens the checks once the set-up succeeds; closing
    // them before the join could be undone by it.
    stopAndJoin();
    {
        std::lock_guard<std::mutex> lock(checksMutex);
        checksOpen = false;
    }
    playCheckTimer.Expire();
    publisherCheckTimer.Expire();
}

void ZvPlayThread::startPlay(const ZvMediaProfile& given) {
    {
        std::lock_guard<std::mutex> lock(profileMutex);
        profile = given;
    }
    // These fields have no lock. They must be complete before start(), because the worker and the
    // engine events read them from other threads afterwards.
    remoteId = given.getRemoteMediaId();
    ownAid = given.localeAid();
    ownVid = given.localeVid();
    remoteAid = given.aid();
    remoteVid = given.vid();
    mediaType = given.mediaType();
    audioMode = ZvMediaDescription::audioMode(given.audioCodec());
    start();
}

ZvMediaProfile ZvPlayThread::getProfile() const {
    std::lock_guard<std::mutex> lock(profileMutex);
    return profile ? *profile : ZvMediaProfile();
}

std::string ZvPlayThread::getPlayIp() const { return servers.address(); }

void ZvPlayThread::reportError(const std::string& text) {
    // The pointer is loaded once into a local, so the null test and the call use the same receiver
    // even if setMediaCallback changes it in between.
    if (ZvMediaCallback* r = receiver()) r->mediaError(remoteId, text);
}

void ZvPlayThread::reportFailure(const std::string& text, int code) {
    // The result is stored before init is set, so whoever sees init finds the outcome already in
    // place. The receiver is told last.
    setSuccess(false);
    setInit(true);
    ZV_MEDIA_LOG("play failed:" + text + " code:" + std::to_string(code));
    if (ZvMediaCallback* r = receiver()) r->mediaFailed(remoteId, text, code);
}

// ---- the worker ---------------------------------------------------------------------------------

void ZvPlayThread::run() {
    writeStdoutLine("play run");
    ZV_MEDIA_LOG("play run");
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    // When the wait fails, only init is set: play() has not run yet, so there is no stream to
    // release and the receiver gets no report.
    if (!servers.waitWhile([helper] { return !helper->isCanPublish(); }, timings.permissionPollMs)) {
        setInit(true);
        return;
    }
    const int result = play();
    if (result != kUp) {
        // Release comes before any report, so the receiver hears of a failure after the stream has
        // been taken down. It copes with a partial set-up: without a stream id it returns at once.
        release();
        if (result == kStopped || isStopping()) {
            // Stopped during the set-up: nobody waits for an outcome any more.
            setSuccess(false);
            setInit(true);
        } else if (result == kNoServer) {
            reportFailure("connect meida server failed", kConnectFailedCode);
        } else if (result == kSpeakerFailed || result == kPlayoutFailed) {
            reportFailure("Open Audio Failed,Please Check Sound", kSoundFailedCode);
        } else if (result < 0) {
            reportFailure("play init failed", kInitFailedCode);
        } else {
            // A positive sum of engine results fits no case: reported without a text.
            reportFailure("", kInitFailedCode);
        }
        return;
    }

    writeStdoutLine("play success");
    ZV_MEDIA_LOG("play success");
    setSuccess(true);
    setInit(true);
    {
        std::lock_guard<std::mutex> lock(checksMutex);
        // A check requested before this point sets its flag and zeroes its count, but armCheck
        // starts no timer for it.
        checksOpen = true;
    }
    ZvMediaBridge* bridge = ZvMediaBridge::getInstance();
    // Registered only after play() has stored the stream id that the event handlers compare with,
    // and removed again before release() stops the stream.
    bridge->addListener(this);
    if (ZvMediaCallback* r = receiver()) r->mediaSuccess(remoteId);

    while (!isStopping()) {
        reconnectCheck();
        // A move that found no server starts over after a poll (the lists may be re-fetched
        // meanwhile); otherwise the worker sleeps until a task, a disconnect or the stop.
        runTask(reconnectDue.load() ? timings.reconnectPollMs : -1);
    }

    {
        std::lock_guard<std::mutex> lock(checksMutex);
        // Closed before the timers are expired; in the other order a getPlayExist from another
        // thread could arm a timer again after its Expire.
        checksOpen = false;
    }
    playCheckTimer.Expire();
    publisherCheckTimer.Expire();
    reconnectDue = false;
    bridge->removeListener(this);
    release();
}

// Sets up server, speaker, video and audio in that order. It returns a SetUpResult where a step
// gives up, and otherwise the sum of the engine results, which run() sorts: 0 is a running play,
// while -1 from a video-only stream is reported as "play init failed".
int ZvPlayThread::play() {
    released = false;
    reconnectDue = false;
    connected = false;
    const ZvMediaProfile setUp = getProfile();
    const std::string media = ZvMediaDescription::mediaJson(setUp, ZvSignalSdk::getInstance()->getSelfUser().userId());
    ZvServerInfo chosen;
    const ZvStreamServers::Outcome outcome = servers.connect(
        [&](const ZvServerInfo& server) {
            int id = -1;
            const int result =
                AveStartPlayStream(&id, mediaType, ownVid, ownAid, remoteVid, remoteAid, kPlayReserved1, kPlayReserved2,
                                   setUp.maxBitrate(), setUp.videoWidth(), setUp.videoHeight(), audioMode,
                                   media.c_str(), server.host.c_str(), server.port);
            // Stored before the result is looked at, because the callback for a refused server
            // stops the attempt by this id.
            streamId = id;
            if (result == 0) {
                ZV_MEDIA_LOG("AveStartPlayStream success" + server.host + std::to_string(server.port));
                connected = true;
            }
            return result;
        },
        [&](const ZvServerInfo& server, int) {
            AveStopPlayStream(streamId.load(), mediaType, ownVid, ownAid);
            ZV_MEDIA_LOG("AveStartPlayStream failed" + server.host + std::to_string(server.port));
            reportError("AveStartPlayStream failed. url=" + server.host);
        },
        chosen);
    switch (outcome) {
        case ZvStreamServers::Outcome::NoServers:
            return kNoServer;
        case ZvStreamServers::Outcome::AllFailed:
            streamId = -1;
            return kNoServer;
        case ZvStreamServers::Outcome::Stopped:
            // A refused attempt was stopped already.
            if (chosen.host.empty()) streamId = -1;
            // If a host was chosen, the stream id is kept, so the release() in run() still stops
            // that stream.
            return kStopped;
        case ZvStreamServers::Outcome::Connected:
            break;
    }
    servers.setAddress(chosen.host);

    const int id = streamId.load();
    const ZvDeviceInfo speaker = setUp.soundInfo();
    int result = 0;
    if (mediaType != MediaType_Video) {
        // Set before the speaker is opened, so release() also stops the audio when opening the
        // device fails.
        audioStarted = true;
        // Index -1 means no speaker: no device is opened here, and the audio receive and playout
        // further down are skipped as well.
        if (speaker.deviceIndex() != -1) {
            result = ZvMediaHelper::getInstance()->startPlayout(speaker.deviceIndex(), false, speaker.deviceUuid());
            if (result < 0) {
                reportError("AveSetPlayoutDevice failed:" + std::to_string(result));
                return kSpeakerFailed;
            }
        }
    }
    if (mediaType != MediaType_Audio) {
        result += AveSetVideoReceiveCodec(
            id, kVideoCodecType, setUp.videoWidth(), setUp.videoHeight(), setUp.startBitrate(), setUp.maxBitrate(),
            setUp.minBitrate(), setUp.targetBitrate(), static_cast<unsigned char>(setUp.fps()), kVideoCodecName);
        if (result < 0) {
            const std::string text = "AveSetVideoReceiveCodec failed:" + std::to_string(result);
            reportError(text);
            ZV_MEDIA_LOG(text);
        }
        // With the video switched off before the start, the renderer stays down and videoRunning
        // stays false; a later setEnablePlayVideo(true) starts it through applyVideoWanted.
        if (videoWanted.load()) {
            const int started = AveStartRendererVideo(id, setUp.winId());
            videoRunning = started >= 0;
            result += started;
        }
        if (result < 0) {
            const std::string text = "AveStartRendererVideo failed:" + std::to_string(result);
            reportError(text);
            ZV_MEDIA_LOG(text);
        }
    }
    if (mediaType != MediaType_Video && speaker.deviceIndex() != -1) {
        result += AveStartAudioReceive(id) + AveStartAudioPlayout(id);
        if (result < 0) {
            const std::string text = "AveStartAudioPlayout failed:" + std::to_string(result);
            reportError(text);
            ZV_MEDIA_LOG(text);
            return kPlayoutFailed;
        }
    }
    return result;
}

// Moves the existing stream with AveRePlay and keeps its streamId, so renderer and audio are not
// set up again here. Only a connected server clears reconnectDue. After any other outcome the flag
// stays, and run() tries again after reconnectPollMs; each round in which all servers fail sends
// another mediaDisconnect.
void ZvPlayThread::reconnectCheck() {
    if (!reconnectDue.load()) return;
    const std::string media =
        ZvMediaDescription::mediaJson(getProfile(), ZvSignalSdk::getInstance()->getSelfUser().userId());
    ZvServerInfo chosen;
    const ZvStreamServers::Outcome outcome = servers.move(
        [&](const ZvServerInfo& server) {
            return AveRePlay(mediaType, ownVid, ownAid, media.c_str(), server.host.c_str(), server.port);
        },
        [&](const ZvServerInfo& server, int) {
            const std::string text = "AveRePlay failed:" + remoteId + " ip:" + server.host;
            reportError(text);
            ZV_MEDIA_LOG(text);
        },
        chosen);
    if (outcome == ZvStreamServers::Outcome::Connected) {
        ZV_MEDIA_LOG("AveRePlay success:" + remoteId + " ip:" + chosen.host);
        servers.setAddress(chosen.host);
        reconnectDue = false;
    } else if (outcome == ZvStreamServers::Outcome::AllFailed) {
        if (ZvMediaCallback* r = receiver()) r->mediaDisconnect(remoteId);
    }
}

int ZvPlayThread::release() {
    ZV_MEDIA_LOG("start release ZvPlayThread");
    // Raised before anything is stopped, so canControl() turns away controls from here on; play()
    // lowers it again for a new set-up.
    released = true;
    const int id = streamId.load();
    if (id < 0) return 0;
    int r = 0;
    // Renderer and audio are stopped before the play stream they belong to. videoRunning limits
    // the renderer stop to one that was really started.
    if (mediaType != MediaType_Audio && videoRunning) {
        videoRunning = false;
        r = AveStopRendererVideo(id, 0);
        const std::string text = "AveStopRendererVideo ret=" + std::to_string(r);
        ZV_MEDIA_LOG(text);
        if (ZvMediaCallback* c = receiver()) c->mediaInfo(remoteId, text);
        if (r < 0) reportError("AveStopRendererVideo failed:" + std::to_string(r));
    }
    if (mediaType != MediaType_Video && audioStarted.load()) {
        r += AveStopAudioPlayout(id) + AveStopAudioReceive(id);
        ZV_MEDIA_LOG("AveStopAudioReceive ret=" + std::to_string(r));
        if (r < 0) reportError("AveStopAudioPlayout failed:" + std::to_string(r));
    }
    r += AveStopPlayStream(id, mediaType, ownVid, ownAid);
    ZV_MEDIA_LOG("AveStopPlayStream ret=" + std::to_string(r));
    if (r < 0) reportError("AveStopPlayStream failed:" + std::to_string(r));
    return r;
}

// ---- frame checks -------------------------------------------------------------------------------

void ZvPlayThread::getPlayExist() {
    ZV_MEDIA_LOG("get play exist" + remoteId);
    // Zeroed before the flag goes up; the other way round, frames already counted for this check
    // could be wiped.
    playCount = 0;
    playCheckActive = true;
    if (!videoChecked()) {
        ZV_MEDIA_LOG(mediaType == MediaType_Audio ? "get play exist: audio only, not checked"
                                                  : "get play exist: video off, not checked");
        return;
    }
    armCheck(playCheckTimer, timings.playCheckMs, [this] { playCheckFired(); });
}

void ZvPlayThread::armCheck(Timer& timer, int ms, std::function<void()> fired) {
    // The lock keeps the test and the start together, so run() can't close the checks between
    // them. Expiring first makes a repeated request start a full new interval instead of adding a
    // second timer.
    std::lock_guard<std::mutex> lock(checksMutex);
    if (!checksOpen) return;
    timer.Expire();
    timer.StartOneTimer(ms, std::move(fired));
}

void ZvPlayThread::playCheckFired() {
    playCheckActive = false;
    if (!videoChecked()) return;
    const int counted = playCount.load();
    ZV_MEDIA_LOG("play check " + remoteId + ": " + std::to_string(counted) + " frames");
    // With the limit of 3, three counted frames still lead to a reconnect and four pass.
    if (counted <= kCheckFrameLimit) reconnetPlay();
}

void ZvPlayThread::getPublishExist() {
    ZV_MEDIA_LOG("getPublishExist" + remoteId);
    publisherCount = 0;
    publisherCheckActive = true;
    if (!videoChecked()) {
        ZV_MEDIA_LOG(mediaType == MediaType_Audio ? "getPublishExist is Audio ignore" : "getPublishExist: video off, ignored");
        return;
    }
    armCheck(publisherCheckTimer, timings.publisherCheckMs, [this] { publisherCheckFired(); });
}

void ZvPlayThread::publisherCheckFired() {
    // The exchange claims the check, so it reports at most once, and a check that reconnetPlay has
    // called off in the meantime ends here without a report.
    if (!publisherCheckActive.exchange(false) || !videoChecked()) return;
    const int counted = publisherCount.load();
    ZV_MEDIA_LOG("publisher check " + remoteId + ": " + std::to_string(counted) + " frames");
    ZvMediaCallback* r = receiver();
    if (r && counted <= kCheckFrameLimit) r->mediaPlayQuit(remoteId);
}

void ZvPlayThread::reconnetPlay() {
    // Cleared before the timer is expired, so a publisher check firing at this very moment finds
    // itself called off. Otherwise the gap caused by the move could be taken for a publisher that
    // has gone.
    publisherCheckActive = false;
    publisherCount = 0;
    // Set before the wake-up, so the woken worker finds the flag in reconnectCheck and doesn't go
    // back to sleep.
    reconnectDue = true;
    wakeUp();
    if (!publisherCheckTimer.isIdle()) {
        publisherCheckTimer.Expire();
        ZV_MEDIA_LOG("stop getPublishExist");
    }
}

// ---- controls -----------------------------------------------------------------------------------

void ZvPlayThread::setEnablePlayAudio(bool on) {
    commitControl([this, on] { setPrivateEnablePlayAudio(on); });
}

void ZvPlayThread::setEnablePlayVideo(bool on) {
    // Stored at once on the caller's thread, so a set-up still under way can take it into account.
    // The queued task reads the value again: after a quick off and on, both tasks may find the
    // video wanted and running, and do nothing.
    videoWanted = on;
    commitControl([this] { applyVideoWanted(); });
}

void ZvPlayThread::applyVideoWanted() {
    const bool wanted = videoWanted.load();
    if (!canControl() || mediaType == MediaType_Audio || wanted == videoRunning) return;
    const int id = streamId.load();
    const int r = wanted ? AveStartRendererVideo(id, getProfile().winId()) : AveStopRendererVideo(id, 0);
    ZV_MEDIA_LOG(std::string(wanted ? "video played again: " : "video dropped: ") + remoteId + " ret=" +
                 std::to_string(r));
    // On failure videoRunning keeps its old value, so the same request can be tried again and
    // release() still stops a renderer that did not stop here.
    if (r < 0) {
        reportError(std::string(wanted ? "AveStartRendererVideo failed:" : "AveStopRendererVideo failed:") +
                    std::to_string(r));
        return;
    }
    videoRunning = wanted;
}

void ZvPlayThread::changeSound(int index) {
    commitControl([this, index] { changePrivateSound(index); });
}

void ZvPlayThread::resetSound() {
    commitControl([this] { resetPrivateSound(); });
}

void ZvPlayThread::stopSound() {
    commitControl([this] { stopPrivateSound(); });
}

void ZvPlayThread::stopAudio() {
    const int id = streamId.load();
    AveStopAudioReceive(id);
    AveStopAudioPlayout(id);
}

void ZvPlayThread::startAudio() {
    const int id = streamId.load();
    AveStartAudioReceive(id);
    AveStartAudioPlayout(id);
}

void ZvPlayThread::setPrivateEnablePlayAudio(bool on) {
    if (!canControl()) return;
    const int id = streamId.load();
    // Only the playout is switched; the audio receive is left running, so switching on again needs
    // no new receive.
    const int r = on ? AveStartAudioPlayout(id) : AveStopAudioPlayout(id);
    if (r < 0) {
        const std::string text =
            std::string(on ? "AveStartAudioPlayout failed:" : "AveStopAudioPlayout failed:") + std::to_string(r);
        ZV_MEDIA_LOG(text);
        reportError(text);
    }
}

void ZvPlayThread::changePrivateSound(int index) {
    if (!canControl()) return;
    ZV_MEDIA_LOG("changesound:" + std::to_string(index));
    // After stopSound the stream's audio is already down, so it is not stopped a second time.
    if (!soundStopped.load()) stopAudio();
    ZvMediaHelper* helper = ZvMediaHelper::getInstance();
    const std::vector<ZvDeviceInfo> speakers = helper->getSoundList();
    // With two speakers, 0 and 1 replace the profile's speaker, while -1 and 2 leave it unchanged.
    // The profile is what resetSound and getProfile read later, and the lock is needed because
    // other threads copy it.
    if (index >= 0 && static_cast<size_t>(index) < speakers.size()) {
        std::lock_guard<std::mutex> lock(profileMutex);
        profile->setSoundInfo(speakers[static_cast<size_t>(index)]);
    }
    helper->startPlayout(index, soundStopped.load(), profile->soundInfo().deviceUuid());
    startAudio();
}

// Opens the speaker held in the profile again: the one given at the start, or the last valid
// choice of changeSound. The stream's audio is stopped before the device call and started after
// it.
void ZvPlayThread::resetPrivateSound() {
    if (!canControl()) return;
    if (!soundStopped.load()) stopAudio();
    const ZvDeviceInfo speaker = profile->soundInfo();
    ZvMediaHelper::getInstance()->startPlayout(speaker.deviceIndex(), true, speaker.deviceUuid());
    startAudio();
}

void ZvPlayThread::stopPrivateSound() {
    if (!canControl()) return;
    // Tells later speaker changes and resets that the audio is down already.
    soundStopped = true;
    stopAudio();
}

// ---- engine events ------------------------------------------------------------------------------

void ZvPlayThread::OutAveRemoteYuv(unsigned char* data, int length, int id, int width, int height) {
    // streamId is -1 while there is no stream, so without the first test an event with id -1 would
    // match it.
    if (id < 0 || id != streamId.load()) return;
    // Each check has its own flag and counter, so one frame can count for both while they overlap.
    if (playCheckActive.load()) ++playCount;
    if (publisherCheckActive.load()) ++publisherCount;
    if (ZvMediaCallback* r = receiver()) r->yuvChange(remoteId, data, length, width, height);
}

void ZvPlayThread::OutAveRemoteVolumeLevel(int id, unsigned level) {
    if (id < 0 || id != streamId.load()) return;
    if (ZvMediaCallback* r = receiver()) r->mediaRemoteVolumeLevel(remoteId, level);
}

void ZvPlayThread::OnEncoded(int id, int a, int b, int c) {
    const unsigned own = static_cast<unsigned>(id);
    ZvMediaCallback* r = receiver();
    // The id is one of this side's own media ids here, not the stream id that the picture and
    // volume events carry.
    if (r && (own == ownAid || own == ownVid)) r->mediaEncoded(remoteId, a, b, c);
}

void ZvPlayThread::OnRtcpStatus(unsigned id, unsigned a, unsigned b, unsigned c, bool flag) {
    ZvMediaCallback* r = receiver();
    // Status events are matched by the remote ids, and they are held back while a move to another
    // server is pending.
    if (r && (id == remoteAid || id == remoteVid) && !reconnectDue.load()) r->mediaRtcpStatus(remoteId, a, b, c, flag);
}

void ZvPlayThread::OnAvePlayDisconnetEvent(int type, unsigned videoId, unsigned audioId) {
    ZV_MEDIA_LOG("type:" + std::to_string(type) + " vid:" + std::to_string(videoId) +
                 " aid:" + std::to_string(audioId));
    // The play was opened under this side's own ids, so these decide whether the disconnect
    // concerns this stream.
    if (!ZvStreamServers::isDisconnectOf(mediaType, videoId, audioId, ownVid, ownAid)) return;
    const std::string text =
        "play disconnect ip:" + getPlayIp() + " aid:" + std::to_string(ownAid) + " vid:" + std::to_string(ownVid);
    reportError(text);
    ZV_MEDIA_LOG(text);
    // The event only leaves a note for the worker; trying servers here would hold up the engine's
    // calling thread.
    reconnectDue = true;
    wakeUp();
}

}  // namespace zuva
