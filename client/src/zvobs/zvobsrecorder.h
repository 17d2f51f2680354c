#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <memory>

#include "zvobs/zuvaoutput.h"

class QTimer;
struct obs_source_audio;

// The periods of ZvObsRecorder (outside the class so it can be a default argument there).
struct ZvObsRecorderTimings {
    // A silent source is looked at this often.
    int silenceTickMs = 100;
    // A source without a block for longer than this gets its end marker.
    int silenceMs = 200;
    // The spare end-marker timer.
    int spareMs = 200;
};

static_assert(ZvObsRecorderTimings{}.silenceTickMs == 100, "silence looked at every 100 ms");
static_assert(ZvObsRecorderTimings{}.silenceMs == 200, "a source silent for 200 ms ends");
static_assert(ZvObsRecorderTimings{}.spareMs == 200, "spare end marker after 200 ms");

// How a recorder facade is made: its own periods and those of its recorder control, and where the
// recorder program is and how it is started (tests point these at their own folders).
struct ZvObsRecorderSetup {
    ZvObsRecorderTimings timings;
    ZuvaOutputTimings output;
    // The recorder program; empty: ZuVa_Recorder beside the client.
    QString programPath;
    // Entries added to the program's environment.
    QProcessEnvironment environment;
    // The folder whose digest (with this facade's own mark) names the channels to the recorder;
    // empty: the client's profile folder.
    QString channelFolder;
};

// The client's handle on the outside recorder program: forwards starts, stops and settings to its
// recorder control, passes the control's outcomes on, and hands the control the client's audio while
// a recording or a stream is confirmed, stamped by each block's own length. A source that falls
// silent gets an end marker.
class ZvObsRecorder : public QObject {
    Q_OBJECT
public:
    using Timings = ZvObsRecorderTimings;
    using Setup = ZvObsRecorderSetup;

    explicit ZvObsRecorder(QObject* parent = nullptr, const Setup& setup = Setup());
    ~ZvObsRecorder() override;

    // `flag`: record the desktop numbered `extra` rather than the window (`window`, `title`).
    bool startRecord(const QString& path, void* window, const QString& title, const QSize& size, int level, bool flag,
                     int extra);
    void startWholeStream(int level, void* window, const QString& title, const QString& addr, const QString& key,
                          bool auth, const QString& user, const QString& passwd, bool desktop, int desktopIndex);
    void stopWholeStream();

    // One block of PCM of the named source; `fromEngine` with the capture engine's audio record
    // (which carries the stamp), 0 and null for the client's own PCM (16-bit interleaved).
    void setAudioData(const QString& name, const QByteArray& pcm, int sampleRate, int channels, int fromEngine,
                      const void* engineAudio);
    // A block already stamped by the caller, handed on unchanged.
    void setTimeAudioData(const QString& name, const QByteArray& pcm, int a, int b, int c, quint64 stamp);

    void setRecordeHard(bool hard);
    void setMacId(const QString& id);
    void setMicUuid(const QString& id);
    void changeMic(const QString& id);
    void changeSound(const QString& id);
    void setOffset(int left, int right, int top, int bottom, bool relative);
    void updateOffset(int left, int right, int top, int bottom, bool relative);
    void updateDesktopOffset(int left, int right, int top, int bottom, bool relative);
    void updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                           const QString& username, const QString& password);
    void changeWidget(void* window);
    void changeDesktop(int desktop, bool isOffset);
    void changeGame(const QString& title);

    QString addAudioSource();

    // A recording asked and not ended (confirmed or not).
    bool isRecording() const { return m_recordRequested || m_recordActive; }
    bool isRecordActive() const { return m_recordActive; }
    ZuvaOutput* control() const { return m_control; }

signals:
    void recordeSuccess();
    void recordUpload(int x);
    void streamSuccess(bool isUdp);
    void recordeFailed(QString error);
    void streamFailed(QString error);
    void recordeFinished();
    void streamFinished();
    void streamInfo(QString info);
    void rtmpStatus(QByteArray data);

public slots:
    void stopRecorde();
    void onStreamSuccess(bool isUdp);
    void onRecordeSuccess();
    void timerOut(QString name);

private:
    struct Silence {
        QTimer* timer = nullptr;
        quint64 arrival = 0;
    };

    void onControlFailed(bool stream);
    void onSilenceTick(const QString& source);
    void endAudio();
    void sendEndMarker(const QString& source);
    Silence& silenceOf(const QString& name);

    const Timings m_timings;
    ZuvaOutput* m_control;
    bool m_recordRequested = false;
    bool m_streamRequested = false;
    std::unique_ptr<obs_source_audio> m_audio;
    QTimer* m_spareTimer;
    Silence m_localSilence;
    Silence m_remoteSilence;
    bool m_streamActive = false;
    bool m_recordActive = false;
    // Per source: the stamp (ns) of its next block.
    QHash<QString, quint64> m_stamps;
};
