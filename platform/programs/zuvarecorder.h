// ZuVa_Recorder's control: takes the client's commands on the command channel and the packets of
// the shared-memory channel, runs one recording at a time through the capture engine and answers on
// the reply channel ("success", "error", and "alive" while a job runs).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QLocalServer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "recorderlink/recorderprotocol.h"
#include "recorderlink/zvsharereadthread.h"
#include "zuvarecorderengine.h"

namespace zvrecorder {

// Behaviours for tests, read from the environment.
struct TestControls {
    enum class Replies { Normal, Error, None };
    Replies replies = Replies::Normal;
    int replyDelayMs = 0;
    bool noHeartbeat = false;
    int exitCode = -1;  // exit with it right after the first "success" (-1: no)
    bool noFile = false;
    bool noListen = false;
    QString journal;

    static TestControls fromEnvironment();
};

class Recorder : public QObject {
    Q_OBJECT
public:
    // `channelBase`: N of the channel names; `aliveMs`: period of "alive" while a job runs.
    Recorder(const QString& channelBase, int aliveMs, const TestControls& controls, QObject* parent = nullptr);
    ~Recorder() override;

    // Listens for commands (unless a test control says not to); false when it cannot.
    bool listen();
    // Starts the capture engine; false with a reason.
    bool startEngine(QString* error);
    // Finishes the file of a running recording, then ends the program with `exitCode`.
    void finish(int exitCode);

private:
    enum class Job { Idle, Starting, Running, Stopping };

    void onConnection();
    void onCommandData(QLocalSocket* socket);
    void handleCommand(const QByteArray& text, const char* via);
    void startRecord(const QJsonObject& command);
    void stopRecord();
    void change(const QJsonObject& command);
    void onStarted(int code);
    void onStopped(int code);
    // Runs the oldest report the engine's threads left in reports_.
    Q_INVOKABLE void runReport();
    void onPacket(const QByteArray& packet);

    void reply(const QJsonObject& message);
    void send(const QByteArray& text, bool thenExit);
    void failRecord(const QString& message);

    QString channelBase_;
    TestControls controls_;
    // Before the server: its connections erase their entries when the server deletes them.
    std::map<QObject*, recorder::FrameReader> readers_;  // per command connection
    QLocalServer server_;
    // The engine's start and stop reports, from its own threads, wait here for the main thread: in a
    // queue under a standard mutex, not inside Qt's event, whose locks the thread sanitizer cannot
    // see (it would take what a report carries for a race). Before the engine, which reports until
    // it is destroyed.
    std::mutex reportsMutex_;
    std::deque<std::pair<void (Recorder::*)(int), int>> reports_;
    RecorderEngine engine_;
    ZvShareReadThread channel_;
    QString channelKey_;
    QTimer alive_;
    QFile journalFile_;
    Job job_ = Job::Idle;
    bool engineStarted_ = false;
    bool firstSuccessSent_ = false;
    bool finishing_ = false;
    int finishCode_ = 0;
    QTimer finishGuard_;
};

}  // namespace zvrecorder
