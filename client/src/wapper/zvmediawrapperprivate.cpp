#include "wapper/zvmediawrapperprivate.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "common/serverconfig.h"
#include "login/zvsdklogininfo.h"
#include "settings/devicesettings.h"
#include "wapper/streamprofile.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "zvlog/zvlog.h"
#include "zvmediasdk.h"

namespace {

using Slot = MediaStreamSlots::Slot;

// Device kinds of a device notice.
constexpr int kMicrophone = 1;
constexpr int kSpeaker = 2;
constexpr int kCamera = 3;

QString textOf(const std::string& text) { return QString::fromStdString(text); }

zuva::ZvMediaSdk* sdk() { return zuva::ZvMediaSdk::getInstance(); }

bool isIndexInto(int index, size_t size) { return index >= 0 && size_t(index) < size; }

}  // namespace

ZvMediaWrapperPrivate::ZvMediaWrapperPrivate(ZvMediaWrapper* facade, const Timings& timings)
    : QObject(facade),
      q(facade),
      m_timings(timings),
      m_alarmLog(MediaLogFile::runPath(ZvLog::clientLogFolder(), "mediaAlarm.log")),
      m_mediaLog(MediaLogFile::runPath(ZvLog::clientLogFolder(), "media.log")) {
    const ServerConfig config;
    sdk()->setServerAddr(config.mediaUrl().toStdString());
    sdk()->initSdk(config.mediaNamespace().toStdString());
    sdk()->addMediaListener(this);
    makeChosenSpeakerDefaultWhenReady();
}

void ZvMediaWrapperPrivate::makeChosenSpeakerDefaultWhenReady() {
    // The device lists wait for the engine; asking before it is up would hold the GUI thread.
    if (!sdk()->isInitFinished()) {
        QTimer::singleShot(m_timings.engineCheckIntervalMs, this,
                           &ZvMediaWrapperPrivate::makeChosenSpeakerDefaultWhenReady);
        return;
    }
    DeviceSettings(QString{}).setDefaultSound();
}

MediaStreamSlots::Login ZvMediaWrapperPrivate::currentLogin() const {
    const ZvSdkLoginInfo* login = ZvSignalWrapper::instance()->getLoginInfo();
    if (login && login->isLoginAsTeacher()) return MediaStreamSlots::Login::Teacher;
    if (login && login->isLoginAsStudent()) return MediaStreamSlots::Login::Student;
    return MediaStreamSlots::Login::Other;
}

MediaStreamSlots::Slot ZvMediaWrapperPrivate::ownSlot(bool main) const {
    if (currentLogin() == MediaStreamSlots::Login::Teacher)
        return main ? MediaStreamSlots::TeacherMain : MediaStreamSlots::TeacherFace;
    return main ? MediaStreamSlots::StudentMain : MediaStreamSlots::StudentFace;
}

// ---- SDK callbacks (SDK threads): copy, then hand over ----

void ZvMediaWrapperPrivate::onStreamCreate(const std::string& streamId, const zuva::Stream& stream) {
    const QString id = textOf(streamId);
    const QString info = textOf(stream.getStreamInfo());
    const QString address = textOf(stream.getIp());
    const int role = stream.role();
    const int contentType = stream.getContentType();
    m_handOver.post([this, id, info, address, role, contentType] { announce(id, info, address, role, contentType); });
}

void ZvMediaWrapperPrivate::onStreamDestory(const std::string& mediaId) {
    const QString id = textOf(mediaId);
    m_handOver.post([this, id] { deliverDestroy(id); });
}

void ZvMediaWrapperPrivate::onStreamResult(const std::string& mediaId, bool success, const std::string& error,
                                           int code) {
    const QString id = textOf(mediaId);
    const QString text = textOf(error);
    m_handOver.post([this, id, success, text, code] { deliverResult(id, success, text, code); });
}

void ZvMediaWrapperPrivate::onYuvData(const std::string& mediaId, unsigned char* data, int length, int width,
                                      int height) {
    const qint64 required = VideoFrame::requiredSize(width, height);
    if (!data || required <= 0 || length < required) {
        qWarning() << "frame dropped:" << mediaId.c_str() << width << "x" << height << "in" << length << "bytes";
        return;
    }
    // The one copy of the frame; the views share it from here on.
    const QByteArray bytes(reinterpret_cast<const char*>(data), length);
    const QString id = textOf(mediaId);
    m_handOver.post([this, id, bytes, width, height] { processYuvData(id, bytes, width, height); });
}

void ZvMediaWrapperPrivate::mediaDisconnect(const std::string& mediaId) {
    qDebug() << "media disconnected" << mediaId.c_str();
}

void ZvMediaWrapperPrivate::mediaConnect(const std::string& mediaId) {
    qDebug() << "media connected" << mediaId.c_str();
}

void ZvMediaWrapperPrivate::mediaLocalPcm(unsigned char* data, int length, int channels, int sampleRate) {
    if (!data || length <= 0) return;
    const QByteArray pcm(reinterpret_cast<const char*>(data), length);
    m_handOver.post([this, pcm, channels, sampleRate] { emit q->outLocalPcm(pcm, channels, sampleRate); });
}

void ZvMediaWrapperPrivate::mediaRemotePcm(unsigned char* data, int length, int channels, int sampleRate) {
    if (!data || length <= 0) return;
    const QByteArray pcm(reinterpret_cast<const char*>(data), length);
    m_handOver.post([this, pcm, channels, sampleRate] { emit q->outRemotePcm(pcm, channels, sampleRate); });
}

void ZvMediaWrapperPrivate::mediaBandwidth(long upload, long download) {
    m_handOver.post([this, upload, download] { emit q->bandWidthChanged(upload, download); });
}

void ZvMediaWrapperPrivate::mediaAlarmLog(int level, int code, const std::string& text) {
    m_alarmLog.writeLine(MediaLogFile::alarmLine(level, code, textOf(text)));
}

void ZvMediaWrapperPrivate::mediaLog(int level, const std::string& file, int line, const std::string& function,
                                     const std::string& message) {
    m_mediaLog.writeLine(MediaLogFile::mediaLine(level, textOf(file), line, textOf(function), textOf(message)));
}

void ZvMediaWrapperPrivate::mediaSpeedFinished(int loss, int rtt) {
    m_handOver.post([this, loss, rtt] { emit q->speedResult(loss, rtt); });
}

void ZvMediaWrapperPrivate::mediaUseDeviceChanged(int kind, bool inserted, const std::string&) {
    m_handOver.post([this, kind, inserted] {
        if (kind == kMicrophone) emit q->usedMicChanged(inserted);
        if (kind == kSpeaker) emit q->usedSpeakerChanged(inserted);
        if (kind == kCamera) emit q->usedCameraChanged(inserted);
    });
}

// ---- GUI thread: slots and signals ----

void ZvMediaWrapperPrivate::announce(const QString& id, const QString& info, const QString& address, int role,
                                     int contentType) {
    qDebug() << "onStreamCreate" << id << info << address;
    const MediaStreamSlots::Announcement what = m_slots.announce(id, role, contentType, currentLogin());
    if (what.pcmCapture) sdk()->setPcmCapture(id.toStdString(), true);
    if (what.play) sdk()->startPlay(id.toStdString(), zuva::ZvMediaProfile());
}

void ZvMediaWrapperPrivate::deliverDestroy(const QString& id) {
    qDebug() << "onStreamDestory" << id << m_slots.id(MediaStreamSlots::TeacherFace)
             << m_slots.id(MediaStreamSlots::TeacherMain) << m_slots.id(MediaStreamSlots::StudentFace)
             << m_slots.id(MediaStreamSlots::StudentMain);
    switch (m_slots.destroyedSlot(id)) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceDestroy();
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainDestroy();
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceDestroy();
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainDestroy();
            break;
        case MediaStreamSlots::Video:
            emit q->videoDestroy();
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->classteaFaceDestory();
            break;
        default:
            emit q->otherVideoDestroy(id);
            break;
    }
}

void ZvMediaWrapperPrivate::deliverResult(const QString& id, bool success, const QString& error, int code) {
    qDebug() << "onStreamResult" << id << code << error;
    const Slot slot = m_slots.deliverySlot(id, currentLogin());
    switch (slot) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceResult(success, error, code);
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainResult(success, error, code);
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceResult(success, error, code);
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainResult(success, error, code);
            break;
        case MediaStreamSlots::Video:
            emit q->videoResult(success, error, code);
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->classteaFaceResult(success, error, code);
            break;
        default:
            emit q->otherVideoResult(id, success, error, code);
            break;
    }
    emit resultDelivered(slot, id);
}

void ZvMediaWrapperPrivate::processYuvData(QString id, QByteArray frame, int width, int height) {
    const VideoFrame picture(frame, width, height);
    if (!picture.isValid()) {
        qWarning() << "frame dropped:" << id << width << "x" << height << "in" << frame.size() << "bytes";
        return;
    }
    switch (m_slots.deliverySlot(id, currentLogin())) {
        case MediaStreamSlots::TeacherFace:
            emit q->teacherFaceFrame(picture);
            break;
        case MediaStreamSlots::TeacherMain:
            emit q->teacherMainFrame(picture);
            break;
        case MediaStreamSlots::StudentFace:
            emit q->studentFaceFrame(picture);
            break;
        case MediaStreamSlots::StudentMain:
            emit q->studentMainFrame(picture);
            break;
        case MediaStreamSlots::Video:
            emit q->videoFrame(picture);
            break;
        case MediaStreamSlots::ClassteaFace:
            emit q->calssteaFaceFrame(picture);
            break;
        default:
            emit q->otherVideoFrame(id, picture);
            break;
    }
}

// ---- GUI thread: operations ----

void ZvMediaWrapperPrivate::publishAndWait(const zuva::ZvMediaProfile& profile, Slot slot) {
    const QString id = QString::fromStdString(sdk()->startPublish(profile));
    m_slots.set(slot, id);
    QEventLoop loop;
    // The result may come under the slot or, when it overtook the id, as a result of that id.
    connect(this, &ZvMediaWrapperPrivate::resultDelivered, &loop, [&](int resultSlot, const QString& resultId) {
        if (resultSlot == slot || (!id.isEmpty() && resultId == id)) loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &loop, [&] {
        qWarning() << "no result for publish" << id << "after" << timeout.interval() << "ms";
        loop.quit();
    });
    timeout.start(m_timings.publishResultWaitMs);
    loop.exec();
}

void ZvMediaWrapperPrivate::startPublish() {
    std::vector<zuva::ZvDeviceInfo> cameras;
    std::vector<zuva::ZvDeviceInfo> mics;
    int face = -1;
    int main = -1;
    int mic = -1;
    {
        DeviceSettings settings(QString{});
        cameras = zuva::ZvMediaSdk::getCameraList();
        mics = zuva::ZvMediaSdk::getMicList();
        face = settings.getFaceCamera(true);
        main = settings.getMainCamera(true);
        mic = settings.getMic(true);
    }
    qDebug() << "check return index is" << face << main << mic;
    if (!isIndexInto(mic, mics.size())) return;
    const bool faceValid = isIndexInto(face, cameras.size());
    const bool separateMain = isIndexInto(main, cameras.size()) && main != face;

    if (separateMain) {
        // The main stream carries the microphone.
        zuva::ZvMediaProfile profile = StreamProfile::getMainProfile();
        profile.setCameraInfo(cameras[size_t(main)]);
        profile.setMicInfo(mics[size_t(mic)]);
        publishAndWait(profile, ownSlot(true));
        if (!faceValid) return;
    }
    zuva::ZvMediaProfile profile = StreamProfile::getFaceProfile();
    if (faceValid) profile.setCameraInfo(cameras[size_t(face)]);
    if (separateMain) {
        profile.setMediaType(zuva::MediaType_Video);
    } else {
        profile.setMicInfo(mics[size_t(mic)]);
        if (!faceValid) profile.setMediaType(zuva::MediaType_Audio);
    }
    publishAndWait(profile, ownSlot(false));
}

void ZvMediaWrapperPrivate::stopPublishStream(Slot slot) {
    const QString id = m_slots.id(slot);
    if (id.isEmpty()) return;
    const std::string mediaId = id.toStdString();
    sdk()->stopPublish(mediaId);
    const int waits = BoundedPoll(m_timings.stopPollIntervalMs, m_timings.stopPollLimit).run([&] {
        return sdk()->isPublishing(mediaId);
    });
    if (waits >= m_timings.stopPollLimit) qWarning() << "publish" << id << "still running after" << waits << "checks";
    m_slots.clear(slot, id);
}

void ZvMediaWrapperPrivate::stopPublish() {
    stopPublishStream(ownSlot(false));
    stopPublishStream(ownSlot(true));
}

void ZvMediaWrapperPrivate::startVideoPublish() {
    if (!m_slots.id(MediaStreamSlots::Video).isEmpty()) return;
    if (currentLogin() != MediaStreamSlots::Login::Teacher) return;
    m_slots.set(MediaStreamSlots::Video, QString::fromStdString(sdk()->startPublish(StreamProfile::getVideoProfile())));
}

void ZvMediaWrapperPrivate::stopVideoPublish() {
    if (currentLogin() != MediaStreamSlots::Login::Teacher) return;
    stopPublishStream(MediaStreamSlots::Video);
}

void ZvMediaWrapperPrivate::setYuvData(const QByteArray& frame, int width, int height) {
    const QString id = m_slots.id(MediaStreamSlots::Video);
    if (id.isEmpty()) return;
    if (frame.size() < VideoFrame::requiredSize(width, height)) {
        qWarning() << "extra video frame dropped:" << width << "x" << height << "in" << frame.size() << "bytes";
        return;
    }
    sdk()->setYuvData(id.toStdString(), reinterpret_cast<const unsigned char*>(frame.constData()), width, height);
}

void ZvMediaWrapperPrivate::setPcmData(const QByteArray& pcm, int channels, int sampleRate, int bitsPerSample) {
    sdk()->putPcmToMix(reinterpret_cast<const unsigned char*>(pcm.constData()), pcm.size(), channels, sampleRate,
                       bitsPerSample);
}

QString ZvMediaWrapperPrivate::startLocaleCamera(int index, int width, int height, int fps) {
    const std::vector<zuva::ZvDeviceInfo> cameras = zuva::ZvMediaSdk::getCameraList();
    if (!isIndexInto(index, cameras.size())) return QString();
    zuva::ZvMediaProfile profile;
    profile.setCameraInfo(cameras[size_t(index)]);
    profile.setVideoWidth(width);
    profile.setVideoHeight(height);
    profile.setFps(fps);
    return QString::fromStdString(sdk()->startLocaleCamera(profile));
}

void ZvMediaWrapperPrivate::stopLocalCamera(const QString& id) {
    const std::string previewId = id.toStdString();
    sdk()->stopLocaleCamera(previewId);
    // Bounded like the publish stop, in steps of its own.
    BoundedPoll(m_timings.cameraStopPollIntervalMs, m_timings.cameraStopPollLimit).run([&] {
        return sdk()->isPublishing(previewId);
    });
}
