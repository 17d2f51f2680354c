/*
 * Passes the windows' calls on to the private part or straight to the SDK, and makes the single
 * instance through ClientServices. Calls that set or read volumes and speaker names for the GUI go
 * to the device thread, and their answers come back through toGuiThread before a signal is
 * emitted. Timings have to be configured before the first instance() call, which copies them into
 * the wrapper.
 */
#include "wapper/zvmediawrapper.h"

#include <QPointer>
#include <utility>

#include "wapper/zvmediawrapperprivate.h"
#include "zvmediasdk.h"

namespace {

ZvMediaWrapperTimings& configuredTimings() {
    static ZvMediaWrapperTimings timings;
    return timings;
}

// Stays set once the wrapper has been made, even after it is destroyed, so configure keeps
// refusing while isMade already answers false.
bool g_instanceMade = false;  // GUI thread only, like the wrapper

}  // namespace

bool ZvMediaWrapper::configure(const ZvMediaWrapperTimings& timings) {
    if (g_instanceMade) return false;
    configuredTimings() = timings;
    return true;
}

bool ZvMediaWrapper::isMade() { return ClientServices::existing<ZvMediaWrapper>() != nullptr; }

ZvMediaWrapper* ZvMediaWrapper::instance() {
    return ClientServices::service<ZvMediaWrapper>([] {
        // Set before the constructor runs, so a configure call made from inside it is refused as
        // well.
        g_instanceMade = true;
        return new ZvMediaWrapper(configuredTimings());
    });
}

namespace {

// Registered before the private part exists, whose SDK may deliver frames at once.
ZvMediaWrapper* registeringTypes(ZvMediaWrapper* facade) {
    qRegisterMetaType<VideoFrame>("VideoFrame");
    return facade;
}

}  // namespace

ZvMediaWrapper::ZvMediaWrapper(const ZvMediaWrapperTimings& timings)
    : d(new ZvMediaWrapperPrivate(registeringTypes(this), timings)) {}

// The private part is a child: it goes with this object, after endBy.
ZvMediaWrapper::~ZvMediaWrapper() = default;

bool ZvMediaWrapper::endBy(ClientServices::Clock::time_point deadline) { return d->shutDown(deadline); }

int ZvMediaWrapper::getMicVolume() { return zuva::ZvDeviceInfo::getRealMicVolume(); }

int ZvMediaWrapper::getSoundVolume() { return zuva::ZvDeviceInfo::getRealSoundVolume(); }

void ZvMediaWrapper::setMicVolume(int volume) {
    d->onDeviceThread([volume] { zuva::ZvDeviceInfo::setRealMicVolume(volume); }, "setting the microphone volume");
}

void ZvMediaWrapper::setSoundVolume(int volume) {
    d->onDeviceThread([volume] { zuva::ZvDeviceInfo::setRealSoundVolume(volume); }, "setting the speaker volume");
}

void ZvMediaWrapper::requestVolumes() {
    d->onDeviceThread(
        [this] {
            // Both volumes are read here on the device thread and captured as plain numbers, so
            // the GUI thread emits them without asking the sound server itself.
            const int mic = getMicVolume();
            const int sound = getSoundVolume();
            d->toGuiThread([this, mic, sound] { emit volumesRead(mic, sound); });
        },
        "reading the volumes");
}

void ZvMediaWrapper::requestSoundListName() {
    d->onDeviceThread(
        [this] {
            const QStringList names = getSoundListName();
            d->toGuiThread([this, names] { emit soundListRead(names); });
        },
        "reading the speaker names");
}

void ZvMediaWrapper::startSpeed() { zuva::ZvMediaSdk::getInstance()->startSpead(); }

void ZvMediaWrapper::startSpeed(QObject* receiver, std::function<void(int loss, int time)> done) {
    // The callback keeps a guarded pointer instead of the bare receiver, because the result can
    // arrive after the receiver is deleted.
    const QPointer<QObject> guard(receiver);
    zuva::ZvMediaSdk::getInstance()->startSpead([this, guard, done = std::move(done)](int loss, int rtt) {
        d->toGuiThread([guard, done, loss, rtt] {
            // Tested when the handed-over call runs, not when the result comes in, so a receiver
            // deleted between the two is skipped too.
            if (guard) done(loss, rtt);
        });
    });
}

QStringList ZvMediaWrapper::getSoundListName() {
    QStringList names;
    for (const zuva::ZvDeviceInfo& speaker : zuva::ZvMediaSdk::getSoundList())
        names << QString::fromStdString(speaker.deviceName());
    return names;
}

void ZvMediaWrapper::decodeShownSlotsOnly(bool on) { d->decodeShownSlotsOnly(on); }

void ZvMediaWrapper::startPublish() { d->startPublish(); }

void ZvMediaWrapper::stopPublish() { d->stopPublish(); }

void ZvMediaWrapper::startVideoPublish() { d->startVideoPublish(); }

void ZvMediaWrapper::stopVideoPublish() { d->stopVideoPublish(); }

void ZvMediaWrapper::setYuvData(QByteArray data, int width, int height) { d->setYuvData(data, width, height); }

void ZvMediaWrapper::setPcmData(QByteArray data, int channels, int sampleRate, int bitsPerSample) {
    d->setPcmData(data, channels, sampleRate, bitsPerSample);
}

QString ZvMediaWrapper::startLocaleCamera(int index, int w, int h, int fps) {
    return d->startLocaleCamera(index, w, h, fps);
}

void ZvMediaWrapper::stopLocalCamera(QString id) { d->stopLocalCamera(id); }
