#include "zuvarecorder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>
#include <cstdio>
#include <cstring>

#include "Sdk/utils/redact.h"

namespace zvrecorder {

namespace {

constexpr int kMaxFrame = 1 << 20;
// A reply whose "ack" never comes is given up after this long.
constexpr int kReplyGiveUpMs = 10000;
// A file that does not finish within this long after a stop is cut off.
constexpr int kFinishGuardMs = 15000;
const char kCommandSuffix[] = "recorde";
const char kReplySuffix[] = "recordemain";
const char kNotOffered[] = "streaming is not offered by this recorder";

void logLine(const QString& text) {
    const std::string line = zuva::redactSecrets(text.toStdString());
    std::fprintf(stderr, "%s recorder: %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)),
                 line.c_str());
}

QByteArray frame(const QByteArray& payload) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), bytes.data());
    return bytes + payload;
}

QString fromBase64(const QJsonValue& value) {
    return QString::fromUtf8(QByteArray::fromBase64(value.toString().toLatin1()));
}

// The peer's pid on a local socket; -1 when unknown.
pid_t peerPid(QLocalSocket* socket) {
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.pid;
}

struct Packet {
    qint32 bytesPerChannel = 0, third = 0, channels = 0, rate = 0;
    quint64 stamp = 0;
    QString name;
    QByteArray payload;
};

bool decodePacket(const QByteArray& data, Packet* packet) {
    if (data.size() < 32) return false;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint32 nameLength = qFromLittleEndian<qint32>(bytes);
    if (nameLength < 0 || nameLength > data.size() - 32) return false;
    packet->bytesPerChannel = qFromLittleEndian<qint32>(bytes + 4);
    packet->third = qFromLittleEndian<qint32>(bytes + 8);
    packet->channels = qFromLittleEndian<qint32>(bytes + 16);
    packet->rate = qFromLittleEndian<qint32>(bytes + 20);
    packet->stamp = qFromLittleEndian<quint64>(bytes + 24);
    packet->name = QString::fromLatin1(data.constData() + 32, nameLength);
    packet->payload = data.mid(32 + nameLength);
    return true;
}

bool isCommandPacket(const QString& name) {
    return name == QLatin1String("action") || name == QLatin1String("moveMain") || name == QLatin1String("moveDesktop");
}

}  // namespace

TestControls TestControls::fromEnvironment() {
    TestControls controls;
    const QString reply = qEnvironmentVariable("ZUVA_RECORDER_TEST_REPLY");
    if (reply == QLatin1String("error")) controls.replies = Replies::Error;
    if (reply == QLatin1String("none")) controls.replies = Replies::None;
    if (reply.startsWith(QLatin1String("delay:"))) controls.replyDelayMs = qMax(0, reply.mid(6).toInt());
    controls.noHeartbeat = qEnvironmentVariableIntValue("ZUVA_RECORDER_TEST_NO_HEARTBEAT") == 1;
    bool ok = false;
    const int exitCode = qEnvironmentVariable("ZUVA_RECORDER_TEST_EXIT").toInt(&ok);
    if (ok) controls.exitCode = exitCode;
    controls.noFile = qEnvironmentVariableIntValue("ZUVA_RECORDER_TEST_NO_FILE") == 1;
    controls.noListen = qEnvironmentVariableIntValue("ZUVA_RECORDER_TEST_NO_LISTEN") == 1;
    controls.journal = qEnvironmentVariable("ZUVA_RECORDER_TEST_JOURNAL");
    return controls;
}

Recorder::Recorder(const QString& channelBase, int aliveMs, const TestControls& controls, QObject* parent)
    : QObject(parent), channelBase_(channelBase), controls_(controls) {
    alive_.setInterval(aliveMs);
    connect(&alive_, &QTimer::timeout, this, [this] { reply(QJsonObject{{"action", "alive"}}); });
    connect(&server_, &QLocalServer::newConnection, this, &Recorder::onConnection);
    connect(&channel_, &ChannelReader::packet, this, &Recorder::onPacket, Qt::QueuedConnection);
    finishGuard_.setSingleShot(true);
    finishGuard_.setInterval(kFinishGuardMs);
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
    channel_.stopReading();
    engine_.releaseRecording();
}

bool Recorder::listen() {
    if (controls_.noListen) {
        logLine(QStringLiteral("not listening (test control)"));
        return true;
    }
    const QString name = channelBase_ + kCommandSuffix;
    QLocalServer::removeServer(name);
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
        onCommandData(socket);
    }
}

void Recorder::onCommandData(QLocalSocket* socket) {
    // Frames may come split or several at once; what follows a frame stays for the next one.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    while (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > kMaxFrame) {
            logLine(QStringLiteral("command frame of %1 bytes dropped").arg(length));
            socket->abort();
            return;
        }
        if (buffer.size() < static_cast<int>(4 + length)) break;
        const QByteArray payload = buffer.mid(4, static_cast<int>(length));
        buffer.remove(0, static_cast<int>(4 + length));
        socket->write("ack");
        handleCommand(payload, "socket");
    }
    socket->setProperty("buffer", buffer);
}

void Recorder::handleCommand(const QByteArray& text, const char* via) {
    logLine(QStringLiteral("command (%1): %2").arg(QLatin1String(via), QString::fromUtf8(text)));
    const QJsonObject command = QJsonDocument::fromJson(text).object();
    const QString action = command.value("action").toString();
    const QString type = command.value("type").toString();
    if (finishing_) return;
    if (action == QLatin1String("start") && type == QLatin1String("stream")) {
        reply(QJsonObject{{"action", "error"}, {"type", "stream"}, {"msg", kNotOffered}});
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
    if (!key.isEmpty()) channel_.startReading(key);
    if (controls_.replies == TestControls::Replies::Error) {
        reply(QJsonObject{{"action", "error"}, {"type", "recorde"}, {"msg", "test error"}});
        return;
    }
    // The client re-sends a start until it is answered.
    if (job_ == Job::Starting) return;
    if (job_ == Job::Running) {
        reply(QJsonObject{{"action", "success"}, {"type", "recorde"}});
        return;
    }
    if (job_ == Job::Stopping) {
        failRecord(QStringLiteral("the last recording is still being finished"));
        return;
    }
    RecordSettings settings;
    settings.path = fromBase64(command.value("path"));
    settings.level = command.value("level").toInt(1);
    settings.desktop = command.contains("desktop");
    settings.desktopIndex = command.value("desktop").toInt();
    settings.title = command.value("title").toString();
    settings.crop = Crop{command.value("offsetLeft").toInt(), command.value("offsetRight").toInt(),
                         command.value("offsetTop").toInt(), command.value("offsetBottom").toInt()};
    settings.logoPath = fromBase64(command.value("logoPath"));
    if (settings.path.isEmpty()) {
        failRecord(QStringLiteral("no file to record to"));
        return;
    }
    if (controls_.noFile) {
        job_ = Job::Starting;
        onStarted(0);
        return;
    }
    if (!engineStarted_) {
        failRecord(QStringLiteral("the capture engine is not running"));
        return;
    }
    QPointer<Recorder> self(this);
    auto queued = [self](void (Recorder::*handler)(int)) {
        return [self, handler](int code) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, handler, code] {
                    if (self) (self.data()->*handler)(code);
                },
                Qt::QueuedConnection);
        };
    };
    QString error;
    job_ = Job::Starting;
    if (!engine_.startRecording(settings, queued(&Recorder::onStarted), queued(&Recorder::onStopped), &error)) {
        job_ = Job::Idle;
        failRecord(error);
        return;
    }
    logLine(QStringLiteral("recording to %1").arg(settings.path));
}

void Recorder::failRecord(const QString& message) {
    logLine(QStringLiteral("recording failed: %1").arg(message));
    reply(QJsonObject{{"action", "error"}, {"type", "recorde"}, {"msg", message}});
}

void Recorder::onStarted(int code) {
    if (job_ != Job::Starting) return;
    if (code != 0) {
        job_ = Job::Idle;
        engine_.releaseRecording();
        failRecord(QStringLiteral("the recording did not start (%1)").arg(code));
        return;
    }
    job_ = Job::Running;
    if (!controls_.noHeartbeat) alive_.start();
    const bool exitAfter = controls_.exitCode >= 0 && !firstSuccessSent_;
    firstSuccessSent_ = true;
    const QByteArray text =
        QJsonDocument(QJsonObject{{"action", "success"}, {"type", "recorde"}}).toJson(QJsonDocument::Compact);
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
    alive_.stop();
    if (job_ == Job::Idle || job_ == Job::Stopping) return;
    if (!engine_.recording()) {
        job_ = Job::Idle;
        if (finishing_) QCoreApplication::exit(finishCode_);
        return;
    }
    job_ = Job::Stopping;
    engine_.stopRecording();
}

void Recorder::onStopped(int code) {
    logLine(QStringLiteral("recording finished (%1)").arg(code));
    // Released off the engine's callback: the output cannot be released from its own signal.
    engine_.releaseRecording();
    job_ = Job::Idle;
    alive_.stop();
    if (finishing_) QCoreApplication::exit(finishCode_);
}

void Recorder::finish(int exitCode) {
    if (finishing_) return;
    finishing_ = true;
    finishCode_ = exitCode;
    logLine(QStringLiteral("finishing (exit code %1)").arg(exitCode));
    server_.close();
    channel_.stopReading();
    if (job_ == Job::Idle || !engine_.recording()) {
        job_ = Job::Idle;
        QCoreApplication::exit(exitCode);
        return;
    }
    finishGuard_.start();
    if (job_ != Job::Stopping) {
        job_ = Job::Stopping;
        engine_.stopRecording();
    }
}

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
    Packet packet;
    if (!decodePacket(data, &packet)) {
        logLine(QStringLiteral("channel packet of %1 bytes dropped: not a packet").arg(data.size()));
        return;
    }
    const bool command = isCommandPacket(packet.name);
    if (journalFile_.isOpen()) {
        QJsonObject line{{"name", packet.name},          {"bytesPerChannel", packet.bytesPerChannel},
                         {"third", packet.third},        {"channels", packet.channels},
                         {"rate", packet.rate},          {"stamp", static_cast<qint64>(packet.stamp)},
                         {"size", packet.payload.size()}};
        if (command) line.insert("payload", QString::fromUtf8(packet.payload));
        journal(line);
    }
    if (packet.name == QLatin1String("action")) {
        handleCommand(packet.payload, "channel");
    } else if (packet.name == QLatin1String("moveMain") || packet.name == QLatin1String("moveDesktop")) {
        const QJsonObject move = QJsonDocument::fromJson(packet.payload).object();
        engine_.setCrop(Crop{move.value("left").toInt(), move.value("right").toInt(), move.value("top").toInt(),
                             move.value("bottom").toInt()});
    } else if (packet.payload.isEmpty()) {
        engine_.closeAudio(packet.name);
    } else {
        engine_.pushAudio(packet.name, packet.rate, packet.channels, packet.stamp, packet.payload);
    }
}

void Recorder::journal(const QJsonObject& line) {
    journalFile_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    journalFile_.flush();
}

void Recorder::reply(const QJsonObject& message) {
    if (controls_.replies == TestControls::Replies::None) {
        logLine(QStringLiteral("reply withheld (test control)"));
        return;
    }
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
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
        if (socket->property("done").toBool()) return;
        socket->setProperty("done", true);
        socket->deleteLater();
        if (thenExit && self) self->finish(self->controls_.exitCode);
    };
    connect(giveUp, &QTimer::timeout, socket, done);
    connect(socket, &QLocalSocket::connected, socket, [socket, text] { socket->write(frame(text)); });
    connect(socket, &QLocalSocket::readyRead, socket, [socket, done] {
        if (socket->bytesAvailable() >= 3) done();
    });
    connect(socket, &QLocalSocket::errorOccurred, socket, [socket, done](QLocalSocket::LocalSocketError) {
        logLine(QStringLiteral("reply not delivered: %1").arg(socket->errorString()));
        done();
    });
    giveUp->start(kReplyGiveUpMs);
    socket->connectToServer(channelBase_ + kReplySuffix);
}

}  // namespace zvrecorder
