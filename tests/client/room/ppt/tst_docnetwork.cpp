// The document services' client against the local document services (conversion, object store, and
// the document API where the server offers it), with a scripted host for the answers the services
// cannot give on cue and for the exact bytes of a request.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/zvapiwrapper.h"
#include "room/ppt/zvdocnetworkhandle.h"
#include "room/ppt/zvuploadfile.h"
#include "scriptedhost.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

// Generous bounds for a loaded machine under sanitizers; a conversion may start LibreOffice cold.
constexpr int kReplyLimitMs = 30000;
// realPresentationConverts() also divides this by the number of asks to get its polling interval,
// so a change here alters the pace of that test.
constexpr int kConversionLimitMs = 180000;

// The local object store's bucket and keys (its built-in ones: the tests start it without the
// environment variables that replace them).
const char kBucket[] = "orvane-docs";
const char kKeyId[] = "ORVANELOCALKEY01";
const char kKeySecret[] = "orvanelocalobjectstoresecret30";

// setOption() takes the value first and then the key. The options belong to one shared instance
// and outlive a test, which is why init() writes them again each time.
void setServer(const char* key, const QString& value) {
    MOption::instance()->setOption(value, key, ServerConfig::kGroup);
}

// The 50 ms interval keeps polling tests short. A test of the cap passes its own number: with 3, a
// conversion that stays unfinished is given up after three asks.
ZvDocNetworkHandle::Timings shortPolls(int maxAsks = ZvDocNetworkHandle::Timings::kMaxAsks) {
    ZvDocNetworkHandle::Timings timings;
    timings.pollIntervalMs = 50;
    timings.maxAsks = maxAsks;
    return timings;
}

QByteArray md5Hex(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

// One result of a conversion: (address, result, pages, type).
struct Result {
    // The defaults are a failure and the type -1, which is none of the types 0, 1 and 2 expected
    // below.
    QString url;
    bool ok = false;
    QStringList pages;
    int type = -1;
};

// The order of the fields follows the arguments of convertPptRestult. The index must exist in the
// spy, so callers wait for the signal or compare the size first.
Result resultAt(const QSignalSpy& spy, int index) {
    const QList<QVariant> args = spy.at(index);
    return {args.at(0).toString(), args.at(1).toBool(), args.at(2).toStringList(), args.at(3).toInt()};
}

}  // namespace

// Each test starts with the settings aimed at the local services. One that needs scripted answers
// calls configureDocuments() with the scripted host, and the next init() turns the settings back.
// The local server's journal gives counts and the last parameters and headers of a call, so tests
// compare counts with one taken before they act.
class TestDocNetwork : public QObject {
    Q_OBJECT
public:
    explicit TestDocNetwork(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formBodySortsKeysAndKeepsValuesWhole();
    void sourceTypeAndFields_data();
    void sourceTypeAndFields();
    void pictureIsItsOwnPageAndSendsNothing();
    void resultTypeFollowsTargetAndTransform_data();
    void resultTypeFollowsTargetAndTransform();
    void storedPdfConvertsThroughTheQueueAndTheFacade();
    void realPresentationConverts();
    void scriptedAnswersEndEachJobOnce_data();
    void scriptedAnswersEndEachJobOnce();
    void serverFaultsEndTheJobAndTheNextStarts_data();
    void serverFaultsEndTheJobAndTheNextStarts();
    void twoJobsRunOneAfterTheOther();
    void pollRealtime();

    void replyCheck_data();
    void replyCheck();
    void multipartAsTheServiceReadsIt_data();
    void multipartAsTheServiceReadsIt();
    void jsonCallsCarryTheirFields();
    void userTokenNeverReachesTheLog();
    void documentApiRoundTrip();

    void uploadNamesSignsAndStores();
    void refusedBucketRetriesOnceAtTheDownloadHost();
    void bothHostsRefusedFailOnceAndTheNextUploadRetriesAgain();
    void unconfiguredStoreFailsAtOnce();
    void pagesSortByNumber();

private:
    // Returns the full path inside the temporary folder, or an empty string when the file could
    // not be opened or written whole.
    QString writeFile(const QString& name, const QByteArray& bytes);
    // A local file put into the object store: its address on the download host, or empty.
    QString storeFile(const QString& path);
    void configureDocuments(const QString& host);
    // The count runs on over the tests, so it has meaning only as a difference from an earlier
    // reading.
    int journalCount(const QString& call) const { return m_server.journalCount(call); }
    bool documentApiServed();

    ClientLogCapture& m_log;
    LocalWebServer m_server;
    // Its request list is not cleared between tests, so the exact counts in
    // jsonCallsCarryTheirFields() depend on the order in which the slots are declared.
    ScriptedHost m_scripted;
    QTemporaryDir m_dir;
    QString m_fixtures;
    // The session of the sign-on in initTestCase(), used as the user token by
    // documentApiRoundTrip().
    QString m_session;
};

void TestDocNetwork::initTestCase() {
    // Recording starts before the services and the sign-on, and stays on for the tests that read
    // the log.
    m_log.startRecording();
    QVERIFY(startWebServicesForProgram(m_server));
    // init() builds the bucket address from this port, so a missing upload port is caught here,
    // where a failure stops the run before the first test.
    QVERIFY(m_server.uploadPort() > 0);
    QVERIFY(m_scripted.start());
    ApiWrapper wrapper;
    // An empty map or a refused sign-on leaves the string empty, which the next check turns into a
    // failure.
    m_session = signOnForTests(wrapper.privatePart(), "teacher1", "orvaneTeach1").value("user_session").toString();
    QVERIFY(!m_session.isEmpty());
    // The document services' own fixtures (a presentation, a PDF, ...).
    m_fixtures = m_dir.filePath("fixtures");
    QVERIFY(QDir().mkpath(m_fixtures));
    // The script writes the files into the folder given as its argument, so the folder has to
    // exist first. The tests take paper.pdf and deck.pptx from it, and an exit code other than 0
    // ends the run here.
    QCOMPARE(QProcess::execute("/usr/bin/python3", {ORVANE_DOCS_FIXTURE_SCRIPT, m_fixtures}), 0);
}

// The conversion, the document API and the class record share one host in these tests, so they are
// switched together. The object store addresses are not touched and stay with the local server.
void TestDocNetwork::configureDocuments(const QString& host) {
    setServer(ServerConfig::kConversionUrl, host);
    setServer(ServerConfig::kDocApiUrl, host);
    setServer(ServerConfig::kRecordUrl, host);
}

void TestDocNetwork::init() {
    configureDocuments(m_server.apiUrl());
    // The order matters: an upload goes to the first address, the bucket host, and turns to the
    // second, the download host, when the first refuses it.
    setServer(ServerConfig::kObjectStoreUrls,
              QString("http://127.0.0.1:%1,http://127.0.0.1:%2").arg(m_server.uploadPort()).arg(m_server.httpPort()));
    setServer(ServerConfig::kObjectStoreBucket, kBucket);
    setServer(ServerConfig::kObjectStoreKeyId, kKeyId);
    setServer(ServerConfig::kObjectStoreKeySecret, kKeySecret);
    // Leaves no identity from the test before. With both values empty, a call carries an empty
    // login_id instead of a token.
    setUserToken(QByteArray());
    setUserLoginId(QByteArray());
}

// Qt Test runs this after a failed test too, so a fault whose count was not used up does not reach
// the next test.
void TestDocNetwork::cleanup() { m_server.clearWebFaults(); }

QString TestDocNetwork::writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(m_dir.filePath(name));
    // A short write counts as a failure as well. The file is closed when the function returns,
    // before an uploader opens it by its path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
    return file.fileName();
}

QString TestDocNetwork::storeFile(const QString& path) {
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    uploader.setLocalFile(path);
    uploader.start();
    // A failed upload gives no such signal, so it shows up as a timeout and an empty address.
    if (!finished.wait(kReplyLimitMs)) return QString();
    // The signal gives the address on the bucket host. Only its path, a slash and the stored name,
    // is kept and put behind the API host, from which the conversion service is to fetch the file.
    const QString name = QUrl(finished.at(0).at(2).toString()).path();
    return m_server.apiUrl() + name;
}

// Conversion ---------------------------------------------------------------------------------------------

void TestDocNetwork::formBodySortsKeysAndKeepsValuesWhole() {
    // The pairs are handed over unsorted, and the address holds the characters that have a meaning
    // of their own in a form. Escaping them keeps the value in one piece, and the empty md5 still
    // appears as a key.
    const QByteArray body = ZvDocNetworkHandle::getParams({{"target_type", "jpg"},
                                                           {"transform_type", "0"},
                                                           {"download_url", "http://h/a b&c=d+e.pdf"},
                                                           {"md5", ""},
                                                           {"source_type", "pdf"}});
    QCOMPARE(body, QByteArray("download_url=http%3A%2F%2Fh%2Fa%20b%26c%3Dd%2Be.pdf&md5=&source_type=pdf&"
                              "target_type=jpg&transform_type=0"));
}

void TestDocNetwork::sourceTypeAndFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("transform");
    QTest::addColumn<QString>("sourceType");
    // Upper-case extensions are recognised, and -1 stands for no transform type.
    QTest::newRow("Slides.PPTX") << "Slides.PPTX" << -1 << "ppt";
    QTest::newRow("Report.PDF") << "Report.PDF" << -1 << "pdf";
    // With its query the name does not end in a picture extension, so the shortcut for pictures
    // does not apply. It is sent to the service under the fallback type "ppt".
    QTest::newRow("photo.png?v=2") << "photo.png?v=2" << -1 << "ppt";
    QTest::newRow("notes.docx, transform 0") << "notes.docx" << 0 << "doc";
    // The &, = and + in the name test the escaping from end to end: the server must read back the
    // same address. The long extension xlsx is shortened to xls, as docx is to doc above.
    QTest::newRow("a&b=c+d.xlsx") << "a&b=c+d.xlsx" << 3 << "xls";
}

void TestDocNetwork::sourceTypeAndFields() {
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
    // The parameters as the server decoded them, so they can be compared with the plain values
    // passed in.
    const QJsonObject params = m_server.lastParams("docs/transfer");
    QCOMPARE(params.value("download_url").toString(), url);
    QCOMPARE(params.value("source_type").toString(), sourceType);
    QCOMPARE(params.value("target_type").toString(), QString("jpg"));
    QCOMPARE(params.value("md5").toString(), QString("0123456789abcdef0123456789abcdef"));
    // With -1 the field is left out of the form entirely rather than sent empty. Other values
    // travel as text, so 3 arrives as "3".
    QCOMPARE(params.contains("transform_type"), transform != -1);
    if (transform != -1) QCOMPARE(params.value("transform_type").toString(), QString::number(transform));
    QCOMPARE(m_server.lastHeaders("docs/transfer").value("content-type").toString(),
             QString("application/x-www-form-urlencoded"));
}

void TestDocNetwork::pictureIsItsOwnPageAndSendsNothing() {
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // Taken before the call, so that the last check can show that the conversion service was not
    // asked.
    const int asked = journalCount("docs/transfer");
    const QString url = "http://127.0.0.1:9/files/photo.JPEG";
    handle.fileTransfer(url, "jpg", QString(), -1);
    // The signal has already arrived when fileTransfer() returns, so nothing is awaited. A caller
    // must be connected before it starts a job.
    QCOMPARE(results.size(), 1);
    const Result result = resultAt(results, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.pages, QStringList{url});
    QCOMPARE(result.type, 0);
    QVERIFY(!handle.isBusy());
    QCOMPARE(journalCount("docs/transfer"), asked);
}

// The type depends on the target first: jpg gives 0. For html the transform decides, 1 giving type
// 1 and 3 giving type 2.
void TestDocNetwork::resultTypeFollowsTargetAndTransform_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("transform");
    QTest::addColumn<int>("type");
    QTest::newRow("html, transform 1") << "html" << 1 << 1;
    QTest::newRow("html, transform 3") << "html" << 3 << 2;
    QTest::newRow("jpg") << "jpg" << -1 << 0;
}

void TestDocNetwork::resultTypeFollowsTargetAndTransform() {
    QFETCH(QString, target);
    QFETCH(int, transform);
    QFETCH(int, type);
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // The address is no stored file, so no real conversion is needed. The type still comes with
    // the result, as it follows from the request and not from the reply.
    handle.fileTransfer("http://127.0.0.1:9/files/a.pdf", target, QString(), transform);
    QVERIFY(results.wait(kReplyLimitMs));
    QCOMPARE(resultAt(results, 0).type, type);
}

// The PDF is stored, converted by the handle, converted again by the facade, and one page is then
// fetched. The steps build on each other: the facade's pages are compared with those of the first
// result, and the page fetched is the first of them.
void TestDocNetwork::storedPdfConvertsThroughTheQueueAndTheFacade() {
    QFile pdf(m_fixtures + "/paper.pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    const QString url = storeFile(pdf.fileName());
    QVERIFY(!url.isEmpty());

    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // The checksum is that of the very bytes that were uploaded, in lower-case hex.
    handle.fileTransfer(url, "jpg", QString::fromLatin1(md5Hex(bytes)), -1);
    QVERIFY(results.wait(kConversionLimitMs));
    QCOMPARE(results.size(), 1);
    const Result result = resultAt(results, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.pages.size(), 3);
    // The pages must come in reading order: index 0 ends in "/1.jpg" and index 2 in "/3.jpg".
    for (int i = 0; i < 3; ++i)
        QVERIFY2(result.pages.at(i).endsWith(QString("/%1.jpg").arg(i + 1)), qPrintable(result.pages.at(i)));

    // The converted document again, through the facade: answered at once with the same pages.
    ZvApiWrapper facade(nullptr, shortPolls());
    QSignalSpy covert(&facade, &ZvApiWrapper::documentCovertResult);
    facade.convertDocument(url, "paper", 4);
    QVERIFY(covert.wait(kReplyLimitMs));
    QCOMPARE(covert.size(), 1);
    QCOMPARE(covert.at(0).at(0).toBool(), true);
    QCOMPARE(covert.at(0).at(1).toString(), url);
    QCOMPARE(covert.at(0).at(2).toString(), QString("paper"));
    // The facade passes the pages on unchanged and adds the name given by the caller. The error
    // text, its last argument here, is empty on success.
    QCOMPARE(covert.at(0).at(3).toStringList(), result.pages);
    QVERIFY(covert.at(0).at(4).toString().isEmpty());
    QCOMPARE(m_server.lastParams("docs/transfer").value("source_type").toString(), QString("pdf"));

    // A page picture is served where the result says.
    QNetworkAccessManager manager;
    QNetworkReply* page = manager.get(QNetworkRequest(QUrl(result.pages.first())));
    QSignalSpy pageDone(page, &QNetworkReply::finished);
    QVERIFY(pageDone.wait(kReplyLimitMs));
    QCOMPARE(page->error(), QNetworkReply::NoError);
    // A JPEG starts with the bytes FF D8, so an error page served under the picture's address
    // would not pass.
    QVERIFY(page->readAll().startsWith("\xff\xd8"));
    delete page;
}

void TestDocNetwork::realPresentationConverts() {
    const QString url = storeFile(m_fixtures + "/deck.pptx");
    QVERIFY(!url.isEmpty());
    // LibreOffice may start cold: asks far enough apart for the cap to outlast that.
    ZvDocNetworkHandle::Timings timings = shortPolls();
    // The asks together span about the whole limit: the interval is 180000 ms divided by the cap.
    // With a cap of 60, for example, it would be 3000 ms.
    timings.pollIntervalMs = kConversionLimitMs / timings.maxAsks;
    ZvApiWrapper facade(nullptr, timings);
    QSignalSpy covert(&facade, &ZvApiWrapper::documentCovertResult);
    facade.convertDocument(url, "deck", 1);
    QVERIFY(covert.wait(kConversionLimitMs));
    QCOMPARE(covert.size(), 1);
    // On failure the error text of the facade is printed, which says more than a bare false.
    QVERIFY2(covert.at(0).at(0).toBool(), qPrintable(covert.at(0).at(4).toString()));
    QCOMPARE(covert.at(0).at(3).toStringList().size(), 3);
    QCOMPARE(m_server.lastParams("docs/transfer").value("source_type").toString(), QString("ppt"));
}

// A row gives the answers for the first job and what must become of it: the outcome, the pages,
// the error and the number of asks. The second job's answer is the same in all rows and is set in
// the test.
void TestDocNetwork::scriptedAnswersEndEachJobOnce_data() {
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("asks");
    const QByteArray done =
        R"({"code":"1","data":{"file_transfer_root":"R","file_transfer_result":["1.jpg","2.jpg"]}})";
    QTest::newRow("done: root and names")
        << QList<QByteArray>{done} << true << QStringList{"R1.jpg", "R2.jpg"} << QString() << 1;
    // The same reply with the code as a number. The client must not depend on its JSON type.
    QTest::newRow("code as the number 1")
        << QList<QByteArray>{R"({"code":1,"data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]}})"} << true
        << QStringList{"R1.jpg"} << QString() << 1;
    // Two answers in turn: the first keeps the job alive for one more ask, and the second ends it.
    QTest::newRow("working, then done") << QList<QByteArray>{R"({"code":"0","msg":"converting"})", done} << true
                                        << QStringList{"R1.jpg", "R2.jpg"} << QString() << 2;
    // The number 0 means "still working" just as the string does. The same answer comes back until
    // the third ask reaches the cap passed by the test.
    QTest::newRow("working until the cap") << QList<QByteArray>{R"({"code":0})"} << false << QStringList()
                                           << "the conversion did not finish after 3 asks" << 3;
    // Success needs page names as well as the code. Without them the job fails with the service's
    // own msg.
    QTest::newRow("done without names") << QList<QByteArray>{R"({"code":"1","msg":"empty","data":{}})"} << false
                                        << QStringList() << "empty" << 1;
    QTest::newRow("failed with its message")
        << QList<QByteArray>{R"({"code":"2","msg":"md5 mismatch"})"} << false << QStringList() << "md5 mismatch" << 1;
    // A missing code ends the job at once with the msg, so an unknown reply is not polled until
    // the cap.
    QTest::newRow("no code") << QList<QByteArray>{R"({"msg":"?"})"} << false << QStringList() << "?" << 1;
    QTest::newRow("not JSON") << QList<QByteArray>{"<html>busy</html>"} << false << QStringList()
                              << "Connect server fail" << 1;
}

// The first job meets the row's answers and the second a good one. Both are queued before the
// first reply can be handled, so the second result shows that any end of the first releases the
// queue.
void TestDocNetwork::scriptedAnswersEndEachJobOnce() {
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, ok);
    QFETCH(QStringList, pages);
    QFETCH(QString, error);
    QFETCH(int, asks);
    configureDocuments(m_scripted.url());
    // Makes the addresses differ from row to row. The scripted host finds its answers by them, and
    // requests left from other rows do not match.
    const QString tag = QTest::currentDataTag();
    const QString first = "http://docs.example/" + tag + "/first.pptx";
    const QString second = "http://docs.example/" + tag + "/second.pptx";
    m_scripted.answer(first, answers);
    m_scripted.answer(second, {R"({"code":"1","data":{"file_transfer_root":"S/","file_transfer_result":["1.jpg"]}})"});
    ZvDocNetworkHandle handle(nullptr, shortPolls(3));
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // Needed beside the result signal because the error text comes with this one.
    QSignalSpy ended(&handle, &ZvDocNetworkHandle::jobEnded);
    handle.fileTransfer(first, "jpg", QString(), -1);
    handle.fileTransfer(second, "jpg", QString(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kReplyLimitMs);
    QCOMPARE(resultAt(results, 0).url, first);
    QCOMPARE(resultAt(results, 0).ok, ok);
    QCOMPARE(resultAt(results, 0).pages, pages);
    QCOMPARE(ended.at(0).at(3).toString(), error);
    QCOMPARE(resultAt(results, 1).url, second);
    QVERIFY(resultAt(results, 1).ok);
    // The root "S/" ends in a slash, so the joined page is "S/1.jpg".
    QCOMPARE(resultAt(results, 1).pages, QStringList{"S/1.jpg"});
    int firstAsks = 0;
    // Both jobs post to the same path, so the first one's asks are picked out by the decoded
    // download_url field.
    for (const ScriptedHost::Request& request : m_scripted.requestsFor("/zuva/common/task/transfer.do"))
        if (QUrlQuery(QString::fromUtf8(request.body)).queryItemValue("download_url", QUrl::FullyDecoded) == first)
            ++firstAsks;
    QCOMPARE(firstAsks, asks);
    QVERIFY(!handle.isBusy());
    QCOMPARE(handle.waitingJobs(), 0);
}

void TestDocNetwork::serverFaultsEndTheJobAndTheNextStarts_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("firstOk");
    // The count of 1 uses the fault up on the first job's ask, so the second job meets the working
    // service.
    QTest::newRow("refused connection") << QJsonObject{{"call", "docs/transfer"}, {"mode", "refuse"}, {"count", 1}}
                                        << "a.pdf" << false;
    QTest::newRow("body not JSON") << QJsonObject{{"call", "docs/transfer"}, {"mode", "notjson"}, {"count", 1}}
                                   << "a.pdf" << false;
    // No fault is set: the service itself refuses the address, which is not one of its files.
    QTest::newRow("another code") << QJsonObject() << "a.pdf" << false;
    // The first job ends without a request, and the queue must go on to the second all the same.
    QTest::newRow("picture shortcut") << QJsonObject() << "a.png" << true;
}

void TestDocNetwork::serverFaultsEndTheJobAndTheNextStarts() {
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
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kReplyLimitMs);
    QCOMPARE(resultAt(results, 0).url, first);
    QCOMPARE(resultAt(results, 0).ok, firstOk);
    QCOMPARE(resultAt(results, 1).url, second);
    // The last request the service saw is the second job's, so that job was really sent and did
    // not merely report a result.
    QCOMPARE(m_server.lastParams("docs/transfer").value("download_url").toString(), second);
    QVERIFY(!handle.isBusy());
}

void TestDocNetwork::twoJobsRunOneAfterTheOther() {
    // Holds back the first reply, so the first job is still running when the state of the queue is
    // checked.
    QVERIFY(m_server.webFault({{"call", "docs/transfer"}, {"mode", "delay"}, {"delay_ms", 300}, {"count", 1}}));
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    QList<int> waitingAtEachResult;
    // One number holds both facts: the waiting jobs, plus 10 if the handle is busy. At the first
    // result a 1 means one waiting and none running. Had the second job been started before the
    // signal, the number would be 10.
    connect(&handle, &ZvDocNetworkHandle::convertPptRestult, this,
            [&] { waitingAtEachResult << handle.waitingJobs() + (handle.isBusy() ? 10 : 0); });
    const int asked = journalCount("docs/transfer");
    handle.fileTransfer("http://127.0.0.1:9/files/one.pdf", "jpg", QString(), -1);
    handle.fileTransfer("http://127.0.0.1:9/files/two.pdf", "jpg", QString(), -1);
    QVERIFY(handle.isBusy());
    // The running job is not counted among the waiting ones.
    QCOMPARE(handle.waitingJobs(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kReplyLimitMs);
    // At the first result the second job had not started; at the second nothing was left.
    QCOMPARE(waitingAtEachResult, (QList<int>{1, 0}));
    QCOMPARE(resultAt(results, 0).url, QString("http://127.0.0.1:9/files/one.pdf"));
    QCOMPARE(resultAt(results, 1).url, QString("http://127.0.0.1:9/files/two.pdf"));
    // One request per job: the service's answer ends it at the first ask.
    QCOMPARE(journalCount("docs/transfer"), asked + 2);
}

void TestDocNetwork::pollRealtime() {
    configureDocuments(m_scripted.url());
    const QString url = "http://docs.example/realtime/deck.pptx";
    // The first answer forces a second ask, and the time between the two is what the test
    // measures.
    m_scripted.answer(
        url, {R"({"code":"0"})", R"({"code":"1","data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]}})"});
    // No timings are passed, so this handle polls at the pace of the real client.
    ZvDocNetworkHandle handle;
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    handle.fileTransfer(url, "jpg", QString(), -1);
    QVERIFY(results.wait(kReplyLimitMs));
    QVERIFY(resultAt(results, 0).ok);
    // Arrival times at the host, filtered by the word in the address because other tests have
    // posted to the same path.
    QList<qint64> times;
    for (const ScriptedHost::Request& request : m_scripted.requestsFor("transfer.do"))
        if (request.body.contains("realtime")) times << request.atMs;
    QCOMPARE(times.size(), 2);
    const qint64 gap = times.at(1) - times.at(0);
    // The lower bound leaves 50 ms under three seconds. The upper one leaves room for a slow
    // machine, yet stays under two such intervals.
    QVERIFY2(gap >= 2950 && gap < 6000, qPrintable(QString::number(gap)));
}

// Document API -------------------------------------------------------------------------------------------

void TestDocNetwork::replyCheck_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("data");
    QTest::newRow("not JSON") << QByteArray("<html>") << false << "Connect server fail"
                              << "";
    // An array has no place for an errorcode, so it passes and is handed out in jsonArray.
    QTest::newRow("array") << QByteArray(R"([1,2])") << true << ""
                           << "";
    // A reply without an errorcode counts as a success, unlike a conversion reply without a code,
    // which ends its job as a failure.
    QTest::newRow("object without errorcode") << QByteArray(R"({"data":["a"]})") << true << ""
                                              << "a";
    QTest::newRow("errorcode 0 reads its data") << QByteArray(R"({"errorcode":0,"data":["b"]})") << true << ""
                                                << "b";
    QTest::newRow("errorcode \"0\"") << QByteArray(R"({"errorcode":"0","data":["c"]})") << true << ""
                                     << "c";
    // The client's own text fills the gap when a refusal gives no reason.
    QTest::newRow("errorcode 5 without message")
        << QByteArray(R"({"errorcode":5})") << false << "Connect to the server failed"
        << "";
    QTest::newRow("errorcode 7 with message")
        << QByteArray(R"({"errorcode":7,"errormsg":"no such file"})") << false << "no such file"
        << "";
    // A code given as a string must be read by its value. Reading it as a number alone could turn
    // "5" into 0 and the refusal into a success.
    QTest::newRow("errorcode \"5\" is a refusal")
        << QByteArray(R"({"errorcode":"5","errormsg":"refused"})") << false << "refused"
        << "";
}

void TestDocNetwork::replyCheck() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, data);
    OUTPUT_PARAM out;
    // The check works on bytes alone, so it needs no host. It returns the verdict and fills the
    // out parameter with the error text and the parsed reply.
    QCOMPARE(CZvNetWorkHandle::isNewSuccess(body, out), ok);
    QCOMPARE(out.errorMsg, error);
    // The chain tolerates absent data: no key, no array and no element each lead to an empty
    // string, which is what rows without data expect.
    QCOMPARE(out.jsonObject.value("data").toArray().at(0).toString(), data);
    if (body.startsWith('[')) QCOMPARE(out.jsonArray.size(), 2);
}

void TestDocNetwork::multipartAsTheServiceReadsIt_data() {
    QTest::addColumn<bool>("share");
    QTest::addColumn<QString>("courseId");
    QTest::addColumn<QByteArray>("token");
    // The names in sending order. The first row has neither a course nor a token, so the log-in id
    // identifies the user. In the second the token and the device do so, after the course.
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("add, no course, log-in id")
        << false << "" << QByteArray() << QStringList{"flag", "login_id", "file"};
    QTest::newRow("share, course, token") << true << "42" << QByteArray("doc-session-token-1")
                                          << QStringList{"flag", "course_id", "user_token", "user_device", "file"};
}

void TestDocNetwork::multipartAsTheServiceReadsIt() {
    QFETCH(bool, share);
    QFETCH(QString, courseId);
    QFETCH(QByteArray, token);
    QFETCH(QStringList, parts);
    configureDocuments(m_scripted.url());
    const QString path = share ? "/zuva/api/document/share/add.do" : "/zuva/api/document/add.do";
    m_scripted.answer(path, {R"({"errorcode":0,"fileId":17,"data":{}})"});
    setUserToken(token);
    // Set for both rows, so the second one shows that a token keeps the login_id part out of the
    // request.
    setUserLoginId("teacher-login");
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    const QString file = writeFile("lesson notes.pdf", "%PDF-1.4 not really");
    QSignalSpy done(&handle, share ? &ZvDocNetworkHandle::uploadShareFinished : &ZvDocNetworkHandle::uploadFinished);
    if (share) {
        handle.uploadShareFile(file, courseId);
    } else {
        handle.uploadFile(file, courseId);
    }
    QVERIFY(done.wait(kReplyLimitMs));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    // The third argument is the whole reply as a map, so fileId is read from its top level and not
    // from the empty data object.
    QCOMPARE(done.at(0).at(2).toMap().value("fileId").toInt(), 17);
    QCOMPARE(handle.fileId(), 17);

    const QList<ScriptedHost::Request> sent = m_scripted.requestsFor(path);
    QVERIFY(!sent.isEmpty());
    // The latest request on this path is the one this row has just sent.
    const ScriptedHost::Request request = sent.last();
    // The boundary is a constant of the client and not made anew per request, so the header can be
    // compared in full.
    QCOMPARE(request.contentType, QByteArray("multipart/form-data; boundary=") + ZvDocNetworkHandle::kBoundary);
    QStringList names;
    for (const ScriptedHost::Part& part : request.parts) names << part.name;
    QCOMPARE(names, parts);
    QCOMPARE(request.parts.first().content, QByteArray("document"));
    const ScriptedHost::Part filePart = request.parts.last();
    QCOMPARE(filePart.fileName, QString("lesson notes.pdf"));
    // The client declares this type for any file here, a PDF included. The check records that
    // behaviour.
    QCOMPARE(filePart.contentType, QByteArray("image/png"));
    QCOMPARE(filePart.content, QByteArray("%PDF-1.4 not really"));
    if (token.isEmpty()) {
        QCOMPARE(request.parts.at(1).content, QByteArray("teacher-login"));
    } else {
        // With a course and a token, the positions 1 to 3 hold the course, the token and the
        // device id. Without them position 1 is the log-in id, as checked above.
        QCOMPARE(request.parts.at(1).content, courseId.toUtf8());
        QCOMPARE(request.parts.at(2).content, token);
        QCOMPARE(request.parts.at(3).content, CZvNetWorkHandle::m_uuid.toUtf8());
    }
}

void TestDocNetwork::jsonCallsCarryTheirFields() {
    configureDocuments(m_scripted.url());
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    m_scripted.answer("/zuva/api/document/select.do", {R"({"errorcode":0,"data":[{"file_name":"a.pdf"}]})"});
    // A refusal for the share listing alone, so that its missing signal can be told from the
    // normal listing's success.
    m_scripted.answer("/zuva/api/document/share/select.do", {R"({"errorcode":3,"errormsg":"no"})"});
    QSignalSpy list(&handle, &ZvDocNetworkHandle::fileListRestult);
    QSignalSpy shareList(&handle, &ZvDocNetworkHandle::fileShareListRestult);
    // A null course id must reach the service as an empty string, as the comparison of the body
    // below shows.
    handle.fileSelect(QString());
    handle.fileShareSelect("9");
    handle.deleteFile(12);
    handle.checkFile("abc");
    handle.saveResult("R1.jpg|R2.jpg");
    handle.uploadRecorde({{"oct_id", "1001"}, {"op", "enter"}});
    // The path occurs nowhere else with the scripted host before this test, so the count can be
    // exact.
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requestsFor("/v1/clientrecord").size(), 1, kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requestsFor("saveresult.do").size(), 1, kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(list.size(), 1, kReplyLimitMs);
    QCOMPARE(list.at(0).at(0).toList().value(0).toMap().value("file_name").toString(), QString("a.pdf"));
    // Parses the latest body sent to a path. The "/document/" before select.do keeps the share
    // listing, which ends in "/document/share/select.do", from matching.
    auto bodyOf = [this](const QString& path) {
        const QList<ScriptedHost::Request> sent = m_scripted.requestsFor(path);
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
    };
    QCOMPARE(bodyOf("/document/select.do"), (QJsonObject{{"course_id", ""}, {"login_id", ""}}));
    // The number 12 travels as the string "12" under the key fileIds.
    QCOMPARE(bodyOf("/document/delete.do"), (QJsonObject{{"fileIds", "12"}, {"login_id", ""}}));
    QCOMPARE(bodyOf("/document/cheakupload.do"), (QJsonObject{{"md5", "abc"}, {"login_id", ""}}));
    // No transform type yet: no "transfer_type".
    QCOMPARE(
        bodyOf("/document/saveresult.do"),
        (QJsonObject{{"transfer_result", "R1.jpg|R2.jpg"}, {"target_type", ""}, {"file_id", 0}, {"login_id", ""}}));
    QCOMPARE(bodyOf("/v1/clientrecord"), (QJsonObject{{"oct_id", "1001"}, {"op", "enter"}}));
    // Keys in sorted order on the wire.
    QVERIFY(m_scripted.requestsFor("/document/saveresult.do").last().body.startsWith("{\"file_id\":0,\"login_id\""));
    QCOMPARE(m_scripted.requestsFor("/document/select.do").last().contentType, QByteArray("application/json"));
    QCOMPARE(shareList.size(), 0);
}

void TestDocNetwork::userTokenNeverReachesTheLog() {
    configureDocuments(m_scripted.url());
    const QByteArray token = "doc-user-token-5e1f0a";
    setUserToken(token);
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    const int before = m_scripted.requests().size();
    handle.deleteFile(3);
    handle.saveResult("R1.jpg");
    handle.uploadFile(writeFile("t.pdf", "x"), "5");
    // Waits for the delete, the saved result and the upload, the three ways in which the token
    // leaves the client here, before the log is searched.
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requests().size(), before + 3, kReplyLimitMs);
    // The token must be in the request itself, or the search of the log would pass for the wrong
    // reason.
    QVERIFY(m_scripted.requestsFor("delete.do").last().body.contains(token));
    const QString log = m_log.mainLog();
    QVERIFY(log.contains("document call"));
    // The mask shows that the field was logged with its value replaced, not that the call went
    // unlogged.
    QVERIFY(log.contains("\"user_token\":\"***\""));
    QVERIFY(!log.contains(QString::fromLatin1(token)));
}

// Probes with an empty object, and a status of 404 alone means that the API is not served. Without
// any HTTP reply the status reads as 0, which counts as served, so the round trip then runs and
// fails instead of being skipped.
bool TestDocNetwork::documentApiServed() {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_server.apiUrl() + "/zuva/api/document/select.do"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request, "{}");
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(kReplyLimitMs);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status != 404;
}

void TestDocNetwork::documentApiRoundTrip() {
    if (!documentApiServed()) QSKIP("this local server does not serve the document API yet");
    // A real session is needed here: the local service answers for a signed-on user, not for a
    // scripted one.
    setUserToken(m_session.toUtf8());
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy added(&handle, &ZvDocNetworkHandle::uploadFinished);
    handle.uploadFile(m_fixtures + "/paper.pdf", QString());
    QVERIFY(added.wait(kReplyLimitMs));
    QVERIFY2(added.at(0).at(0).toBool(), qPrintable(added.at(0).at(1).toString()));
    // The id kept by the handle is what the listing below is searched for, so 0 would make the
    // search meaningless.
    QVERIFY(handle.fileId() > 0);
    QSignalSpy list(&handle, &ZvDocNetworkHandle::fileListRestult);
    handle.fileSelect(QString());
    QVERIFY(list.wait(kReplyLimitMs));
    bool found = false;
    for (const QVariant& item : list.at(0).at(0).toList()) {
        const QVariantMap file = item.toMap();
        // The id may stand under either key. The inner lookup supplies the default when fileId is
        // absent.
        if (file.value("fileId", file.value("file_id")).toInt() == handle.fileId()) found = true;
    }
    QVERIFY2(found, qPrintable(QString::fromUtf8(QJsonDocument::fromVariant(list.at(0).at(0)).toJson())));
    handle.uploadRecorde({{"oct_id", "1001"}, {"op", "document"}});
    handle.saveResult("R1.jpg");
    QTRY_VERIFY_WITH_TIMEOUT(m_log.mainLog().contains("class record reply"), kReplyLimitMs);
}

// Object store -------------------------------------------------------------------------------------------

void TestDocNetwork::uploadNamesSignsAndStores() {
    // The store has to return all 70000 bytes unchanged, which the last comparison of this test
    // checks.
    const QByteArray bytes(70000, 'd');
    // The name has two dots. Only the part after the last one is the extension, so the stored name
    // ends in ".pdf" and not in ".final.pdf".
    const QString path = writeFile("notes.final.pdf", bytes);
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(path);
    QVERIFY(uploader.isFile());
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(finished.at(0).at(1).toString(), QString("notes.final.pdf"));
    const QString url = finished.at(0).at(2).toString();
    // The stored name is 32 hex digits and the extension. The user's own file name goes into the
    // signal's second argument and not into the address. The anchors rule out anything before or
    // after.
    const QRegularExpression bucketAddress(
        QString("^http://127\\.0\\.0\\.1:%1/[0-9a-f]{32}\\.pdf$").arg(m_server.uploadPort()));
    QVERIFY2(bucketAddress.match(url).hasMatch(), qPrintable(url));
    const QJsonObject headers = m_server.lastHeaders("store/put/bucket");
    // The uploader declares the same type for a PDF as the document call does.
    QCOMPARE(headers.value("content-type").toString(), QString("image/png"));
    QCOMPARE(headers.value("content-length").toString(), QString::number(bytes.size()));
    QCOMPARE(headers.value("host").toString(), QString("127.0.0.1:%1").arg(m_server.uploadPort()));
    QVERIFY(headers.value("date").toString().endsWith(" GMT"));

    QNetworkAccessManager manager;
    // Read back through the API host, the way other services fetch a stored file, and not from the
    // bucket address that was reported.
    QNetworkReply* stored = manager.get(QNetworkRequest(QUrl(m_server.apiUrl() + QUrl(url).path())));
    QSignalSpy done(stored, &QNetworkReply::finished);
    QVERIFY(done.wait(kReplyLimitMs));
    QCOMPARE(stored->readAll(), bytes);
    delete stored;
}

void TestDocNetwork::refusedBucketRetriesOnceAtTheDownloadHost() {
    // One refusal is enough: the second try goes to the other host, so the bucket is not asked
    // again.
    QVERIFY(m_server.webFault({{"call", "store/put/bucket"}, {"mode", "refuse"}, {"count", 1}}));
    const int toBucket = journalCount("store/put/bucket");
    const int toDownload = journalCount("store/put/download");
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(writeFile("retry.docx", "docx bytes"));
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 0);
    // One try at each host, and no failure signal for the refusal in between, since the upload
    // succeeded as a whole.
    QCOMPARE(journalCount("store/put/bucket"), toBucket + 1);
    QCOMPARE(journalCount("store/put/download"), toDownload + 1);
    const QString firstName = m_server.lastParams("store/put/bucket").value("name").toString();
    const QString secondName = m_server.lastParams("store/put/download").value("name").toString();
    // The second try makes a new name, so the address reported must be built from that name and
    // not from the first.
    QVERIFY(firstName != secondName);
    // The bucket's host and resource on the second address: the store took its signature.
    QCOMPARE(m_server.lastHeaders("store/put/download").value("host").toString(),
             QString("127.0.0.1:%1").arg(m_server.uploadPort()));
    // The address names the bucket host although the bytes went in through the download host.
    QCOMPARE(finished.at(0).at(2).toString(),
             QString("http://127.0.0.1:%1/%2").arg(m_server.uploadPort()).arg(secondName));
    // After the swap the uploader's current address is the download host, where its next upload
    // would begin.
    QCOMPARE(uploader.getUrl(), QString("http://127.0.0.1:%1").arg(m_server.httpPort()));
}

void TestDocNetwork::bothHostsRefusedFailOnceAndTheNextUploadRetriesAgain() {
    QVERIFY(m_server.webFault({{"call", "store/put/bucket"}, {"mode", "refuse"}, {"count", 1}}));
    // The counts are set for two uploads. The first uses up the bucket's single refusal and one of
    // these two. The second meets the last refusal here and then finds the bucket host working.
    QVERIFY(m_server.webFault({{"call", "store/put/download"}, {"mode", "refuse"}, {"count", 2}}));
    ZvUploadFile uploader;
    QSignalSpy finished(&uploader, &ZvUploadFile::uploadFileFinished);
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(writeFile("twice.xlsx", "xlsx bytes"));
    uploader.start();
    QVERIFY(failed.wait(kReplyLimitMs));
    // Two refusals in one upload make one failure signal, not two.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 0);
    // The templates were swapped once: this upload starts at the download host, is refused there and
    // goes on to the bucket host.
    uploader.start();
    QVERIFY(finished.wait(kReplyLimitMs));
    // Still one: the refusal at the start of the second upload led to a retry and was not
    // reported.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 1);
}

void TestDocNetwork::unconfiguredStoreFailsAtOnce() {
    // init() has set the bucket and the keys, so the missing addresses are the single reason for
    // the failure.
    setServer(ServerConfig::kObjectStoreUrls, QString());
    const int toBucket = journalCount("store/put/bucket");
    ZvUploadFile uploader;
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    uploader.setLocalFile(writeFile("nowhere.pdf", "x"));
    uploader.start();
    // The signal must come after start() has returned, since the spy's wait() does not count one
    // emitted before it.
    QVERIFY(failed.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(journalCount("store/put/bucket"), toBucket);
}

void TestDocNetwork::pagesSortByNumber() {
    QStringList names{"10.jpg", "2.jpg", "1.jpg", "cover.png"};
    // Compared as numbers, 10 follows 2, which plain text order would reverse. "cover.png" has no
    // number and goes to the front.
    std::stable_sort(names.begin(), names.end(), caseDocInsensitiveLessThan);
    QCOMPARE(names, (QStringList{"cover.png", "1.jpg", "2.jpg", "10.jpg"}));
}

int main(int argc, char** argv) {
    // Built before the application and the tests, and so destroyed after them: the test object
    // keeps a reference to it.
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    TestDocNetwork tests(log);
    // The exit code is the number of failed tests, so 0 means that none failed.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_docnetwork.moc"
