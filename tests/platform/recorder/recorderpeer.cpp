/*
 * Runs the recorder as a child process and exchanges commands, replies and sound with it. A random
 * base name, handed over in the environment, gives both sides the same socket names. Commands
 * leave on one short-lived socket each; replies gather in one list that the waits search. Socket
 * work happens on the calling thread while pumpUntil turns the event loop, so a command needs a
 * later wait to go out. Call start, then waitListening, then command.
 */
#include "recorderpeer.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "recorderlink/recorderprotocol.h"
#include "waitfor.h"

namespace zvrecordertest {

// The condition is tested before the clock, so a limit of 0 still checks it without handling
// events.
bool pumpUntil(const std::function<bool()>& condition, long long limitMs) {
    QElapsedTimer clock;
    clock.start();
    const long long limit = zvtest::scaledMs(limitMs);
    while (!condition()) {
        if (clock.elapsed() >= limit) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deferred deletes alone when no event loop runs; without this line
        // the sockets given to deleteLater would pile up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool startWriter(ZvShareWirteThread& writer, const QString& key) {
    writer.startShare(key);
    return zvtest::waitFor([&] { return writer.isWriting(); }, zvtest::milliseconds(zvtest::scaledMs(10000)));
}

ToneFeeder::ToneFeeder(ZvShareWirteThread& writer, const std::vector<Tone>& tones) : writer_(writer), tones_(tones) {
    thread_ = std::thread([this] {
        constexpr int rate = 48000, frames = rate / 100;
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now();
        // Counts on across blocks to keep the phase continuous: 440 Hz makes 4.4 cycles in 10 ms,
        // so restarting at 0 would click at each block.
        long long sample = 0;
        while (running_) {
            // The stamp is the planned time, not the wake-up time, so blocks stay exactly 10 ms
            // apart and all tones of a round share one stamp.
            const quint64 stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
            for (const Tone& tone : tones_) {
                // 480 frames of two 16-bit samples: 1920 bytes, 960 per channel.
                QByteArray pcm(frames * 4, '\0');
                auto* out = reinterpret_cast<int16_t*>(pcm.data());
                for (int n = 0; n < frames; ++n)
                    out[2 * n] = out[2 * n + 1] =
                        static_cast<int16_t>(8000 * std::sin(2 * M_PI * tone.frequency * (sample + n) / rate));
                writer_.pushData(recorder::RecorderPacket::encode(tone.name, pcm, rate, 2, rate / 100, stamp));
            }
            sample += frames;
            // Advances from the plan rather than from now; after a delay the sleeps return at once
            // until the missed blocks are made up.
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });
}

ToneFeeder::~ToneFeeder() {
    running_ = false;
    // Joining first ensures that no block follows an end marker.
    thread_.join();
    for (const Tone& tone : tones_) writer_.pushData(recorder::RecorderPacket::endMarker(tone.name));
}

RecorderPeer::RecorderPeer() {
    base_ = QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
    // Takes effect only when set before listen.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(recorder::replyChannelName(base_));
    QObject::connect(&server_, &QLocalServer::newConnection, [this] { onConnection(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { log_ += process_.readAllStandardError(); });
}

RecorderPeer::~RecorderPeer() {
    if (process_.state() != QProcess::NotRunning) {
        // Killed here while `log_` still exists: it is destroyed before `process_`, whose output
        // handler appends to it.
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString RecorderPeer::getpidText() { return QString::number(getpid()); }

bool RecorderPeer::start(int aliveMs, const QProcessEnvironment& extra, const QString& program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(recorder::kChannelEnv), base_);
    environment.insert(QString::fromLatin1(recorder::kAliveEnv), QString::number(aliveMs));
    // Inserted last, so an entry in `extra` replaces the inherited, channel or "alive" one of that
    // name.
    environment.insert(extra);
    process_.setProcessEnvironment(environment);
    process_.setProgram(program.isEmpty() ? QStringLiteral(ZV_RECORDER_PROGRAM) : program);
    process_.start(QIODevice::ReadWrite);
    return process_.waitForStarted(10000);
}

bool RecorderPeer::waitListening(long long limitMs) {
    return pumpUntil(
               [this] {
                   QLocalSocket probe;
                   probe.connectToServer(recorder::commandChannelName(base_));
                   const bool connected = probe.waitForConnected(100);
                   probe.abort();
                   // A program that has exited ends the wait early; the check after the pump then
                   // turns that into false.
                   return connected || process_.state() == QProcess::NotRunning;
               },
               limitMs) &&
           process_.state() != QProcess::NotRunning;
}

void RecorderPeer::command(const QJsonObject& command) {
    auto* socket = new QLocalSocket;
    const QByteArray frame = recorder::frameMessage(recorder::compact(command));
    QObject::connect(socket, &QLocalSocket::connected, [socket, frame] { socket->write(frame); });
    QObject::connect(socket, &QLocalSocket::bytesWritten, [socket] {
        // One write may drain in several steps, so the socket closes only once nothing is left.
        if (socket->bytesToWrite() == 0) socket->disconnectFromServer();
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A failed connect never emits disconnected, so the socket is freed here and the command is
    // dropped without a report.
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->connectToServer(recorder::commandChannelName(base_));
}

void RecorderPeer::onConnection() {
    // One signal may stand for several waiting connections.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Each connection has its own reader, which keeps a partial frame until the next read; two
        // frames in one read give two replies and two acks.
        auto reader = std::make_shared<recorder::FrameReader>();
        QObject::connect(socket, &QLocalSocket::readyRead, [this, socket, reader] {
            reader->append(socket->readAll());
            while (std::optional<QByteArray> payload = reader->next()) {
                replies_.append(recorder::parseObject(*payload));
                socket->write(recorder::kAck);
            }
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

bool RecorderPeer::waitReply(const QString& action, const QString& type, long long limitMs, QJsonObject* found) {
    return pumpUntil(
        [&] {
            // Searches from the first reply each time and removes none, so an earlier match
            // satisfies a later wait at once.
            for (const QJsonObject& reply : replies_) {
                if (reply.value("action").toString() != action) continue;
                if (!type.isEmpty() && reply.value("type").toString() != type) continue;
                if (found) *found = reply;
                return true;
            }
            return false;
        },
        limitMs);
}

bool RecorderPeer::waitExit(long long limitMs) {
    return pumpUntil([this] { return process_.state() == QProcess::NotRunning; }, limitMs);
}

QJsonObject recordStart(const QString& path, const QString& shareKey, int desktop, const QString& title,
                        const QString& applicationFolder) {
    recorder::StartSettings settings;
    // A negative index leaves the default desktop setting, and the title selects the window.
    if (desktop >= 0) settings.desktop = desktop;
    settings.title = title;
    QJsonObject command = recorder::recordStartCommand(settings, path, applicationFolder);
    command.insert("shareKey", shareKey);
    return command;
}

}  // namespace zvrecordertest
