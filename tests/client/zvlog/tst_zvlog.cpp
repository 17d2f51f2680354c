/*
 * Treats one test process as one run of the client: initTestCase() sets the log up, the tests
 * issue messages through Qt and through ZvLog itself, and then read the files back. A separate
 * writer thread fills the main log, so a test calls flush() or polls before it looks. The tests
 * share the installed log and its files, which makes their order matter: the last one hands the
 * files over and ends the logging. A fatal message would end the test program, so those tests run
 * runFatalChild() in a child process.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <thread>
#include <vector>

#include "clienttestmain.h"
#include "common/moption.h"
#include "zvlog/logredactor.h"
#include "zvlog/zvlog.h"
#include "zvlogtests.h"

namespace {

// Matches a tag such as [2024-03-05 08:09:10-7]: the milliseconds after the last hyphen are not
// padded, so one to three digits are accepted.
const char kTimeTagPattern[] = "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-\\d{1,3}\\]";
const char kClientStampPattern[] = "\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d";

// The line a message issued at `line` of this file inside `function` must give.
QRegularExpression expectedLine(const QString& levelTag, int line, const char* function, const QString& text) {
    const QString location = QString("[%1][%2][%3]").arg(__FILE__).arg(line).arg(function);
    // The pattern is searched in the text of a whole file, so (?m) lets "^" match at the start of
    // any line. Brackets and dollar signs in the tag, location and text are escaped to be taken
    // literally. A record ends with "\r\n\n".
    return QRegularExpression("(?m)^" + QRegularExpression::escape(levelTag) + kTimeTagPattern +
                              QRegularExpression::escape(location + text + "\r\n\n"));
}

// The other logs of a run carry a prefix such as "sdk_" before the stamp; anchoring the stamp at
// the start leaves only main logs.
QStringList mainLogsOf(const QString& folder) {
    return QDir(folder)
        .entryList(QStringList{"*.log"}, QDir::Files)
        .filter(QRegularExpression(QString("^") + kClientStampPattern + "\\.log$"));
}

}  // namespace

class TestZvLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fourFilesOfTheRun();
    void uploadSettingsDescribeTheRun();
    void linesCarryLevelTimeAndLocation();
    void linesOfFourThreadsArriveCompleteAndInOrder();
    void flushWaitsForTheWriter();
    void repeatedMessageIsWrittenOnceThenCounted();
    void droppedMessages();
    void reportLinesOfTheWebApiBridge();
    void secretsNeverReachTheFiles();
    void fatalLinesAreWrittenBeforeTheAbort_data();
    void fatalLinesAreWrittenBeforeTheAbort();
    void statusLineEveryFiveSeconds();
    // Has to stay last, because afterwards no line reaches the files.
    void endOfRunHandsTheFilesToTheReporter();

private:
    // Reads the file anew on each call, which is what lets the polling checks notice lines that
    // arrive later.
    QString mainLog() const { return readText(ZvLog::instance()->mainLogPath()); }

    QString m_logDir;
    QString m_oldClientLog;
    QString m_oldSdkLog;
    // Started just before the log is installed, so it can show that a status line did not come
    // before its interval had passed.
    QElapsedTimer m_installed;
};

// Prepares what an earlier run would have left, then starts the log once for the tests below.
void TestZvLog::initTestCase() {
    m_logDir = ZvLog::clientLogFolder();
    QVERIFY(QDir().mkpath(m_logDir));
    // 20 and 3 days are past the limits of the client and SDK folders, so the start must delete
    // both files; fourFilesOfTheRun() checks that.
    m_oldClientLog = m_logDir + "/sdk_" + noonDaysAgo(20).toString("yyyy_MM_dd_hh_mm_ss") + ".log";
    QVERIFY(touch(m_oldClientLog));
    QVERIFY(QDir().mkpath(ZvLog::sdkLogFolder()));
    m_oldSdkLog = ZvLog::sdkLogFolder() + "/" + noonDaysAgo(3).toString("yyyyMMddhhmmss") + ".log";
    QVERIFY(touch(m_oldSdkLog));
    {
        // A group the previous run left for the reporter.
        QSettings previous(ZvLog::uploadSettingsPath(), QSettings::IniFormat);
        // The settings object lives only in this block: its destructor writes the group to disk
        // before the log uses the same file.
        previous.setValue("2020_01_01_00_00_00/path", "/old/2020_01_01_00_00_00.log");
    }
    // A record from an earlier run would be counted among the reporter's starts.
    QFile::remove(reporterRecordPath());

    // The set-up order of the client's start.
    ZvLog* log = ZvLog::instance();
    log->startUpload();
    log->waitForReporterStart();
    // The reporter is a separate process and writes its record in its own time, so this polls for
    // up to ten seconds. Exactly one start is expected before the log is installed.
    QTRY_COMPARE_WITH_TIMEOUT(reporterStarts(), QStringList{"0"}, 10000);
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    // The letters around the number are dropped: clientVersion() later gives "6.0.1".
    log->setClientVersion("V6.0.1V");
    m_installed.start();
    // From here on Qt's messages go to this run's files in the given folder.
    log->install_log(m_logDir);
    log->removeSdkLogs(ZvLog::sdkLogFolder());
    log->setClientName("OrvaneClient");
    log->startReport();
    // Set after the files have their names, yet uploadSettingsDescribeTheRun() expects it in each
    // file's group, so the call has to fill in groups that already exist.
    log->setNameSpace("orvane");
}

void TestZvLog::fourFilesOfTheRun() {
    ZvLog* log = ZvLog::instance();
    QCOMPARE(log->logPath(), m_logDir);
    QCOMPARE(log->clientVersion(), QString("6.0.1"));
    QCOMPARE(log->clientName(), QString("OrvaneClient"));
    const QString stamp = kClientStampPattern;
    const QList<QPair<QString, QString>> files = {{log->mainLogPath(), ""},
                                                  {log->sdkLogPath(), "sdk_"},
                                                  {log->sdkErrorLogPath(), "sdk-error_"},
                                                  {log->httpLogPath(), "http_"}};
    // A file is created with its first line, so a run leaves no empty files behind.
    log->flush();
    // The flush before this rules out that the file is merely late.
    QVERIFY(!QFileInfo::exists(log->sdkErrorLogPath()));
    qDebug("main line");
    log->sdkLog("sdk line");
    log->sdkErrorLog("sdk error line");
    // Writes a status line at once, so the HTTP log exists without waiting for the timer.
    log->onNormalLog();
    log->flush();
    // Readable by the user alone, in a folder only the user may enter (Qt's group and other bits:
    // 0x0070 and 0x0007).
    QCOMPARE(int(QFile::permissions(m_logDir) & 0x0077), 0);
    // The four paths go through the same checks: present, not empty, private, directly in the log
    // folder, and named by prefix and stamp.
    for (const auto& file : files) {
        QVERIFY2(QFileInfo(file.first).isFile(), qPrintable(file.first));
        QVERIFY2(QFileInfo(file.first).size() > 0, qPrintable(file.first));
        QCOMPARE(int(QFile::permissions(file.first) & 0x0077), 0);
        QCOMPARE(QFileInfo(file.first).absolutePath(), m_logDir);
        QVERIFY2(QRegularExpression("^" + file.second + stamp + "\\.log$")
                     .match(QFileInfo(file.first).fileName())
                     .hasMatch(),
                 qPrintable(file.first));
    }
    // The daily clean-up ran for both folders.
    QVERIFY(!QFile::exists(m_oldClientLog));
    QVERIFY(!QFile::exists(m_oldSdkLog));
    // The client folder's day marker separates the parts of the date with underscores, the SDK
    // folder's in the next check does not.
    QCOMPARE(readText(m_logDir + "/" + QDate::currentDate().toString("yyyy_MM_dd") + ".dat"), QString("1"));
    QCOMPARE(readText(ZvLog::sdkLogFolder() + "/" + QDate::currentDate().toString("yyyyMMdd") + ".dat"), QString("1"));
}

void TestZvLog::uploadSettingsDescribeTheRun() {
    ZvLog* log = ZvLog::instance();
    QSettings upload(ZvLog::uploadSettingsPath(), QSettings::IniFormat);
    // QSettings wants its codec set before the first value is read.
    upload.setIniCodec("UTF-8");
    QCOMPARE(upload.value("system/httppath").toString(), log->httpLogPath());
    QCOMPARE(upload.value("system/infopath").toString(),
             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/binfo.txt");
    QCOMPARE(upload.value("system/namespace").toString(), QString("orvane"));
    // A key without a group is kept at the top level of the INI file, so it adds no entry to the
    // group list compared below.
    QCOMPARE(upload.value("namespace").toString(), QString("orvane"));
    for (const QString& path : {log->mainLogPath(), log->sdkLogPath(), log->sdkErrorLogPath(), log->httpLogPath()}) {
        // The group is named after the file without its ending, which keeps the groups of
        // different runs apart.
        const QString group = QFileInfo(path).baseName();
        QCOMPARE(upload.value(group + "/path").toString(), path);
        QCOMPARE(upload.value(group + "/namespace").toString(), QString("orvane"));
    }
    // The earlier run's group must survive this run's start, next to the new ones.
    QCOMPARE(upload.value("2020_01_01_00_00_00/path").toString(), QString("/old/2020_01_01_00_00_00.log"));
    QStringList groups = upload.childGroups();
    groups.sort();
    QStringList expected{"2020_01_01_00_00_00", "system"};
    for (const QString& path : {log->mainLogPath(), log->sdkLogPath(), log->sdkErrorLogPath(), log->httpLogPath()}) {
        expected << QFileInfo(path).baseName();
    }
    expected.sort();
    // Comparing the whole sorted list also catches a group too many, which the single lookups
    // above would miss.
    QCOMPARE(groups, expected);
}

void TestZvLog::linesCarryLevelTimeAndLocation() {
    // Source names relative to the source tree: the building machine's folders stay out of the logs.
    QCOMPARE(QString(__FILE__), QString("tests/client/zvlog/tst_zvlog.cpp"));
    struct Issued {
        QString tag;
        int line;
        QString text;
    };
    QList<Issued> issued;
    // clang-format off
    qDebug("a debug line"); issued.append({"[Debug]", __LINE__, "a debug line"});
    // Info lines have no level tag and begin directly with the time.
    qInfo("an info line"); issued.append({"", __LINE__, "an info line"});
    qWarning("a warning line"); issued.append({"[Warning]", __LINE__, "a warning line"});
    // The dollar signs and the backslash stay because the text does not begin with "zv_log" and so
    // is not rewritten as a report.
    qCritical("a critical line with $$ and \\ kept"); issued.append({"[Critical]", __LINE__, "a critical line with $$ and \\ kept"});
    // clang-format on
    QTRY_VERIFY(mainLog().contains("a critical line"));
    // The critical line was issued last, so once it has arrived the earlier ones are in this text
    // too.
    const QString text = mainLog();
    for (const Issued& line : issued) {
        QVERIFY2(expectedLine(line.tag, line.line, Q_FUNC_INFO, line.text).match(text).hasMatch(),
                 qPrintable(line.text));
    }
    // The info line begins with its time tag.
    QVERIFY(QRegularExpression(QString("(?m)^") + kTimeTagPattern + "\\[").match(text).hasMatch());
}

// Four threads write 25000 lines each, 100000 in all. No two texts are alike, so the repeat filter
// has nothing to hold back.
void TestZvLog::linesOfFourThreadsArriveCompleteAndInOrder() {
    const int threads = 4;
    const int perThread = 25000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The number is captured by value, since the loop changes its variable while the threads
        // are running.
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) qDebug("ordered t%d n%d.", t, i);
        });
    }
    // Joining before the flush makes sure that the last message of each thread has been issued.
    for (auto& worker : workers) worker.join();
    ZvLog::instance()->flush();

    // Every line once, each thread's lines in the order they were issued, each line whole.
    const QStringList lines = mainLog().split("\r\n\n", Qt::SkipEmptyParts);
    // The full stop at the end shows that a line is whole: one cut short would not match and would
    // be missing from the count.
    const QRegularExpression ordered("ordered t(\\d) n(\\d+)\\.$");
    std::vector<int> next(threads, 0);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = ordered.match(line);
        // The file also holds lines from the tests before.
        if (!match.hasMatch()) continue;
        const int t = match.captured(1).toInt();
        QVERIFY2(line.startsWith("[Debug]["), qPrintable(line));
        // next[t] is the number due from thread t. A lost, doubled or swapped line breaks the
        // sequence at that point.
        QVERIFY2(match.captured(2).toInt() == next[t], qPrintable(line));
        ++next[t];
    }
    // Lines missing at the end leave no gap to notice, so the totals are checked as well.
    for (int t = 0; t < threads; ++t) QCOMPARE(next[t], perThread);
}

void TestZvLog::flushWaitsForTheWriter() {
    // No event loop runs between the message and the read: the writer thread wrote the line.
    qWarning("written without the event loop");
    // Polling would run the event loop and hide a writer that depends on it, so this waits with
    // flush() alone.
    ZvLog::instance()->flush();
    QVERIFY(mainLog().contains("written without the event loop"));
}

void TestZvLog::repeatedMessageIsWrittenOnceThenCounted() {
    // The first of the 50 is written and the other 49 are only counted. The different message
    // after them does not end the count.
    for (int i = 0; i < 50; ++i) qWarning("device ID has not been set");
    qWarning("after the repeats");
    ZvLog* log = ZvLog::instance();
    log->flush();
    QCOMPARE(mainLog().count("device ID has not been set"), 1);
    // The count is written when the run's files close (or the message has been quiet a while).
    log->closeFile();
    const QString text = mainLog();
    // The loop takes well under a second, which is why the count speaks of 0 s.
    QVERIFY2(text.contains("repeated 49 more times in 0 s: [Warning]"), qPrintable(text.right(400)));
    // The second occurrence is the count line itself, which repeats the message.
    QCOMPARE(text.count("device ID has not been set"), 2);
}

void TestZvLog::droppedMessages() {
    // This text is dropped as a warning only: the libpng lines at debug and critical level must be
    // kept. The QPainter message below is dropped at all three levels.
    qWarning("libpng warning: iCCP: known incorrect sRGB profile");
    qDebug("libpng debug kept");
    qCritical("libpng critical kept");
    qDebug("QPainter::setRenderHint: Painter must be active");
    qWarning("QPainter::setRenderHint: Painter must be active");
    qCritical("QPainter::setRenderHint: Painter must be active");
    // A closing line that is certain to be written: once it is there, a missing earlier line was
    // dropped and is not just late.
    qDebug("end of dropped messages");
    QTRY_VERIFY(mainLog().contains("end of dropped messages"));
    const QString text = mainLog();
    QVERIFY(!text.contains("iCCP"));
    QVERIFY(text.contains("libpng debug kept"));
    QVERIFY(text.contains("libpng critical kept"));
    QVERIFY(!text.contains("QPainter::setRenderHint"));
}

void TestZvLog::reportLinesOfTheWebApiBridge() {
    // The web API bridge's form: markers and the reply's error text through Qt's debug stream.
    const int line = __LINE__ + 1;
    qCritical() << "zv_log"
                << "$$3$$" << QString("Host 127.0.0.1 not found");
    QTRY_VERIFY(mainLog().contains("Host 127.0.0.1 not found"));
    // The stream puts a space between its parts and quotes only the QString, so the message starts
    // as zv_log $$3$$ "Host ..." and is rewritten with the client and kind columns.
    QVERIFY(expectedLine("[Critical]", line, Q_FUNC_INFO, "zv_client   zv_error    \"Host 127.0.0.1 not found\"")
                .match(mainLog())
                .hasMatch());
}

void TestZvLog::secretsNeverReachTheFiles() {
    ZvLog* log = ZvLog::instance();
    const QString sessionToken = "tok-9f8e7d6c5b4a";
    // This value is masked because it is registered. Those beginning with "st-unregistered" are
    // not, so they can only be recognised by the key before them; the shared beginning lets one
    // search cover them.
    LogRedactor::addSecret(sessionToken);
    qDebug() << "session of the user:" << sessionToken;
    qInfo("login reply {\"session_token\":\"st-unregistered-1\",\"uid\":3}");
    qCritical() << "zv_log"
                << "$$3$$" << QString("GET /room?token=st-unregistered-2 failed");
    // The key and its value sit in JSON within a JSON string, so backslashes stand before their
    // quotes in the message.
    qWarning("nested {\"data\":\"{\\\"app_key\\\":\\\"st-unregistered-3\\\"}\"}");
    // Qt's own warning when no browser takes a sign-on link.
    qWarning("Unable to detect a web browser to launch '%s'",
             "http://127.0.0.1:8/auth.php?auth=st-unregistered-5%2Bx%3D%3D");
    // The SDK's lines do not come through Qt's messages, so their redaction is tested separately.
    log->sdkLog("sdk password=st-unregistered-4");
    log->sdkErrorLog("sdk " + sessionToken);
    qDebug("end of secrets");
    QTRY_VERIFY(mainLog().contains("end of secrets"));
    // Cleared once the closing line is in the file, and before the checks, so that a failed one
    // does not leave the value registered for later tests.
    LogRedactor::clearSecrets();

    QVERIFY(mainLog().contains("session_token\":\"***\""));
    // The percent-encoded end of the value must go as well, while the closing quote stays.
    QVERIFY(mainLog().contains("auth.php?auth=***'"));
    // Looks through everything in the folder, not only the files written to above.
    for (const QString& name : QDir(m_logDir).entryList(QDir::Files)) {
        const QString text = readText(m_logDir + "/" + name);
        QVERIFY2(!text.contains(sessionToken), qPrintable(name));
        QVERIFY2(!text.contains("st-unregistered"), qPrintable(name));
    }
    QVERIFY(readText(log->sdkLogPath()).contains("sdk password=***"));
    QVERIFY(readText(log->sdkErrorLogPath()).contains("sdk ***"));
}

void TestZvLog::fatalLinesAreWrittenBeforeTheAbort_data() {
    QTest::addColumn<QString>("thread");
    QTest::newRow("gui thread") << "gui";
    QTest::newRow("worker thread") << "worker";
}

// The child logs, then dies in qFatal(); this side reads what it left in the folder and on
// standard error. Text on disk shows that it was written before the abort.
void TestZvLog::fatalLinesAreWrittenBeforeTheAbort() {
    QFETCH(QString, thread);
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps a reporter started by the child out of this program's record, where the last test
    // expects exactly two starts.
    environment.insert("ZVLOGREPORT_RECORD", folder.filePath("child.record"));
    const QString secret = "fatal-secret-123456";
    const QByteArray echoed = runChildProcess("fatal", {folder.path(), thread, secret}, environment);

    const QString logs = folder.filePath("logs");
    const QStringList mains = mainLogsOf(logs);
    // The child names its log after its own start time, so the file has to be found by pattern.
    QCOMPARE(mains.size(), 1);
    const QString text = readText(logs + "/" + mains.first());
    const QString fatalText = "fatal on the " + thread + " thread, token=***";
    // The fields for file, line and function are matched loosely, since the two threads issue
    // their message at different places.
    QVERIFY2(QRegularExpression("(?m)^\\[Fatal\\]" + QString(kTimeTagPattern) + "\\[[^\\]]+\\]\\[\\d+\\]\\[[^\\]]+\\]" +
                                QRegularExpression::escape(fatalText + "\r\n\n"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY(!text.contains(secret));
    // Lines the gui thread queued before its fatal line are written first.
    if (thread == "gui") {
        const int queued = text.indexOf("queued before the fatal line");
        // indexOf() gives -1 for a missing text, which would pass the order check below.
        QVERIFY(queued >= 0);
        QVERIFY(queued < text.indexOf(fatalText));
    }
    // The echo on standard error.
    QVERIFY2(echoed.contains(fatalText.toUtf8()), echoed.constData());
    QVERIFY(!echoed.contains(secret.toUtf8()));
}

void TestZvLog::statusLineEveryFiveSeconds() {
    ZvLog* log = ZvLog::instance();
    auto* timer = log->findChild<QTimer*>();
    // Stops here when there is no timer, before the pointer is used.
    QVERIFY(timer != nullptr);
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());

    // Polling runs the event loop, which the timer needs to fire.
    QTRY_VERIFY_WITH_TIMEOUT(!readText(log->httpLogPath()).isEmpty(), 10000);
    QVERIFY2(m_installed.elapsed() >= ZvLog::kStatusIntervalMs - 50,
             qPrintable(QString::number(m_installed.elapsed()) + readText(log->httpLogPath())));
    const QString text = readText(log->httpLogPath());
    QVERIFY(text.endsWith('\n'));
    // The file may hold several status lines by now, one JSON object each; the first is examined.
    const QString line = text.split('\n').first();
    QVERIFY(line.startsWith("{\"cpu\":{\"info\":"));
    const QJsonObject status = QJsonDocument::fromJson(line.toUtf8()).object();
    // Writing the parsed object back must give the same bytes. QJsonObject keeps its keys sorted,
    // so this also shows that the line is compact, in key order and completely parsed.
    QCOMPARE(QJsonDocument(status).toJson(QJsonDocument::Compact), line.toUtf8());
    QCOMPARE(status.keys(), (QStringList{"cpu", "log_type", "memory", "namespace", "nickname", "os",
                                         "packet_download_kbps", "packet_loss_rate", "packet_upload_kbps", "platform",
                                         "role", "room_sdk_id", "sdk", "timestamp", "user_id"}));
    QCOMPARE(status["cpu"].toObject().keys(), (QStringList{"info", "used"}));
    // The machine's real figures: processor load in percent, memory in use in bytes of the maximum.
    const int cpuUsed = status["cpu"].toObject()["used"].toInt(-1);
    QVERIFY2(cpuUsed >= 0 && cpuUsed <= 100, qPrintable(line));
    const double memoryMax = status["memory"].toObject()["max"].toDouble();
    const double memoryUsed = status["memory"].toObject()["used"].toDouble();
    QVERIFY(memoryMax > 0);
    QVERIFY2(memoryUsed > 0 && memoryUsed <= memoryMax, qPrintable(line));
    QCOMPARE(status["log_type"].toInt(), 1);
    QCOMPARE(status["sdk"].toInt(), 5);
    QCOMPARE(status["role"].toInt(), -1);
    QCOMPARE(status["namespace"].toString(), QString("orvane"));
    QCOMPARE(status["room_sdk_id"].toString(), QString());
    QCOMPARE(status["user_id"].toString(), QString());
    QCOMPARE(status["nickname"].toString(), QString());
    QCOMPARE(status["packet_loss_rate"].toArray(), QJsonArray());
    QCOMPARE(status["packet_upload_kbps"].toInt(), 0);
    QCOMPARE(status["packet_download_kbps"].toInt(), 0);
    QCOMPARE(status["os"].toString(), QSysInfo::productVersion());
    // The value is a string that contains JSON, not a nested object, so it is compared as text.
    QCOMPARE(status["platform"].toString(), QString("{\"cpu\":\"\",\"mem\":{}}"));
    // The newest line is at most one interval old (the first may be older when earlier tests ran long).
    const QJsonObject newest = QJsonDocument::fromJson(text.trimmed().split('\n').last().toUtf8()).object();
    // Milliseconds since 1970 do not fit an int, hence the double. The limit of 10000 leaves room
    // for twice the timer's interval.
    QVERIFY(qAbs(newest["timestamp"].toDouble() - QDateTime::currentMSecsSinceEpoch()) < 10000);
}

void TestZvLog::endOfRunHandsTheFilesToTheReporter() {
    ZvLog* log = ZvLog::instance();
    log->startUpload();
    log->waitForReporterStart();
    // The record keeps the start from initTestCase(), so the second start makes two entries.
    QTRY_COMPARE_WITH_TIMEOUT(reporterStarts(), (QStringList{"0", "0"}), 10000);

    // The files are closed: later lines and status lines no longer reach them.
    const qint64 httpSize = QFileInfo(log->httpLogPath()).size();
    qDebug("after the hand-off");
    // Called directly, so the check does not depend on whether the timer happens to fire.
    log->onNormalLog();
    // Gives a line that was still queued the chance to be written, so that its absence means
    // something.
    log->flush();
    QVERIFY(!mainLog().contains("after the hand-off"));
    QCOMPARE(QFileInfo(log->httpLogPath()).size(), httpSize);
}

// A child that sets the log up, queues a line and ends in a fatal message on the named thread.
int runFatalChild(int argc, char** argv) {
    // The arguments are the program, "--child", "fatal", the folder, the thread and the secret.
    if (argc < 6) return 2;
    QCoreApplication app(argc, argv);
    const ClientServices services;
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QByteArray thread = argv[4];
    const QByteArray secret = argv[5];
    // Comes before uploadSettingsPath() is asked, because that path is derived from the
    // application folder; the child then keeps its settings in the test's temporary folder.
    setAppDataPathForTesting(folder);
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(folder + "/logs");
    log->setShowLog(true);
    qDebug("queued before the fatal line");
    if (thread == "gui") {
        // qFatal() aborts the process, so the worker below is started only when another thread was
        // named. The secret is never registered; the "token=" before it is what gets it masked.
        qFatal("fatal on the gui thread, token=%s", secret.constData());
    }
    // Capturing by reference is enough, since the worker is joined while the secret is still in
    // scope.
    std::thread worker([&secret] { qFatal("fatal on the worker thread, token=%s", secret.constData()); });
    // The abort in the worker ends the whole process, so this wait is not expected to return.
    worker.join();
    return 0;
}

int runZvLogTests(int argc, char** argv) {
    TestZvLog tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_zvlog.moc"
