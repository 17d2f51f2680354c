// Browser links through sign-on: the web API client encrypts {"token","url","valid_until"} with the sign-on public
// key and hands the link to the desktop's URL opener, which this test captures; the local web service
// decrypts the link with its private key and answers with the page it leads to. A link that cannot be
// made is told to the user with the hand-off message and the bare address.
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <cstdio>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/desktopbrowser.h"
#include "common/desktopopener.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "urlcatcher.h"
#include "wapper/apisigner.h"
#include "wapper/apisignoncalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

namespace {

const int kReplyLimitMs = 30000;
const int kKeyBytes = 512;
const char kPage[] = "https://www.orvane.com/study/report";

// Standard output of this process while it lives, read back as text.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        if (m_file.open()) ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QString text() {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QString htmlEscaped(const QString& text) { return text.toHtmlEscaped().replace("'", "&#39;"); }

}  // namespace

class TestSignOnLink : public QObject {
    Q_OBJECT
public:
    explicit TestSignOnLink(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void linkCarriesTheToken_data();
    void linkCarriesTheToken();
    void linkAlwaysNamesTheFirstConfiguredHost();
    void cleanSession_data();
    void cleanSession();
    void longestAddressFitsOneBlock();
    void unreadableKeyOpensNothing_data();
    void unreadableKeyOpensNothing();
    void compiledInKeyEncrypts();

private:
    void setServer(const char* key, const QString& value) {
        MOption::instance()->setOption(value, key, ServerConfig::kGroup);
    }
    // The one link opened by `open`, checked for its form: the first host's "/auth.php?auth=" and the
    // value-encoded Base64 of one key-sized block.
    QUrl openedLink(const std::function<void()>& open);
    // The page the link leads to at the local sign-on service, with its HTTP status.
    QString page(const QUrl& link, int& status);
    bool logIn(ApiWrapper& wrapper);
    // Whether the user has been told, as a hand-off the desktop did not take, that the link of
    // `address` was not made, with that bare address to copy.
    static bool linkNotMadeToldFor(const QString& address);
    // An address that makes the JSON to encrypt exactly `bytes` long with `token`.
    static QString addressForJsonBytes(int bytes, const QString& token);

    ClientLogCapture& m_log;
    LocalWebServer m_server;
    UrlCatcher m_catcher;
    QNetworkAccessManager m_pages;
};

void TestSignOnLink::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_log.startRecording();
    DesktopBrowser::install();
}

void TestSignOnLink::cleanupTestCase() {
    m_log.stopRecording();
    m_server.stop();
}

void TestSignOnLink::init() {
    m_server.configureClient();
    m_catcher.urls.clear();
    m_log.clearLines();
    if (HandOffMessage* message = HandOffMessage::current()) message->close();
}

QUrl TestSignOnLink::openedLink(const std::function<void()>& open) {
    m_catcher.urls.clear();
    open();
    if (m_catcher.urls.size() != 1) {
        qWarning() << "links opened:" << m_catcher.urls;
        return QUrl();
    }
    const QUrl link = m_catcher.urls.first();
    const QString prefix = m_server.apiUrl() + "/auth.php?auth=";
    const QString text = link.toString(QUrl::FullyEncoded);
    const QByteArray encoded = text.mid(prefix.size()).toLatin1();
    const QByteArray base64 = QByteArray::fromPercentEncoding(encoded);
    const bool wellFormed = text.startsWith(prefix) && ApiSigner::encodeValue(base64) == encoded &&
                            QByteArray::fromBase64(base64).size() == kKeyBytes &&
                            QByteArray::fromBase64(base64).toBase64() == base64;
    if (!wellFormed) {
        qWarning() << "not a sign-on link of one block:" << text;
        return QUrl();
    }
    return link;
}

QString TestSignOnLink::page(const QUrl& link, int& status) {
    QNetworkReply* reply = m_pages.get(QNetworkRequest(link));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(kReplyLimitMs)) return QString();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString text = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return text;
}

bool TestSignOnLink::logIn(ApiWrapper& wrapper) {
    QSignalSpy result(&wrapper, &ApiWrapper::loginResult);
    wrapper.clientLogin("student1", "orvaneLearn1");
    return result.wait(kReplyLimitMs) && result.first().first().toBool();
}

bool TestSignOnLink::linkNotMadeToldFor(const QString& address) {
    HandOffMessage* message = HandOffMessage::current();
    if (!message || !message->isVisible()) {
        qWarning() << "no message shown";
        return false;
    }
    if (message->text() != DesktopBrowser::noSignOnLinkText() || message->target() != address) {
        qWarning() << "message:" << message->text() << message->target();
        return false;
    }
    return true;
}

QString TestSignOnLink::addressForJsonBytes(int bytes, const QString& token) {
    const QString start = "https://www.orvane.com/?q=";
    const qint64 validUntil = QDateTime::currentSecsSinceEpoch() + ApiSignOnCalls::kBrowserLinkLifetimeSeconds;
    const int overhead =
        QJsonDocument(QJsonObject{{"token", token}, {"url", start}, {"valid_until", validUntil}}).toJson().size();
    return start + QString(bytes - overhead, 'a');
}

void TestSignOnLink::linkCarriesTheToken_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("heading");
    QTest::newRow("before a log-in: empty token") << false << "Not signed in";
    QTest::newRow("after a log-in") << true << "Signed in as Wang Fang";
}

void TestSignOnLink::linkCarriesTheToken() {
    QFETCH(bool, loggedIn);
    QFETCH(QString, heading);
    ApiWrapper wrapper;
    if (loggedIn) QVERIFY(logIn(wrapper));
    const QUrl link = openedLink([&]() { wrapper.openUrl(kPage); });
    QVERIFY(link.isValid());
    int status = 0;
    const QString text = page(link, status);
    QCOMPARE(status, 200);
    QVERIFY2(text.contains(heading), qPrintable(text));
    QVERIFY(text.contains(QString("href=\"%1\"").arg(kPage)));
    // The token travels only encrypted.
    const QString token = wrapper.privatePart()->loginInfo().token();
    QCOMPARE(token.isEmpty(), !loggedIn);
    if (loggedIn) QVERIFY(!link.toString().contains(token));
    // A signed-in link works once: found again later (in a log, a history) it signs nobody in.
    if (loggedIn) {
        QVERIFY(page(link, status).contains("has been used"));
        QCOMPARE(status, 403);
    }
}

void TestSignOnLink::linkAlwaysNamesTheFirstConfiguredHost() {
    setServer(ServerConfig::kSecondSignOnUrl, "http://127.0.0.2:1");
    ApiWrapper wrapper;
    wrapper.privatePart()->changeSso();
    QCOMPARE(wrapper.privatePart()->ssoHosts().value(0), QString("http://127.0.0.2:1"));
    QVERIFY(openedLink([&]() { wrapper.openUrl(kPage); }).isValid());
    QVERIFY(wrapper.privatePart()->signOn().makeOvUrl(kPage).startsWith(m_server.apiUrl() + "/auth.php?auth="));
}

void TestSignOnLink::cleanSession_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QString>("opened");
    const QString plain = "https://www.orvane.com/timetable";
    const QString query = "https://www.orvane.com/report?id=7";
    QTest::newRow("no query") << plain << true << plain + "?session_clean=1";
    QTest::newRow("with a query") << query << true << query + "&session_clean=1";
    QTest::newRow("already in the query") << query + "&session_clean=0" << true << query + "&session_clean=0";
    QTest::newRow("already in the fragment") << plain + "#session_clean=" << true << plain + "#session_clean=";
    QTest::newRow("not asked, no query") << plain << false << plain;
    QTest::newRow("not asked, with a query") << query << false << query;
}

void TestSignOnLink::cleanSession() {
    QFETCH(QString, address);
    QFETCH(bool, clean);
    QFETCH(QString, opened);
    ApiWrapper wrapper;
    const QUrl link = openedLink([&]() { wrapper.openUrl(address, clean); });
    QVERIFY(link.isValid());
    int status = 0;
    const QString text = page(link, status);
    QCOMPARE(status, 200);
    QVERIFY2(text.contains("href=\"" + htmlEscaped(opened) + "\""), qPrintable(text));
}

void TestSignOnLink::longestAddressFitsOneBlock() {
    ApiWrapper wrapper;
    QVERIFY(logIn(wrapper));
    const QString token = wrapper.privatePart()->loginInfo().token();

    const QString longest = addressForJsonBytes(kKeyBytes - 11, token);
    const QUrl link = openedLink([&]() { wrapper.openUrl(longest); });
    QVERIFY(link.isValid());
    int status = 0;
    QVERIFY(page(link, status).contains("href=\"" + longest + "\""));
    QCOMPARE(status, 200);

    m_log.clearLines();
    m_catcher.urls.clear();
    StdoutCapture output;
    wrapper.openUrl(addressForJsonBytes(kKeyBytes - 10, token));
    const QString printed = output.text();
    QVERIFY(m_catcher.urls.isEmpty());
    QVERIFY(linkNotMadeToldFor(addressForJsonBytes(kKeyBytes - 10, token)));
    QVERIFY2(printed.startsWith("ERROR: RSA_public_encrypt: ") && printed.endsWith('\n'), qPrintable(printed));
    QVERIFY2(printed.contains("too large"), qPrintable(printed));
    // The offscreen platform's own notes as the message window shows are not the client's lines.
    QStringList warnings = m_log.lines(QtWarningMsg);
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const QString& line) { return line.startsWith("This plugin does not support"); }),
                   warnings.end());
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains("sign-on link not made"));
    QVERIFY(!warnings.first().contains(token));
}

void TestSignOnLink::unreadableKeyOpensNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << QByteArray() << "No such file";
    // The crypto library's own text ("error:<code>:<library> routines::<reason>").
    QTest::newRow("no PEM block") << QByteArray("not a key\n") << "routines::";
    QTest::newRow("private half") << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
                                  << "routines::";
}

void TestSignOnLink::unreadableKeyOpensNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath("key.pem");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    setServer(ServerConfig::kSignOnPublicKeyFile, path);
    ApiWrapper wrapper;
    StdoutCapture output;
    wrapper.openUrl(kPage);
    const QString printed = output.text();
    QVERIFY(m_catcher.urls.isEmpty());
    QVERIFY(linkNotMadeToldFor(kPage));
    QVERIFY2(printed.startsWith("ERROR: Could not load PUBLIC KEY!  PEM_read_bio_RSA_PUBKEY FAILED: ") &&
                 printed.contains(reason) && printed.endsWith('\n'),
             qPrintable(printed));
    QCOMPARE(m_log.lines(QtWarningMsg).filter("sign-on link not made").size(), 1);

    // The right key afterwards is read and used.
    m_server.configureClient();
    QVERIFY(openedLink([&]() { wrapper.openUrl(kPage); }).isValid());
}

void TestSignOnLink::compiledInKeyEncrypts() {
    setServer(ServerConfig::kSignOnPublicKeyFile, ServerConfig::defaultValue(ServerConfig::kSignOnPublicKeyFile));
    ApiWrapper wrapper;
    const QUrl link = openedLink([&]() { wrapper.openUrl(kPage); });
    QVERIFY(link.isValid());
    // The school's key is not the local service's: it cannot read the link.
    int status = 0;
    page(link, status);
    QCOMPARE(status, 400);
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QApplication app(argc, argv);
    if (!log.install()) return 1;
    TestSignOnLink tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_signonlink.moc"
