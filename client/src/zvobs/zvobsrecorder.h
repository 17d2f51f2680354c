#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The client's handle on the outside recorder program. Nothing in the client starts a recording or a
// stream yet, so this one stays idle: audio blocks are dropped, stops return at once and no outcome
// is ever signalled. It notes every call it gets, in order, so its users can be checked; audio blocks,
// which come fifty times a second for as long as the client runs, are only counted.
class ZvObsRecorder : public QObject {
    Q_OBJECT
public:
    explicit ZvObsRecorder(QObject* parent = nullptr);

    // One block of PCM of the named source; `fromEngine` and `engineAudio` describe capture-engine
    // audio (0 and null for the client's own PCM).
    void setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int fromEngine,
                      const void* engineAudio);
    // The id text sent with later start commands.
    void setMacId(const QString& id);
    // Hardware (true) or software encoding for later start commands.
    void setRecordeHard(bool hard);
    // Stops a running stream; returns at once when none runs.
    void stopWholeStream();

    // The calls received so far but audio blocks, one text each ("stopWholeStream()", ...).
    QStringList calls() const { return m_calls; }
    // Audio blocks received, and the last as a call text ("setAudioData(localeAudio, 3840, ...)").
    quint64 audioBlocks() const { return m_audioBlocks; }
    QString lastAudioBlock() const;

public slots:
    // Stops a running recording; returns at once when none runs.
    void stopRecorde();

signals:
    void recordeSuccess();
    void recordUpload(int x);
    void streamSuccess(bool isUdp);
    void recordeFailed(QString error);
    void streamFailed(QString error);

private:
    struct AudioBlock {
        QString name;
        int size = 0;
        int sampleRate = 0;
        int channels = 0;
        int fromEngine = 0;
        bool engineAudio = false;
    };

    QStringList m_calls;
    quint64 m_audioBlocks = 0;
    AudioBlock m_lastAudio;
};
