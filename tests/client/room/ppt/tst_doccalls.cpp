// The document services' client without a server of the school: the form and reply rules, the
// conversion queue against a scripted host that answers what the local services cannot give on cue
// (a code that is a JSON number, a root of the test's choice, a conversion that never ends), and the
// exact bytes of the document calls.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>
#include <algorithm>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "doctestsupport.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/zvdocnetworkhandle.h"
#include "room/ppt/zvuploadfile.h"
#include "scriptedhost.h"

using namespace doctest;

// The tests share one scripted host, and nothing here clears its request list between them. They
// therefore tell requests apart by address, compare with a count taken beforehand, or read the
// last request of a path. Handles are built per test, so no queue state passes from one test to
// the next.
class TestDocCalls : public QObject {
    Q_OBJECT
public:
    explicit TestDocCalls(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    // Qt Test runs this before each test function and again before each data row, so a row does
    // not see the settings of the row before it.
    void init();

    void formBodySortsKeysAndKeepsValuesWhole();
    void pictureIsItsOwnPageAndSendsNothing();
    void scriptedAnswersEndEachJobOnce_data();
    void scriptedAnswersEndEachJobOnce();
    void pollRealtime();
    void replyCheck_data();
    void replyCheck();
    void multipartAsTheServiceReadsIt_data();
    void multipartAsTheServiceReadsIt();
    void jsonCallsCarryTheirFields();
    // Qt Test runs slots in declaration order. This test also calls saveResult(), while
    // jsonCallsCarryTheirFields() expects exactly one saveresult.do request at the host, so it has
    // to stay after that one.
    void userTokenNeverReachesTheLog();
    void unconfiguredStoreFailsAtOnce();
    void pagesSortByNumber();

private:
    // Owned by main(), which builds it before this object and destroys it afterwards, so the
    // reference holds for the whole run.
    ClientLogCapture& m_log;
    ScriptedHost m_scripted;
    QTemporaryDir m_dir;
};

void TestDocCalls::initTestCase() {
    // Recording begins before any handle exists, so the log read in userTokenNeverReachesTheLog()
    // covers the calls made there. A failed check in this slot makes Qt Test skip the test
    // functions.
    m_log.startRecording();
    QVERIFY(m_scripted.start());
}

void TestDocCalls::init() {
    configureDocuments(m_scripted.url());
    // The token and the log-in id are process-wide. Without this reset the "teacher-login" of the
    // multipart test would turn up in the login_id fields that jsonCallsCarryTheirFields() expects
    // to be empty.
    setUserToken(QByteArray());
    setUserLoginId(QByteArray());
}

void TestDocCalls::formBodySortsKeysAndKeepsValuesWhole() {
    // The keys go in unsorted and must come out sorted. In the value "a b&c=d+e.pdf" a bare &
    // would end the value and a bare + would be read as a space, so they become %26 and %2B, and
    // the space becomes %20. The empty md5 stays in the body as "md5=".
    const QByteArray body = ZvDocNetworkHandle::getParams({{"target_type", "jpg"},
                                                           {"transform_type", "0"},
                                                           {"download_url", "http://h/a b&c=d+e.pdf"},
                                                           {"md5", ""},
                                                           {"source_type", "pdf"}});
    QCOMPARE(body, QByteArray("download_url=http%3A%2F%2Fh%2Fa%20b%26c%3Dd%2Be.pdf&md5=&source_type=pdf&"
                              "target_type=jpg&transform_type=0"));
}

void TestDocCalls::pictureIsItsOwnPageAndSendsNothing() {
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    const int asked = m_scripted.requests().size();
    const QString url = "http://127.0.0.1:9/files/photo.JPEG";
    handle.fileTransfer(url, "jpg", QString(), -1);
    // There is no wait between the call and this check: for a picture, fileTransfer() emits the
    // result before it returns. The upper-case ".JPEG" shows that the extension is matched without
    // regard to case.
    QCOMPARE(results.size(), 1);
    const Result result = resultAt(results, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.pages, QStringList{url});
    QCOMPARE(result.type, 0);
    // The shortcut must leave the queue free, or a later job would wait behind a picture that has
    // already been answered.
    QVERIFY(!handle.isBusy());
    QCOMPARE(m_scripted.requests().size(), asked);
}

void TestDocCalls::scriptedAnswersEndEachJobOnce_data() {
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("error");
    // The number of requests the first job may send before it ends. The test runs with a cap of 3.
    QTest::addColumn<int>("asks");
    // Root and name are joined with nothing between them: "R" and "1.jpg" give "R1.jpg". A root
    // that is a folder has to bring its own slash, as the "S/" of the second job does.
    const QByteArray done =
        R"({"code":"1","data":{"file_transfer_root":"R","file_transfer_result":["1.jpg","2.jpg"]}})";
    QTest::newRow("done: root and names")
        << QList<QByteArray>{done} << true << QStringList{"R1.jpg", "R2.jpg"} << QString() << 1;
    // The code may be a JSON string or a JSON number, and both spellings of 1 mean done.
    QTest::newRow("code as the number 1")
        << QList<QByteArray>{R"({"code":1,"data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]}})"} << true
        << QStringList{"R1.jpg"} << QString() << 1;
    QTest::newRow("working, then done") << QList<QByteArray>{R"({"code":"0","msg":"converting"})", done} << true
                                        << QStringList{"R1.jpg", "R2.jpg"} << QString() << 2;
    // The one scripted answer serves all three asks. The third "still working" ends the job with
    // the client's own message, as this answer has no msg.
    QTest::newRow("working until the cap") << QList<QByteArray>{R"({"code":0})"} << false << QStringList()
                                           << "the conversion did not finish after 3 asks" << 3;
    // A done code without page names counts as a failure, and the reply's msg becomes the error.
    QTest::newRow("done without names") << QList<QByteArray>{R"({"code":"1","msg":"empty","data":{}})"} << false
                                        << QStringList() << "empty" << 1;
    QTest::newRow("failed with its message")
        << QList<QByteArray>{R"({"code":"2","msg":"md5 mismatch"})"} << false << QStringList() << "md5 mismatch" << 1;
    // A reply without a code is not taken for "still working": the job ends after one ask instead
    // of polling on.
    QTest::newRow("no code") << QList<QByteArray>{R"({"msg":"?"})"} << false << QStringList() << "?" << 1;
    QTest::newRow("not JSON") << QList<QByteArray>{"<html>busy</html>"} << false << QStringList()
                              << "Connect server fail" << 1;
}

// Two jobs are queued at once. Whatever the first one's outcome, it must report once and let the
// second run, so the good second result proves that the queue moved on.
void TestDocCalls::scriptedAnswersEndEachJobOnce() {
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, ok);
    QFETCH(QStringList, pages);
    QFETCH(QString, error);
    QFETCH(int, asks);

    // The row's name is part of both addresses. The host still holds the requests of earlier rows,
    // and this keeps their asks out of the count below.
    const QString tag = QTest::currentDataTag();
    const QString first = "http://docs.example/" + tag + "/first.pptx";
    const QString second = "http://docs.example/" + tag + "/second.pptx";
    m_scripted.answer(first, answers);
    m_scripted.answer(second, {R"({"code":"1","data":{"file_transfer_root":"S/","file_transfer_result":["1.jpg"]}})"});
    ZvDocNetworkHandle handle(nullptr, shortPolls(3));
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    // The conversion result has no error text, so the message is read from this signal's fourth
    // argument.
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
    QCOMPARE(resultAt(results, 1).pages, QStringList{"S/1.jpg"});
    int firstAsks = 0;
    // The address is percent-encoded in the form body and the row names contain spaces, so the
    // field is fully decoded before it is compared with the plain address.
    for (const ScriptedHost::Request& request : m_scripted.requestsFor("/zuva/common/task/transfer.do"))
        if (QUrlQuery(QString::fromUtf8(request.body)).queryItemValue("download_url", QUrl::FullyDecoded) == first)
            ++firstAsks;
    QCOMPARE(firstAsks, asks);
    QVERIFY(!handle.isBusy());
    QCOMPARE(handle.waitingJobs(), 0);
}

void TestDocCalls::pollRealtime() {
    const QString url = "http://docs.example/realtime/deck.pptx";
    m_scripted.answer(
        url, {R"({"code":"0"})", R"({"code":"1","data":{"file_transfer_root":"R","file_transfer_result":["1.jpg"]}})"});
    // Built with the default timings, unlike the other handles here, since the real polling
    // interval is what is measured.
    ZvDocNetworkHandle handle;
    QSignalSpy results(&handle, &ZvDocNetworkHandle::convertPptRestult);
    handle.fileTransfer(url, "jpg", QString(), -1);
    QVERIFY(results.wait(kReplyLimitMs));
    QVERIFY(resultAt(results, 0).ok);
    QList<qint64> times;
    for (const ScriptedHost::Request& request : m_scripted.requestsFor("transfer.do"))
        if (request.body.contains("realtime")) times << request.atMs;
    QCOMPARE(times.size(), 2);
    // The times are taken at the host, between the arrival of the first ask and of the second. The
    // bounds fit an interval of about three seconds: hardly any earlier is accepted, while a
    // loaded machine may take up to twice as long.
    const qint64 gap = times.at(1) - times.at(0);
    QVERIFY2(gap >= 2950 && gap < 6000, qPrintable(QString::number(gap)));
}

// Document API -------------------------------------------------------------------------------------------

void TestDocCalls::replyCheck_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("data");
    QTest::newRow("not JSON") << QByteArray("<html>") << false << "Connect server fail"
                              << "";
    QTest::newRow("array") << QByteArray(R"([1,2])") << true << ""
                           << "";
    QTest::newRow("object without errorcode") << QByteArray(R"({"data":["a"]})") << true << ""
                                              << "a";
    QTest::newRow("errorcode 0 reads its data") << QByteArray(R"({"errorcode":0,"data":["b"]})") << true << ""
                                                << "b";
    // The code may come as a string as well. "0" passes like the number 0, and the last row shows
    // that "5" is refused like the number 5.
    QTest::newRow("errorcode \"0\"") << QByteArray(R"({"errorcode":"0","data":["c"]})") << true << ""
                                     << "c";
    // Without an errormsg the client puts in its own text. It differs from the text for a reply
    // that is not JSON, so the two cases can be told apart.
    QTest::newRow("errorcode 5 without message")
        << QByteArray(R"({"errorcode":5})") << false << "Connect to the server failed"
        << "";
    QTest::newRow("errorcode 7 with message")
        << QByteArray(R"({"errorcode":7,"errormsg":"no such file"})") << false << "no such file"
        << "";
    QTest::newRow("errorcode \"5\" is a refusal")
        << QByteArray(R"({"errorcode":"5","errormsg":"refused"})") << false << "refused"
        << "";
}

void TestDocCalls::replyCheck() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QString, data);
    OUTPUT_PARAM out;
    QCOMPARE(CZvNetWorkHandle::isNewSuccess(body, out), ok);
    QCOMPARE(out.errorMsg, error);
    // Rows without data pass here too: a missing key gives an empty array, an index past its end
    // gives an undefined value, and that reads as an empty string.
    QCOMPARE(out.jsonObject.value("data").toArray().at(0).toString(), data);
    if (body.startsWith('[')) QCOMPARE(out.jsonArray.size(), 2);
}

void TestDocCalls::multipartAsTheServiceReadsIt_data() {
    QTest::addColumn<bool>("share");
    QTest::addColumn<QString>("courseId");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QStringList>("parts");
    // The parts are listed in the order they are sent. An empty course id leaves out the course_id
    // part altogether.
    QTest::newRow("add, no course, log-in id")
        << false << "" << QByteArray() << QStringList{"flag", "login_id", "file"};
    QTest::newRow("share, course, token") << true << "42" << QByteArray("doc-session-token-1")
                                          << QStringList{"flag", "course_id", "user_token", "user_device", "file"};
}

void TestDocCalls::multipartAsTheServiceReadsIt() {
    QFETCH(bool, share);
    QFETCH(QString, courseId);
    QFETCH(QByteArray, token);
    QFETCH(QStringList, parts);

    const QString path = share ? "/zuva/api/document/share/add.do" : "/zuva/api/document/add.do";
    m_scripted.answer(path, {R"({"errorcode":0,"fileId":17,"data":{}})"});
    setUserToken(token);
    // The log-in id is set in both rows, yet the row with a token expects no login_id part: the
    // token and the device id take its place.
    setUserLoginId("teacher-login");
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    const QString file = writeFile(m_dir.filePath("lesson notes.pdf"), "%PDF-1.4 not really");
    // The two signals can share this conditional expression because they have the same signature.
    QSignalSpy done(&handle, share ? &ZvDocNetworkHandle::uploadShareFinished : &ZvDocNetworkHandle::uploadFinished);
    if (share) {
        handle.uploadShareFile(file, courseId);
    } else {
        handle.uploadFile(file, courseId);
    }
    QVERIFY(done.wait(kReplyLimitMs));
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(done.at(0).at(2).toMap().value("fileId").toInt(), 17);
    // The handle keeps the id from the reply's top level. A handle that has uploaded nothing sends
    // 0 as file_id in saveresult.do, as the next test shows.
    QCOMPARE(handle.fileId(), 17);

    const QList<ScriptedHost::Request> sent = m_scripted.requestsFor(path);
    QVERIFY(!sent.isEmpty());
    const ScriptedHost::Request request = sent.last();
    QCOMPARE(request.contentType, QByteArray("multipart/form-data; boundary=") + ZvDocNetworkHandle::kBoundary);
    QStringList names;
    for (const ScriptedHost::Part& part : request.parts) names << part.name;
    QCOMPARE(names, parts);
    QCOMPARE(request.parts.first().content, QByteArray("document"));
    const ScriptedHost::Part filePart = request.parts.last();
    QCOMPARE(filePart.fileName, QString("lesson notes.pdf"));
    // The file part is declared as image/png even for a PDF. The test pins the type the client
    // really sends.
    QCOMPARE(filePart.contentType, QByteArray("image/png"));
    QCOMPARE(filePart.content, QByteArray("%PDF-1.4 not really"));
    if (token.isEmpty()) {
        QCOMPARE(request.parts.at(1).content, QByteArray("teacher-login"));
    } else {
        // The indexes follow the row's part list: 0 is flag, 1 is course_id, 2 is user_token and 3
        // is user_device.
        QCOMPARE(request.parts.at(1).content, courseId.toUtf8());
        QCOMPARE(request.parts.at(2).content, token);
        QCOMPARE(request.parts.at(3).content, CZvNetWorkHandle::m_uuid.toUtf8());
    }
}

void TestDocCalls::jsonCallsCarryTheirFields() {
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    m_scripted.answer("/zuva/api/document/select.do", {R"({"errorcode":0,"data":[{"file_name":"a.pdf"}]})"});
    // A refused share listing. The last check of this test expects no list signal for it.
    m_scripted.answer("/zuva/api/document/share/select.do", {R"({"errorcode":3,"errormsg":"no"})"});
    QSignalSpy list(&handle, &ZvDocNetworkHandle::fileListRestult);
    QSignalSpy shareList(&handle, &ZvDocNetworkHandle::fileShareListRestult);
    handle.fileSelect(QString());
    handle.fileShareSelect("9");
    handle.deleteFile(12);
    handle.checkFile("abc");
    handle.saveResult("R1.jpg|R2.jpg");
    handle.uploadRecorde({{"oct_id", "1001"}, {"op", "enter"}});
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requestsFor("/v1/clientrecord").size(), 1, kReplyLimitMs);
    // Exactly one such request may have reached the host in the whole run, which ties this check
    // to the order of the tests.
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requestsFor("saveresult.do").size(), 1, kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(list.size(), 1, kReplyLimitMs);
    QCOMPARE(list.at(0).at(0).toList().value(0).toMap().value("file_name").toString(), QString("a.pdf"));
    // Until a request has arrived this gives an empty object, so an awaited comparison simply
    // fails and is tried again instead of calling last() on an empty list.
    auto bodyOf = [this](const QString& path) {
        const QList<ScriptedHost::Request> sent = m_scripted.requestsFor(path);
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.last().body).object();
    };
    // The calls go out together and reach the host in any order: each one is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(bodyOf("/document/select.do"), (QJsonObject{{"course_id", ""}, {"login_id", ""}}),
                              kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bodyOf("/document/delete.do"), (QJsonObject{{"fileIds", "12"}, {"login_id", ""}}),
                              kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bodyOf("/document/cheakupload.do"), (QJsonObject{{"md5", "abc"}, {"login_id", ""}}),
                              kReplyLimitMs);
    // No transform type yet: no "transfer_type".
    QTRY_COMPARE_WITH_TIMEOUT(
        bodyOf("/document/saveresult.do"),
        (QJsonObject{{"transfer_result", "R1.jpg|R2.jpg"}, {"target_type", ""}, {"file_id", 0}, {"login_id", ""}}),
        kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bodyOf("/v1/clientrecord"), (QJsonObject{{"oct_id", "1001"}, {"op", "enter"}}),
                              kReplyLimitMs);
    // Keys in sorted order on the wire.
    QVERIFY(m_scripted.requestsFor("/document/saveresult.do").last().body.startsWith("{\"file_id\":0,\"login_id\""));
    QCOMPARE(m_scripted.requestsFor("/document/select.do").last().contentType, QByteArray("application/json"));
    QCOMPARE(shareList.size(), 0);
}

void TestDocCalls::userTokenNeverReachesTheLog() {
    const QByteArray token = "doc-user-token-5e1f0a";
    setUserToken(token);
    ZvDocNetworkHandle handle(nullptr, shortPolls());
    const int before = m_scripted.requests().size();
    handle.deleteFile(3);
    handle.saveResult("R1.jpg");
    handle.uploadFile(writeFile(m_dir.filePath("t.pdf"), "x"), "5");
    // The three requests must have arrived before the log is read. The upload is among them
    // because its multipart body carries the token too.
    QTRY_COMPARE_WITH_TIMEOUT(m_scripted.requests().size(), before + 3, kReplyLimitMs);
    // Shows that the token really was sent. Without this, its absence from the log would prove
    // nothing.
    QVERIFY(m_scripted.requestsFor("delete.do").last().body.contains(token));
    const QString log = m_log.mainLog();
    QVERIFY(log.contains("document call"));
    QVERIFY(log.contains("\"user_token\":\"***\""));
    QVERIFY(!log.contains(QString::fromLatin1(token)));
}

void TestDocCalls::unconfiguredStoreFailsAtOnce() {
    // The keys are there, the addresses are not.
    setServer(ServerConfig::kObjectStoreUrls, QString());
    setServer(ServerConfig::kObjectStoreBucket, "bucket");
    setServer(ServerConfig::kObjectStoreKeyId, "KEYID");
    setServer(ServerConfig::kObjectStoreKeySecret, "secret");
    ZvUploadFile uploader;
    QSignalSpy failed(&uploader, &ZvUploadFile::uploadFailed);
    QSignalSpy progress(&uploader, &ZvUploadFile::uploadProgress);
    uploader.setLocalFile(writeFile(m_dir.filePath("nowhere.pdf"), "x"));
    uploader.start();
    // QSignalSpy::wait() counts a signal only if it comes while it waits, so the failure has to
    // arrive through the event loop after start() has returned.
    QVERIFY(failed.wait(kReplyLimitMs));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(progress.size(), 0);
}

void TestDocCalls::pagesSortByNumber() {
    QStringList names{"10.jpg", "2.jpg", "1.jpg", "cover.png"};
    // As text "10.jpg" would come before "2.jpg". The comparison goes by the number, giving 1, 2,
    // 10, and puts a name without a number first.
    std::stable_sort(names.begin(), names.end(), caseDocInsensitiveLessThan);
    QCOMPARE(names, (QStringList{"cover.png", "1.jpg", "2.jpg", "10.jpg"}));
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    // Without the log capture the token test could not be trusted to see the log, so the program
    // ends with an error before any test runs.
    if (!log.install()) return 1;
    TestDocCalls tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_doccalls.moc"
