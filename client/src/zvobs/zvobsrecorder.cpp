#include "zvobs/zvobsrecorder.h"

ZvObsRecorder::ZvObsRecorder(QObject* parent) : QObject(parent) {}

void ZvObsRecorder::setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels,
                                 int fromEngine, const void* engineAudio) {
    // Neither recording nor streaming: the block is dropped.
    ++m_audioBlocks;
    m_lastAudio = {name, pcm.size(), sampleRate, channels, fromEngine, engineAudio != nullptr};
}

QString ZvObsRecorder::lastAudioBlock() const {
    if (m_audioBlocks == 0) return QString();
    return QString("setAudioData(%1, %2, %3, %4, %5, %6)")
        .arg(m_lastAudio.name)
        .arg(m_lastAudio.size)
        .arg(m_lastAudio.sampleRate)
        .arg(m_lastAudio.channels)
        .arg(m_lastAudio.fromEngine)
        .arg(m_lastAudio.engineAudio ? "audio" : "null");
}

void ZvObsRecorder::setMacId(const QString& id) { m_calls << QString("setMacId(%1)").arg(id); }

void ZvObsRecorder::setRecordeHard(bool hard) { m_calls << QString("setRecordeHard(%1)").arg(hard ? "true" : "false"); }

void ZvObsRecorder::stopWholeStream() { m_calls << "stopWholeStream()"; }

void ZvObsRecorder::stopRecorde() { m_calls << "stopRecorde()"; }
