/*
 * Records and streams through a separate recorder program, or records in process through OBS when
 * a start names neither window nor desktop. A start becomes a JSON command that goes to the
 * program over a local socket and is repeated until a reply on the reply channel settles it; sound
 * and action packets go through the share writer. Both jobs share one program: a stop sends its
 * own command, and a quit follows only when the other job is not asked for. onFinished() then
 * tells the finish and runs a start that had to wait. Nothing here blocks: waits are timers on the
 * event loop.
 */
#include "zvobs/zuvaoutput.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QTimer>

#include "capture/zuvashowmodule.h"
#include "recorderlink/zvsharewirtethread.h"
#include "zvlog/logredactor.h"
#include "zvobs/zuvarecorderkeeper.h"
#include "zvobs/zvobssignal.h"

const QString ZuvaOutput::back = QStringLiteral("ack");

namespace {

// Names of dynamic properties. The first two keep a command's text and the expected pid on its own
// socket, so the handlers need nothing but the socket; the last keeps start texts on the process
// until onStarted() takes them.
const char kCommandText[] = "zvCommandText";
const char kCommandPid[] = "zvCommandPid";
const char kMessageList[] = "msgs";

// The pid of the process at the other end of a local socket; -1 when unknown.
qint64 peerPid(QLocalSocket* socket) {
    // The kernel fills this in, so the answer does not depend on anything the peer sends. A socket
    // without a descriptor reports -1 and is caught before the call.
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    return credentials.pid;
}

quint64 nextOutputId() {
    // Counts up before returning, so the first id is 1; being atomic, it gives different ids to
    // objects made on different threads.
    static std::atomic<quint64> count{0};
    return ++count;
}

// A command socket writes its frame once it reaches our own recorder, and is released when the frame
// is written or the connection fails.
void writeCommandFrame(QLocalSocket* socket) {
    // The pid was stored when the command was asked for. If the recorder has been replaced since,
    // the pids differ and the old command is dropped. An unknown peer (-1) differs too, because
    // sockets are only made for a positive pid.
    const qint64 expected = socket->property(kCommandPid).toLongLong();
    const qint64 peer = peerPid(socket);
    if (peer != expected) {
        qWarning() << "command channel held by pid" << peer << "not our recorder" << expected << ": not sent";
        socket->abort();
        socket->deleteLater();
        return;
    }
    qInfo() << "connect";
    socket->write(recorder::frameMessage(socket->property(kCommandText).toString().toUtf8()));
}

void releaseWhenWritten(QLocalSocket* socket) {
    // A frame may leave in several parts, each with its own bytesWritten signal; only the one that
    // finds the buffer empty lets the socket go.
    if (socket->bytesToWrite() > 0) return;
    socket->disconnectFromServer();
    socket->deleteLater();
}

}  // namespace

// Both channel names come from one base, which the recorder program also gets through its
// environment, so the two ends meet on the same names. Timers get their handlers here but are
// started elsewhere. Only the recorder side listens for replies; the other side prepares the
// engine objects instead.
ZuvaOutput::ZuvaOutput(bool recorderSide, const Timings& timings, const QString& channelFolder, QObject* parent)
    : QObject(parent),
      m_recorderSide(recorderSide),
      m_timings(timings),
      m_channelFolder(channelFolder.isEmpty() ? QCoreApplication::applicationDirPath() : channelFolder),
      m_programPath(QCoreApplication::applicationDirPath() + QStringLiteral("/ZuVa_Recorder")),
      recorderMode(recorderSide),
      m_outputId(nextOutputId()) {
    m_channelBase = recorder::channelBase(m_channelFolder);
    commandServerName = recorder::commandChannelName(m_channelBase);

    recordFileCheckTimer = new QTimer(this);
    recordFileCheckTimer->setSingleShot(true);
    recordFileCheckTimer->setInterval(m_timings.fileCheckMs);
    connect(recordFileCheckTimer, &QTimer::timeout, this, &ZuvaOutput::onCheckRecordeFile);
    recordResendTimer = new QTimer(this);
    connect(recordResendTimer, &QTimer::timeout, this, [this] { onResendTick(false); });
    streamResendTimer = new QTimer(this);
    connect(streamResendTimer, &QTimer::timeout, this, [this] { onResendTick(true); });
    keepAliveTimer = new QTimer(this);
    keepAliveTimer->setSingleShot(true);
    keepAliveTimer->setInterval(m_timings.keepAliveMs);
    connect(keepAliveTimer, &QTimer::timeout, this, &ZuvaOutput::onKeepTimeout);
    // Made with its handler; nothing starts it: the program's own end is signalled by QProcess.
    processWatchdogTimer = new QTimer(this);
    processWatchdogTimer->setInterval(m_timings.watchdogMs);
    connect(processWatchdogTimer, &QTimer::timeout, this, [this] {
        if (process && process->state() != QProcess::NotRunning) return;
        qInfo() << "process not exist";
        keepAliveTimer->stop();
        processWatchdogTimer->stop();
        onKeepTimeout();
    });

    shareWriter = new ZvShareWirteThread(this);

    if (m_recorderSide) {
        listenForReplies();
    } else if (encoderNames.isEmpty()) {
        init();
    }
}

// The order matters. With destroying set, the stops run to their end at once instead of through
// timers that would die with this object. disconnect() keeps listeners from hearing signals of an
// object on its way out. The stops need the running process for its pid, so it is handed over
// after them, and the engine objects go last because stopping may still use them.
ZuvaOutput::~ZuvaOutput() {
    destroying = true;
    disconnect();
    StopRecording();
    stopWholeStream();
    handOverProcess();
    releaseEngineObjects();
}

// ---- reply channel -----------------------------------------------------------------------------

QString ZuvaOutput::replyServerName() const { return recorder::replyChannelName(m_channelBase); }

void ZuvaOutput::listenForReplies() {
    const QString name = replyServerName();
    replyServer = new QLocalServer(this);
    // Only processes of the same user may connect; the pid check in receiveConnection() narrows
    // this further to the recorder.
    replyServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(replyServer, &QLocalServer::newConnection, this, &ZuvaOutput::receiveConnection);
    qInfo() << "name:" << name;
    // A socket file left behind by a run that ended abruptly would make listen() fail with an
    // address in use.
    QLocalServer::removeServer(name);
    bool listening = replyServer->listen(name);
    if (!listening && replyServer->serverError() == QAbstractSocket::AddressInUseError) {
        // Second attempt: the name is relative, so its file lies in the temporary folder and is
        // removed there directly.
        QFile::remove(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name);
        listening = replyServer->listen(name);
    }
    if (!listening)
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s", qPrintable(replyServer->errorString()));
}

void ZuvaOutput::receiveConnection() {
    // One newConnection signal may stand for several waiting connections, so the loop takes them
    // until none is left.
    while (QLocalSocket* socket = replyServer->nextPendingConnection()) {
        // Replies count only from the recorder we started.
        const qint64 expected = recorderPid();
        const qint64 peer = peerPid(socket);
        // With no recorder running the expected pid is 0 and every connection is refused, whatever
        // its peer.
        if (expected <= 0 || peer != expected) {
            qWarning() << "reply connection of pid" << peer << "refused: not our recorder" << expected;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Creates the entry. The read, stall and release steps ignore a socket that has none, so
        // it must exist before the first read.
        ReplyConnection& connection = m_replies[socket];
        // The timer is a child of the socket and goes with it, so it cannot fire for a deleted
        // connection.
        connection.stall = new QTimer(socket);
        connection.stall->setSingleShot(true);
        connection.stall->setInterval(m_timings.replyStallMs);
        connect(connection.stall, &QTimer::timeout, this, [this, socket] { onReplyStalled(socket); });
        connect(socket, &QLocalSocket::readyRead, this, &ZuvaOutput::onReadReady);
        connect(socket, &QLocalSocket::bytesWritten, this, &ZuvaOutput::onBytesWritten);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The map is keyed by address. Without this erase, a later socket at the same address
        // would take over an old reader with its leftover bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_replies.erase(socket); });
        // Bytes that came before readyRead was connected would raise no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0) readReplies(socket);
    }
}

void ZuvaOutput::onReadReady() {
    if (auto* socket = qobject_cast<QLocalSocket*>(sender())) readReplies(socket);
}

// Takes what has arrived, then answers and handles each complete frame in turn; one read may hold
// several frames, or only part of one. A connection without an entry is already on its way out and
// is left alone.
void ZuvaOutput::readReplies(QLocalSocket* socket) {
    auto found = m_replies.find(socket);
    if (found == m_replies.end()) return;
    ReplyConnection& connection = found->second;
    connection.reader.append(socket->readAll());
    while (std::optional<QByteArray> payload = connection.reader.next()) {
        socket->write(recorder::kAck);
        connection.release = true;
        handleReply(*payload);
        // handleReply() emits signals, and a slot may cause the socket to be deleted, which erases
        // its entry. The connection reference would then dangle, so the entry is looked up again
        // before the next round.
        if (m_replies.find(socket) == m_replies.end()) return;
    }
    // After a frame over the limit the start of the next one cannot be found, so the whole
    // connection is dropped.
    if (connection.reader.failed()) {
        qWarning("QtLocalPeer: Message reception failed %s",
                 qPrintable(QStringLiteral("frame over %1 bytes").arg(recorder::kMaxFrame)));
        connection.stall->stop();
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (connection.reader.hasPartial()) {
        // Starting a running timer restarts it, so the limit counts from the last bytes received,
        // not from the start of the frame. A long reply that keeps coming in does not stall.
        connection.stall->start();
        return;
    }
    connection.stall->stop();
    releaseWhenAcked(socket);
}

// Runs when a frame stopped midway. What has arrived is treated as the whole message and
// acknowledged, so the connection can close instead of waiting for the rest.
void ZuvaOutput::onReplyStalled(QLocalSocket* socket) {
    auto found = m_replies.find(socket);
    if (found == m_replies.end()) return;
    ReplyConnection& connection = found->second;
    // Taken before the reader is replaced, which discards the partial frame. The new reader treats
    // bytes that come later as a new frame.
    const QByteArray payload = connection.reader.partialPayload();
    connection.reader = recorder::FrameReader();
    connection.release = true;
    qWarning() << "reply stalled: handed on" << payload.size() << "bytes";
    socket->write(recorder::kAck);
    if (!payload.isEmpty()) handleReply(payload);
    // The entry may have gone while the reply was handled, as in readReplies().
    if (m_replies.find(socket) != m_replies.end()) releaseWhenAcked(socket);
}

void ZuvaOutput::onBytesWritten(qint64) {
    if (auto* socket = qobject_cast<QLocalSocket*>(sender())) releaseWhenAcked(socket);
}

// Closes a reply connection once a frame has been acknowledged, no other frame is half read and
// the ack has left the buffer. Both the reading side and bytesWritten call this, so whichever
// comes last does the closing.
void ZuvaOutput::releaseWhenAcked(QLocalSocket* socket) {
    auto found = m_replies.find(socket);
    if (found == m_replies.end() || !found->second.release || found->second.reader.hasPartial()) return;
    if (socket->bytesToWrite() > 0) return;
    socket->disconnectFromServer();
    socket->deleteLater();
}

// Applies one reply from the recorder. While a job runs, each reply, whatever its action, restarts
// the keep-alive timer; when none comes for that long, onKeepTimeout() ends the program. With no
// job running the timer is stopped, so an idle recorder is not ended for being silent.
void ZuvaOutput::handleReply(const QByteArray& payload) {
    if (recordRunning || streamRunning) {
        keepAliveTimer->start(m_timings.keepAliveMs);
    } else {
        keepAliveTimer->stop();
        processWatchdogTimer->stop();
    }
    const QJsonObject reply = recorder::parseObject(payload);
    const QString action = reply.value("action").toString();
    const QString type = reply.value("type").toString();
    const QString text = logged(QString::fromUtf8(payload));
    if (action == QLatin1String("error")) {
        qInfo() << "recorder error reply:" << text;
        keepAliveTimer->stop();
        processWatchdogTimer->stop();
        const QString message = reply.value("msg").toString();
        // Every copy of a start is answered: the refusal is told once per start.
        if (type == QLatin1String("stream")) {
            // streamRequested stays set after a refusal: the program still runs, and the later
            // stopWholeStream() sends the stop and quit only for a requested stream. The same
            // holds for a recording below.
            streamRunning = false;
            streamResendTimer->stop();
            if (streamRequested && !m_streamRefused) emit streamFailed(message);
            m_streamRefused = true;
        } else if (type == QLatin1String("recorde")) {
            recordRunning = false;
            recordResendTimer->stop();
            if (recordRequested && !m_recordRefused) emit recordeFailed(message);
            m_recordRefused = true;
        }
    } else if (action == QLatin1String("success")) {
        qInfo() << "recorder success reply:" << text;
        if (type == QLatin1String("stream")) {
            if (reply.contains("udp")) qInfo() << "is udp:" << reply.value("udp").toBool();
            // Ends the repeats but keeps the pending text, so a copy already waiting in
            // delayedSend() may still go out and be answered once more.
            streamResendTimer->stop();
            // A re-sent start is answered again: the job's success is told once.
            const bool wasRunning = streamRunning;
            streamRunning = true;
            keepAliveTimer->start(m_timings.keepAliveMs);
            // A reply without "udp", or with a value that is not a boolean, counts as true here.
            if (streamRequested && !wasRunning) emit streamSuccess(reply.value("udp").toBool(true));
        } else if (type == QLatin1String("recorde")) {
            recordResendTimer->stop();
            const bool wasRunning = recordRunning;
            recordRunning = true;
            keepAliveTimer->start(m_timings.keepAliveMs);
            if (recordRequested && !wasRunning) emit recordeSuccess();
        }
        // Changes that were kept while nothing could take them go out now that a job has been
        // confirmed.
        sendMsg();
    } else if (action == QLatin1String("rtmpStatus")) {
        emit rtmpStatus(reply.value("msg").toString().toUtf8());
        qInfo() << "rtmpStatus:" << text;
    } else if (action == QLatin1String("udpChanged")) {
        qInfo() << "udpChanged:" << text;
        emit streamInfo(QString::fromUtf8(payload));
    }
}

// ---- commands ----------------------------------------------------------------------------------

QString ZuvaOutput::logged(const QString& text) const { return LogRedactor::redact(text); }

// 0 means no recorder: sendNoBlockMessage() then drops the command and receiveConnection() refuses
// the connection.
qint64 ZuvaOutput::recorderPid() const {
    return process && process->state() != QProcess::NotRunning ? process->processId() : 0;
}

// Sends one command over a socket of its own and returns at once; the socket's handlers write the
// frame, then let the socket go. Without a running recorder the command is dropped, not kept.
// Starts are therefore repeated by their resend timers, and changes made too early are kept by
// sendOrKeep().
void ZuvaOutput::sendNoBlockMessage(const QString& text) {
    const qint64 pid = recorderPid();
    if (pid <= 0) {
        qInfo() << "no recorder runs: not sent" << logged(text);
        return;
    }
    // Sockets of a controller being destroyed go on with the kept recorder.
    auto* socket = new QLocalSocket(destroying ? static_cast<QObject*>(ZuvaRecorderKeeper::instance()) : this);
    socket->setProperty(kCommandText, text);
    socket->setProperty(kCommandPid, pid);
    connect(socket, &QLocalSocket::connected, socket, [socket] { writeCommandFrame(socket); });
    connect(socket, &QLocalSocket::bytesWritten, socket, [socket] { releaseWhenWritten(socket); });
    connect(socket, &QLocalSocket::errorOccurred, socket, [socket](QLocalSocket::LocalSocketError) {
        // A socket can report more than one error; the flag lets only the first be logged and
        // schedule the deletion.
        if (socket->property("zvReleased").toBool()) return;
        socket->setProperty("zvReleased", true);
        qWarning() << "command not delivered:" << socket->errorString();
        socket->deleteLater();
    });
    qInfo() << "send:" << logged(text) << true;
    // Comes after the handlers are connected, because a local connection may succeed or fail
    // within this very call.
    socket->connectToServer(commandServerName);
}

// True only says that the text was passed to the sender, also when no recorder runs. The second
// argument is not used.
bool ZuvaOutput::sendMessage(const QString& text, int) {
    sendNoBlockMessage(text);
    return true;
}

void ZuvaOutput::onSocketConnect() {
    if (auto* socket = qobject_cast<QLocalSocket*>(sender())) writeCommandFrame(socket);
}

void ZuvaOutput::onSocketBytesWritten(qint64) {
    if (auto* socket = qobject_cast<QLocalSocket*>(sender())) releaseWhenWritten(socket);
}

// The text is compared when the timer fires, not when it is set. A stop has emptied the pending
// text by then, and a newer start with other settings has put another text there, so the old one
// matches neither.
void ZuvaOutput::delayedSend(int ms, const QString& text) {
    QTimer::singleShot(ms, this, [this, text] {
        // A start stopped (or replaced) meanwhile is not sent: it would start what was stopped.
        if (text != pendingRecordCommand && text != pendingStreamCommand) {
            qInfo() << "start no longer asked: not sent";
            return;
        }
        sendNoBlockMessage(text);
    });
}

// Does not sleep: it returns at once and runs the step later from the event loop. The timer
// belongs to this object, so the step is dropped when the object goes; code that runs during
// destruction must call its next step directly.
void ZuvaOutput::mSleep(int ms, const std::function<void()>& then) {
    if (then) QTimer::singleShot(ms, this, then);
}

// Sends the same command by both ways: as an "action" packet through the share writer, if
// isCanSend() allows it, and as a frame on the command channel. The recorder may thus see a stop
// or quit twice.
void ZuvaOutput::sendActionCommand(const QJsonObject& command) {
    const QByteArray text = recorder::compact(command);
    setAudioData(QStringLiteral("action"), text, 16000, 1, 0, 0, nullptr);
    sendNoBlockMessage(QString::fromUtf8(text));
}

// The common way into the share channel, for sound as well as JSON; the name tells the packets
// apart. JSON packets pass 16000 and 1 as rate and channels although they hold no sound. A packet
// that cannot go now is dropped, not kept. The last argument is not used.
void ZuvaOutput::setAudioData(const QString& name, const QByteArray& data, int sampleRate, int channels, int third,
                              quint64 timestamp, const obs_source_audio*) {
    if (!isCanSend()) return;
    shareWriter->pushData(recorder::RecorderPacket::encode(name, data, sampleRate, channels, third, timestamp));
}

void ZuvaOutput::sendPipAction(const QByteArray& json) {
    setAudioData(QStringLiteral("action"), json, 16000, 1, 0, 0, nullptr);
}

void ZuvaOutput::sendAction(const QString& name, const QByteArray& data) {
    setAudioData(name, data, 16000, 1, 0, 0, nullptr);
}

// Only stores the values for the next start, which reads them in startSettings(). A recorder
// already at work is moved by updateOffset(), which in turn stores nothing here.
void ZuvaOutput::setOffset(int left, int right, int top, int bottom, bool isRelative) {
    offsetLeft = left;
    offsetRight = right;
    offsetTop = top;
    offsetBottom = bottom;
    relative = isRelative;
}

// Sent now or not at all: unlike the changes that go through sendOrKeep(), a microphone or sound
// change is not held for later.
void ZuvaOutput::changeMic(const QString& id) {
    if (isCanSend()) sendNoBlockMessage(QString::fromUtf8(recorder::compact(recorder::micChangeCommand(id))));
}

void ZuvaOutput::changeSound(const QString& id) {
    if (isCanSend()) sendNoBlockMessage(QString::fromUtf8(recorder::compact(recorder::soundChangeCommand(id))));
}

namespace {
QString textOf(const QJsonObject& command) { return QString::fromUtf8(recorder::compact(command)); }
}  // namespace

// A change while a job runs goes out at once; otherwise it waits for the next success reply.
void ZuvaOutput::sendOrKeep(const QJsonObject& command) {
    const QString text = textOf(command);
    if (isCanSend()) {
        sendNoBlockMessage(text);
    } else {
        // Kept in order and not merged: two changes of the same kind both go out, the newer one
        // last.
        pendingChanges.append(text);
    }
}

// The pointer is not used; the command carries macId, the same tag that startSettings() puts into
// a start.
void ZuvaOutput::changeWidget(void*) { sendOrKeep(recorder::windowChangeCommand(macId)); }

void ZuvaOutput::changeDesktop(int desktop, bool isOffset) {
    sendOrKeep(recorder::desktopChangeCommand(desktop, isOffset));
}

void ZuvaOutput::changeGame(const QString& title) { sendOrKeep(recorder::gameChangeCommand(title)); }

void ZuvaOutput::removeAudio(const QString& key) { sendOrKeep(recorder::removeAudioCommand(key)); }

void ZuvaOutput::updateOffset(int left, int right, int top, int bottom, bool isRelative) {
    setAudioData(QStringLiteral("moveMain"),
                 recorder::compact(recorder::moveCommand(left, right, top, bottom, isRelative)), 16000, 1, 0, 0,
                 nullptr);
}

void ZuvaOutput::updateDesktopOffset(int left, int right, int top, int bottom, bool isRelative) {
    setAudioData(QStringLiteral("moveDesktop"),
                 recorder::compact(recorder::moveCommand(left, right, top, bottom, isRelative)), 16000, 1, 0, 0,
                 nullptr);
}

void ZuvaOutput::sendMsg() {
    if (!isCanSend()) return;
    // The list is copied and emptied first, so the loop walks a list that nothing can change and
    // no text is sent twice.
    const QStringList changes = pendingChanges;
    pendingChanges.clear();
    for (const QString& text : changes) {
        qInfo() << "pending change:" << logged(text);
        sendNoBlockMessage(text);
    }
}

// ---- the recorder program ----------------------------------------------------------------------

QProcessEnvironment ZuvaOutput::programEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(recorder::kChannelEnv), m_channelBase);
    // Inserted last, so an extra variable replaces one of the same name, whether from the system
    // or the channel base above.
    environment.insert(m_extraEnvironment);
    return environment;
}

// For example, the first start of process 4242 at second 1000 gives the prefix followed by
// 1000_4242_1; another start in the same second ends in _2.
QString ZuvaOutput::newShareKey() {
    // Seconds alone would repeat for two starts within a second, or two clients.
    return QStringLiteral("%1%2_%3_%4")
        .arg(QLatin1String(recorder::kShareKeyPrefix))
        .arg(QDateTime::currentSecsSinceEpoch())
        .arg(QCoreApplication::applicationPid())
        .arg(++m_shareCount);
}

// Gathers what a recording and a stream start have in common. The values are read at the moment of
// the start: a command already built, and its repeats, do not follow later changes of these
// members.
recorder::StartSettings ZuvaOutput::startSettings(int jobLevel, const QString& title, bool desktop,
                                                  int desktopIndex) const {
    recorder::StartSettings settings;
    settings.clientTag = macId;
    settings.level = jobLevel;
    settings.offsetLeft = offsetLeft;
    settings.offsetRight = offsetRight;
    settings.offsetTop = offsetTop;
    settings.offsetBottom = offsetBottom;
    settings.relative = relative;
    settings.micId = micUuid;
    settings.soft = !recordeHard;
    // Set only for a desktop job; otherwise the field keeps its default, whatever index was
    // passed.
    if (desktop) settings.desktop = desktopIndex;
    settings.title = title;
    return settings;
}

void ZuvaOutput::makeProcess(bool watchState) {
    process = new QProcess(this);
    // Makes readAll() and readyRead work on standard error, the only output of the recorder that
    // is read.
    process->setReadChannel(QProcess::StandardError);
    // Nothing reads the recorder's standard output: discarded, so it can never fill a pipe.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessEnvironment(programEnvironment());
    // Comparing addresses alone is not enough, since a new process may get the address of a
    // deleted one. The guarded pointer becomes null when its own process is deleted. The queued
    // connection lets QProcess leave its own code before onFinished() runs, which may start a new
    // program.
    QPointer<QProcess> self(process);
    connect(process, &QProcess::started, this, &ZuvaOutput::onStarted);
    connect(
        process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, self](int exitCode) {
            // A queued end of a program already replaced is not this program's.
            if (self && self == process) onFinished(exitCode);
        },
        Qt::QueuedConnection);
    connect(process, &QProcess::readyReadStandardError, this, &ZuvaOutput::onReadyReadStandardError);
    if (watchState) connect(process, &QProcess::stateChanged, this, &ZuvaOutput::onStateChanged);
    connect(process, &QProcess::readyRead, this, &ZuvaOutput::onReadyRead);
    connect(process, &QProcess::errorOccurred, this, &ZuvaOutput::onErrorOccurred);
}

bool ZuvaOutput::StartRecording(const QString& path, int jobLevel, void* window, const QString& title,
                                const QSize& size, bool desktop, int desktopIndex) {
    // The program is about to quit, so a start sent now would be lost with it. The arguments are
    // kept and onFinished() runs the start; a further call in the meantime replaces them. True
    // therefore means accepted, not started.
    if (streamStopping) {
        deferredRecordStart = {path, jobLevel, window, title, size, desktop, desktopIndex};
        pendingRecordStart = true;
        return true;
    }
    recordPath = path;
    level = jobLevel;
    // Stays false until the success reply arrives.
    recordRunning = false;
    recordSize = size;
    qInfo() << "record size" << size;
    if (!window && !desktop) {
        if (!m_recorderSide) return engineStartRecording(path);
        // The recorder side has no engine output to record with.
        qWarning() << "recording without window or desktop refused on the recorder side";
        emit recordeFailed(tr("start recorde failed"));
        return false;
    }

    // Makes a later StopRecording() talk to the program instead of the engine.
    recorderMode = true;
    if (!process) makeProcess(true);
    QJsonObject command = recorder::recordStartCommand(startSettings(jobLevel, title, desktop, desktopIndex), path,
                                                       QCoreApplication::applicationDirPath());
    recordRequested = true;
    m_recordRefused = false;
    m_recordAsked.start();
    // The program already runs or is starting, for instance for a stream. The recording joins it
    // under the share key in use, and the share writer is not started again. The command goes out
    // with the delayed send or the first resend tick, whichever comes first.
    if (process->state() != QProcess::NotRunning) {
        command.insert("shareKey", shareKey);
        pendingRecordCommand = textOf(command);
        recordResendTimer->start(m_timings.recordResendMs);
        delayedSend(m_timings.recordDelayedSendMs, pendingRecordCommand);
        recordFileCheckTimer->start(m_timings.fileCheckMs);
        return true;
    }
    // A new program gets a new key. The order is fixed: the key goes into the command, the share
    // is started under it, and only then is the program launched; onStarted() sends the command.
    shareKey = newShareKey();
    command.insert("shareKey", shareKey);
    pendingRecordCommand = textOf(command);
    shareWriter->startShare(shareKey);
    process->setProperty(kMessageList, QStringList{pendingRecordCommand});
    qInfo() << "recorde list:"
            << QStringList{QString::number(reinterpret_cast<quintptr>(window)), QStringLiteral("1280"),
                           QStringLiteral("720"), path, QString::number(jobLevel)};
    if (QFileInfo::exists(m_programPath)) {
        process->setProgram(QDir::toNativeSeparators(m_programPath));
        process->setArguments({});
        process->start(QIODevice::ReadWrite);
        recordFileCheckTimer->start(m_timings.fileCheckMs);
        return true;
    }
    // Takes back what was set above, so a later stop finds nothing requested. The process object
    // stays in its not running state, and the next start comes down this path again.
    recordRequested = false;
    pendingRecordCommand.clear();
    shareWriter->stopShare();
    emit recordeFailed(tr("recorde file not exist!"));
    return false;
}

void ZuvaOutput::startWholeStream(int jobLevel, void* window, const QString& title, const QString& addr,
                                  const QString& key, bool auth, const QString& user, const QString& passwd,
                                  bool desktop, int desktopIndex) {
    // Mirror of the wait in StartRecording(): while a recording is ending, the program may be
    // about to quit, so the stream start is kept for onFinished(). This method returns nothing;
    // failures arrive through streamFailed().
    if (recordStopping) {
        deferredStreamStart = {jobLevel, window, title, addr, key, auth, user, passwd, desktop, desktopIndex};
        pendingStreamStart = true;
        return;
    }
    level = jobLevel;
    // Cleared so that the next success reply is seen as a change and told once.
    streamRunning = false;
    QJsonObject command = recorder::streamStartCommand(startSettings(jobLevel, title, desktop, desktopIndex), addr, key,
                                                       auth, user, passwd);
    qInfo() << "start live";
    streamRequested = true;
    m_streamRefused = false;
    m_streamAsked.start();
    if (!process) {
        makeProcess(false);
        qInfo() << "start live";
    }
    // As with a recording, a stream joins a program that runs already and uses its share key.
    if (process->state() != QProcess::NotRunning) {
        command.insert("shareKey", shareKey);
        pendingStreamCommand = textOf(command);
        streamResendTimer->start(m_timings.resendMs);
        delayedSend(m_timings.delayedSendMs, pendingStreamCommand);
        return;
    }
    shareKey = newShareKey();
    command.insert("shareKey", shareKey);
    pendingStreamCommand = textOf(command);
    shareWriter->startShare(shareKey);
    qInfo() << "start live";
    process->setProperty(kMessageList, QStringList{pendingStreamCommand});
    if (QFileInfo::exists(m_programPath)) {
        process->setProgram(QDir::toNativeSeparators(m_programPath));
        process->setArguments({});
        process->start(QIODevice::ReadWrite);
        qInfo() << "start live";
        return;
    }
    // Undoes the request and the share, as for a recording whose program file is missing.
    streamRequested = false;
    pendingStreamCommand.clear();
    shareWriter->stopShare();
    emit streamFailed(tr("recorde file not exist!"));
}

// Sends the starts as soon as the program runs. It may not be listening yet, in which case the
// socket fails and the text is lost; the resend timers and the delayed copy below cover that. A
// job added while the program was still starting has a pending text too and is sent here as well.
void ZuvaOutput::onStarted() {
    if (recordRequested && !pendingRecordCommand.isEmpty()) {
        sendNoBlockMessage(pendingRecordCommand);
        recordResendTimer->start(m_timings.resendMs);
    }
    if (streamRequested && !pendingStreamCommand.isEmpty()) {
        sendNoBlockMessage(pendingStreamCommand);
        streamResendTimer->start(m_timings.resendMs);
    }
    // Each start's text once more, when the program has had a moment to listen. Taken off the
    // list, so a program started again never gets an old start.
    const QStringList messages = process->property(kMessageList).toStringList();
    process->setProperty(kMessageList, QStringList());
    for (const QString& text : messages) delayedSend(m_timings.delayedSendMs, text);
}

// Repeats a start until a reply, a stop or the time limit ends it. One handler serves both jobs;
// the references make clear() act on the member itself. An empty text means the start was
// withdrawn, so the timer ends too.
void ZuvaOutput::onResendTick(bool stream) {
    QTimer* timer = stream ? streamResendTimer : recordResendTimer;
    QString& pending = stream ? pendingStreamCommand : pendingRecordCommand;
    if (pending.isEmpty()) {
        timer->stop();
        return;
    }
    const QElapsedTimer& asked = stream ? m_streamAsked : m_recordAsked;
    // Time counts from the request, not from the first send, so a slow launch uses up part of it.
    // With, say, a tick every 2000 ms and a limit of 9000 ms, the ticks at 2000 to 8000 re-send
    // and the one at 10000 gives up.
    if (asked.isValid() && asked.elapsed() >= m_timings.resendGiveUpMs) {
        // A start never answered: the recorder cannot be reached. Failed, and stopped like any other.
        qWarning() << "no answer to the start: given up" << (stream ? "stream" : "recorde");
        timer->stop();
        pending.clear();
        if (stream) {
            // Called while streamRequested is still set, so it really sends the stop and the quit
            // instead of only telling the finish.
            stopWholeStream();
            emit streamFailed(tr("start recorde failed"));
        } else {
            StopRecording();
            emit recordeFailed(tr("start recorde failed"));
        }
        return;
    }
    qInfo() << "re-send:" << logged(pending);
    sendNoBlockMessage(pending);
}

// Ends the recording in steps: the stop command, a wait in which the recorder can finish, then
// finishRecordStop(). The pending text is emptied first, so no repeat or delayed copy can start
// the recording again. An in-process recording goes to the engine instead.
void ZuvaOutput::StopRecording() {
    recordFileCheckTimer->stop();
    pendingRecordCommand.clear();
    recordResendTimer->stop();
    if (!recorderMode) {
        engineStopRecording();
        return;
    }
    if (!recordRequested) {
        // Nothing to stop, but the finish is still told, so a caller waiting for it gets its
        // signal.
        emit recordeFinished();
        return;
    }
    // Stays set until the finish is told; meanwhile startWholeStream() puts new starts aside.
    recordStopping = true;
    recordRequested = false;
    sendActionCommand(recorder::stopCommand(QStringLiteral("recorde")));
    recordRunning = false;
    if (destroying) {
        // A timer would die with this object, so the second step runs at once.
        finishRecordStop();
    } else {
        mSleep(m_timings.stopWaitMs, [this] { finishRecordStop(); });
    }
}

void ZuvaOutput::finishRecordStop() {
    // Asked after the wait, so a stream stopped meanwhile no longer keeps the program. If a stream
    // is still asked for, the program goes on and the finish is told here; otherwise the quit
    // follows and onFinished() tells it.
    if (streamRequested) {
        recordStopping = false;
        emit recordeFinished();
        return;
    }
    keepAliveTimer->stop();
    processWatchdogTimer->stop();
    // The program may have ended meanwhile; its end has told the finish already.
    if (!process) return;
    sendActionCommand(recorder::quitCommand());
    guardQuit();
    if (!destroying) mSleep(m_timings.stopWaitMs, [this] { qInfo() << "stop recorde"; });
}

void ZuvaOutput::guardQuit() {
    // During destruction the program goes to the keeper, which gets the same grace period in
    // handOverProcess().
    if (destroying || !process) return;
    // A quit that never arrived (the program was not listening yet) must not leave it recording:
    // told to end, and killed if need be, when it still runs after the grace period.
    QPointer<QProcess> quitting(process);
    QTimer::singleShot(m_timings.keeperKillMs, this, [this, quitting] {
        // The program may have ended, or a later start may have put another in its place; that one
        // must not be ended by an old timer.
        if (!quitting || quitting != process || process->state() == QProcess::NotRunning) return;
        qWarning() << "recorder still runs after its quit: ended";
        killProcess();
    });
}

// Counterpart of StopRecording(). When a recording still needs the program, the finish is told at
// once without a wait; otherwise the quit follows after the wait and onFinished() tells the
// finish.
void ZuvaOutput::stopWholeStream() {
    pendingStreamCommand.clear();
    streamResendTimer->stop();
    qInfo() << "stop stream" << (streamRequested ? "true" : "false");
    if (!streamRequested) {
        emit streamFinished();
        streamRunning = false;
        return;
    }
    streamStopping = true;
    streamRequested = false;
    const QJsonObject stop = recorder::stopCommand(QStringLiteral("stream"));
    // Queued while streamRunning is still set, before the job's state is taken down.
    setAudioData(QStringLiteral("action"), recorder::compact(stop), 16000, 1, 0, 0, nullptr);
    streamRunning = false;
    sendNoBlockMessage(textOf(stop));
    qInfo() << "record requested" << recordRequested;
    if (recordRequested) {
        emit streamFinished();
        streamStopping = false;
        return;
    }
    keepAliveTimer->stop();
    processWatchdogTimer->stop();
    auto quit = [this] {
        // The program may have ended during the wait, and onFinished() has then already told the
        // finish.
        if (!process) return;
        sendActionCommand(recorder::quitCommand());
        guardQuit();
    };
    if (destroying) {
        quit();
    } else {
        mSleep(m_timings.stopWaitMs, quit);
    }
}

// Fails whichever jobs are asked for. Each job's state is cleared before its signal, so a slot
// that starts the job again is not undone afterwards. With the requests gone, the onFinished()
// that follows does not report the same failure again.
void ZuvaOutput::failRequested(const QString& text) {
    if (streamRequested) {
        streamResendTimer->stop();
        pendingStreamCommand.clear();
        streamRequested = false;
        streamRunning = false;
        emit streamFailed(text);
    }
    if (recordRequested) {
        recordResendTimer->stop();
        recordFileCheckTimer->stop();
        pendingRecordCommand.clear();
        recordRequested = false;
        recordRunning = false;
        emit recordeFailed(text);
    }
}

// The single place where the end of a program is settled: it fails jobs still asked for, lets the
// process object go, then completes the stops that waited for this end. It runs from the event
// loop and only for the current process.
void ZuvaOutput::onFinished(int exitCode) {
    // Any end while a job is asked is unplanned: the recorder only quits when told after the last stop.
    if (recordRequested || streamRequested) {
        qWarning() << "error quit" << exitCode;
        if (streamRequested) {
            streamResendTimer->stop();
            pendingStreamCommand.clear();
            streamRequested = false;
            streamRunning = false;
            emit streamFailed(tr("stream failed,restart stream"));
        }
        if (recordRequested) {
            recordResendTimer->stop();
            recordFileCheckTimer->stop();
            pendingRecordCommand.clear();
            recordRequested = false;
            recordRunning = false;
            emit recordeFailed(tr("recorde failed,restart recorde"));
        }
    }
    keepAliveTimer->stop();
    // Comes before the waiting starts below, which open a new share under a new key.
    shareWriter->stopShare();
    if (process) {
        process->deleteLater();
        // Must be null before a waiting start runs, so that the start makes a new process instead
        // of joining the ended one.
        process = nullptr;
    }
    if (recordStopping) {
        // Cleared before the waiting start, which would otherwise put itself aside again. Both
        // stopping flags can be set at once, when the second job was stopped during the wait of
        // the first; both finishes are then told here, the recording first.
        recordStopping = false;
        if (!destroying && pendingStreamStart) {
            pendingStreamStart = false;
            const DeferredStreamStart& s = deferredStreamStart;
            startWholeStream(s.level, s.window, s.title, s.addr, s.key, s.auth, s.user, s.passwd, s.desktop,
                             s.desktopIndex);
        }
        emit recordeFinished();
    }
    if (streamStopping) {
        streamStopping = false;
        // A stream started just above may already have a new program on its way; the recording
        // then joins it.
        if (!destroying && pendingRecordStart) {
            pendingRecordStart = false;
            const DeferredRecordStart& r = deferredRecordStart;
            StartRecording(r.path, r.level, r.window, r.title, r.size, r.desktop, r.desktopIndex);
        }
        emit streamFinished();
    }
    qInfo() << "recorde code:" << exitCode;
    // Sent for each end, planned or not; the exit code is only logged, the argument is the
    // constant 1.
    emit recoedFinshed(1);
}

// QProcess reports here a program that could not be started, one that crashed, and read or write
// errors. The jobs fail in each case, even if the program still runs.
void ZuvaOutput::onErrorOccurred(QProcess::ProcessError error) {
    const QString errorText = process ? process->errorString() : QString();
    qWarning() << "recorde error:" << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error) << errorText;
    keepAliveTimer->stop();
    processWatchdogTimer->stop();
    // A program that never started reads nothing: the channel is not kept waiting for it.
    if (!process || process->state() == QProcess::NotRunning) shareWriter->stopShare();
    // After a failed launch QProcess sends no finished signal, so this is the only place to fail
    // the jobs. After a crash the queued onFinished() still comes and finds the requests already
    // cleared.
    failRequested(tr("start recorde failed") + errorText);
}

// No reply came within the keep-alive time of a running job. The jobs fail now, without waiting
// for the program to end; its end is settled later by onFinished().
void ZuvaOutput::onKeepTimeout() {
    killProcess();
    failRequested(tr("start recorde failed"));
}

void ZuvaOutput::obsfailed() {
    killProcess();
    failRequested(tr("start recorde failed"));
    // failRequested() clears a running flag only together with its request; here both are cleared,
    // whatever was asked.
    streamRunning = false;
    recordRunning = false;
}

void ZuvaOutput::killProcess() {
    // A program still running at destruction belongs to the keeper, which is to let it finish.
    if (destroying) return;
    shareWriter->stopShare();
    if (!process) return;
    // There is no program to end, only the object to drop; the next start makes a new one.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        process = nullptr;
        return;
    }
    // Asked to end first (it finishes its file); killed when it has not ended in time. Its end
    // arrives through onFinished, which lets the process object go.
    process->terminate();
    QPointer<QProcess> guarded(process);
    // The timer's context is the process, so it is dropped when onFinished() has let the process
    // go.
    QTimer::singleShot(m_timings.killWaitMs, process, [guarded] {
        if (guarded && guarded->state() != QProcess::NotRunning) {
            qWarning() << "recorder did not end: killed";
            guarded->kill();
        }
    });
}

// Command sockets are children of this object and would be deleted with it, so they move to the
// keeper first; the pid property marks them. The same goes for the process, whose deletion would
// kill a recorder still closing its file.
void ZuvaOutput::handOverProcess() {
    // Commands still on their way go on with the kept program.
    for (QLocalSocket* socket : findChildren<QLocalSocket*>(QString(), Qt::FindDirectChildrenOnly))
        if (socket->property(kCommandPid).isValid()) socket->setParent(ZuvaRecorderKeeper::instance());
    if (!process) return;
    QProcess* kept = process;
    process = nullptr;
    // Cuts the signals to this object, so the end of the program cannot call into it after its
    // destruction.
    kept->disconnect(this);
    ZuvaRecorderKeeper::instance()->adopt(kept, m_timings.keeperKillMs);
}

// Looks once, a set time after a start, whether the recording file exists; its size and growth are
// not examined. If it is missing, the recording is stopped by the usual way, in the program or in
// the engine, and then reported as failed.
void ZuvaOutput::onCheckRecordeFile() {
    if (QFile::exists(recordPath)) return;
    qWarning() << "recording file missing:" << recordPath;
    recordFileCheckTimer->stop();
    recordResendTimer->stop();
    pendingRecordCommand.clear();
    StopRecording();
    emit recordeFailed(QString());
}

void ZuvaOutput::onReadyReadStandardError() {
    if (!process) return;
    const QByteArray bytes = process->readAllStandardError();
    if (!bytes.isEmpty()) qInfo().noquote() << "recorde error;" << logged(QString::fromUtf8(bytes).trimmed());
}

void ZuvaOutput::onReadyRead() {
    if (!process) return;
    // The read channel is standard error, so this slot and onReadyReadStandardError() read the
    // same stream: the first to run takes the bytes and the other finds none.
    const QByteArray bytes = process->readAll();
    if (!bytes.isEmpty()) qInfo().noquote() << "recorde error:" << logged(QString::fromUtf8(bytes).trimmed());
}

void ZuvaOutput::onStateChanged(QProcess::ProcessState newState) {
    qInfo() << "recorder state" << QMetaEnum::fromType<QProcess::ProcessState>().valueToKey(newState);
}

void ZuvaOutput::onReadReadyData(QByteArray data) {
    const QJsonObject object = recorder::parseObject(data);
    qInfo() << "action:" << object.value("action").toString() << "msg:" << object.value("msg").toString();
}

void ZuvaOutput::onReadFailed() { qInfo() << "onReadFailed"; }

// ---- engine side -------------------------------------------------------------------------------

void ZuvaOutput::init() {
    encoderNames.append(QStringLiteral("vt_h264_hw"));
    qInfo() << "surport encoder" << encoderNames;
    // Copied, so the handler compares against a fixed number. With this object as context, the
    // handler runs in its thread and is cut off when it is destroyed.
    const quint64 id = m_outputId;
    connect(ZvObsSignal::instance(), &ZvObsSignal::recorderResultOf, this,
            [this, id](quint64 output, int type, int code) {
                // The relay serves every engine output of the process: only ours count here.
                if (output == id) onRecorderResult(type, code);
            });
    initEncoder();
    connectOutputSignals();
}

// Makes the video encoder, the audio encoder and the file output, in that order. Each new object
// is created before the old one is released, so a failure leaves the old one in place. A failing
// step ends the method, which returns nothing: the caller has to check all three members itself.
void ZuvaOutput::initEncoder() {
    qInfo() << "recorder encoder name:" << encoderNames.value(0);
    if (!obs_initialized()) {
        qWarning() << "Failed to create h264 recording encoder (simple output)"
                   << "the capture engine is not running";
        return;
    }
    obs_encoder_t* video = obs_video_encoder_create("vt_h264_hw", "simple_h264_recording", nullptr, nullptr);
    if (!video) {
        qWarning() << "Failed to create h264 recording encoder (simple output)";
        return;
    }
    if (recordVideoEncoder) obs_encoder_release(recordVideoEncoder);
    recordVideoEncoder = video;
    obs_encoder_t* audio = obs_audio_encoder_create("ffmpeg_aac", "simple_aac_recording", nullptr, 0, nullptr);
    if (!audio) {
        qWarning() << "Failed to create aac recording encoder (simple output)";
        return;
    }
    if (recordAudioEncoder) obs_encoder_release(recordAudioEncoder);
    recordAudioEncoder = audio;
    obs_output_t* output = obs_output_create("ffmpeg_muxer", "simple_file_output", nullptr, nullptr);
    if (!output) {
        qWarning() << "Failed to create recording output (simple output)";
        return;
    }
    if (fileOutput) {
        // The handlers sit on the old output, so they are removed while it still exists.
        disconnectOutputSignals();
        obs_output_release(fileOutput);
    }
    fileOutput = output;
}

void ZuvaOutput::connectOutputSignals() {
    // m_signalOutput remembers which output carries the handlers, so a repeated call does not
    // connect them twice and start or stop is not reported double.
    if (!fileOutput || m_signalOutput == fileOutput) return;
    disconnectOutputSignals();
    signal_handler_t* handler = obs_output_get_signal_handler(fileOutput);
    signal_handler_connect(handler, "start", &ZuvaOutput::onOutputStart, this);
    signal_handler_connect(handler, "stop", &ZuvaOutput::onOutputStop, this);
    m_signalOutput = fileOutput;
}

void ZuvaOutput::disconnectOutputSignals() {
    if (!m_signalOutput) return;
    signal_handler_t* handler = obs_output_get_signal_handler(m_signalOutput);
    signal_handler_disconnect(handler, "start", &ZuvaOutput::onOutputStart, this);
    signal_handler_disconnect(handler, "stop", &ZuvaOutput::onOutputStop, this);
    m_signalOutput = nullptr;
}

// OBS calls this with the pointer given at connection time, possibly on a thread of its own. The
// result therefore goes through the signal relay, with our id, instead of straight to
// onRecorderResult(). Type 0 stands for a start and 1 for a stop; the code stays 0 when the signal
// carries none.
void ZuvaOutput::onOutputStart(void* data, calldata* params) {
    auto* self = static_cast<ZuvaOutput*>(data);
    long long code = 0;
    calldata_get_int(params, "code", &code);
    self->recordingActive = true;
    qInfo() << "start recoder" << code;
    ZvObsSignal::instance()->postRecorderResult(0, static_cast<int>(code), self->m_outputId);
}

void ZuvaOutput::onOutputStop(void* data, calldata* params) {
    auto* self = static_cast<ZuvaOutput*>(data);
    long long code = 0;
    calldata_get_int(params, "code", &code);
    self->recordingActive = false;
    ZvObsSignal::instance()->postRecorderResult(1, static_cast<int>(code), self->m_outputId);
}

void ZuvaOutput::onRecorderResult(int type, int code) {
    qInfo() << "onRecorderResult" << type << code;
    // A refused start lets only the video encoder go; engineStartRecording() sees it missing and
    // makes the objects anew. A stop result, or a code of 0 or more, is just logged.
    if (type == 0 && code < 0) destroyedEncoder();
}

void ZuvaOutput::destroyedEncoder() {
    if (recordVideoEncoder) obs_encoder_release(recordVideoEncoder);
    recordVideoEncoder = nullptr;
}

// Asks OBS itself instead of the recordingActive flag, which changes only when the callbacks
// arrive.
bool ZuvaOutput::RecordingActive() const { return fileOutput && obs_output_active(fileOutput); }

void ZuvaOutput::SetupOutput() {
    if (videoBitrate == 0) videoBitrate = 2500;
    obs_data_t* audio = obs_data_create();
    obs_data_set_bool(audio, "cbr", true);
    obs_data_set_int(audio, "bitrate", 160);
    obs_data_t* video = obs_data_create();
    static const int kBitrates[] = {1000, 1200, 1500};
    // The level picks the rate: level 1 sets both bitrate and max_bitrate to 1200. Outside 0 to 2
    // neither is set, which also keeps the table from being read past its end, and the encoder's
    // own value stays.
    if (level >= 0 && level <= 2) {
        obs_data_set_int(video, "bitrate", kBitrates[level]);
        obs_data_set_int(video, "max_bitrate", kBitrates[level]);
    }
    obs_data_set_bool(video, "limit_bitrate", true);
    obs_data_set_double(video, "max_bitrate_window", 1.5);
    obs_data_set_int(video, "keyint_sec", 4);
    obs_data_set_string(video, "profile", "");
    obs_data_set_bool(video, "bframes", true);
    if (recordVideoEncoder) {
        obs_encoder_update(recordVideoEncoder, video);
        // An encoder must be tied to the running video or audio before the output that uses it
        // starts.
        obs_encoder_set_video(recordVideoEncoder, obs_get_video());
    }
    if (recordAudioEncoder) {
        obs_encoder_update(recordAudioEncoder, audio);
        obs_encoder_set_audio(recordAudioEncoder, obs_get_audio());
    }
    // Each create gives us one reference; it is given back here once the encoders have taken the
    // settings.
    obs_data_release(video);
    obs_data_release(audio);
}

bool ZuvaOutput::engineStartRecording(const QString& path) {
    // From here on StopRecording() takes the engine branch.
    recorderMode = false;
    // A refused start let the H.264 encoder go: made anew for this one.
    if (!recordVideoEncoder || !recordAudioEncoder || !fileOutput) {
        initEncoder();
        connectOutputSignals();
    }
    // Checked again because initEncoder() may have stopped at any of its steps.
    if (!recordVideoEncoder || !recordAudioEncoder || !fileOutput) {
        qWarning() << "in-process recording not started: no encoders";
        return false;
    }
    // Settings, encoders and path must all be in place before obs_output_start(), as the output
    // takes them over when it starts.
    SetupOutput();
    obs_output_set_video_encoder(fileOutput, recordVideoEncoder);
    obs_output_set_audio_encoder(fileOutput, recordAudioEncoder, 0);
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "path", path.toUtf8().constData());
    obs_output_update(fileOutput, settings);
    obs_data_release(settings);
    if (obs_output_start(fileOutput)) {
        recordFileCheckTimer->start(m_timings.fileCheckMs);
        return true;
    }
    // Handled like a refused start reported by OBS: the video encoder is released. The caller
    // learns of it by the false alone, without a recordeFailed signal.
    onRecorderResult(0, -1);
    return false;
}

void ZuvaOutput::engineStopRecording() {
    recordRunning = false;
    // Only asks for the stop; OBS finishes the file on its own and reports through onOutputStop(),
    // so RecordingActive() may stay true for a while.
    if (recordVideoEncoder && fileOutput) obs_output_stop(fileOutput);
}

// The callbacks go first, so OBS cannot call into this object any more; each output is released
// before the encoders it uses. The members are set to null, so a second call does nothing.
void ZuvaOutput::releaseEngineObjects() {
    disconnectOutputSignals();
    if (fileOutput) obs_output_release(fileOutput);
    if (recordVideoEncoder) obs_encoder_release(recordVideoEncoder);
    if (recordAudioEncoder) obs_encoder_release(recordAudioEncoder);
    if (streamOutput) obs_output_release(streamOutput);
    if (streamVideoEncoder) obs_encoder_release(streamVideoEncoder);
    if (streamAudioEncoder) obs_encoder_release(streamAudioEncoder);
    if (rtmpService) obs_service_release(rtmpService);
    fileOutput = nullptr;
    recordVideoEncoder = recordAudioEncoder = streamVideoEncoder = streamAudioEncoder = nullptr;
    streamOutput = nullptr;
    rtmpService = nullptr;
}

// Streaming in process: nothing creates its encoders, output or service in this system, so the
// operations below act only when they exist and report false otherwise.
void ZuvaOutput::updateRtmpService(int bitrate, const QString& server, const QString& key, bool useAuth,
                                   const QString& username, const QString& password) {
    // Before the stream is set up, the values are only stored; StartStreaming() sets the flag and
    // passes them in again to be applied.
    if (!streamSetUp) {
        rtmpServer = server;
        rtmpKey = key;
        rtmpUseAuth = useAuth;
        rtmpUsername = username;
        rtmpPassword = password;
        videoBitrate = bitrate;
        return;
    }
    videoBitrate = bitrate;
    updateStreamEncoder();
    if (!rtmpService) return;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "server", server.toUtf8().constData());
    obs_data_set_string(settings, "key", key.toUtf8().constData());
    obs_data_set_bool(settings, "use_auth", useAuth);
    // Name and password are passed on only when authentication is asked for.
    if (useAuth) {
        obs_data_set_string(settings, "username", username.toUtf8().constData());
        obs_data_set_string(settings, "password", password.toUtf8().constData());
    }
    obs_service_update(rtmpService, settings);
    obs_data_release(settings);
}

bool ZuvaOutput::StartStreaming() {
    // SetupOutput() changes the recording encoders, so it is left out while a recording is using
    // them.
    if (!recordingActive) SetupOutput();
    if (!streamOutput) {
        qWarning() << "in-process streaming is not offered";
        return false;
    }
    obs_output_set_video_encoder(streamOutput, streamVideoEncoder);
    obs_output_set_audio_encoder(streamOutput, streamAudioEncoder, 0);
    obs_output_set_service(streamOutput, rtmpService);
    obs_output_set_delay(streamOutput, 0, 1);
    // Up to 20 attempts to reconnect, starting from a wait of 10 seconds.
    obs_output_set_reconnect_settings(streamOutput, 20, 10);
    if (!streamSetUp && !rtmpServer.isEmpty()) {
        // Set before the call; otherwise updateRtmpService() would only store the values once
        // more.
        streamSetUp = true;
        updateRtmpService(videoBitrate, rtmpServer, rtmpKey, rtmpUseAuth, rtmpUsername, rtmpPassword);
    }
    streamSetUp = true;
    return obs_output_start(streamOutput);
}

void ZuvaOutput::StopStreaming() {
    if (streamOutput) obs_output_stop(streamOutput);
}

void ZuvaOutput::ForceStopStreaming() {
    // Ends at once, where obs_output_stop() lets the output finish what is due.
    if (streamOutput) obs_output_force_stop(streamOutput);
}

bool ZuvaOutput::StreamingActive() const { return streamOutput && obs_output_active(streamOutput); }

void ZuvaOutput::updateStreamEncoder() {
    // A bitrate of 0 counts as not set and becomes 2500, as in SetupOutput().
    if (videoBitrate == 0) videoBitrate = 2500;
}
