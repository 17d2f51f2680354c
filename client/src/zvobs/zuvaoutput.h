#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "recorderlink/recorderprotocol.h"

class QLocalServer;
class QLocalSocket;
class QTimer;
class ZvShareWirteThread;
struct obs_source_audio;
struct obs_encoder;
struct obs_output;
struct obs_service;
struct calldata;

// The periods of ZuvaOutput (outside the class so it can be a default argument there).
struct ZuvaOutputTimings {
    // The recording file must exist this long after a start.
    int fileCheckMs = 180000;
    // Re-send period of a record start to a recorder that runs already.
    int recordResendMs = 2000;
    // Re-send period after the program started, and of a stream start to a running recorder.
    int resendMs = 3000;
    // A record start to a running recorder goes out this much later.
    int recordDelayedSendMs = 1000;
    // A stream start to a running recorder, and the program's message list, go out this much later.
    int delayedSendMs = 500;
    // A running job with no reply for this long means the recorder hangs.
    int keepAliveMs = 60000;
    int watchdogMs = 2000;
    // Pause after a stop command before the next step.
    int stopWaitMs = 500;
    // A recorder told to end (SIGTERM) is killed after this long.
    int killWaitMs = 5000;
    // A reply frame whose bytes stop coming is handed on as far as it arrived after this long.
    int replyStallMs = 2000;
    // A start left unanswered this long is given up: failure, then stop.
    int resendGiveUpMs = 30000;
    // A recorder left behind by a destroyed controller is killed after this long; one told to quit
    // that still runs after this long is ended.
    int keeperKillMs = 30000;
};

// How the client records and streams. The recorder side (true) drives the outside recorder program
// ZuVa_Recorder: it starts it, sends it commands on local sockets, takes its replies on a channel of
// its own and hands it audio through the shared-memory channel. The engine side (false) records in
// process with the capture engine's own encoders and file output.
// Nothing here waits on the GUI thread: the recorder's stops, its end and the delayed sends continue
// from timers bound to this object.
class ZuvaOutput : public QObject {
    Q_OBJECT
public:
    using Timings = ZuvaOutputTimings;

    static const QString back;

    // `channelFolder`: the folder whose digest names the channels to the recorder (the client's
    // profile folder; the program's folder when empty).
    explicit ZuvaOutput(bool recorderSide, const Timings& timings = Timings(), const QString& channelFolder = QString(),
                        QObject* parent = nullptr);
    ~ZuvaOutput() override;

    // The recorder program (application folder + "/ZuVa_Recorder" unless set) and entries added to
    // its environment.
    void setProgramPath(const QString& path) { m_programPath = path; }
    void setProgramEnvironment(const QProcessEnvironment& extra) { m_extraEnvironment = extra; }

    bool StartRecording(const QString& path, int level, void* window, const QString& title, const QSize& size,
                        bool desktop, int desktopIndex);
    void startWholeStream(int level, void* window, const QString& title, const QString& addr, const QString& key,
                          bool auth, const QString& user, const QString& passwd, bool desktop, int desktopIndex);
    void StopRecording();
    void stopWholeStream();

    void setRecordeHard(bool hard) { recordeHard = hard; }
    void setMacId(const QString& id) { macId = id; }
    void setMicUuid(const QString& id) { micUuid = id; }
    void setOffset(int left, int right, int top, int bottom, bool isRelative);

    void changeMic(const QString& id);
    void changeSound(const QString& id);
    void changeWidget(void* window);
    void changeDesktop(int desktop, bool isOffset);
    void changeGame(const QString& title);
    void removeAudio(const QString& key);
    void updateOffset(int left, int right, int top, int bottom, bool isRelative);
    void updateDesktopOffset(int left, int right, int top, int bottom, bool isRelative);
    void sendMsg();

    void setAudioData(const QString& name, const QByteArray& data, int sampleRate, int channels, int third,
                      quint64 timestamp, const obs_source_audio* audio);
    void sendPipAction(const QByteArray& json);
    void sendAction(const QString& name, const QByteArray& data);
    void sendNoBlockMessage(const QString& text);
    bool sendMessage(const QString& text, int timeout);
    bool isCanSend() const { return recordRunning || streamRunning; }
    // Calls `then` once `ms` have passed, unless this object is gone by then (never waits).
    void mSleep(int ms, const std::function<void()>& then = {});
    void killProcess();

    // Engine side.
    void init();
    void initEncoder();
    void SetupOutput();
    bool RecordingActive() const;
    void destroyedEncoder();
    void updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                           const QString& username, const QString& password);
    bool StartStreaming();
    void StopStreaming();
    void ForceStopStreaming();
    bool StreamingActive() const;
    void updateStreamEncoder();

    // State, for the owner's checks.
    bool recorderSide() const { return m_recorderSide; }
    QString channelBase() const { return m_channelBase; }
    QString replyServerName() const;
    QString currentShareKey() const { return shareKey; }
    qint64 recorderPid() const;
    bool recordIsRequested() const { return recordRequested; }
    bool streamIsRequested() const { return streamRequested; }
    bool recordIsRunning() const { return recordRunning; }
    int currentLevel() const { return level; }
    bool isRecorderMode() const { return recorderMode; }
    obs_encoder* recordVideoEncoderHandle() const { return recordVideoEncoder; }
    obs_encoder* recordAudioEncoderHandle() const { return recordAudioEncoder; }
    obs_output* fileOutputHandle() const { return fileOutput; }

signals:
    void recordeFailed(QString error = QString());
    void streamFailed(QString error);
    void recordeSuccess();
    void streamSuccess(bool isUdp);
    void recordeFinished();
    void streamFinished();
    void streamInfo(QString info);
    void rtmpStatus(QByteArray data);
    void recoedFinshed(int);

public slots:
    void onRecorderResult(int type, int code);
    void onFinished(int exitCode);
    void onReadyReadStandardError();
    void onReadyRead();
    void onErrorOccurred(QProcess::ProcessError error);
    void onCheckRecordeFile();
    void onStateChanged(QProcess::ProcessState newState);
    void onStarted();
    void receiveConnection();
    void onReadReady();
    void onBytesWritten(qint64 bytes);
    void onSocketConnect();
    void onSocketBytesWritten(qint64 bytes);
    void onKeepTimeout();
    void obsfailed();
    void onReadReadyData(QByteArray data);
    void onReadFailed();

private:
    void sendOrKeep(const QJsonObject& command);
    struct DeferredRecordStart {
        QString path;
        int level = 0;
        void* window = nullptr;
        QString title;
        QSize size;
        bool desktop = false;
        int desktopIndex = 0;
    };
    struct DeferredStreamStart {
        int level = 0;
        void* window = nullptr;
        QString title, addr, key;
        bool auth = false;
        QString user, passwd;
        bool desktop = false;
        int desktopIndex = 0;
    };

    void listenForReplies();
    void makeProcess(bool watchState);
    QProcessEnvironment programEnvironment() const;
    QString newShareKey();
    recorder::StartSettings startSettings(int jobLevel, const QString& title, bool desktop, int desktopIndex) const;
    void delayedSend(int ms, const QString& text);
    void sendActionCommand(const QJsonObject& command);
    void handleReply(const QByteArray& payload);
    void readReplies(QLocalSocket* socket);
    void onReplyStalled(QLocalSocket* socket);
    void releaseWhenAcked(QLocalSocket* socket);
    void onResendTick(bool stream);
    void failRequested(const QString& text);
    void finishRecordStop();
    void guardQuit();
    void handOverProcess();
    QString logged(const QString& text) const;

    bool engineStartRecording(const QString& path);
    void engineStopRecording();
    void connectOutputSignals();
    void disconnectOutputSignals();
    void releaseEngineObjects();
    static void onOutputStart(void* data, calldata* params);
    static void onOutputStop(void* data, calldata* params);

    const bool m_recorderSide;
    const Timings m_timings;
    QString m_channelFolder;
    QString m_channelBase;
    QString m_programPath;
    QProcessEnvironment m_extraEnvironment;
    int m_shareCount = 0;

    QProcess* process = nullptr;
    QLocalServer* replyServer = nullptr;
    QString commandServerName;
    ZvShareWirteThread* shareWriter = nullptr;
    QString shareKey;
    QString macId = QStringLiteral("[ZvClient]");
    QString micUuid;
    bool recordeHard = false;
    int offsetLeft = 0, offsetRight = 0, offsetTop = 0, offsetBottom = 0;
    bool relative = true;
    int level = 1;
    QString recordPath;
    QSize recordSize;
    QString pendingRecordCommand, pendingStreamCommand;
    QStringList pendingChanges;
    bool recorderMode;
    bool recordRequested = false, streamRequested = false;
    bool recordRunning = false, streamRunning = false;
    bool recordStopping = false, streamStopping = false;
    DeferredRecordStart deferredRecordStart;
    DeferredStreamStart deferredStreamStart;
    bool pendingRecordStart = false, pendingStreamStart = false;
    bool destroying = false;
    QTimer* recordFileCheckTimer = nullptr;
    QTimer* recordResendTimer = nullptr;
    QTimer* streamResendTimer = nullptr;
    QTimer* keepAliveTimer = nullptr;
    QTimer* processWatchdogTimer = nullptr;
    QElapsedTimer m_recordAsked, m_streamAsked;
    // The recorder refused the current start (it answers every copy of it).
    bool m_recordRefused = false, m_streamRefused = false;
    // One per reply connection: its bytes so far and the stall timer.
    struct ReplyConnection {
        recorder::FrameReader reader;
        QTimer* stall = nullptr;
        bool release = false;
    };
    std::map<QLocalSocket*, ReplyConnection> m_replies;

    // Engine side.
    QStringList encoderNames;
    obs_encoder* recordVideoEncoder = nullptr;
    obs_encoder* recordAudioEncoder = nullptr;
    obs_output* fileOutput = nullptr;
    obs_encoder* streamVideoEncoder = nullptr;
    obs_encoder* streamAudioEncoder = nullptr;
    obs_output* streamOutput = nullptr;
    obs_service* rtmpService = nullptr;
    obs_output* m_signalOutput = nullptr;
    // Names this object's output in the engine's results (the relay serves every output).
    const quint64 m_outputId;
    std::atomic<bool> recordingActive{false};
    int videoBitrate = 0;
    QString rtmpServer, rtmpKey;
    bool rtmpUseAuth = false;
    QString rtmpUsername, rtmpPassword;
    bool streamSetUp = false;
};

static_assert(ZuvaOutput::Timings{}.fileCheckMs == 180000, "file check after 180 s");
static_assert(ZuvaOutput::Timings{}.recordResendMs == 2000, "record start re-sent every 2 s");
static_assert(ZuvaOutput::Timings{}.resendMs == 3000, "starts re-sent every 3 s");
static_assert(ZuvaOutput::Timings{}.recordDelayedSendMs == 1000, "record start sent after 1 s");
static_assert(ZuvaOutput::Timings{}.delayedSendMs == 500, "stream start and messages sent after 500 ms");
static_assert(ZuvaOutput::Timings{}.keepAliveMs == 60000, "recorder silent for 60 s hangs");
static_assert(ZuvaOutput::Timings{}.watchdogMs == 2000, "watchdog every 2 s");
static_assert(ZuvaOutput::Timings{}.stopWaitMs == 500, "500 ms after a stop");
static_assert(ZuvaOutput::Timings{}.killWaitMs == 5000, "killed 5 s after SIGTERM");
static_assert(ZuvaOutput::Timings{}.replyStallMs == 2000, "stalled reply handed on after 2 s");
static_assert(ZuvaOutput::Timings{}.resendGiveUpMs == 30000, "unanswered start given up after 30 s");
static_assert(ZuvaOutput::Timings{}.keeperKillMs == 30000, "orphaned recorder killed after 30 s");
