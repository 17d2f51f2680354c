// The client's side of the recorder program for its tests: the program started as our child with a
// fresh channel, commands sent as frames on new sockets, replies taken on the reply channel (each
// answered with "ack"), and packets written into the shared-memory channel.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "recorderlink/zvsharewirtethread.h"

namespace zvrecordertest {

// Processes Qt events until `condition` holds or `limitMs` (scaled by ZV_TEST_TIME_SCALE) passed.
bool pumpUntil(const std::function<bool()>& condition, long long limitMs);

// The client's writer of the shared-memory channel, writing for `key` once this returns.
bool startWriter(ZvShareWirteThread& writer, const QString& key);

// 10 ms blocks of 48 kHz stereo sine tones, one source per name, paced in real time on a thread.
class ToneFeeder {
public:
    struct Tone {
        QString name;
        double frequency;
    };
    ToneFeeder(ZvShareWirteThread& writer, const std::vector<Tone>& tones);
    ~ToneFeeder();  // stops and sends each source's end marker
    ToneFeeder(const ToneFeeder&) = delete;
    ToneFeeder& operator=(const ToneFeeder&) = delete;

private:
    ZvShareWirteThread& writer_;
    std::vector<Tone> tones_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class RecorderPeer {
public:
    RecorderPeer();
    ~RecorderPeer();  // kills a recorder still running
    RecorderPeer(const RecorderPeer&) = delete;
    RecorderPeer& operator=(const RecorderPeer&) = delete;

    // Starts the program with the channel, the "alive" period and further environment entries; a bench
    // may name another build of the program.
    bool start(int aliveMs = 10000, const QProcessEnvironment& extra = QProcessEnvironment(),
               const QString& program = QString());
    // Waits until the program listens for commands.
    bool waitListening(long long limitMs = 30000);
    void command(const QJsonObject& command);

    // The replies so far, in order.
    const QList<QJsonObject>& replies() const { return replies_; }
    // Waits for a reply with that action (and type, when given); it is returned in `found`.
    bool waitReply(const QString& action, const QString& type, long long limitMs, QJsonObject* found = nullptr);
    bool waitExit(long long limitMs);
    int exitCode() const { return process_.exitCode(); }
    QProcess& process() { return process_; }
    QString channelBase() const { return base_; }
    // A share key of our own for this peer.
    QString shareKey() const { return QStringLiteral("zvRecordeShare%1_%2").arg(base_.left(8)).arg(getpidText()); }
    // The program's standard error so far.
    QByteArray log() const { return log_; }

private:
    static QString getpidText();
    void onConnection();

    QString base_;
    QLocalServer server_;
    QProcess process_;
    QList<QJsonObject> replies_;
    QByteArray log_;
};

// The record start command for a desktop (index >= 0) or a window title (index < 0); its logo is
// "config/ovlogo.png" below `applicationFolder`.
QJsonObject recordStart(const QString& path, const QString& shareKey, int desktop, const QString& title = QString(),
                        const QString& applicationFolder = QStringLiteral("/nonexistent"));

}  // namespace zvrecordertest
