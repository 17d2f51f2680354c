// The client program started as a child process, beside the local web services: the single instance
// (a second start, a killed first instance), a login cancelled by its close button (on the X display
// this test runs under, clicked through xdotool), and what the login window's process has loaded.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "clienttestmain.h"
#include "common/webpages.h"
#include "installedclient.h"
#include "localwebserver.h"

namespace {

// Generous bounds for a loaded machine.
const int kStartLimitMs = 60000;
const int kEventLimitMs = 30000;
// A second start must be done within its message time-out.
const int kSecondStartLimitMs = 5000;
// The close button of the login dialog, in the dialog's coordinates (its form: 600 px of pictures,
// then the button at x 328..358, y 1..40 of the log-in side).
const QPoint kLoginCloseButton(600 + 343, 21);

bool waitForFile(const QString& path, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(path)) {
        if (waited.elapsed() > limitMs) return false;
        QTest::qWait(20);
    }
    return true;
}

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(kStartLimitMs);
}

}  // namespace

class TestStartupProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void secondStartHandsOverAndReturns();
    void killedInstanceDoesNotBlock();
    void cancelledLoginQuitsAndHandsOverTheLogs();
    void loginWindowLoadsNoWebEngineNorGlNorCapture();
    void programLinksNoNetworkSoundOrConversionLibraries();

private:
    // The usage events the server has received with the given "event" (and "action", when given).
    int events(const QString& event, const QString& action = QString()) const;
    // Waits until a started client shows its login (its start event with action "2" has arrived).
    bool waitForLogin(int startEventsBefore) const;

    LocalWebServer m_server;
    QTemporaryDir m_runtime;
};

void TestStartupProcess::initTestCase() {
    QVERIFY(m_runtime.isValid());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
}

void TestStartupProcess::cleanupTestCase() { m_server.stop(); }

int TestStartupProcess::events(const QString& event, const QString& action) const {
    int count = 0;
    for (const QJsonValue& report : m_server.get("/admin/web/reports?kind=event").value("reports").toArray()) {
        const QJsonObject et = report.toObject().value("et").toObject();
        if (et.value("event").toString() != event) continue;
        if (!action.isEmpty() && et.value("action").toString() != action) continue;
        ++count;
    }
    return count;
}

bool TestStartupProcess::waitForLogin(int startEventsBefore) const {
    QElapsedTimer waited;
    waited.start();
    while (events("start", "2") <= startEventsBefore) {
        if (waited.elapsed() > kStartLimitMs) return false;
        QTest::qWait(50);
    }
    return true;
}

void TestStartupProcess::secondStartHandsOverAndReturns() {
    InstalledClient client(m_server, ORVANE_CLIENT_PROGRAM, ZVLOGREPORT_PROGRAM, m_runtime.path());
    QVERIFY(client.valid());
    const int startsBefore = events("start");
    const int loginsShown = events("start", "2");
    std::unique_ptr<QProcess> first = client.start();
    QVERIFY(first->waitForStarted(kStartLimitMs));
    QVERIFY(waitForLogin(loginsShown));
    // The first instance's two start events (program start, login shown) are in.
    QTRY_COMPARE_WITH_TIMEOUT(events("start"), startsBefore + 2, kEventLimitMs);

    QElapsedTimer took;
    took.start();
    std::unique_ptr<QProcess> second = client.start();
    QVERIFY(second->waitForFinished(kStartLimitMs));
    QVERIFY2(took.elapsed() <= kSecondStartLimitMs + 2000, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Handing over starts no media SDK: no engine start-up and no refused call on the way out.
    const QByteArray output = second->readAllStandardOutput() + second->readAllStandardError();
    QVERIFY2(!output.contains("refused") && !output.contains("sdk version:"), output.constData());

    QTRY_VERIFY_WITH_TIMEOUT(client.mainLogs().contains("Message from a second start: \"test\""), kEventLimitMs);
    QCOMPARE(events("start"), startsBefore + 2);
    stopProcess(*first);
}

void TestStartupProcess::killedInstanceDoesNotBlock() {
    InstalledClient client(m_server, ORVANE_CLIENT_PROGRAM, ZVLOGREPORT_PROGRAM, m_runtime.path());
    QVERIFY(client.valid());
    std::unique_ptr<QProcess> first = client.start();
    QVERIFY(first->waitForStarted(kStartLimitMs));
    QVERIFY(waitForFile(m_runtime.filePath("OrvaneClient.lock"), kStartLimitMs));
    first->kill();
    QVERIFY(first->waitForFinished(kStartLimitMs));
    QVERIFY(QFileInfo::exists(m_runtime.filePath("OrvaneClient.lock")));

    const int loginsShown = events("start", "2");
    std::unique_ptr<QProcess> next = client.start();
    QVERIFY(next->waitForStarted(kStartLimitMs));
    QVERIFY(waitForLogin(loginsShown));
    QCOMPARE(next->state(), QProcess::Running);
    stopProcess(*next);
}

void TestStartupProcess::cancelledLoginQuitsAndHandsOverTheLogs() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (the test runs under xvfb-run)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("needs xdotool");
    InstalledClient client(m_server, ORVANE_CLIENT_PROGRAM, ZVLOGREPORT_PROGRAM, m_runtime.path());
    QVERIFY(client.valid());
    const int stops = events("stop");
    std::unique_ptr<QProcess> process = client.start("xcb");
    QVERIFY(process->waitForStarted(kStartLimitMs));
    const QString pid = QString::number(process->processId());

    // The login dialog's window, then a click on its close button.
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid});
    QVERIFY(search.waitForFinished(kStartLimitMs));
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    QVERIFY2(!window.isEmpty(), "the login dialog did not show");
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(kLoginCloseButton.x()),
                                           QString::number(kLoginCloseButton.y()), "click", "1"}),
             0);

    QVERIFY(process->waitForFinished(kStartLimitMs));
    QCOMPARE(process->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(events("stop"), stops + 1, kEventLimitMs);
    // The quit came within the loop's first moments (its timer ran from the rejection); then the logs
    // of the run went to the reporter, which had also been started for the previous run's logs.
    const QDateTime loopStarted = client.loggedAt("Event loop starts");
    const QDateTime loopEnded = client.loggedAt("Event loop ended");
    QVERIFY(loopStarted.isValid() && loopEnded.isValid());
    const qint64 ran = loopStarted.msecsTo(loopEnded);
    QVERIFY2(ran >= 0 && ran < 3000, qPrintable(QString::number(ran)));
    QTRY_COMPARE_WITH_TIMEOUT(client.reporterStarts(), 2, kEventLimitMs);
}

// Qt WebEngine (in the web-pages plugin) and the GL driver that its shared GL context loads come with
// the first web page, the capture engine (libobs and its codecs) with the first use of capture; none
// with the login window. The media engine starts once the login window has been painted.
void TestStartupProcess::loginWindowLoadsNoWebEngineNorGlNorCapture() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (the test runs under xvfb-run)");
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("needs xdotool");
    InstalledClient client(m_server, ORVANE_CLIENT_PROGRAM, ZVLOGREPORT_PROGRAM, m_runtime.path());
    QVERIFY(client.valid());
    QVERIFY(QFileInfo::exists(QDir(client.folder()).filePath(WebPages::kPluginFile)));
    std::unique_ptr<QProcess> process = client.start("xcb");
    QVERIFY(process->waitForStarted(kStartLimitMs));
    const QString pid = QString::number(process->processId());
    QProcess search;
    search.start("xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid});
    QVERIFY(search.waitForFinished(kStartLimitMs));
    QVERIFY2(!search.readAllStandardOutput().trimmed().isEmpty(), "the login dialog did not show");

    QFile maps("/proc/" + pid + "/maps");
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt5Widgets"));  // the file is read whole
    for (const char* library : {"libQt5WebEngineCore", "libQt5WebEngineWidgets", "libOrvaneWebPages", "_dri.so",
                                "libLLVM", "libobs.so", "libx264", "libavformat"})
        QVERIFY2(!mapped.contains(library), library);
    // The SDKs wait for the window's first paint, but they do start without a log-in.
    QTRY_VERIFY_WITH_TIMEOUT(client.mainLogs().contains("sdk version:"), kEventLimitMs);
    stopProcess(*process);
}

// libcurl, PulseAudio's client library and libswscale (each with the libraries it links) are loaded
// when the media SDK or the video conversion first call them: the dynamic loader's list of what the
// program loads at exec names none of them.
void TestStartupProcess::programLinksNoNetworkSoundOrConversionLibraries() {
    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_TRACE_LOADED_OBJECTS", "1");
    loader.setProcessEnvironment(environment);
    loader.start(ORVANE_CLIENT_PROGRAM, QStringList());
    QVERIFY(loader.waitForFinished(kStartLimitMs));
    const QByteArray loaded = loader.readAllStandardOutput();
    QVERIFY2(loaded.contains("libQt5Widgets") && loaded.contains("libZvMediaSdk"), loaded.constData());
    for (const char* library : {"libcurl", "libpulse", "libswscale", "libavutil", "libobs"})
        QVERIFY2(!loaded.contains(library), library);
}

int main(int argc, char** argv) {
    const auto sdk = ownLibraryUnlessOwned();
    QApplication app(argc, argv);
    TestStartupProcess tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_startupprocess.moc"
