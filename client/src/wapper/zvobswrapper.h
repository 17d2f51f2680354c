#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "zvobs/zvobsrecorder.h"

// The classroom window as a recording sees it: the screen that shows it, its native id and title.
struct RecordWindow {
    int screen = 0;
    quintptr id = 0;
    QString title;
};

// The classroom's link to the recorder: feeds it the local microphone sound of the media bridge, starts
// and stops recordings, and passes the recorder's outcome on as its own signals.
// A recording is made of the screen that shows the classroom window into the file its owner handed
// over (the recording bar); a bridge given no file (the student's automatic recording, uploaded
// without the student acting) records the classroom window alone into a file of its own below the
// client's "record" folder.
class ZvObsWrapper : public QObject {
    Q_OBJECT
public:
    // The name under which the microphone's sound reaches the recorder.
    static constexpr const char* kLocalAudioSource = "localeAudio";
    // The id text the recorder sends with its start commands.
    static constexpr const char* kMacId = "[ZvClient]";
    static constexpr int kRecordWidth = 1280;
    static constexpr int kRecordHeight = 720;
    static constexpr int kRecordLevel = 1;

    explicit ZvObsWrapper(QObject* parent = nullptr, const ZvObsRecorderSetup& setup = ZvObsRecorderSetup());

    void start();
    void stop();

    // The file the next recording writes; taken by that start.
    void setRecordFile(const QString& file) { m_recordFile = file; }
    // Asked at each start: the classroom window as it is then.
    void setRecordWindow(const std::function<RecordWindow()>& window) { m_window = window; }
    // The course named in the files this bridge names itself.
    void setCourseName(const QString& name) { m_courseName = name; }

    ZvObsRecorder* recorder() const { return m_recorder; }
    // The file of the last recording started.
    QString lastRecordFile() const { return m_lastRecordFile; }

public slots:
    // Queued by start().
    void startRecord();

signals:
    void successed();
    void failed(QString error);
    void uploadPending();

private:
    void onLocalPcm(const QByteArray& data, int channels, int sampleRate);

    ZvObsRecorder* const m_recorder;
    QString m_recordFile;
    QString m_lastRecordFile;
    QString m_courseName;
    std::function<RecordWindow()> m_window;
};
