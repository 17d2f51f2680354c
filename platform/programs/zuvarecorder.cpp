/*
 * Takes commands from the parent process over a local socket, or as "action" packets from the
 * shared-memory channel, and brings both together in handleCommand. job_ follows the single
 * recording from Idle through Starting, Running and Stopping back to Idle, moved partly by
 * commands and partly by engine reports that runReport delivers on the main thread. Other channel
 * packets carry crop changes or audio for the engine. Replies leave on connections of their own
 * through send. Once finishing_ is set, commands have no effect and the end of the recording ends
 * the program.
 */
#include "zuvarecorder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocalSocket>
#include <cstdio>
#include <cstring>
#include <optional>

#include "recorderlink/recorderprotocol.h"
#include "redact/redact.h"

namespace zvrecorder {

namespace {

// A reply whose "ack" never comes is given up after this long.
constexpr int kReplyGiveUpMs = 10000;
// A file that does not finish within this long after a stop is cut off.
constexpr int kFinishGuardMs = 15000;
const char kNotOffered[] = "streaming is not offered by this recorder";

// Commands and replies are logged with their full text, so each line goes through redactSecrets
// before it is printed.
void logLine(const QString& text) {
    const std::string line = zuva::redactSecrets(text.toStdString());
    std::fprintf(stderr, "%s recorder: %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)),
                 line.c_str());
}

// The peer's pid on a local socket; -1 when unknown.
pid_t peerPid(QLocalSocket* socket) {
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.pid;
}

}  // namespace

TestControls TestControls::fromEnvironment() {
    TestControls controls;
    const QString reply = qEnvironmentVariable(recorder::kTestReplyEnv);
    if (reply == QLatin1String("error")) controls.replies = Replies::Error;
    if (reply == QLatin1String("none")) controls.replies = Replies::None;
    // "delay:250" gives 250 ms; a negative or unreadable number gives 0, which means no delay.
    if (reply.startsWith(QLatin1String("delay:"))) controls.replyDelayMs = qMax(0, reply.mid(6).toInt());
    controls.noHeartbeat = qEnvironmentVariableIntValue(recorder::kTestNoHeartbeatEnv) == 1;
    bool ok = false;
    const int exitCode = qEnvironmentVariable(recorder::kTestExitEnv).toInt(&ok);
    // The ok flag keeps an unset or non-numeric variable at -1, while "0" is a real exit code.
    if (ok) controls.exitCode = exitCode;
    controls.noFile = qEnvironmentVariableIntValue(recorder::kTestNoFileEnv) == 1;
    controls.noListen = qEnvironmentVariableIntValue(recorder::kTestNoListenEnv) == 1;
    controls.journal = qEnvironmentVariable(recorder::kTestJournalEnv);
    return controls;
}

Recorder::Recorder(const QString& channelBase, int aliveMs, const TestControls& controls, QObject* parent)
    : QObject(parent), channelBase_(channelBase), controls_(controls) {
    alive_.setInterval(aliveMs);
    connect(&alive_, &QTimer::timeout, this, [this] { reply(recorder::aliveReply()); });
    connect(&server_, &QLocalServer::newConnection, this, &Recorder::onConnection);
    // Queued, so onPacket runs from this object's event loop whichever thread emits the signal,
    // and can use job_ and the engine without a lock.
    connect(&channel_, &ZvShareReadThread::readReady, this, &Recorder::onPacket, Qt::QueuedConnection);
    finishGuard_.setSingleShot(true);
    finishGuard_.setInterval(kFinishGuardMs);
    // Ends the program without waiting for onStopped any longer; finish starts this timer only
    // when a recording still has to be closed.
    connect(&finishGuard_, &QTimer::timeout, this, [this] {
        logLine(QStringLiteral("the file did not finish in time; ending"));
        QCoreApplication::exit(finishCode_);
    });
    if (!controls_.journal.isEmpty()) {
        journalFile_.setFileName(controls_.journal);
        if (!journalFile_.open(QIODevice::Append | QIODevice::WriteOnly))
            logLine(QStringLiteral("cannot write the journal %1").arg(controls_.journal));
    }
}

Recorder::~Recorder() {
    channel_.stopShare();
    engine_.releaseRecording();
}

bool Recorder::listen() {
    if (controls_.noListen) {
        logLine(QStringLiteral("not listening (test control)"));
        return true;
    }
    const QString name = recorder::commandChannelName(channelBase_);
    // A socket file left by a process that ended abruptly would make listen fail with the name in
    // use.
    QLocalServer::removeServer(name);
    // Limits the socket to the same user, and has to be set before listen to take effect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
        logLine(QStringLiteral("cannot listen on %1: %2").arg(name, server_.errorString()));
        return false;
    }
    logLine(QStringLiteral("listening on %1").arg(name));
    return true;
}

bool Recorder::startEngine(QString* error) {
    engineStarted_ = engine_.startEngine(error);
    return engineStarted_;
}

void Recorder::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Only the program that started us gives commands.
        const pid_t pid = peerPid(socket);
        if (pid != getppid()) {
            logLine(QStringLiteral("command connection of pid %1 refused: not our parent").arg(pid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onCommandData(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // By the time destroyed is emitted the socket part of the object is gone, so the pointer
        // serves only as the map key here.
        connect(socket, &QObject::destroyed, this, [this, socket] { readers_.erase(socket); });
        // Bytes that came before readyRead was connected would otherwise wait until more data
        // arrives.
        onCommandData(socket);
    }
}

void Recorder::onCommandData(QLocalSocket* socket) {
    recorder::FrameReader& reader = readers_[socket];
    reader.append(socket->readAll());
    // One read may bring several frames or only part of one; the connection's own reader keeps
    // what is incomplete for the next call.
    while (std::optional<QByteArray> payload = reader.next()) {
        // The ack confirms receipt only. It is sent before the command runs, and the outcome
        // follows as a separate reply.
        socket->write(recorder::kAck);
        handleCommand(*payload, "socket");
    }
    if (reader.failed()) {
        logLine(QStringLiteral("command frame over %1 bytes: connection dropped").arg(recorder::kMaxFrame));
        socket->abort();
    }
}

void Recorder::handleCommand(const QByteArray& text, const char* via) {
    logLine(QStringLiteral("command (%1): %2").arg(QLatin1String(via), QString::fromUtf8(text)));
    const QJsonObject command = recorder::parseObject(text);
    const QString action = command.value("action").toString();
    const QString type = command.value("type").toString();
    // Keeps a late start from opening a new recording while the program is ending; the command has
    // been logged by now, and acknowledged if it came by socket.
    if (finishing_) return;
    if (action == QLatin1String("start") && type == QLatin1String("stream")) {
        reply(recorder::errorReply(QStringLiteral("stream"), QString::fromLatin1(kNotOffered)));
    } else if (action == QLatin1String("start") && type == QLatin1String("recorde")) {
        startRecord(command);
    } else if (action == QLatin1String("stop")) {
        if (type == QLatin1String("recorde")) stopRecord();
    } else if (action == QLatin1String("quit")) {
        finish(0);
    } else if (action == QLatin1String("changedDevice") || action == QLatin1String("changed") ||
               action == QLatin1String("rmAudio")) {
        change(command);
    }
}

void Recorder::startRecord(const QJsonObject& command) {
    const QString key = command.value("shareKey").toString();
    // A re-sent start names the channel that is read already.
    if (!key.isEmpty() && (key != channelKey_ || !channel_.isRunning())) {
        channelKey_ = key;
        channel_.startShare(key);
    }
    if (controls_.replies == TestControls::Replies::Error) {
        reply(recorder::errorReply(QStringLiteral("recorde"), QStringLiteral("test error")));
        return;
    }
    // The client re-sends a start until it is answered.
    if (job_ == Job::Starting) return;
    // Repeats the success for a client that missed the first one, without touching the running
    // recording.
    if (job_ == Job::Running) {
        reply(recorder::successReply(QStringLiteral("recorde")));
        return;
    }
    if (job_ == Job::Stopping) {
        failRecord(QStringLiteral("the last recording is still being finished"));
        return;
    }
    RecordSettings settings;
    settings.path = recorder::decodedPath(command, "path");
    settings.level = command.value("level").toInt(1);
    // The presence of the key decides, so a command with desktop 0 still records a desktop.
    settings.desktop = command.contains("desktop");
    settings.desktopIndex = command.value("desktop").toInt();
    settings.title = command.value("title").toString();
    settings.crop = Crop{command.value("offsetLeft").toInt(), command.value("offsetRight").toInt(),
                         command.value("offsetTop").toInt(), command.value("offsetBottom").toInt()};
    settings.logoPath = recorder::decodedPath(command, "logoPath");
    if (settings.path.isEmpty()) {
        failRecord(QStringLiteral("no file to record to"));
        return;
    }
    if (controls_.noFile) {
        // Takes the same path as a successful engine start, with replies and heartbeat, but the
        // engine is never asked to record.
        job_ = Job::Starting;
        onStarted(0);
        return;
    }
    if (!engineStarted_) {
        failRecord(QStringLiteral("the capture engine is not running"));
        return;
    }
    // The engine reports until it is destroyed, before this object: a call still queued then is
    // dropped with the object.
    auto queued = [this](void (Recorder::*handler)(int)) {
        return [this, handler](int code) {
            {
                // The lock covers only the queue, so the engine's thread never waits for a handler
                // to run.
                std::lock_guard<std::mutex> lock(reportsMutex_);
                reports_.emplace_back(handler, code);
            }
            // One call is posted for each stored report, so runReport takes just the front one and
            // the order of storing is kept.
            QMetaObject::invokeMethod(this, "runReport", Qt::QueuedConnection);
        };
    };
    QString error;
    job_ = Job::Starting;
    if (!engine_.startRecording(settings, queued(&Recorder::onStarted), queued(&Recorder::onStopped), &error)) {
        // Left at Starting, the job would make every later start return without an answer.
        job_ = Job::Idle;
        failRecord(error);
        return;
    }
    logLine(QStringLiteral("recording to %1").arg(settings.path));
}

void Recorder::failRecord(const QString& message) {
    logLine(QStringLiteral("recording failed: %1").arg(message));
    reply(recorder::errorReply(QStringLiteral("recorde"), message));
}

void Recorder::runReport() {
    std::pair<void (Recorder::*)(int), int> report;
    {
        // The handler runs after this lock is released, so an engine call inside it that reports
        // at once cannot block on the same mutex.
        std::lock_guard<std::mutex> lock(reportsMutex_);
        if (reports_.empty()) return;
        report = reports_.front();
        reports_.pop_front();
    }
    (this->*report.first)(report.second);
}

void Recorder::onStarted(int code) {
    // A start report that arrives after a stop was requested is dropped, so it cannot turn
    // Stopping back into Running or announce a success.
    if (job_ != Job::Starting) return;
    if (code != 0) {
        job_ = Job::Idle;
        engine_.releaseRecording();
        failRecord(QStringLiteral("the recording did not start (%1)").arg(code));
        return;
    }
    job_ = Job::Running;
    if (!controls_.noHeartbeat) alive_.start();
    // True for the first successful start only; later recordings in the same process do not
    // trigger the test exit.
    const bool exitAfter = controls_.exitCode >= 0 && !firstSuccessSent_;
    firstSuccessSent_ = true;
    const QByteArray text = recorder::compact(recorder::successReply(QStringLiteral("recorde")));
    // Handled here and not through reply, because the test exit must still happen when the answer
    // itself is withheld.
    if (controls_.replies == TestControls::Replies::None) {
        logLine(QStringLiteral("reply withheld (test control)"));
        if (exitAfter) finish(controls_.exitCode);
        return;
    }
    if (controls_.replyDelayMs > 0) {
        QTimer::singleShot(controls_.replyDelayMs, this, [this, text, exitAfter] { send(text, exitAfter); });
    } else {
        send(text, exitAfter);
    }
}

void Recorder::stopRecord() {
    // The heartbeat ends as soon as the stop is asked for, not when the file is finished.
    alive_.stop();
    // Starting passes this check, so a recording can be stopped before its start was reported.
    if (job_ == Job::Idle || job_ == Job::Stopping) return;
    // With no recording in the engine, as under the noFile control, no stop report would come to
    // leave Stopping, so the job goes straight to Idle.
    if (!engine_.recording()) {
        job_ = Job::Idle;
        if (finishing_) QCoreApplication::exit(finishCode_);
        return;
    }
    job_ = Job::Stopping;
    engine_.stopRecording();
}

void Recorder::onStopped(int code) {
    // job_ is not checked, so a report that comes without a stop command also returns the job to
    // Idle and ends the heartbeat. The client gets no message about it.
    logLine(QStringLiteral("recording finished (%1)").arg(code));
    // Released off the engine's callback: the output cannot be released from its own signal.
    engine_.releaseRecording();
    job_ = Job::Idle;
    alive_.stop();
    if (finishing_) QCoreApplication::exit(finishCode_);
}

void Recorder::finish(int exitCode) {
    // The first exit code wins: if "quit" arrives while the first success still waits for its ack,
    // the program ends with 0 and the test exit code is ignored.
    if (finishing_) return;
    finishing_ = true;
    finishCode_ = exitCode;
    logLine(QStringLiteral("finishing (exit code %1)").arg(exitCode));
    server_.close();
    channel_.stopShare();
    // Nothing has to be closed in this case, so the exit does not wait for a report.
    if (job_ == Job::Idle || !engine_.recording()) {
        job_ = Job::Idle;
        QCoreApplication::exit(exitCode);
        return;
    }
    // From here the program ends through onStopped or, if that report stays away for 15 seconds,
    // through this timer; both use finishCode_.
    finishGuard_.start();
    // If a stop is already under way, its report will end the program, so the engine is not asked
    // a second time.
    if (job_ != Job::Stopping) {
        job_ = Job::Stopping;
        engine_.stopRecording();
    }
}

// Applies a change to the engine whatever the state of job_, and sends no reply; a failed switch
// shows only in the log, and only if the engine gave a reason. A "changed" command that holds both
// desktop and game switches to the desktop.
void Recorder::change(const QJsonObject& command) {
    const QString action = command.value("action").toString();
    if (action == QLatin1String("rmAudio")) {
        engine_.closeAudio(command.value("key").toString());
    } else if (action == QLatin1String("changedDevice")) {
        if (command.contains("sound")) engine_.setSpeaker(command.value("sound").toString());
    } else if (command.contains("desktop")) {
        QString error;
        if (!engine_.switchToDesktop(command.value("desktop").toInt(), &error) && !error.isEmpty()) logLine(error);
    } else if (command.value("game").toBool()) {
        QString error;
        if (!engine_.switchToWindow(command.value("title").toString(), &error) && !error.isEmpty()) logLine(error);
    }
}

void Recorder::onPacket(const QByteArray& data) {
    const std::optional<recorder::RecorderPacket> packet = recorder::RecorderPacket::decode(data);
    if (!packet) {
        logLine(QStringLiteral("channel packet of %1 bytes dropped: not a packet").arg(data.size()));
        return;
    }
    if (journalFile_.isOpen()) {
        // Written and flushed before the packet is acted on, so the journal already holds it if
        // handling it ends the process.
        journalFile_.write(recorder::journalLine(*packet));
        journalFile_.flush();
    }
    if (packet->name == QLatin1String("action")) {
        handleCommand(packet->payload, "channel");
    } else if (packet->name == QLatin1String("moveMain") || packet->name == QLatin1String("moveDesktop")) {
        // Members missing from the object read as 0, so each move sets all four crop sides anew
        // and does not keep the old ones.
        const QJsonObject move = recorder::parseObject(packet->payload);
        engine_.setCrop(Crop{move.value("left").toInt(), move.value("right").toInt(), move.value("top").toInt(),
                             move.value("bottom").toInt()});
    } else if (packet->isEndMarker() || packet->payload.isEmpty()) {
        // Any name other than the three above is taken as the key of an audio source. An empty
        // payload closes the source just like an end marker, so pushAudio never receives empty
        // data.
        engine_.closeAudio(packet->name);
    } else {
        engine_.pushAudio(packet->name, packet->sampleRate, packet->channels, packet->timestamp, packet->payload);
    }
}

void Recorder::reply(const QJsonObject& message) {
    // Withholds errors and heartbeats too, not only the answer to a start.
    if (controls_.replies == TestControls::Replies::None) {
        logLine(QStringLiteral("reply withheld (test control)"));
        return;
    }
    // The text is fixed now, so a delayed reply tells the state at the time of the call and not at
    // the time of sending.
    const QByteArray text = recorder::compact(message);
    if (controls_.replyDelayMs > 0) {
        QTimer::singleShot(controls_.replyDelayMs, this, [this, text] { send(text, false); });
    } else {
        send(text, false);
    }
}

void Recorder::send(const QByteArray& text, bool thenExit) {
    logLine(QStringLiteral("reply: %1").arg(QString::fromUtf8(text)));
    // Each reply on a connection of its own, released once the client's "ack" came or the give-up.
    auto* socket = new QLocalSocket(this);
    auto* giveUp = new QTimer(socket);
    giveUp->setSingleShot(true);
    QPointer<Recorder> self(this);
    auto done = [self, socket, thenExit] {
        // The ack, an error and the time-out can each call this for the same reply, and only the
        // first may count. An undelivered reply still leads to the test exit.
        if (socket->property("done").toBool()) return;
        socket->setProperty("done", true);
        // Deferred, because this runs inside a signal of the socket or of its child timer.
        socket->deleteLater();
        if (thenExit && self) self->finish(self->controls_.exitCode);
    };
    connect(giveUp, &QTimer::timeout, socket, done);
    connect(socket, &QLocalSocket::connected, socket, [socket, text] { socket->write(recorder::frameMessage(text)); });
    connect(socket, &QLocalSocket::readyRead, socket, [socket, done] {
        // Three bytes are the length of "ack"; fewer mean that the rest is still on its way. The
        // content is not compared.
        if (socket->bytesAvailable() >= 3) done();
    });
    connect(socket, &QLocalSocket::errorOccurred, socket, [socket, done](QLocalSocket::LocalSocketError) {
        logLine(QStringLiteral("reply not delivered: %1").arg(socket->errorString()));
        done();
    });
    giveUp->start(kReplyGiveUpMs);
    // Comes last because a local socket can connect or fail within this very call, and the
    // handlers and the timer must be in place by then.
    socket->connectToServer(recorder::replyChannelName(channelBase_));
}

}  // namespace zvrecorder
