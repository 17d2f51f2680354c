#include "wapper/zvobswrapper.h"

#include <QDateTime>
#include <QDebug>

#include "common/moption.h"
#include "wapper/apiwrapper.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "zvobs/recordingfilename.h"

namespace {
const char kRecordFolder[] = "/record";
}  // namespace

ZvObsWrapper::ZvObsWrapper(QObject* parent, const ZvObsRecorderSetup& setup)
    : QObject(parent), m_recorder(new ZvObsRecorder(this, setup)) {
    connect(ZvMediaWrapper::instance(), &ZvMediaWrapper::outLocalPcm, this, &ZvObsWrapper::onLocalPcm);
    m_recorder->setRecordeHard(true);
    m_recorder->setMacId(kMacId);
    connect(m_recorder, &ZvObsRecorder::streamFailed, this, &ZvObsWrapper::failed);
    connect(m_recorder, &ZvObsRecorder::streamSuccess, this, [this] { emit successed(); });
    connect(m_recorder, &ZvObsRecorder::recordeFailed, this, [this](const QString& error) {
        qDebug() << "failed";
        emit failed(error);
    });
    connect(m_recorder, &ZvObsRecorder::recordeSuccess, this, [this] {
        qDebug() << "true";
        emit successed();
    });
    connect(m_recorder, &ZvObsRecorder::recordUpload, this, [this] { emit uploadPending(); });
}

void ZvObsWrapper::onLocalPcm(const QByteArray& data, int channels, int sampleRate) {
    m_recorder->setAudioData(kLocalAudioSource, data, sampleRate, channels, 0, nullptr);
}

void ZvObsWrapper::start() {
    // A teacher's stream (none runs in this client) never outlives a new recording.
    if (ApiWrapper::instance()->isLoginAsTeacher()) m_recorder->stopWholeStream();
    QMetaObject::invokeMethod(this, "startRecord", Qt::QueuedConnection);
}

void ZvObsWrapper::stop() {
    if (ApiWrapper::instance()->isLoginAsTeacher()) m_recorder->stopWholeStream();
    QMetaObject::invokeMethod(m_recorder, "stopRecorde", Qt::QueuedConnection);
}

void ZvObsWrapper::startRecord() {
    const QString given = m_recordFile;
    m_recordFile.clear();
    if (m_recorder->isRecording()) {
        qInfo() << "a recording runs already: not started again";
        return;
    }
    const RecordWindow window = m_window ? m_window() : RecordWindow();
    const QSize size(kRecordWidth, kRecordHeight);
    if (!given.isEmpty()) {
        m_lastRecordFile = given;
        m_recorder->startRecord(given, reinterpret_cast<void*>(window.id), window.title, size, kRecordLevel, true,
                                window.screen);
        return;
    }
    const QString file = recordingfile::make(getAppDataPathV2() + kRecordFolder, m_courseName,
                                             ZvSignalWrapper::instance()->peerName(), QDateTime::currentDateTime());
    if (file.isEmpty()) {
        emit failed(tr("recording folder cannot be made"));
        return;
    }
    m_lastRecordFile = file;
    // Only the classroom window: the student does not see this recording start or go up.
    m_recorder->startRecord(file, reinterpret_cast<void*>(window.id), window.title, size, kRecordLevel, false, 0);
}
