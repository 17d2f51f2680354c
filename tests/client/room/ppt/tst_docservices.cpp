// The document services' client against the local document services: conversion with its faults,
// the object store with its two hosts, and the document API where the server offers it; the journal
// shows what reached the server.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "doctestsupport.h"
#include "localwebserver.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/zvapiwrapper.h"
#include "room/ppt/zvdocnetworkhandle.h"
#include "room/ppt/zvuploadfile.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

using namespace doctest;

namespace {

// The local object store's bucket and keys (its built-in ones: the tests start it without the
// environment variables that replace them).
const char kBucket[] = "orvane-docs";
const char kKeyId[] = "ORVANELOCALKEY01";
const char kKeySecret[] = "orvanelocalobjectstoresecret30";

}  // namespace

// One server and one temporary folder serve all the test functions, so the server's journal keeps
// growing. Tests therefore read a count before they act and compare against that, rather than
// expecting a fixed total. Settings, tokens and server faults are put back around each test by
// init() and cleanup().
class TestDocServices : public QObject {
    Q_OBJECT
public:
    explicit TestDocServices(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sourceTypeAndFields_data();
    void sourceTypeAndFields();
    void resultTypeFollowsTargetAndTransform_data();
    void resultTypeFollowsTargetAndTransform();
    void storedPdfConvertsThroughTheQueueAndTheFacade();
    void realPresentationConverts();
    void serverFaultsEndTheJobAndTheNextStarts_data();
    void serverFaultsEndTheJobAndTheNextStarts();
    void twoJobsRunOneAfterTheOther();
    void documentApiRoundTrip();
    void uploadNamesSignsAndStores();
    void refusedBucketRetriesOnceAtTheDownloadHost();
    void bothHostsRefusedFailOnceAndTheNextUploadRetriesAgain();

private:
    // The document services' own fixtures (a presentation, a PDF, ...), made on first use.
    bool makeFixtures();
    // A local file put into the object store: the bucket address the uploader reports, or empty.
    QString storeFile(const QString& path);

    // Held by reference only: main() declares the capture before the test object, so it outlives
    // it.
    ClientLogCapture& m_log;
    LocalWebServer m_server;
    QTemporaryDir m_dir;
    // Empty until the script has succeeded once, so it also serves as the "already made" mark of
    // makeFixtures().
    QString m_fixtures;
};

void TestDocServices::initTestCase() {
    m_log.startRecording();
    QVERIFY(startWebServicesForProgram(m_server));
    // The bucket address in init() and the document API address in documentApiRoundTrip() are both
    // built from this port.
    QVERIFY(m_server.uploadPort() > 0);
}

// Qt Test runs this before each test function and again before each data row, so a test may change
// server settings without putting them back.
void TestDocServices::init() {
    configureDocuments(m_server.apiUrl());
    // The order matters. The first address is the bucket's, where an upload starts; the second is
    // the download host, which the uploader turns to after a refusal. The retry tests tell the two
    // apart by these ports.
    setServer(ServerConfig::kObjectStoreUrls,
              QString("http://127.0.0.1:%1,http://127.0.0.1:%2").arg(m_server.uploadPort()).arg(m_server.httpPort()));
    setServer(ServerConfig::kObjectStoreBucket, kBucket);
    setServer(ServerConfig::kObjectStoreKeyId, kKeyId);
    setServer(ServerConfig::kObjectStoreKeySecret, kKeySecret);
    // documentApiRoundTrip() sets a real session token; emptying it here keeps it out of the tests
    // that follow.
    setUserToken(QByteArray());
    setUserLoginId(QByteArray());
}

// Runs after a failed check as well, so a fault set without a "count" cannot reach the next test
// when a check returns early.
void TestDocServices::cleanup() { m_server.clearWebFaults(); }

bool TestDocServices::makeFixtures() {
    // Only a success is remembered; after a failed run the next caller starts the script again.
    if (!m_fixtures.isEmpty()) return true;
    const QString folder = m_dir.filePath("fixtures");
    // execute() blocks until the script ends. It gives a negative value when Python cannot be
    // started or crashes, so comparing with 0 catches those cases along with the script's own
    // errors.
    if (!QDir().mkpath(folder) || QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, folder}) != 0)
        return false;
    m_fixtures = folder;
    return true;
}

// Makes the asynchronous upload look synchronous for tests that only need a stored file. The
// failure signal is not watched, so a refused upload uses up the whole wait and then returns an
// empty string.
QString TestDocServices::storeFile(const QString& path) {
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    uploader.setLocalFile(path);
    uploader.start();
    // wait() counts only signals that arrive while it runs the event loop, so this relies on
    // start() returning before the result is reported.
    if (!finished.wait(kReplyLimitMs)) return QString();
    // The signal's second argument is the file's name and its third the stored address.
    return finished.at(0).at(2).toString();
}

// A transform of -1 stands for "none given". The file names cover upper-case suffixes, a query
// after the suffix, and characters with a meaning of their own in a form body.
void TestDocServices::sourceTypeAndFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("transform");
    QTest::addColumn<QString>("sourceType");
    QTest::newRow("Slides.PPTX") << "Slides.PPTX" << -1 << "ppt";
    QTest::newRow("Report.PDF") << "Report.PDF" << -1 << "pdf";
    // With the query at its end this address is not treated as a finished picture: the row expects
    // a request and a failed result, while the plain a.png of the fault rows ends as a success.
    QTest::newRow("photo.png?v=2") << "photo.png?v=2" << -1 << "ppt";
    // 0 is a real transform and must be sent as "0"; only -1 leaves the field out.
    QTest::newRow("notes.docx, transform 0") << "notes.docx" << 0 << "doc";
    // Unescaped, the "&" would end download_url after "a" and the "+" would arrive as a space, so
    // the full address coming back shows that the form body was encoded.
    QTest::newRow("a&b=c+d.xlsx") << "a&b=c+d.xlsx" << 3 << "xls";
}

void TestDocServices::sourceTypeAndFields() {
    QFETCH(QString, name);
    QFETCH(int, transform);
    QFETCH(QString, sourceType);
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // Not a file of the services: they answer "3", which ends the job.
    const QString url = "http://127.0.0.1:9/files/" + name;
    handle.fileTransfer(url, "jpg", "0123456789abcdef0123456789abcdef", transform);
    QVERIFY(results.wait(kReplyLimitMs));
    QCOMPARE(results.size(), 1);
    QCOMPARE(resultAt(results, 0).url, url);
    QVERIFY(!resultAt(results, 0).ok);
    // The journal gives the latest request of this call, so it is read only after the result has
    // arrived.
    const QJsonObject params = m_server.lastParams("docs/transfer");
    QCOMPARE(params.value("download_url").toString(), url);
    QCOMPARE(params.value("source_type").toString(), sourceType);
    QCOMPARE(params.value("target_type").toString(), QString("jpg"));
    QCOMPARE(params.value("md5").toString(), QString("0123456789abcdef0123456789abcdef"));
    // Checks both directions: the field is present for 0 and 3, and absent for -1.
    QCOMPARE(params.contains("transform_type"), transform != -1);
    if (transform != -1) QCOMPARE(params.value("transform_type").toString(), QString::number(transform));
    QCOMPARE(m_server.lastHeaders("docs/transfer").value("content-type").toString(),
             QString("application/x-www-form-urlencoded"));
}

// The result's type is not the transform number itself: html with transform 1 gives 1, html with
// transform 3 gives 2, and jpg without a transform gives 0.
void TestDocServices::resultTypeFollowsTargetAndTransform_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("transform");
    QTest::addColumn<int>("type");
    QTest::newRow("html, transform 1") << "html" << 1 << 1;
    QTest::newRow("html, transform 3") << "html" << 3 << 2;
    QTest::newRow("jpg") << "jpg" << -1 << 0;
}

void TestDocServices::resultTypeFollowsTargetAndTransform() {
    QFETCH(QString, target);
    QFETCH(int, transform);
    QFETCH(int, type);
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // This address is none of the services' files, so the job fails; the type has to be filled in
    // on a failed result too.
    handle.fileTransfer("http://127.0.0.1:9/files/a.pdf", target, QString(), transform);
    QVERIFY(results.wait(kReplyLimitMs));
    QCOMPARE(resultAt(results, 0).type, type);
}

void TestDocServices::storedPdfConvertsThroughTheQueueAndTheFacade() {
    QVERIFY(makeFixtures());
    QFile pdf(m_fixtures + "/paper.pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    const QString url = storeFile(pdf.fileName());
    QVERIFY(!url.isEmpty());

    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // The checksum is taken from the bytes read from disk, the same file that storeFile() has just
    // uploaded.
    handle.fileTransfer(url, "jpg", QString::fromLatin1(md5Hex(bytes)), -1);
    QVERIFY(results.wait(kConversionLimitMs));
    QCOMPARE(results.size(), 1);
    const Result result = resultAt(results, 0);
    QVERIFY(result.ok);
    // paper.pdf has three pages, and the list must follow page order: index 0 ends in "/1.jpg",
    // index 2 in "/3.jpg".
    QCOMPARE(result.pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(result.pages.at(i).endsWith(QString("/%1.jpg").arg(i + 1)), qPrintable(result.pages.at(i)));

    // The converted document again, through the facade: answered at once with the same pages.
    ZvApiWrapper facade(nullptr, shortPolls());
    // The arguments of this signal, in order: success, the document's address, its name, the page
    // addresses, and the error text, which is empty on success.
    QSignalSpy covert(&facade, &ZvApiWrapper::documentCovertResult);
    facade.convertDocument(url, "paper", 4);
    QVERIFY(covert.wait(kReplyLimitMs));
    QCOMPARE(covert.size(), 1);
    QCOMPARE(covert.at(0).at(0).toBool(), true);
    QCOMPARE(covert.at(0).at(1).toString(), url);
    QCOMPARE(covert.at(0).at(2).toString(), QString("paper"));
    QCOMPARE(covert.at(0).at(3).toStringList(), result.pages);
    QVERIFY(covert.at(0).at(4).toString().isEmpty());
    QCOMPARE(m_server.lastParams("docs/transfer").value("source_type").toString(), QString("pdf"));

    // A page picture is served where the result says.
    QNetworkAccessManager manager;
    // The reply belongs to the manager as its child, so it is freed even when a check below
    // returns before the delete.
    QNetworkReply* page = manager.get(QNetworkRequest(QUrl(result.pages.first())));
    QSignalSpy pageDone(page, &QNetworkReply::finished);
    QVERIFY(pageDone.wait(kReplyLimitMs));
    QCOMPARE(page->error(), QNetworkReply::NoError);
    // A JPEG file starts with these two bytes, so an error page served with a success status would
    // not pass.
    QVERIFY(page->readAll().startsWith("\xff\xd8"));
    delete page;
}

void TestDocServices::realPresentationConverts() {
    QVERIFY(makeFixtures());
    const QString url = storeFile(m_fixtures + "/deck.pptx");
    QVERIFY(!url.isEmpty());
    // LibreOffice may start cold: asks far enough apart for the cap to outlast that.
    ZvDocNetworkHandle::Timings timings = shortPolls();
    // Spreads the permitted asks over the whole conversion limit. For example, a limit of 60000 ms
    // and 20 asks would give one ask every 3000 ms.
    timings.pollIntervalMs = kConversionLimitMs / timings.maxAsks;
    ZvApiWrapper facade(nullptr, timings);
    QSignalSpy covert(&facade, &ZvApiWrapper::documentCovertResult);
    facade.convertDocument(url, "deck", 1);
    QVERIFY(covert.wait(kConversionLimitMs));
    QCOMPARE(covert.size(), 1);
    QVERIFY2(covert.at(0).at(0).toBool(), qPrintable(covert.at(0).at(4).toString()));
    QCOMPARE(covert.at(0).at(3).toStringList().size(), 3);
    QCOMPARE(m_server.lastParams("docs/transfer").value("source_type").toString(), QString("ppt"));
}

// Each row gives the fate of the first job; the second must run normally after it. An empty fault
// object means the server is left alone and its own answer, or the picture ending, decides the
// result.
void TestDocServices::serverFaultsEndTheJobAndTheNextStarts_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("firstOk");
    // The count of 1 uses the fault up on the first job's request, so the second job meets a
    // working server.
    QTest::newRow("refused connection") << QJsonObject{{"call", "docs/transfer"}, {"mode", "refuse"}, {"count", 1}}
                                        << "a.pdf" << false;
    QTest::newRow("body not JSON") << QJsonObject{{"call", "docs/transfer"}, {"mode", "notjson"}, {"count", 1}}
                                   << "a.pdf" << false;
    QTest::newRow("another code") << QJsonObject() << "a.pdf" << false;
    QTest::newRow("picture shortcut") << QJsonObject() << "a.png" << true;
}

void TestDocServices::serverFaultsEndTheJobAndTheNextStarts() {
    QFETCH(QJsonObject, fault);
    QFETCH(QString, firstName);
    QFETCH(bool, firstOk);
    if (!fault.isEmpty()) QVERIFY(m_server.webFault(fault));
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    const QString first = "http://127.0.0.1:9/files/" + firstName;
    const QString second = "http://127.0.0.1:9/files/b.pdf";
    handle.fileTransfer(first, "jpg", QString(), -1);
    handle.fileTransfer(second, "jpg", QString(), -1);
    // wait() would return at the first result, so the size is polled until both jobs have
    // reported.
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kReplyLimitMs);
    QCOMPARE(resultAt(results, 0).url, first);
    QCOMPARE(resultAt(results, 0).ok, firstOk);
    QCOMPARE(resultAt(results, 1).url, second);
    // The latest request carries the second address, which shows that the queue moved on after the
    // first job ended.
    QCOMPARE(m_server.lastParams("docs/transfer").value("download_url").toString(), second);
    QVERIFY(!handle.isBusy());
}

void TestDocServices::twoJobsRunOneAfterTheOther() {
    // Holds back the first answer, so the first job stays open while the second waits in the
    // queue.
    QVERIFY(m_server.webFault({{"call", "docs/transfer"}, {"mode", "delay"}, {"delay_ms", 300}, {"count", 1}}));
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    QList<int> waitingAtEachResult;
    // Packs two facts into one number: the jobs waiting, plus 10 if one is running. Had the second
    // job started before the first result was reported, the entry would be 10 instead of 1. The
    // lambda runs inside the signal, so it sees the handle's state at that very moment.
    connect(&handle, &ZvDocNetworkHandle::convertPptRestult, this,
            [&] { waitingAtEachResult << handle.waitingJobs() + (handle.isBusy() ? 10 : 0); });
    const int asked = m_server.journalCount("docs/transfer");
    handle.fileTransfer("http://127.0.0.1:9/files/one.pdf", "jpg", QString(), -1);
    handle.fileTransfer("http://127.0.0.1:9/files/two.pdf", "jpg", QString(), -1);
    QVERIFY(handle.isBusy());
    // The running job is not counted as waiting, so two transfers leave one in the queue.
    QCOMPARE(handle.waitingJobs(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kReplyLimitMs);
    // At the first result the second job had not started; at the second nothing was left.
    QCOMPARE(waitingAtEachResult, (QList<int>{1, 0}));
    QCOMPARE(resultAt(results, 0).url, QString("http://127.0.0.1:9/files/one.pdf"));
    QCOMPARE(resultAt(results, 1).url, QString("http://127.0.0.1:9/files/two.pdf"));
    // One request for each job: the server's first answer ends it, so no further asks follow.
    QCOMPARE(m_server.journalCount("docs/transfer"), asked + 2);
}

void TestDocServices::documentApiRoundTrip() {
    QVERIFY(makeFixtures());
    // The document API answers on the upload port too, which takes the larger files (as run.sh sets it).
    setServer(ServerConfig::kDocApiUrl, QString("http://127.0.0.1:%1").arg(m_server.uploadPort()));
    ApiWrapper wrapper;
    const QString session =
        signOnForTests(wrapper.privatePart(), "teacher1", "orvaneTeach1").value("user_session").toString();
    QVERIFY(!session.isEmpty());
    // Must come before the upload, which sends the token as its "user_token" part.
    setUserToken(session.toUtf8());
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy added(&handle, &ZvDocNetworkHandle::uploadFinished);
    handle.uploadFile(m_fixtures + "/paper.pdf", QString());
    QVERIFY(added.wait(kReplyLimitMs));
    QVERIFY2(added.at(0).at(0).toBool(), qPrintable(added.at(0).at(1).toString()));
    // The handle keeps the id of the added file; the list check and saveResult() below both depend
    // on it.
    QVERIFY(handle.fileId() > 0);
    // The parts in their order, without "course_id" for an empty course.
    QCOMPARE(m_server.lastParams("docs/add").value("parts").toArray(),
             (QJsonArray{"flag", "user_token", "user_device", "file"}));

    // Select lists what add stored.
    QSignalSpy list(&handle, &ZvDocNetworkHandle::fileListRestult);
    handle.fileSelect(QString());
    QVERIFY(list.wait(kReplyLimitMs));
    QStringList ids;
    for (const QVariant& item : list.at(0).at(0).toList()) ids << item.toMap().value("fileId").toString();
    // Looks for the id among the others, since the account may hold further files. The ids are
    // compared as text.
    QVERIFY2(ids.contains(QString::number(handle.fileId())), qPrintable(ids.join(',')));

    // A result saved after a job without transform type: no "transfer_type".
    handle.fileTransfer("http://127.0.0.1:9/files/page.png", "jpg", QString(), -1);
    // Both counts are read before either call goes out, so a quick answer cannot be missed.
    const int saved = m_server.journalCount("docs/saveresult");
    const int records = m_server.journalCount("docs/record");
    // Only the pages are passed in. The file id comes from the upload above and the target type
    // from the latest transfer, so the handle must be the same one throughout.
    handle.saveResult("R1.jpg|R2.jpg");
    handle.uploadRecorde({{"oct_id", "1001"}, {"op", "document"}});
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("docs/saveresult"), saved + 1, kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("docs/record"), records + 1, kReplyLimitMs);
    const QJsonObject params = m_server.lastParams("docs/saveresult");
    QVERIFY(!params.contains("transfer_type"));
    // Going through QVariant accepts the id either as a JSON number or as a string of digits.
    QCOMPARE(params.value("file_id").toVariant().toInt(), handle.fileId());
    QCOMPARE(params.value("target_type").toString(), QString("jpg"));
    QCOMPARE(m_server.lastParams("docs/record").value("op").toString(), QString("document"));
    // Waits for the reply to be logged, so that the check for the session token covers the log of
    // this exchange too.
    QTRY_VERIFY_WITH_TIMEOUT(m_log.mainLog().contains("class record reply"), kReplyLimitMs);
    QVERIFY(!m_log.mainLog().contains(session));
}

// Object store -------------------------------------------------------------------------------------------

void TestDocServices::uploadNamesSignsAndStores() {
    const QByteArray bytes(70000, 'd');
    // The name has two dots on purpose: only the last suffix goes into the stored address, which
    // is 32 hexadecimal digits followed by ".pdf".
    const QString path = writeFile(m_dir.filePath("notes.final.pdf"), bytes);
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(path);
    QVERIFY(uploader.isFile());
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 0);
    // The caller is given the local name, while the object is stored under the generated one.
    QCOMPARE(finished.at(0).at(1).toString(), QString("notes.final.pdf"));
    const QString url = finished.at(0).at(2).toString();
    const QRegularExpression bucketAddress(
        QString("^http://127\\.0\\.0\\.1:%1/[0-9a-f]{32}\\.pdf$").arg(m_server.uploadPort()));
    QVERIFY2(bucketAddress.match(url).hasMatch(), qPrintable(url));
    const QJsonObject headers = m_server.lastHeaders("store/put/bucket");
    QCOMPARE(headers.value("content-type").toString(), QString("image/png"));
    QCOMPARE(headers.value("content-length").toString(), QString::number(bytes.size()));
    QCOMPARE(headers.value("host").toString(), QString("127.0.0.1:%1").arg(m_server.uploadPort()));
    QVERIFY(headers.value("date").toString().endsWith(" GMT"));

    QNetworkAccessManager manager;
    // Reads the object back by the same path at the server's API address instead of the upload
    // port, and so compares what was stored, not just what was sent.
    QNetworkReply* stored = manager.get(QNetworkRequest(QUrl(m_server.apiUrl() + QUrl(url).path())));
    QSignalSpy done(stored, &QNetworkReply::finished);
    QVERIFY(done.wait(kReplyLimitMs));
    QCOMPARE(stored->readAll(), bytes);
    delete stored;
}

// The store refuses with 503 and keeps refusing until cleared: a refusal by a closed connection may be
// sent again by Qt itself, or read as an empty answer, so neither a count of requests nor a bare close
// tells what the uploader saw.
void TestDocServices::refusedBucketRetriesOnceAtTheDownloadHost() {
    QVERIFY(m_server.webFault({{"call", "store/put/bucket"}, {"mode", "status"}, {"http_status", 503}}));
    const int toBucket = m_server.journalCount("store/put/bucket");
    const int toDownload = m_server.journalCount("store/put/download");
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(writeFile(m_dir.filePath("retry.docx"), "docx bytes"));
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    m_server.clearWebFaults();
    QCOMPARE(failed.size(), 0);
    QVERIFY(m_server.journalCount("store/put/bucket") > toBucket);
    QCOMPARE(m_server.journalCount("store/put/download"), toDownload + 1);
    // The journal's "name" is the object name each attempt used. The retry makes a new one instead
    // of reusing the refused one.
    const QString firstName = m_server.lastParams("store/put/bucket").value("name").toString();
    const QString secondName = m_server.lastParams("store/put/download").value("name").toString();
    QVERIFY(firstName != secondName);
    // The bucket's host and resource on the second address: the store took its signature.
    QCOMPARE(m_server.lastHeaders("store/put/download").value("host").toString(),
             QString("127.0.0.1:%1").arg(m_server.uploadPort()));
    // The reported address joins the bucket's host with the name of the second attempt, although
    // that attempt was sent to the download host.
    QCOMPARE(finished.at(0).at(2).toString(),
             QString("http://127.0.0.1:%1/%2").arg(m_server.uploadPort()).arg(secondName));
    // The uploader's current address is now the download host: the swap made for the retry
    // outlasts the upload.
    QCOMPARE(uploader.getUrl(), QString("http://127.0.0.1:%1").arg(m_server.httpPort()));
}

void TestDocServices::bothHostsRefusedFailOnceAndTheNextUploadRetriesAgain() {
    QVERIFY(m_server.webFault({{"call", "store/put/bucket"}, {"mode", "status"}, {"http_status", 503}}));
    // With the second host refusing as well, the single retry is used up and the upload has to end
    // in a failure.
    QVERIFY(m_server.webFault({{"call", "store/put/download"}, {"mode", "status"}, {"http_status", 503}}));
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(writeFile(m_dir.filePath("twice.xlsx"), "xlsx bytes"));
    uploader.start();
    QVERIFY(failed.wait(kReplyLimitMs));
    m_server.clearWebFaults();
    // Two hosts refused, yet the caller hears of one failure, and only after the retry.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 0);
    // The templates were swapped once: this upload starts at the download host and is stored there.
    const int toBucket = m_server.journalCount("store/put/bucket");
    const int toDownload = m_server.journalCount("store/put/download");
    // The same uploader is started again without setLocalFile(), so a failed upload must keep its
    // file.
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server.journalCount("store/put/download"), toDownload + 1);
    // An unchanged count shows that the bucket host was not tried first again.
    QCOMPARE(m_server.journalCount("store/put/bucket"), toBucket);
}

int main(int argc, char** argv) {
    // Declared first and so destroyed last: the capture is still there while the test object and
    // the application are torn down.
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    // Declared after the application, so the server and the temporary folder it holds are gone
    // before the application is.
    TestDocServices tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_docservices.moc"
