/*
 * Forwards the public media calls and does no media work itself. Streams, device changes, device
 * tests and recording go to the implementation behind d, engine-wide settings and device lists to
 * the media helper, and RTMP control to the signal SDK. Start-up, adding a listener and the starts
 * of publishes, plays, previews, tests and recordings first ask refused(), which turns them away
 * once the SDK is shut down. Stops and queries are passed on without that check, so callers can
 * still clean up.
 */
#include "zvmediasdk.h"

#include <utility>

#include "Sdk/utils/httper.h"
#include "Sdk/zuvasdk.h"
#include "Sdk/zvsignalsdk.h"
#include "private/mediasdkparts.h"

namespace zuva {

namespace {

// Looked up at each use instead of being stored, so calls through it depend neither on d nor on
// the shutdown state.
ZvMediaHelper* helper() { return ZvMediaHelper::getInstance(); }

}  // namespace

// The object belongs to the process-wide parts; callers borrow the pointer and must not delete it.
ZvMediaSdk* ZvMediaSdk::getInstance() { return &MediaSdkParts::process().facade(); }

// d is borrowed from the same parts object that holds the facade, so there is nothing to release
// here.
ZvMediaSdk::ZvMediaSdk() : d(&MediaSdkParts::process().sdk()) {}

// Acts on the process-wide parts, not on this object alone, and so concerns everyone who uses the
// instance.
void ZvMediaSdk::shutdown() { MediaSdkParts::process().shutDown(); }

bool ZvMediaSdk::isShutDown() const { return d->isShutDown(); }

// On true the caller must return without starting anything. Only a refusal is logged, under the
// name passed in: a late startPlay logs "ZvMediaSdk:startPlay refused: the media SDK is shut
// down".
bool ZvMediaSdk::refused(const char* operation) const {
    if (!d->isShutDown()) return false;
    ZV_INFO(std::string("ZvMediaSdk:") + operation + " refused: the media SDK is shut down");
    return true;
}

// ---- start-up and configuration -----------------------------------------------------------------

void ZvMediaSdk::initSdk(const std::string& nameSpace) {
    if (!refused("initSdk")) d->initSdk(nameSpace);
}

void ZvMediaSdk::setUseSdkHttps(bool use) {
    // The HTTP client and the media helper each have their own switch. Both are set here, since
    // changing one alone would leave the two on different settings.
    Httper::setUseHttpsSdk(use);
    helper()->setUseHttps(use);
}

std::string ZvMediaSdk::getVersion() const { return helper()->getVersion(); }
bool ZvMediaSdk::isInitFinished() const { return helper()->isInitSdk(); }
void ZvMediaSdk::setServerAddr(const std::string& address) { helper()->setServerAddr(address); }
void ZvMediaSdk::setFullServerAddr(const std::string& address) { helper()->setFullServerAddr(address); }

void ZvMediaSdk::setMediaAddrList(const std::list<std::string>& publishHosts, const std::list<std::string>& playHosts) {
    helper()->setMediaAddrList(publishHosts, playHosts);
}

void ZvMediaSdk::addMediaListener(ZvMediaListener* listener) {
    if (!refused("addMediaListener")) d->addMediaListener(listener);
}
// Passed on after shutdown too, unlike adding, so an owner can still take its listener out before
// destroying it.
void ZvMediaSdk::removeMediaListener(ZvMediaListener* listener) { d->removeMediaListener(listener); }
bool ZvMediaSdk::isNetworkConnected() { return d->isNetworkConnected(); }

// ---- publishing ---------------------------------------------------------------------------------

std::string ZvMediaSdk::startPublish(const ZvMediaProfile& profile) {
    // An empty string stands for a refusal, so callers should test the id before using it in other
    // calls.
    return refused("startPublish") ? std::string() : d->startPublish(profile);
}
bool ZvMediaSdk::isPublishing(const std::string& mediaId) { return d->isPublishing(mediaId); }
std::string ZvMediaSdk::getMediaId() { return d->getMediaId(); }
// Asks the helper for its number of ids, not d for a running publish: true means that at least one
// id is there.
bool ZvMediaSdk::isCanPublish() const { return helper()->idSize() != 0; }
std::string ZvMediaSdk::getPublishRtmp(const std::string& mediaId) { return d->getPublishRtmp(mediaId); }

void ZvMediaSdk::getPublishRtmpAddr(std::string& address, std::string& name, const std::string& mediaId) {
    d->getPublishRtmpAddr(address, name, mediaId);
}

void ZvMediaSdk::startRtmp(const std::string& mediaId, const std::string& settings) {
    // The three RTMP calls go to the signal SDK and bypass d, so the shutdown check of this class
    // plays no part in them.
    ZvSignalSdk::getInstance()->startRtmp(mediaId, settings, nullptr);
}

void ZvMediaSdk::stopRtmp(const std::string& mediaId) { ZvSignalSdk::getInstance()->stopRtmp(mediaId, nullptr); }

void ZvMediaSdk::updateRtmp(const std::string& mediaId, const std::string& settings) {
    ZvSignalSdk::getInstance()->updateRtmp(mediaId, settings, nullptr);
}

void ZvMediaSdk::changeCamera(const std::string& mediaId, const ZvDeviceInfo& camera) {
    d->changeCamera(mediaId, camera);
}

void ZvMediaSdk::changeMic(const ZvDeviceInfo& microphone) { d->changeMic(microphone); }
// The media id is ignored: the microphone is asked of the helper as a whole, so the stream named
// makes no difference. changeMic takes no media id either.
ZvDeviceInfo ZvMediaSdk::getUserMic(const std::string& /*mediaId*/) { return helper()->getUserMicDevice(); }
void ZvMediaSdk::changeSound(const ZvDeviceInfo& speaker) { d->changeSound(speaker); }

void ZvMediaSdk::setMicMute(const std::string& mediaId, bool mute, bool system) {
    d->setMicMute(mediaId, mute, system);
}

void ZvMediaSdk::setSendAudio(const std::string& mediaId, bool on) { d->setSendAudio(mediaId, on); }
void ZvMediaSdk::setSendVideo(const std::string& mediaId, bool on) { d->setSendVideo(mediaId, on); }
bool ZvMediaSdk::isVideoSend(const std::string& mediaId) { return d->isVideoSend(mediaId); }

void ZvMediaSdk::setPublishCaputrueSound(const std::string& mediaId, bool on) {
    d->setPublishCaputrueSound(mediaId, on);
}

void ZvMediaSdk::setPcmCapture(const std::string& mediaId, bool on) { d->setPcmCapture(mediaId, on); }
void ZvMediaSdk::setPcmVolume(int percent) { helper()->setPcmVolume(percent); }

void ZvMediaSdk::putPcmToMix(const unsigned char* data, int length, int channels, int sampleRate,
                             int /*bytesPerSample*/) {
    // The helper takes the sample rate before the channels, the reverse of this method's order.
    // Both are plain integers, so a swap would compile unnoticed. The bytes per sample are not
    // passed on.
    helper()->audioFrameCallback(sampleRate, channels, data, length);
}

void ZvMediaSdk::reconfigPublishVideo(const std::string& mediaId, const ZvMediaProfile& profile) {
    d->reconfigPublishVideo(mediaId, profile);
}

void ZvMediaSdk::setYuvData(const std::string& mediaId, const unsigned char* data, int width, int height) {
    // No length goes along, so the buffer must hold a whole frame of the stated width and height.
    d->setYuvData(mediaId, data, width, height);
}

void ZvMediaSdk::stopPublish(const std::string& mediaId) { d->stopPublish(mediaId); }

// ---- playing ------------------------------------------------------------------------------------

void ZvMediaSdk::startPlay(const std::string& mediaId, const ZvMediaProfile& profile) {
    // There is no return value, so a refused play shows only in the log; this method tells the
    // listeners nothing.
    if (!refused("startPlay")) d->startPlay(mediaId, profile);
}

void ZvMediaSdk::stopPlay(const std::string& mediaId) { d->stopPlay(mediaId); }
bool ZvMediaSdk::isPlaying(const std::string& mediaId) { return d->isPublishing(mediaId); }
void ZvMediaSdk::stopAllPlay() { d->stopAllPlay(); }
bool ZvMediaSdk::isStopAll() { return d->isStopAll(); }
bool ZvMediaSdk::isStopAllFinished() { return d->isStopAllFinished(); }
void ZvMediaSdk::enablePlaySound(const std::string& mediaId, bool on) { d->enablePlaySound(mediaId, on); }
void ZvMediaSdk::enablePlayVideo(const std::string& mediaId, bool on) { d->enablePlayVideo(mediaId, on); }
bool ZvMediaSdk::isPlayingByUserId(const std::string& userId) { return d->isPlayingByUserId(userId); }
Stream ZvMediaSdk::getStreamInfo(const std::string& mediaId) { return d->getStreamInfo(mediaId); }

// ---- local camera, devices and device tests -----------------------------------------------------

std::string ZvMediaSdk::startLocaleCamera(const ZvMediaProfile& profile) {
    return refused("startLocaleCamera") ? std::string() : d->startLocaleCamera(profile);
}
void ZvMediaSdk::stopLocaleCamera(const std::string& previewId) { d->stopLocaleCamera(previewId); }
std::vector<ZvDeviceInfo> ZvMediaSdk::getCameraList() { return helper()->getCameraList(); }
std::vector<ZvDeviceInfo> ZvMediaSdk::getMicList() { return helper()->getMicList(); }
std::vector<ZvDeviceInfo> ZvMediaSdk::getSoundList() { return helper()->getSoundList(); }
bool ZvMediaSdk::startMicTest(const ZvDeviceInfo& microphone) {
    // The && keeps d from being called after shutdown. False therefore means either a refusal or a
    // false result of the test start itself.
    return !refused("startMicTest") && d->startMicTest(microphone);
}
void ZvMediaSdk::stopMicTest() { d->stopMicTest(); }
bool ZvMediaSdk::isStartedMicTest() { return d->isStartedMicTest(); }

bool ZvMediaSdk::startSoundTest(const ZvDeviceInfo& speaker, const std::string& path) {
    return !refused("startSoundTest") && d->startSoundTest(speaker, path);
}

void ZvMediaSdk::stopSoundTest() { d->stopSoundTest(); }
bool ZvMediaSdk::isStartedSoundTest() { return d->isStartedSoundTest(); }
// Passes an empty function object, so both overloads share one path and one shutdown check.
void ZvMediaSdk::startSpead() { startSpead(nullptr); }
void ZvMediaSdk::startSpead(std::function<void(int loss, int rtt)> done) {
    // When refused, done is dropped without being called, so a caller must not wait for it after
    // shutdown. It is moved because it is not needed here again.
    if (!refused("startSpead")) helper()->startSpeadTest(std::move(done));
}
void ZvMediaSdk::stopSpead() { helper()->stopSpeadTest(); }
bool ZvMediaSdk::isSpeedFinished() const { return helper()->isMeidaSpeedFinished(); }

// ---- recording ----------------------------------------------------------------------------------

void ZvMediaSdk::setCustomRecordeUrl(const std::string& address) { d->recordSwitch().setCustomAddress(address); }
void ZvMediaSdk::startRecorde(const std::string& mediaId) {
    // Starting and stopping use the same request on the record switch and differ only in the
    // constant.
    if (!refused("startRecorde")) d->recordSwitch().request(mediaId, ZvRecordSwitch::kStartRecording);
}
void ZvMediaSdk::stopRecorde(const std::string& mediaId) {
    // Not refused after shutdown, so the request to end a recording still reaches the switch.
    d->recordSwitch().request(mediaId, ZvRecordSwitch::kStopRecording);
}

}  // namespace zuva
