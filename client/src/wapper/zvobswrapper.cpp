#include "wapper/zvobswrapper.h"

#include <QDebug>

#include "wapper/apiwrapper.h"
#include "wapper/zvmediawrapper.h"
#include "zvobs/zvobsrecorder.h"

ZvObsWrapper::ZvObsWrapper(QObject* parent) : QObject(parent), m_recorder(new ZvObsRecorder(this)) {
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
    if (ApiWrapper::instance()->isLoginAsTeacher()) {
        m_recorder->stopWholeStream();
        return;
    }
    QMetaObject::invokeMethod(this, "startRecord", Qt::QueuedConnection);
}

void ZvObsWrapper::stop() {
    if (ApiWrapper::instance()->isLoginAsTeacher()) {
        m_recorder->stopWholeStream();
        return;
    }
    QMetaObject::invokeMethod(m_recorder, "stopRecorde", Qt::QueuedConnection);
}

void ZvObsWrapper::startRecord() {}
