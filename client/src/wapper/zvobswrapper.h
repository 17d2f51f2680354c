#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class ZvObsRecorder;

// The classroom's link to the recorder: feeds it the local microphone sound of the media bridge, starts
// and stops by the user's role, and passes the recorder's outcome on as its own signals.
class ZvObsWrapper : public QObject {
    Q_OBJECT
public:
    // The name under which the microphone's sound reaches the recorder.
    static constexpr const char* kLocalAudioSource = "localeAudio";
    // The id text the recorder sends with its start commands.
    static constexpr const char* kMacId = "[ZvClient]";

    explicit ZvObsWrapper(QObject* parent = nullptr);

    void start();
    void stop();

    ZvObsRecorder* recorder() const { return m_recorder; }

public slots:
    // Queued by start() for a student; it has nothing to do.
    void startRecord();

signals:
    void successed();
    void failed(QString error);
    void uploadPending();

private:
    void onLocalPcm(const QByteArray& data, int channels, int sampleRate);

    ZvObsRecorder* const m_recorder;
};
