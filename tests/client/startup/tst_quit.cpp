// The end of the client's services: no thread of the client is left once they are gone, and a quit
// ends within its deadline whatever a media source does.

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "../../sdk/support/waitfor.h"
#include "clienttestmain.h"
#include "common/clientservices.h"
#include "common/httpdownloader.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "dxdiag.h"
#include "pulsedaemon.h"
#include "wapper/sdkshutdown.h"
#include "wapper/serialworker.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/mediaplayer.h"
#include "zvlog/zvlog.h"
#include "zvmediasdk.h"
#include "zvsdkowner.h"

namespace {

const int kLimitMs = int(zvtest::scaledMs(20000));

// The threads the client's services start, by the names they give them.
const QStringList kClientThreads = {"media-control", "media-teardown", "media-publish",
                                    "media-devices", "DxDiag",         "zvlog-writer"};

// The names of this process's threads, one entry a thread.
QStringList threadNames() {
    QStringList names;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

bool everyClientThreadRuns() {
    const QStringList names = threadNames();
    for (const QString& name : kClientThreads)
        if (!names.contains(name)) return false;
    return true;
}

// A source that takes the connection and never answers.
class SilentServer : public QTcpServer {
public:
    SilentServer() { listen(QHostAddress::LocalHost); }
    int accepted() const { return int(m_kept.size()); }

protected:
    void incomingConnection(qintptr handle) override {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setSocketDescriptor(handle);
        m_kept.push_back(std::move(socket));
    }

private:
    std::vector<std::unique_ptr<QTcpSocket>> m_kept;
};

// The child's run: the client's services with the given quit deadline, a player on a source that
// never answers, and a quit once the source has been asked.
int runHangingSourceChild(int argc, char** argv) {
    if (argc < 5) return 2;
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    ClientServices::Timings timings;
    timings.quitDeadlineMs = QByteArray(argv[4]).toInt();
    setAppDataPathForTesting(folder);
    // Made before the services, so it stays silent until they have ended.
    SilentServer source;
    ClientServices services(timings);
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(folder + "/logs");
    log->setShowLog(true);
    MOption::instance()->setOption(QString("127.0.0.1:%1").arg(source.serverPort()), ServerConfig::kContentHosts,
                                   ServerConfig::kGroup);
    MediaPlayer player;
    player.play(QString("http://127.0.0.1:%1/lesson/hang.mp4?sign=secret").arg(source.serverPort()));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (source.accepted() > 0) app.quit();
    });
    poll.start(20);
    QTimer::singleShot(kLimitMs, &app, [] { QCoreApplication::exit(3); });
    const int result = app.exec();
    qInfo() << "child: quitting with" << result;
    return result;
}

void printThreads(const char* stage) {
    std::printf("threads %s: %s\n", stage, qPrintable(threadNames().join('|')));
    std::fflush(stdout);
}

// QThread::wait() returns as the thread finishes, a moment before the system lets it go: up to a
// second for `names` to go first.
void printThreadsOnceGone(const char* stage, const QStringList& names) {
    QDeadlineTimer limit(int(zvtest::scaledMs(1000)));
    const auto anyLeft = [&names] {
        for (const QString& name : threadNames())
            if (names.contains(name)) return true;
        return false;
    };
    while (anyLeft() && !limit.hasExpired()) QThread::msleep(10);
    printThreads(stage);
}

// The child's run: every service that starts a thread is used, then the services go (after the player),
// as main has them go, then the library's parts.
int runThreadsChild(int argc, char** argv) {
    if (argc < 4) return 2;
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    setAppDataPathForTesting(folder);
    // No media-server list from the product's hosts.
    MOption::instance()->setOption("http://127.0.0.1:9", ServerConfig::kMediaUrl, ServerConfig::kGroup);
    printThreads("start");
    {
        const zuva::ZvSdkOwner sdk;
        {
            ClientServices services;
            ZvLog* log = ZvLog::instance();
            log->setUploadLogPath(ZvLog::uploadSettingsPath());
            log->install_log(folder + "/logs");
            DxDiag::getInfo();
            HttpDownloader::instance()->startTask("http://127.0.0.1:9/none.png", false);
            MediaPlayer player;
            player.playFile(folder + "/none.mp4");
            ZvMediaWrapper::instance()->requestVolumes();
            QDeadlineTimer limit(kLimitMs);
            while (!everyClientThreadRuns() && !limit.hasExpired()) QTest::qWait(20);
            printThreads("running");
            // What main does as its event loop ends.
            shutDownSdks();
        }
        if (ZvMediaWrapper::instance() || HttpDownloader::instance() || ZvLog::instance()) return 4;
        printThreadsOnceGone("services-ended", kClientThreads);
    }
    printThreadsOnceGone("library-ended", kClientThreads);
    return 0;
}

// The child's run as main has it, with a sound server that stops answering: the library's parts, the
// services with the given deadline, the SDKs ended as the event loop ends. Once the engine is up the
// child stops the sound server (its pid given) and queues requests that each wait for it, then quits.
int runStoppedSoundServerChild(int argc, char** argv) {
    if (argc < 6) return 2;
    const zuva::ZvSdkOwner sdk;
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    ClientServices::Timings timings;
    timings.quitDeadlineMs = QByteArray(argv[4]).toInt();
    const pid_t soundServer = pid_t(QByteArray(argv[5]).toLongLong());
    setAppDataPathForTesting(folder);
    MOption::instance()->setOption("http://127.0.0.1:9", ServerConfig::kMediaUrl, ServerConfig::kGroup);
    ClientServices services(timings);
    shutDownSdksOnQuit(&app);
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(folder + "/logs");
    log->setShowLog(true);
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!zuva::ZvMediaSdk::getInstance()->isInitFinished()) return;
        poll.stop();
        ::kill(soundServer, SIGSTOP);
        for (int i = 0; i < 5; ++i) {
            media->requestVolumes();
            media->requestSoundListName();
        }
        QTimer::singleShot(200, &app, [] {
            qInfo() << "child: quitting";
            QCoreApplication::quit();
        });
    });
    poll.start(20);
    QTimer::singleShot(kLimitMs, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}

}  // namespace

class TestQuit : public QObject {
    Q_OBJECT
private slots:
    void endedServicesLeaveNoClientThread();
    void quitWhileTheMediaSourceHangs();
    void workerStopIsBoundedAndNamesWhatRuns();
    void quitWhileTheSoundServerIsStopped();
};

// The threads are counted in a child, where the library's parts go too: the media engine's threads,
// started from the media bridge's workers, carry their names until the library ends them.
void TestQuit::endedServicesLeaveNoClientThread() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", "threads", folder.path()});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(kLimitMs);
    if (!ended) child.kill();
    child.waitForFinished();
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(ended && child.exitCode() == 0, qPrintable(output + child.readAllStandardError()));
    QMap<QString, QStringList> stages;
    for (const QString& line : output.split('\n')) {
        const QRegularExpressionMatch match = QRegularExpression("^threads (\\S+): (.*)$").match(line);
        if (match.hasMatch()) stages[match.captured(1)] = match.captured(2).split('|', Qt::SkipEmptyParts);
    }
    qInfo() << "threads:" << stages;
    for (const QString& name : kClientThreads) QVERIFY2(stages["running"].contains(name), qPrintable(name));
    // The workers that start no library thread are gone with the services.
    for (const QString& name : {"media-control", "media-teardown", "DxDiag", "zvlog-writer"})
        QVERIFY2(!stages["services-ended"].contains(name), qPrintable(name));
    // With the library ended too, only Qt's and the libraries' own threads are left.
    for (const QString& name : stages["library-ended"]) QVERIFY2(!kClientThreads.contains(name), qPrintable(name));
    QStringList added = stages["library-ended"];
    for (const QString& name : stages["start"]) added.removeOne(name);
    qInfo() << "left by Qt and the libraries:" << added;
}

// A quit while the player's source takes the connection and never answers: the program ends within
// its deadline (and 2 s for its start and end) with status 0. Should the pipeline's teardown wait for
// the source, the log names it by its address (here GStreamer's HTTP source gives up at once).
void TestQuit::quitWhileTheMediaSourceHangs() {
    const int deadlineMs = 5000;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "hanging-source", folder.path(), QString::number(deadlineMs)});
    QVERIFY(child.waitForStarted());
    QString output;
    QElapsedTimer sinceQuit;
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(child.readAllStandardError())).contains("child: quitting"),
                             kLimitMs);
    sinceQuit.start();
    const bool ended =
        child.state() == QProcess::NotRunning || child.waitForFinished(int(zvtest::scaledMs(deadlineMs + 2000)));
    const qint64 quitMs = sinceQuit.elapsed();
    if (!ended) child.kill();
    child.waitForFinished();
    output += QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(ended, qPrintable(output));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    qInfo() << "the quit took" << quitMs << "ms";
    QString logText;
    for (const QString& name : QDir(folder.filePath("logs")).entryList({"*.log"}, QDir::Files)) {
        QFile file(folder.filePath("logs/" + name));
        if (file.open(QIODevice::ReadOnly)) logText += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(logText.contains("child: quitting"), qPrintable(logText));
    for (const QString& line : logText.split('\n'))
        if (line.contains("did not finish"))
            QVERIFY2(line.contains(QRegularExpression("http://127.0.0.1:\\d+/lesson/hang.mp4")), qPrintable(line));
    QVERIFY2(!logText.contains("sign=secret"), "the address's query stays out of the log");
}

// A worker whose call does not return by the deadline: the stop returns then, names the worker and
// the call in the log, drops what was queued behind it, and the call still ends on its own later.
void TestQuit::workerStopIsBoundedAndNamesWhatRuns() {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<bool> blockedEnded{false};
    std::atomic<bool> laterRan{false};
    std::unique_ptr<SerialWorker> worker = std::make_unique<SerialWorker>("test-worker");
    worker->post(
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return release; });
            blockedEnded = true;
        },
        "waiting for a source that never answers");
    worker->post([&] { laterRan = true; }, "the call after");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("quit: test-worker did not finish in time: waiting for a source that "
                                            "never answers still runs, 1 queued calls dropped"));
    const int boundMs = 300;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!worker->stopBy(SerialWorker::Clock::now() + std::chrono::milliseconds(boundMs)));
    const qint64 tookMs = clock.elapsed();
    QVERIFY2(tookMs >= boundMs - 10 && tookMs < zvtest::scaledMs(boundMs + 2000), qPrintable(QString::number(tookMs)));
    worker.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(blockedEnded.load(), kLimitMs);
    QVERIFY(!laterRan);
}

// A quit while the process's sound server is stopped (SIGSTOP) and requests wait for it on the media
// bridge's threads: the program ends within its deadline (and 2 s) with status 0.
void TestQuit::quitWhileTheSoundServerIsStopped() {
    zvtest::PulseDaemon daemon;
    if (!daemon.ok())
        QSKIP(qPrintable("no private PulseAudio daemon could start here: " + QString::fromStdString(daemon.error())));
    const int deadlineMs = 5000;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", QString::fromStdString(daemon.server()));
    environment.insert("ZV_RTC_SYNTHETIC_CAMERAS", "1");
    environment.insert("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    environment.insert("ZV_RTC_REAL_DEVICES", "0");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--child", "stopped-sound", folder.path(),
                                                          QString::number(deadlineMs), QString::number(daemon.pid())});
    QVERIFY(child.waitForStarted());
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(child.readAllStandardError())).contains("child: quitting"),
                             kLimitMs);
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    const bool ended =
        child.state() == QProcess::NotRunning || child.waitForFinished(int(zvtest::scaledMs(deadlineMs + 2000)));
    const qint64 quitMs = sinceQuit.elapsed();
    if (!ended) child.kill();
    child.waitForFinished();
    output += QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(ended, qPrintable(output.right(4000)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    qInfo() << "the quit took" << quitMs << "ms;" << output.split('\n').filter("did not finish").join(" / ");
}

int main(int argc, char** argv) {
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return qstrcmp(argv[2], "hanging-source") == 0  ? runHangingSourceChild(argc, argv)
               : qstrcmp(argv[2], "threads") == 0       ? runThreadsChild(argc, argv)
               : qstrcmp(argv[2], "stopped-sound") == 0 ? runStoppedSoundServerChild(argc, argv)
                                                        : 2;
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    setAppDataPathForTesting(folder.path());
    // The library's parts, not the client's services: the children make and end those themselves.
    const zuva::ZvSdkOwner sdk;
    QApplication app(argc, argv);
    TestQuit tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_quit.moc"
