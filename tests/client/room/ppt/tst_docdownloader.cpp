// The document downloader and its list manager against a real HTTP server on 127.0.0.1, on real files
// in a temporary folder. Also in the thread sanitizer's pass: each download runs on a thread of its own.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <thread>

#include "clienttestmain.h"
#include "localhttpserver.h"
#include "room/ppt/zvhttpdownloader.h"
#include "room/ppt/zvhttpdownloadermanager.h"

namespace {

constexpr int kLimitMs = 30000;

// The marker differs from an empty result, so a file that was not written cannot pass for one that
// is empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// The name of the requested page decides how the server behaves: an error, a delay, or a body that
// repeats the name. A test can thus tell from the bytes which download it received.
class TestDocDownloader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void resultBySavePath_data();
    void resultBySavePath();
    void refusedAddressFailsWithItsError();
    void taskDuringADownloadWaitsItsTurn();
    void destroyedDuringADownloadEndsIt();
    void managerStopsAtAFailureAndResumesWithIt();
    void managerFinishesAllAndIgnoresAnEmptyList();

private:
    QString page(const QString& name) const { return m_server.url("/pages/" + name); }

    LocalHttpServer m_server;
    QTemporaryDir m_dir;
};

void TestDocDownloader::initTestCase() {
    // The pattern is matched against the path without its query, so "2.jpg?v=2" is answered as
    // "2.jpg".
    m_server.routes().Get(R"(/pages/([^/]+))", [](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1];
        if (name == "missing.jpg") {
            response.status = 404;
            return;
        }
        // A slow page keeps its download running for a while.
        if (name == "slow.jpg") std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Twice the two seconds that destroyedDuringADownloadEndsIt() allows, so a destructor that
        // waited for this page would be caught.
        if (name == "slower.jpg") std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        response.set_content("bytes of " + name, "image/jpeg");
    });
    QVERIFY(m_server.start());
    // Only this folder is made. "nowhere" must stay missing for the row that cannot write its
    // file.
    QVERIFY(QDir().mkpath(m_dir.filePath("folder")));
    QFile existing(m_dir.filePath("existing.jpg"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // These 26 bytes are longer than the 14 of "bytes of 3.jpg". An overwrite that did not
    // truncate the file would leave old bytes at its end and fail the comparison.
    existing.write("old content that is longer");
}

void TestDocDownloader::resultBySavePath_data() {
    QTest::addColumn<QString>("url");
    // Relative to the temporary folder. An empty value stands for no save path, where the body
    // comes back in the signal instead of going to a file.
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::newRow("no save path: the body") << "1.jpg"
                                            << "" << QByteArray("bytes of 1.jpg") << ""
                                            << "" << QByteArray();
    QTest::newRow("a folder: named by the address, query included")
        << "2.jpg?v=2"
        << "folder" << QByteArray() << ""
        << "folder/2.jpg?v=2" << QByteArray("bytes of 2.jpg");
    QTest::newRow("an existing file: overwritten") << "3.jpg"
                                                   << "existing.jpg" << QByteArray() << ""
                                                   << "existing.jpg" << QByteArray("bytes of 3.jpg");
    // The %1 is filled with the full path in the test, since the temporary folder is not known
    // until the run.
    QTest::newRow("a missing path: not written") << "4.jpg"
                                                 << "nowhere/4.jpg" << QByteArray() << "write %1 file failed"
                                                 << "" << QByteArray();
}

void TestDocDownloader::resultBySavePath() {
    QFETCH(QString, url);
    QFETCH(QString, savePath);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QFETCH(QString, written);
    QFETCH(QByteArray, fileContent);
    const QString path = savePath.isEmpty() ? QString() : m_dir.filePath(savePath);
    ZvHTTPDownloader downloader;
    QSignalSpy finished(&downloader, &ZvHTTPDownloader::finished);
    downloader.start_task(page(url), path);
    QVERIFY(finished.wait(kLimitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toByteArray(), data);
    QCOMPARE(finished.at(0).at(1).toString(), error.contains("%1") ? error.arg(path) : error);
    if (!written.isEmpty()) QCOMPARE(readAll(m_dir.filePath(written)), fileContent);
    // Checked after every row: the downloader must not create a missing folder in order to save
    // into it.
    QVERIFY(!QFile::exists(m_dir.filePath("nowhere")));
}

void TestDocDownloader::refusedAddressFailsWithItsError() {
    ZvHTTPDownloader downloader;
    QSignalSpy finished(&downloader, &ZvHTTPDownloader::finished);
    downloader.start_task(page("missing.jpg"), QString());
    QVERIFY(finished.wait(kLimitMs));
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.at(0).at(0).toByteArray().isEmpty());
    // Only the presence of an error is checked, not its wording. The task still ends with a single
    // finished signal and no data.
    QVERIFY(!finished.at(0).at(1).toString().isEmpty());
}

void TestDocDownloader::taskDuringADownloadWaitsItsTurn() {
    ZvHTTPDownloader downloader;
    QSignalSpy finished(&downloader, &ZvHTTPDownloader::finished);
    downloader.start_task(page("slow.jpg"), QString());
    QElapsedTimer clock;
    clock.start();
    downloader.start_task(page("after.jpg"), QString());
    // It returns without waiting for the slow one.
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    // The running download is not counted, only the one behind it. The 200 ms bound above lies
    // well under the 400 ms of the slow page, so a blocking start_task() would exceed it.
    QCOMPARE(downloader.waitingTasks(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kLimitMs);
    QCOMPARE(finished.at(0).at(0).toByteArray(), QByteArray("bytes of slow.jpg"));
    QCOMPARE(finished.at(1).at(0).toByteArray(), QByteArray("bytes of after.jpg"));
}

void TestDocDownloader::destroyedDuringADownloadEndsIt() {
    QElapsedTimer clock;
    {
        ZvHTTPDownloader downloader;
        downloader.start_task(page("slower.jpg"), QString());
        downloader.start_task(page("never.jpg"), QString());
        // The scope must not end before the thread runs, or the destructor would have no running
        // download to stop.
        QTRY_VERIFY_WITH_TIMEOUT(downloader.isRunning(), kLimitMs);
        // Started as the last step of the scope, so the time measured below is that of the
        // destructor.
        clock.start();
    }
    // The running download was stopped, not waited out; the waiting one never started.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_server.hits("/pages/never.jpg"), 0);
}

void TestDocDownloader::managerStopsAtAFailureAndResumesWithIt() {
    ZvHTTPDownloaderManager manager;
    QSignalSpy finished(&manager, &ZvHTTPDownloaderManager::finished);
    QSignalSpy all(&manager, &ZvHTTPDownloaderManager::allFinished);
    manager.addTasks({page("a.jpg"), page("missing.jpg")});
    manager.addTask(page("c.jpg"));
    manager.start(QString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kLimitMs);
    QCOMPARE(finished.at(0).at(0).toString(), page("a.jpg"));
    QCOMPARE(finished.at(0).at(1).toByteArray(), QByteArray("bytes of a.jpg"));
    QCOMPARE(finished.at(1).at(0).toString(), page("missing.jpg"));
    QVERIFY(!finished.at(1).at(2).toString().isEmpty());
    // A successful address leaves the list, while the failed one stays at its head with the rest
    // behind it. That is what lets the next start() resume with it.
    QCOMPARE(manager.urls(), (QStringList{page("missing.jpg"), page("c.jpg")}));
    QCOMPARE(all.size(), 0);
    // The next start tries the failed address first again.
    manager.start(QString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, kLimitMs);
    QCOMPARE(finished.at(2).at(0).toString(), page("missing.jpg"));
    QCOMPARE(all.size(), 0);
}

void TestDocDownloader::managerFinishesAllAndIgnoresAnEmptyList() {
    ZvHTTPDownloaderManager manager;
    QSignalSpy finished(&manager, &ZvHTTPDownloaderManager::finished);
    QSignalSpy all(&manager, &ZvHTTPDownloaderManager::allFinished);
    QList<int> finishedAtAll;
    // Records how many files had finished at the moment of allFinished. The single entry 3 shows
    // both that the signal came once and that it came after the last file.
    connect(&manager, &ZvHTTPDownloaderManager::allFinished, this, [&] { finishedAtAll << finished.size(); });
    manager.addTasks({page("x.jpg"), page("y.jpg"), page("z.jpg")});
    manager.start(m_dir.filePath("folder"));
    QVERIFY(all.wait(kLimitMs));
    QCOMPARE(finishedAtAll, QList<int>{3});
    // The save path is an existing folder, so each page is stored in it under the name from its
    // address.
    QCOMPARE(readAll(m_dir.filePath("folder/z.jpg")), QByteArray("bytes of z.jpg"));
    QVERIFY(manager.urls().isEmpty());
    // An empty list: nothing at all, not even allFinished.
    ZvHTTPDownloaderManager empty;
    QSignalSpy emptyFinished(&empty, &ZvHTTPDownloaderManager::finished);
    QSignalSpy emptyAll(&empty, &ZvHTTPDownloaderManager::allFinished);
    empty.start(QString());
    // An absent signal cannot be waited for. A complete download by another object keeps the event
    // loop running long enough for a signal of the empty manager to show up.
    ZvHTTPDownloader barrier;
    QSignalSpy barrierDone(&barrier, &ZvHTTPDownloader::finished);
    barrier.start_task(page("barrier.jpg"), QString());
    QVERIFY(barrierDone.wait(kLimitMs));
    QCOMPARE(emptyFinished.size() + emptyAll.size(), 0);
}

ZV_QTEST_GUILESS_MAIN(TestDocDownloader)
#include "tst_docdownloader.moc"
