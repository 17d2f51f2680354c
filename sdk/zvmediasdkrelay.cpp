// The workers' frames, PCM, link and volume reports and the media log lines passed on to the
// listeners; the engine's events, device and network notices and the media helper's results routed
// to the event relay.

#include "zvmediasdkprivate.h"

namespace zuva {

// ---- worker reports -----------------------------------------------------------------------------

void ZvMediaSdkPrivate::yuvChange(const std::string& id, unsigned char* data, int length, int width, int height) {
    // The lambda refers to this call's own parameters, so the listeners have to run before notify
    // returns. They therefore run on the reporting worker's thread, and a slow listener holds that
    // worker up. The frame is not copied here.
    notify([&](ZvMediaListener* listener) { listener->onYuvData(id, data, length, width, height); });
    statistics.countFrame(id);
    statistics.addSize(id, width, height);
}

void ZvMediaSdkPrivate::mediaDisconnect(const std::string& id) {
    notify([&](ZvMediaListener* listener) { listener->mediaDisconnect(id); });
}

void ZvMediaSdkPrivate::mediaConnect(const std::string& id) {
    notify([&](ZvMediaListener* listener) { listener->mediaConnect(id); });
}

void ZvMediaSdkPrivate::mediaInfo(const std::string& id, const std::string& text) {
    notify([&](ZvMediaListener* listener) { listener->mediaInfo(id, text); });
}

void ZvMediaSdkPrivate::mediaError(const std::string& id, const std::string& text) {
    notify([&](ZvMediaListener* listener) { listener->mediaError(id, text); });
}

void ZvMediaSdkPrivate::mediaEncoded(const std::string& id, int a, int b, int /*c*/) {
    // Stopping a publish clears its started mark before the worker is retired, so sizes reported
    // while it winds down are left out of the statistics.
    if (!publishes.isStarted(id)) return;
    statistics.addSize(id, a, b);
}

void ZvMediaSdkPrivate::mediaRtcpStatus(const std::string& id, unsigned a, unsigned b, unsigned c, bool flag) {
    // Listeners get all the values immediately; only b is kept as a loss sample.
    notify([&](ZvMediaListener* listener) { listener->mediaStatus(id, a, b, c, flag); });
    // Queued with its own copies of id and b, since the task may run after this report has
    // returned.
    queue("loss sample", [this, id, b] { statistics.addLoss(id, static_cast<int32_t>(b)); });
}

void ZvMediaSdkPrivate::mediaRemoteVolumeLevel(const std::string& id, unsigned level) {
    notify([&](ZvMediaListener* listener) { listener->mediaRemoteVolumeLevel(id, level); });
    // Recorded the same way as the loss sample: the listeners hear first, and the statistics
    // follow from the task queue.
    queue("volume sample", [this, id, level] { statistics.addVolume(id, static_cast<int32_t>(level)); });
}

// ---- engine events ------------------------------------------------------------------------------

void ZvMediaSdkPrivate::OutAveLocalVolumeLevel(unsigned level) { relay.OutAveLocalVolumeLevel(level); }

// The samples go on by pointer, on the thread that called, without a copy being made here.
void ZvMediaSdkPrivate::OutAveLocalPcm(unsigned char* data, int a, int b, int c) {
    relay.OutAveLocalPcm(data, a, b, c);
}

void ZvMediaSdkPrivate::OutAveRemotePcm(unsigned char* data, int a, int b, int c) {
    relay.OutAveRemotePcm(data, a, b, c);
}

void ZvMediaSdkPrivate::OutAveBandwidth(long upload, long download) { relay.OutAveBandwidth(upload, download); }

void ZvMediaSdkPrivate::OutAveAlarmLog(int kind, int code, const std::string& text) {
    relay.OutAveAlarmLog(kind, code, text);
}

void ZvMediaSdkPrivate::OnAecStatus(unsigned a, int b, int c, int d, int e) { relay.OnAecStatus(a, b, c, d, e); }

void ZvMediaSdkPrivate::AudioDeviceError(int code) { relay.AudioDeviceError(code); }

// ---- media log lines ----------------------------------------------------------------------------

void ZvMediaSdkPrivate::mediaInfoLog(int kind, const std::string& file, int line, const std::string& function,
                                     const std::string& message) {
    // Not through commitTo: its refusal line would come back here.
    std::shared_lock<std::shared_mutex> lock(poolsMutex, std::try_to_lock);
    // A log line may come from a thread that already holds poolsMutex, so waiting here could
    // deadlock; the line is dropped instead. The lock is tested first because logPool may only be
    // read while it is held.
    if (!lock.owns_lock() || !logPool) return;
    // An exception from a refused commit must not reach the code that merely wanted to log, so the
    // line is lost silently.
    try {
        // Everything is captured by value because the task outlives this call. Listeners get the
        // line on the log pool's thread, so a slow one does not hold up the code that logged.
        logPool->commit([this, kind, file, line, function, message] {
            notify([&](ZvMediaListener* listener) { listener->mediaLog(kind, file, line, function, message); });
        });
    } catch (const std::exception&) {
    }
}

// ---- devices, network and media servers ---------------------------------------------------------

void ZvMediaSdkPrivate::updateAudioStatus(bool inserted, const std::string& uniqueId) {
    // No device state is kept in this class; the relay gets the notice unchanged, on the thread
    // that reported it. The same holds for the other notices below.
    relay.updateAudioStatus(inserted, uniqueId);
}

void ZvMediaSdkPrivate::updateCameraStatus(bool inserted, const std::string& uniqueId) {
    relay.updateCameraStatus(inserted, uniqueId);
}

void ZvMediaSdkPrivate::defaultDeviceChanged(int kind) { relay.defaultDeviceChanged(kind); }

void ZvMediaSdkPrivate::networkDisconnect() { relay.networkDisconnect(); }

void ZvMediaSdkPrivate::networkConnect() { relay.networkConnect(); }

// Both figures are passed on as measured, with no range check or conversion on the way.
void ZvMediaSdkPrivate::speedFinished(int loss, int rtt) { relay.speedFinished(loss, rtt); }

void ZvMediaSdkPrivate::reGetFinished() { relay.reGetFinished(); }

}  // namespace zuva
