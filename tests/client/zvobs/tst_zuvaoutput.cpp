// The recording control on its recorder side, driving the real ZuVa_Recorder (its test controls
// bring the faults) on an Xvfb screen; the reply channel's framing with a stand-in peer. Every case
// has a fresh folder, so its channel names are its own.
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cmath>
#include <memory>

#include "../../sdk/support/waitfor.h"
#include "clienttestmain.h"
#include "flvreadback.h"
#include "recorderlink/recorderprotocol.h"
#include "zvobs/zuvaoutput.h"
#include "zvobs/zuvarecorderkeeper.h"

namespace {

// Qt Test waits twice more after a failed QTRY: three times this stays within the CTest limit.
// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kLimitMs = int(zvtest::scaledMs(45000));

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler) previousHandler(type, context, message);
}

QStringList linesWith(const QString& part) {
    QMutexLocker lock(&logMutex);
    QStringList found;
    for (const QString& line : logLines)
        if (line.contains(part)) found << line;
    return found;
}

ZuvaOutput::Timings shortTimings() {
    ZuvaOutput::Timings timings;
    timings.fileCheckMs = 60000;
    timings.recordResendMs = 500;
    timings.resendMs = 700;
    timings.recordDelayedSendMs = 200;
    timings.delayedSendMs = 100;
    // A start or a running job unanswered this long: the recorder program, under the thread
    // sanitizer on two loaded cores, answered its first start only after more than 30 s.
    timings.keepAliveMs = int(zvtest::scaledMs(20000));
    timings.stopWaitMs = 100;
    timings.killWaitMs = 3000;
    timings.replyStallMs = 400;
    timings.resendGiveUpMs = int(zvtest::scaledMs(20000));
    timings.keeperKillMs = 20000;
    return timings;
}

// One case: its folder, its controller on that folder's channel, the signals seen.
struct Case {
    explicit Case(const ZuvaOutput::Timings& timings = shortTimings(),
                  const QProcessEnvironment& extra = QProcessEnvironment(),
                  const QString& program = QStringLiteral(ZV_RECORDER_PROGRAM))
        : output(new ZuvaOutput(true, timings, folder.path())),
          failed(output.get(), &ZuvaOutput::recordeFailed),
          success(output.get(), &ZuvaOutput::recordeSuccess),
          finished(output.get(), &ZuvaOutput::recordeFinished),
          streamFailed(output.get(), &ZuvaOutput::streamFailed),
          streamFinished(output.get(), &ZuvaOutput::streamFinished),
          ended(output.get(), &ZuvaOutput::recoedFinshed) {
        output->setProgramPath(program);
        output->setProgramEnvironment(extra);
    }
    QString file(const QString& name) const { return folder.filePath(name); }
    bool startDesktop(const QString& name = QStringLiteral("out.flv")) {
        return output->StartRecording(file(name), 1, nullptr, QString(), QSize(1280, 720), true, 0);
    }
    QString firstFailure() const {
        return failed.isEmpty() ? QStringLiteral("<none>") : failed.first().value(0).toString();
    }

    QTemporaryDir folder;
    std::unique_ptr<ZuvaOutput> output;
    QSignalSpy failed, success, finished, streamFailed, streamFinished, ended;
};

QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> entries) {
    QProcessEnvironment result;
    for (const auto& entry : entries)
        result.insert(QString::fromLatin1(entry.first), QString::fromLatin1(entry.second));
    return result;
}

// 10 ms of a 440 Hz stereo tone at 48 kHz.
QByteArray toneBlock(qint64 index) {
    QByteArray pcm(480 * 4, '\0');
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int n = 0; n < 480; ++n)
        out[2 * n] = out[2 * n + 1] = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * (index * 480 + n) / 48000));
    return pcm;
}

}  // namespace

class TestZuvaOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void missingProgram();
    void programNotExecutable();
    void noWindowNoDesktopIsRefused();
    void recordsTheDesktopThroughTheRecorder();
    void destroyedControllerLetsTheRecordingFinish();
    void startWhileStreamingReusesTheProgram();
    void stopIsSentAfterAnErrorReply();
    void unplannedEndFailsTheRecording_data();
    void unplannedEndFailsTheRecording();
    void silentRecorderIsKilled();
    void unansweredStartIsGivenUp();
    void missingFileAtTheCheck();
    void stopRightAfterStartEndsTheProgram();
    void repliesFromOtherProcessesAreIgnored();
    void splitReplyIsJoined();
    void stalledReplyIsHandedOn();
    void oversizeFrameIsDropped();
    void commandsGoOnlyToOurRecorder();
    void stubbornRecorderIsKilled();
    void streamStartDuringRecordStopWaitsForTheEnd();
    void stopWaitsAndDelayedSendRealtime();
};

void TestZuvaOutput::initTestCase() { previousHandler = qInstallMessageHandler(keepMessage); }

void TestZuvaOutput::init() {
    QMutexLocker lock(&logMutex);
    logLines.clear();
}

void TestZuvaOutput::missingProgram() {
    Case c(shortTimings(), {}, QStringLiteral("/nonexistent/ZuVa_Recorder"));
    QVERIFY(!c.startDesktop());
    QCOMPARE(c.failed.count(), 1);
    QCOMPARE(c.firstFailure(), QStringLiteral("recorde file not exist!"));
    QVERIFY(!c.output->recordIsRequested());
}

void TestZuvaOutput::programNotExecutable() {
    QTemporaryDir programFolder;
    QFile program(programFolder.filePath("ZuVa_Recorder"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("not a program");
    program.close();
    Case c(shortTimings(), {}, program.fileName());
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    const QString failure = c.firstFailure();
    QVERIFY2(failure.startsWith("start recorde failed") && failure.size() > int(strlen("start recorde failed")),
             qPrintable(failure));
    QVERIFY(!c.output->recordIsRequested());
}

void TestZuvaOutput::noWindowNoDesktopIsRefused() {
    Case c;
    QVERIFY(!c.output->StartRecording(c.file("out.flv"), 1, nullptr, QString(), QSize(1280, 720), false, 0));
    QCOMPARE(c.failed.count(), 1);
    QCOMPARE(c.output->recorderPid(), 0);
    QVERIFY(c.output->currentShareKey().isEmpty());
}

// Start, success once, the client's audio through the channel, stop then quit on the last stop, the
// finish at the program's end, and a file GStreamer reads as H.264 + AAC.
void TestZuvaOutput::recordsTheDesktopThroughTheRecorder() {
    Case c(shortTimings(), env({{"ZUVA_RECORDER_ALIVE_MS", "300"}}));
    // With no job running a device change is dropped, other changes wait for the success.
    c.output->changeMic("mic-7731");
    c.output->removeAudio("gone-7731");
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QVERIFY(c.output->currentShareKey().startsWith("zvRecordeShare"));
    // Blocks stamped on the steady clock as they fall due; a late tick catches up a little at a time
    // (the channel drops a backlog of more than ten).
    qint64 block = 0;
    QElapsedTimer length;
    length.start();
    const quint64 base =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int n = 0; n < 4 && block * 10 <= length.elapsed(); ++n, ++block)
            c.output->setAudioData("localeAudio", toneBlock(block), 48000, 2, 480, base + quint64(block) * 10000000,
                                   nullptr);
    });
    feed.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 2500, kLimitMs);
    feed.stop();
    // Re-sent starts and "alive" replies never make a second success.
    QCOMPARE(c.success.count(), 1);
    QVERIFY(c.failed.isEmpty());
    c.output->StopRecording();
    QCOMPARE(c.finished.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.finished.count(), 1);
    QVERIFY(c.failed.isEmpty());
    const QStringList stops = linesWith(R"(command (socket): {"action":"stop","type":"recorde"})");
    const QStringList quits = linesWith(R"(command (socket): {"action":"quit","type":"recorde"})");
    QVERIFY(!stops.isEmpty());
    QVERIFY(!quits.isEmpty());
    QVERIFY(!linesWith(R"(command (socket): {"action":"rmAudio")").isEmpty());
    QVERIFY(linesWith("mic-7731").isEmpty());
    const zvrecordertest::FlvContent content = zvrecordertest::readFlv(c.file("out.flv").toStdString());
    QCOMPARE(QString::fromStdString(content.error), QString());
    QCOMPARE(content.width, 1280);
    QVERIFY(content.frames > 10);
    QVERIFY(zvrecordertest::toneLevel(content.sound, 440) > 20 * zvrecordertest::toneLevel(content.sound, 700) + 1e-4);
}

// Leaving the room while the recorder records: stop and quit go out at once, the program is kept
// and ends by itself with its file complete.
void TestZuvaOutput::destroyedControllerLetsTheRecordingFinish() {
    Case c;
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    const qint64 pid = c.output->recorderPid();
    QVERIFY(pid > 0);
    QElapsedTimer length;
    length.start();
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 1500, kLimitMs);
    c.output.reset();
    QVERIFY(ZuvaRecorderKeeper::instance()->runningCount() >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(ZuvaRecorderKeeper::instance()->runningCount(), 0, kLimitMs);
    QVERIFY(linesWith("kept recorder still runs").isEmpty());
    const zvrecordertest::FlvContent content = zvrecordertest::readFlv(c.file("out.flv").toStdString());
    QCOMPARE(QString::fromStdString(content.error), QString());
}

// The recorder refuses streams; the stream stays asked, so a recording started then reuses its
// program and key; stopping that recording keeps the program for the stream, whose stop ends it.
// The stream's key and password never reach the log.
void TestZuvaOutput::startWhileStreamingReusesTheProgram() {
    Case c;
    QSignalSpy streamFailed(c.output.get(), &ZuvaOutput::streamFailed);
    c.output->startWholeStream(1, nullptr, QString(), "rtmp://127.0.0.1/live", "streamkey7781", true, "user",
                               "passwd7781x", true, 0);
    QTRY_COMPARE_WITH_TIMEOUT(streamFailed.count(), 1, kLimitMs);
    QCOMPARE(streamFailed.first().value(0).toString(), QStringLiteral("streaming is not offered by this recorder"));
    const qint64 pid = c.output->recorderPid();
    const QString key = c.output->currentShareKey();
    QVERIFY(pid > 0);
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QCOMPARE(c.output->recorderPid(), pid);
    QCOMPARE(c.output->currentShareKey(), key);
    c.output->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(c.finished.count(), 1, kLimitMs);
    QCOMPARE(c.output->recorderPid(), pid);
    c.output->stopWholeStream();
    QTRY_COMPARE_WITH_TIMEOUT(c.streamFinished.count(), 1, kLimitMs);
    QCOMPARE(c.ended.count(), 1);
    QVERIFY(linesWith("streamkey7781").isEmpty());
    QVERIFY(linesWith("passwd7781x").isEmpty());
    QVERIFY(!linesWith(R"("passwd":"***")").isEmpty());
}

void TestZuvaOutput::stopIsSentAfterAnErrorReply() {
    Case c(shortTimings(), env({{"ZUVA_RECORDER_TEST_REPLY", "error"}}));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QCOMPARE(c.firstFailure(), QStringLiteral("test error"));
    const int stopsBefore = linesWith(R"({"action":"stop","type":"recorde"})").size();
    c.output->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(c.finished.count(), 1, kLimitMs);
    QVERIFY(linesWith(R"({"action":"stop","type":"recorde"})").size() > stopsBefore);
    QCOMPARE(c.failed.count(), 1);
}

void TestZuvaOutput::unplannedEndFailsTheRecording_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("non-zero") << "3";
    QTest::newRow("zero, not asked") << "0";
}

void TestZuvaOutput::unplannedEndFailsTheRecording() {
    QFETCH(QString, code);
    QProcessEnvironment extra;
    extra.insert("ZUVA_RECORDER_TEST_EXIT", code);
    Case c(shortTimings(), extra);
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.firstFailure(), QStringLiteral("recorde failed,restart recorde"));
    QCOMPARE(c.failed.count(), 1);
    QVERIFY(!c.output->recordIsRequested());
    QCOMPARE(c.output->recorderPid(), 0);
}

void TestZuvaOutput::silentRecorderIsKilled() {
    ZuvaOutput::Timings timings = shortTimings();
    timings.keepAliveMs = 1500;
    Case c(timings, env({{"ZUVA_RECORDER_TEST_NO_HEARTBEAT", "1"}}));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QCOMPARE(c.firstFailure(), QStringLiteral("start recorde failed"));
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.failed.count(), 1);
}

// No reply ever comes: the start is re-sent until the give-up, then failed and stopped (the
// program is told to quit and ends).
void TestZuvaOutput::unansweredStartIsGivenUp() {
    ZuvaOutput::Timings timings = shortTimings();
    timings.resendGiveUpMs = 3000;
    Case c(timings, env({{"ZUVA_RECORDER_TEST_REPLY", "none"}}));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QVERIFY(clock.elapsed() >= 3000);
    QCOMPARE(c.firstFailure(), QStringLiteral("start recorde failed"));
    QVERIFY(!linesWith("re-send:").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.success.count(), 0);
}

void TestZuvaOutput::missingFileAtTheCheck() {
    ZuvaOutput::Timings timings = shortTimings();
    timings.fileCheckMs = 4000;
    timings.keeperKillMs = 5000;
    Case c(timings, env({{"ZUVA_RECORDER_TEST_NO_FILE", "1"}}));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QCOMPARE(c.firstFailure(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.finished.count(), 1);
    QVERIFY(!c.output->recordIsRequested());
}

// A stop right after the start: the start still waiting to go out is dropped, and the program
// ends (told to quit, or ended after the grace period when it was not listening yet).
void TestZuvaOutput::stopRightAfterStartEndsTheProgram() {
    ZuvaOutput::Timings timings = shortTimings();
    timings.delayedSendMs = 1000;
    timings.keeperKillMs = 5000;
    Case c(timings);
    QVERIFY(c.startDesktop());
    QTRY_VERIFY_WITH_TIMEOUT(c.output->recorderPid() > 0, kLimitMs);
    c.output->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QCOMPARE(c.finished.count(), 1);
    QCOMPARE(c.success.count(), 0);
    // The delayed send falls due after the program may have ended already.
    QTRY_VERIFY_WITH_TIMEOUT(!linesWith("start no longer asked: not sent").isEmpty(), kLimitMs);
    QVERIFY(!QFile::exists(c.file("out.flv")));
}

// A success sent by another process (this one) to the reply channel counts for nothing.
void TestZuvaOutput::repliesFromOtherProcessesAreIgnored() {
    Case c(shortTimings(), env({{"ZUVA_OUTPUT_PEER_MODE", "none"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QVERIFY(c.startDesktop());
    QTRY_VERIFY_WITH_TIMEOUT(c.output->recorderPid() > 0, kLimitMs);
    QLocalSocket stranger;
    stranger.connectToServer(c.output->replyServerName());
    QTRY_VERIFY_WITH_TIMEOUT(
        stranger.state() == QLocalSocket::ConnectedState || stranger.state() == QLocalSocket::UnconnectedState,
        kLimitMs);
    stranger.write(recorder::frameMessage(recorder::compact(recorder::successReply("recorde"))));
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QLocalSocket::UnconnectedState, kLimitMs);
    QVERIFY(!stranger.bytesAvailable());
    QCOMPARE(c.success.count(), 0);
    QVERIFY(!linesWith("refused: not our recorder").isEmpty());
}

void TestZuvaOutput::splitReplyIsJoined() {
    Case c(shortTimings(), env({{"ZUVA_OUTPUT_PEER_MODE", "split"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QVERIFY(linesWith("reply stalled").isEmpty());
}

void TestZuvaOutput::stalledReplyIsHandedOn() {
    Case c(shortTimings(), env({{"ZUVA_OUTPUT_PEER_MODE", "stall"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QVERIFY(!linesWith("reply stalled").isEmpty());
}

void TestZuvaOutput::oversizeFrameIsDropped() {
    Case c(shortTimings(), env({{"ZUVA_OUTPUT_PEER_MODE", "big"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QSignalSpy status(c.output.get(), &ZuvaOutput::rtmpStatus);
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, kLimitMs);
    QCOMPARE(status.first().value(0).toByteArray(), QByteArray("after"));
    QCOMPARE(c.success.count(), 0);
    QVERIFY(!linesWith("Message reception failed").isEmpty());
}

// The command channel's name held by another process (this one): no command is written to it.
void TestZuvaOutput::commandsGoOnlyToOurRecorder() {
    Case c(shortTimings(), env({{"ZUVA_OUTPUT_PEER_MODE", "none"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QLocalServer impostor;
    QVERIFY(impostor.listen(recorder::commandChannelName(c.output->channelBase())));
    QByteArray received;
    int connections = 0;
    QObject::connect(&impostor, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = impostor.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QLocalSocket::readyRead, [&, socket] { received += socket->readAll(); });
        }
    });
    QVERIFY(c.startDesktop());
    QTRY_VERIFY_WITH_TIMEOUT(connections >= 2, kLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(linesWith("not our recorder").size() >= 2, kLimitMs);
    QCoreApplication::processEvents();
    QCOMPARE(received, QByteArray());
}

// A recorder that ignores SIGTERM is killed once the kill wait has passed.
void TestZuvaOutput::stubbornRecorderIsKilled() {
    ZuvaOutput::Timings timings = shortTimings();
    timings.keepAliveMs = 1000;
    timings.killWaitMs = 1500;
    Case c(timings, env({{"ZUVA_OUTPUT_PEER_MODE", "stubborn"}}), QStringLiteral(ZV_OUTPUT_PEER));
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.failed.count(), 1, kLimitMs);
    QCOMPARE(c.firstFailure(), QStringLiteral("start recorde failed"));
    QCOMPARE(c.output->recorderPid() > 0, true);
    QTRY_COMPARE_WITH_TIMEOUT(c.ended.count(), 1, kLimitMs);
    QVERIFY(!linesWith("recorder did not end: killed").isEmpty());
}

// A stream asked while the recording stops starts once the recorder has ended, on a new program.
void TestZuvaOutput::streamStartDuringRecordStopWaitsForTheEnd() {
    Case c;
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    const qint64 firstPid = c.output->recorderPid();
    c.output->StopRecording();
    c.output->startWholeStream(1, nullptr, QString(), "rtmp://127.0.0.1/live", "k", false, QString(), QString(), true,
                               0);
    QVERIFY(!c.output->streamIsRequested());
    QTRY_COMPARE_WITH_TIMEOUT(c.finished.count(), 1, kLimitMs);
    QVERIFY(c.output->streamIsRequested());
    QTRY_COMPARE_WITH_TIMEOUT(c.streamFailed.count(), 1, kLimitMs);
    QCOMPARE(c.streamFailed.first().value(0).toString(), QStringLiteral("streaming is not offered by this recorder"));
    QVERIFY(c.output->recorderPid() > 0);
    QVERIFY(c.output->recorderPid() != firstPid);
    c.output->stopWholeStream();
    QTRY_COMPARE_WITH_TIMEOUT(c.streamFinished.count(), 1, kLimitMs);
}

// At the real periods: a record start to a running recorder goes out after 1000 ms, and stopping
// it while a stream is asked finishes after the 500 ms stop wait.
void TestZuvaOutput::stopWaitsAndDelayedSendRealtime() {
    Case c(ZuvaOutput::Timings{});
    c.output->startWholeStream(1, nullptr, QString(), "rtmp://127.0.0.1/live", "k", false, QString(), QString(), true,
                               0);
    QTRY_COMPARE_WITH_TIMEOUT(c.streamFailed.count(), 1, kLimitMs);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(c.startDesktop());
    QTRY_COMPARE_WITH_TIMEOUT(c.success.count(), 1, kLimitMs);
    QVERIFY(clock.elapsed() >= 1000);
    clock.restart();
    c.output->StopRecording();
    QTRY_COMPARE_WITH_TIMEOUT(c.finished.count(), 1, kLimitMs);
    QVERIFY(clock.elapsed() >= 500);
    c.output->stopWholeStream();
    QTRY_COMPARE_WITH_TIMEOUT(c.streamFinished.count(), 1, kLimitMs);
}

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, TestZuvaOutput>(argc, argv); }

#include "tst_zuvaoutput.moc"
