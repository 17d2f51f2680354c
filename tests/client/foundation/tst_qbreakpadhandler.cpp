/*
 * Drives the one QBreakpadHandler through its whole range without a real crash: choosing the dump
 * folder, starting a reporter for a new dump and posting stored dumps to a server. Dump path,
 * reporter path and upload address live in that single object and carry over between tests, so
 * each test sets the ones it relies on. Reporter starts are observed through a record file, named
 * in the environment before the first test and removed after each one. Uploads are observed
 * through an HTTP server inside the test.
 */
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>
#include <thread>

#include "clienttestmain.h"
#include "foundationtests.h"
#include "zvlog/ZvBreakpad/handler/qbreakpadhandler.h"

namespace {

// The rights of group and others. Masking a folder's permissions with this leaves the owner's bits
// out of the comparison.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QStringList recordLines(const QString& path) {
    QFile file(path);
    // A file that is not there yet reads as no lines, so callers can poll from before the reporter
    // has created it.
    if (!file.open(QIODevice::ReadOnly)) return QStringList();
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class TestQBreakpadHandler : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void oneInstanceForAllThreads();
    void relativeDumpPathIsBelowTheApplicationFolder();
    void absoluteDumpPathIsUsedUnchanged();
    void existingFolderKeepsItsPermissions();
    void folderThatCannotBeMadeInstallsNothing();
    void relativeReporterIsBelowTheApplicationFolder();
    void reporterGetsTheDumpFileAsItsOnlyArgument();
    void failedDumpStartsNothing();
    void noReporterStartsNothing();
    void dumpFileListAndVersion();
    void sendDumpsPostsEveryDump();

private:
    QTemporaryDir m_work;
    QString m_record;
};

void TestQBreakpadHandler::initTestCase() {
    QVERIFY(m_work.isValid());
    m_record = m_work.filePath("reporter.record");
    qputenv("ZVLOGREPORT_RECORD", m_record.toUtf8());
}

// Runs after each test function, so the next one starts without the lines of earlier reporters.
void TestQBreakpadHandler::cleanup() { QFile::remove(m_record); }

void TestQBreakpadHandler::oneInstanceForAllThreads() {
    QBreakpadHandler* seen[4] = {};
    std::thread threads[4];
    // Each thread writes its own array slot, so no lock is needed; the slots are read only after
    // every thread has been joined.
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&seen, i] { seen[i] = QBreakpadHandler::instance(); });
    for (auto& thread : threads) thread.join();
    for (QBreakpadHandler* handler : seen) QCOMPARE(handler, QBreakpadHandler::instance());
    // The first call may come from one of the short-lived threads above, yet the object has to
    // belong to the application's thread, whose event loop outlasts them.
    QCOMPARE(QBreakpadHandler::instance()->thread(), QCoreApplication::instance()->thread());
}

void TestQBreakpadHandler::relativeDumpPathIsBelowTheApplicationFolder() {
    QBreakpadHandler* handler = QBreakpadHandler::instance();
    handler->setDumpPath("logs/crashes");
    const QString expected = testApplicationFolder() + "/logs/crashes";
    QCOMPARE(handler->dumpPath(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // A folder the handler creates itself leaves group and others no rights at all.
    QCOMPARE(QFile::permissions(expected) & kOthers, QFileDevice::Permissions());

    // The path is cleaned before use: the detour through ".." and the double slash vanish, leaving
    // logs/crashes2.
    handler->setDumpPath("./logs/../logs//crashes2");
    QCOMPARE(handler->dumpPath(), testApplicationFolder() + "/logs/crashes2");
}

void TestQBreakpadHandler::absoluteDumpPathIsUsedUnchanged() {
    // Neither "elsewhere" nor "dumps" exists yet, so both levels have to be created.
    const QString absolute = m_work.filePath("elsewhere/dumps");
    QBreakpadHandler::instance()->setDumpPath(absolute);
    QCOMPARE(QBreakpadHandler::instance()->dumpPath(), absolute);
    QVERIFY(QFileInfo(absolute).isDir());
}

void TestQBreakpadHandler::existingFolderKeepsItsPermissions() {
    const QString shared = m_work.filePath("shared");
    QVERIFY(QDir().mkpath(shared));
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(shared, open));
    QBreakpadHandler::instance()->setDumpPath(shared);
    // Read and execute for others are still there, so the rights are narrowed only on folders the
    // handler makes, not on one that was there before.
    QCOMPARE(QFile::permissions(shared) & kOthers, QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void TestQBreakpadHandler::folderThatCannotBeMadeInstallsNothing() {
    QBreakpadHandler* handler = QBreakpadHandler::instance();
    // A good folder is set first, so that a rejected path can be seen to leave it in place.
    handler->setDumpPath(m_work.filePath("good"));
    // A plain file stands where the parent folder would have to be, so creating the folder fails
    // whatever rights the user has.
    QFile blocker(m_work.filePath("a-file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = m_work.filePath("a-file/crashes");
    // Has to be announced before the call. The test also fails if this message does not appear.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Failed to set dump path which not exists: " + impossible));
    handler->setDumpPath(impossible);
    QCOMPARE(handler->dumpPath(), m_work.filePath("good"));
}

void TestQBreakpadHandler::relativeReporterIsBelowTheApplicationFolder() {
    QBreakpadHandler::instance()->setProcessPath("ZvLogReport");
    QCOMPARE(QBreakpadHandler::instance()->processPath(), testApplicationFolder() + "/ZvLogReport");
    QBreakpadHandler::instance()->setProcessPath(ZVLOGREPORT_PATH);
    QCOMPARE(QBreakpadHandler::instance()->processPath(), QString(ZVLOGREPORT_PATH));
}

void TestQBreakpadHandler::reporterGetsTheDumpFileAsItsOnlyArgument() {
    QBreakpadHandler::instance()->setProcessPath(ZVLOGREPORT_PATH);
    // Called directly with folder, id, context and success flag. The dump file need not exist,
    // because only its path is built and passed on: folder, slash, id and ".dmp". The blank in the
    // folder must not split it, hence the count of 1 in the record.
    QVERIFY(DumpCallback("/var/dumps dir", "4c1f-id", nullptr, true));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(m_record), QStringList{"1\t/var/dumps dir/4c1f-id.dmp"}, 10000);
}

void TestQBreakpadHandler::failedDumpStartsNothing() {
    QBreakpadHandler::instance()->setProcessPath(ZVLOGREPORT_PATH);
    // A failed dump is passed on as false and starts no reporter.
    QVERIFY(!DumpCallback("/var/dumps", "failed-id", nullptr, false));
    // The reporter start waits until the program runs, so a start above would be recorded before this one.
    QVERIFY(DumpCallback("/var/dumps", "later-id", nullptr, true));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(m_record), QStringList{"1\t/var/dumps/later-id.dmp"}, 10000);
}

void TestQBreakpadHandler::noReporterStartsNothing() {
    QBreakpadHandler::instance()->setProcessPath("");
    // An empty path stays empty instead of turning into the application folder, which is what
    // marks that there is no reporter.
    QCOMPARE(QBreakpadHandler::instance()->processPath(), QString());
    QVERIFY(DumpCallback("/var/dumps", "unreported-id", nullptr, true));
    QBreakpadHandler::instance()->setProcessPath(ZVLOGREPORT_PATH);
    // This second dump works as a marker: once its line is in the record, a line for the
    // unreported dump would have been there too.
    QVERIFY(DumpCallback("/var/dumps", "reported-id", nullptr, true));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(m_record), QStringList{"1\t/var/dumps/reported-id.dmp"}, 10000);
}

void TestQBreakpadHandler::dumpFileListAndVersion() {
    QCOMPARE(QBreakpadHandler::version(), QString("0.4.0"));
    const QString folder = m_work.filePath("listed");
    QBreakpadHandler::instance()->setDumpPath(folder);
    for (const char* name : {"one.dmp", "two.dmp", "notes.txt"}) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList dumps = QBreakpadHandler::instance()->dumpFileList();
    // Sorted because the comparison is about which names are listed, not their order. They come
    // back without the folder, and notes.txt is left out.
    dumps.sort();
    QCOMPARE(dumps, (QStringList{"one.dmp", "two.dmp"}));
}

void TestQBreakpadHandler::sendDumpsPostsEveryDump() {
    const QString folder = m_work.filePath("to-send");
    QBreakpadHandler* handler = QBreakpadHandler::instance();
    handler->setDumpPath(folder);
    QFile dump(folder + "/abc.dmp");
    QVERIFY(dump.open(QIODevice::WriteOnly));
    dump.write("dump body");
    dump.close();

    httplib::Server server;
    std::mutex mutex;
    QStringList received;
    // The handler runs on a thread of the server, so the list is touched only under the mutex;
    // receivedNow copies it under the same lock.
    server.Post("/crash", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        if (request.has_file("upload_file_minidump")) {
            const auto file = request.get_file_value("upload_file_minidump");
            received.append(QString::fromStdString(file.filename + ":" + file.content));
        }
        response.set_content("ok", "text/plain");
    });
    server.set_keep_alive_max_count(1);
    // Binding comes before the thread starts, so the port picked by the system is known when the
    // upload address is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    handler->setUploadUrl(QUrl(QString("http://127.0.0.1:%1/crash").arg(port)));
    QCOMPARE(handler->uploadUrl().port(), port);
    handler->sendDumps();
    auto receivedNow = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    };
    // Polling also runs the event loop, which the upload needs in order to proceed on this thread.
    QTRY_COMPARE_WITH_TIMEOUT(receivedNow(), QStringList{"abc.dmp:dump body"}, 10000);
    server.stop();
    // The thread uses the server, and its handler uses the mutex and the list, so it must end
    // before these locals go.
    serving.join();
    handler->setUploadUrl(QUrl());
}

int runQBreakpadHandlerTests(int argc, char** argv) {
    TestQBreakpadHandler tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_qbreakpadhandler.moc"
