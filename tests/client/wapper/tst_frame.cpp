/*
 * Checks what the web calls have in common: how a reply's status is read, and how requests get
 * their address, headers, time limit and TLS settings, along with the client id and the memory
 * figure. The request tests build an ApiWrapper and inspect what its private part generates,
 * without sending anything. Server settings live in one shared options object, so a test sets them
 * before it builds its wrapper, and cleanup() puts the defaults back.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "wapper/apireportcalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wappertests.h"

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void isSuccessTable_data();
    void isSuccessTable();
    void everyFrameRequestCarriesTheChannel();
    void schemeIsKeptAndHttpsVerifies();
    void caFileIsTrustedBesideTheSystem();
    void postHasNoContentType();
    void clientIdIsFixedByTheFirstCall();
    void memoryFromMeminfo();

private:
    // Note the order: setOption takes the value first and the key second.
    void setServer(const char* key, const QString& value) {
        MOption::instance()->setOption(value, key, ServerConfig::kGroup);
    }
};

// Restores the three settings that tests here change, also after a failure; otherwise a later test
// would build its requests for the wrong server.
void TestFrame::cleanup() {
    for (const char* key : {ServerConfig::kApiUrl, ServerConfig::kBackupApiUrl, ServerConfig::kCaFile})
        setServer(key, ServerConfig::defaultValue(key));
}

// A reply succeeds if status is the number 0 or code is the number 13001. The value then becomes
// "data", otherwise "error"; a body that can't be parsed leaves it as it was.
void TestFrame::isSuccessTable_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QJsonValue>("data");
    const QJsonValue untouched("untouched");
    QTest::newRow("status 0") << QByteArray(R"({"status":0,"data":{"a":1},"error":"x"})") << true
                              << QJsonValue(QJsonObject{{"a", 1}});
    // A missing field gives Undefined, which differs from a JSON null.
    QTest::newRow("status 0, no data") << QByteArray(R"({"status":0})") << true << QJsonValue(QJsonValue::Undefined);
    // The type matters: "0" as text is not the number 0, so this reply fails despite its data.
    QTest::newRow("status text 0") << QByteArray(R"({"status":"0","data":1,"error":"bad"})") << false
                                   << QJsonValue("bad");
    QTest::newRow("status text 0, no error")
        << QByteArray(R"({"status":"0","data":1})") << false << QJsonValue(QJsonValue::Undefined);
    // The code outweighs the status: 7 alone would be a failure, but with 13001 the data is taken.
    QTest::newRow("status 7, code 13001")
        << QByteArray(R"({"status":7,"code":13001,"data":[1],"error":"e"})") << true << QJsonValue(QJsonArray{1});
    QTest::newRow("code as text") << QByteArray(R"({"status":1,"code":"13001","data":1,"error":"e"})") << false
                                  << QJsonValue("e");
    QTest::newRow("status 1") << QByteArray(R"({"status":1,"code":10004,"error":"not yours"})") << false
                              << QJsonValue("not yours");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false << untouched;
    QTest::newRow("empty body") << QByteArray() << false << untouched;
}

void TestFrame::isSuccessTable() {
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QJsonValue, data);
    // The starting value is a marker that shows whether isSuccess wrote to its second argument.
    QJsonValue value("untouched");
    QCOMPARE(ApiWrapperPrivate::isSuccess(body, value), success);
    QCOMPARE(value, data);
}

void TestFrame::everyFrameRequestCarriesTheChannel() {
    ApiWrapper wrapper;
    ApiWrapperPrivate* d = wrapper.privatePart();
    const QList<QNetworkRequest> requests = {d->generateRequest(), d->generateV2Request("a=1"),
                                             d->generateV2BackRequest("a=1"), d->generateSSORequest()};
    for (const QNetworkRequest& request : requests) {
        QCOMPARE(request.rawHeader("Channel-Id"), QByteArray("client"));
        QCOMPARE(request.transferTimeout(), ApiWrapperPrivate::kTransferTimeoutMs);
    }
    // The event log request is the exception: it has the same time limit but must not carry the
    // channel header.
    const QNetworkRequest events = d->generatelogClinentRequest("%7B%7D");
    QVERIFY(!events.hasRawHeader("Channel-Id"));
    QCOMPARE(events.transferTimeout(), ApiWrapperPrivate::kTransferTimeoutMs);
}

void TestFrame::schemeIsKeptAndHttpsVerifies() {
    // One address ends in a slash and the other does not; both must give a single slash before
    // v2.php, with scheme and port kept.
    setServer(ServerConfig::kApiUrl, "http://127.0.0.1:18080/");
    setServer(ServerConfig::kBackupApiUrl, "https://api2.example.org:8443");
    ApiWrapper wrapper;
    ApiWrapperPrivate* d = wrapper.privatePart();
    // The query goes out as signed, but for unreserved characters, which Qt sends unescaped ("~").
    const QByteArray query = "a=x+y%7E%C3%A9%26&encode=0123";
    // The escaped "&" (%26) has to stay escaped: decoded, it would end the value of "a" early and
    // the query would no longer match its signature.
    QCOMPARE(d->generateV2Request(query).url().toEncoded(),
             QByteArray("http://127.0.0.1:18080/v2.php?a=x+y~%C3%A9%26&encode=0123"));
    QCOMPARE(d->generateRequest().url().toString(), QString("http://127.0.0.1:18080/v2.php"));
    const QNetworkRequest backup = d->generateV2BackRequest(query);
    QCOMPARE(backup.url().toEncoded(), QByteArray("https://api2.example.org:8443/v2.php?a=x+y~%C3%A9%26&encode=0123"));
    QCOMPARE(backup.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

void TestFrame::caFileIsTrustedBesideTheSystem() {
    // A self-signed certificate made for the test.
    QTemporaryDir folder;
    const QString certificate = folder.filePath("ca.pem");
    const QString key = folder.filePath("ca.key");
    // execute() blocks until openssl ends and returns its exit code, or a negative number if it
    // can't be started, so a missing tool fails the check below.
    const int made =
        QProcess::execute("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                               certificate, "-days", "1", "-subj", "/CN=Orvane test CA"});
    QCOMPARE(made, 0);
    const QList<QSslCertificate> expected = QSslCertificate::fromPath(certificate);
    QCOMPARE(expected.size(), 1);
    setServer(ServerConfig::kApiUrl, "https://api.example.org");
    setServer(ServerConfig::kCaFile, certificate);
    ApiWrapper wrapper;
    const QSslConfiguration tls = wrapper.privatePart()->generateV2Request("a=1").sslConfiguration();
    QCOMPARE(tls.peerVerifyMode(), QSslSocket::VerifyPeer);
    // The configured certificate is added to the list of authorities while verification stays on;
    // the file does not replace the check.
    QVERIFY(tls.caCertificates().contains(expected.first()));
    QVERIFY(tls.caCertificates().size() > 1);  // the system's stay trusted
}

void TestFrame::postHasNoContentType() {
    ApiWrapper wrapper;
    // An invalid QVariant means that the header was never set, not that it is empty.
    QVERIFY(!wrapper.privatePart()->generateRequest().header(QNetworkRequest::ContentTypeHeader).isValid());
}

// The id is 32 lower-case hex digits without dashes. It is stable within one wrapper, while a
// second wrapper gets another.
void TestFrame::clientIdIsFixedByTheFirstCall() {
    ApiWrapper wrapper;
    const QString first = wrapper.privatePart()->createUuid();
    QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(first).hasMatch(), qPrintable(first));
    QCOMPARE(wrapper.privatePart()->createUuid(), first);
    ApiWrapper other;
    QVERIFY(other.privatePart()->createUuid() != first);
}

void TestFrame::memoryFromMeminfo() {
    QTemporaryDir folder;
    const QString path = folder.filePath("meminfo");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // MemTotal and Cached are there as bait: counting either would change the sum.
    file.write(
        "MemTotal:       16000000 kB\n"
        "MemFree:         1048576 kB\n"
        "Active:          2097152 kB\n"
        "Inactive:         524288 kB\n"
        "Unevictable:        2048 kB\n"
        "Cached:          9999999 kB\n");
    // Closing flushes the buffered text to disk before getMemory opens the same path.
    file.close();
    // (1048576 + 2097152 + 524288 + 2048) kB = 3586 MiB.
    QCOMPARE(ApiReportCalls::getMemory(path), QString("3586"));
    // A file that can't be read gives "0", not empty text.
    QCOMPARE(ApiReportCalls::getMemory(folder.filePath("missing")), QString("0"));
    // Without a path the figure is the machine's own, so the test can only ask that it be
    // positive.
    QVERIFY(ApiReportCalls::getMemory().toLongLong() > 0);
}

int runFrameTests(int argc, char** argv) {
    TestFrame tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_frame.moc"
