// Device report, usage events and feedback against the local web services, which record what
// reached them; the machine's facts come through a test host-info seam.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "localwebserver.h"
#include "wapper/apireportcalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/hostinfoprovider.h"
#include "wapper/usageevent.h"

namespace {

// Generous bound for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;

// A machine as the test describes it.
class FixedHostInfo : public HostInfoProvider {
public:
    // The overrides below answer these fields as they stand, so a test sets them before it sends
    // an event. A field left alone means no addresses, no interfaces or an invalid size.
    QList<QHostAddress> addresses;
    QList<Interface> nics;
    QSize screen;
    QList<QHostAddress> hostAddresses() const override { return addresses; }
    QList<Interface> interfaces() const override { return nics; }
    QSize primaryScreenSize() const override { return screen; }
};

// The three flags are told apart only by position: nic(true, false, false, mac) is an interface
// that is up, not running and not loop-back.
HostInfoProvider::Interface nic(bool up, bool running, bool loopBack, const QString& mac) {
    HostInfoProvider::Interface out;
    out.up = up;
    out.running = running;
    out.loopBack = loopBack;
    out.hardwareAddress = mac;
    return out;
}

// The option store is one instance for the whole process, so a version set by one test outlives
// it; init() puts the usual one back.
void setVersion(const QString& version) { MOption::instance()->setOption(version, "version", "version"); }

}  // namespace

// Test data columns need their element types known to the meta-type system, and these declarations
// have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(HostInfoProvider::Interface)
Q_DECLARE_METATYPE(QHostAddress)

class TestReports : public QObject {
    Q_OBJECT
public:
    // Only a reference is kept, so the log must outlive this object; main() declares it first for
    // that reason.
    explicit TestReports(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commonFieldsInOrderBeforeLogIn();
    void roleAfterLogIn_data();
    void roleAfterLogIn();
    void versionCode_data();
    void versionCode();
    void clientIdIsKeptForTheRun();
    void callerFieldsStayApart();
    void percentEncoding();
    void hostFactsThroughTheSeam_data();
    void hostFactsThroughTheSeam();
    void systemFactsAreWellFormed();
    void deviceReportSendsItsKeys();
    void feedbackSendsItsKeys();
    void refusedEventIsOnlyLogged();

private:
    // Sends one event and answers the record's text as the event log received it.
    QString sendEvent(ApiWrapper& wrapper, const QHash<QString, QString>& fields);
    // Matches a part of a line, among debug messages only. Since init() clears the lines, a match
    // comes from the current test or data row.
    bool logged(const QString& text) const { return !m_log.lines(QtDebugMsg).filter(text).isEmpty(); }

    ClientLogCapture& m_log;
    LocalWebServer m_server;
    std::shared_ptr<FixedHostInfo> m_host;
};

// If the server does not start, QVERIFY2 leaves the function here and recording never begins.
void TestReports::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_log.startRecording();
}

void TestReports::cleanupTestCase() {
    m_log.stopRecording();
    m_server.stop();
}

void TestReports::init() {
    m_server.configureClient();
    m_log.clearLines();
    m_host = std::make_shared<FixedHostInfo>();
    m_host->addresses = {QHostAddress("10.1.2.3")};
    m_host->nics = {nic(true, true, false, "AA:BB:CC:DD:EE:01")};
    m_host->screen = QSize(1920, 1080);
    setVersion("orvane_client_5.0.3");
}

// A fault rule such as the one in refusedEventIsOnlyLogged() would otherwise stay in force for the
// tests after it.
void TestReports::cleanup() { m_server.clearWebFaults(); }

// The journal count is taken before the call, so events of earlier tests cannot end the wait. The
// wait keeps the event loop running, which the network request needs, and a timeout answers an
// empty string. The record is read as the last one in the journal, so only one event may be under
// way at a time.
QString TestReports::sendEvent(ApiWrapper& wrapper, const QHash<QString, QString>& fields) {
    wrapper.setHostInfoProvider(m_host);
    const int before = m_server.journalCount("events");
    wrapper.callUploadBigData(fields);
    if (!QTest::qWaitFor([&]() { return m_server.journalCount("events") > before; }, kReplyLimitMs)) return QString();
    return m_server.lastParams("events").value("events").toString();
}

void TestReports::commonFieldsInOrderBeforeLogIn() {
    ApiWrapper wrapper;
    const QString record = sendEvent(wrapper, {{"event", "login"}, {"action", "1"}, {"etts", "1700000000000"}});
    // The raw text is matched because parsing into a QJsonObject would lose the order of the keys.
    // The anchors rule out extra fields. "ap" and "uid" are empty as nobody has logged in, "mem"
    // depends on the machine and so may be any digits, and the 1920 by 1080 screen becomes
    // "1920*1080". The caller's fields are expected sorted by name, action, etts, event, although
    // they were given in another order.
    const QRegularExpression expected(
        "^\\{\"common\":\\{\"ap\":\"\",\"uid\":\"\",\"ip\":\"10\\.1\\.2\\.3\",\"mac\":\"AA:BB:CC:DD:EE:01\","
        "\"cid\":\"[0-9a-f]{32}\",\"vc\":\"5\\.0\\.3\",\"os\":\"linux\",\"mem\":\"[0-9]+\",\"hw\":\"1920\\*1080\"\\},"
        "\"et\":\\{\"action\":\"1\",\"etts\":\"1700000000000\",\"event\":\"login\"\\}\\}$");
    QVERIFY2(expected.match(record).hasMatch(), qPrintable(record));
    // The server stored it as a usage event.
    const QJsonArray reports = m_server.get("/admin/web/reports?kind=event").value("reports").toArray();
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last().toObject().value("et").toObject().value("event").toString(), QString("login"));
    // No channel header on the event log.
    QVERIFY(!m_server.lastHeaders("events").contains("channel-id"));
}

// Types 1 and 11 share the role "tea", 2 gives "stu", and 9 stands for a type without a role,
// which leaves "ap" empty.
void TestReports::roleAfterLogIn_data() {
    QTest::addColumn<QString>("userType");
    QTest::addColumn<QString>("ap");
    QTest::newRow("teacher") << "1"
                             << "tea";
    QTest::newRow("second teacher type") << "11"
                                         << "tea";
    QTest::newRow("student") << "2"
                             << "stu";
    QTest::newRow("other") << "9"
                           << "";
}

void TestReports::roleAfterLogIn() {
    QFETCH(QString, userType);
    QFETCH(QString, ap);
    ApiWrapper wrapper;
    // The login state is written straight into the private part, so no login request is needed;
    // "uid" is then the login name set here.
    wrapper.privatePart()->loginInfo().setLoginName("someone");
    wrapper.privatePart()->loginInfo().setApiInfo({{"user_type", userType}});
    const QJsonObject common =
        QJsonDocument::fromJson(sendEvent(wrapper, {}).toUtf8()).object().value("common").toObject();
    QCOMPARE(common.value("ap").toString(), ap);
    QCOMPARE(common.value("uid").toString(), QString("someone"));
}

// The code is what follows the last underscore: "6_5_1" gives "1" rather than "5_1", "651" has no
// underscore and stays whole, and "x_" ends in one and gives an empty text.
void TestReports::versionCode_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("vc");
    QTest::newRow("underscores") << "6_5_1"
                                 << "1";
    QTest::newRow("none") << "651"
                          << "651";
    QTest::newRow("trailing") << "x_"
                              << "";
    QTest::newRow("missing") << ""
                             << "";
}

void TestReports::versionCode() {
    QFETCH(QString, version);
    QFETCH(QString, vc);
    // Replaces the version from init(), and has to happen before the event is sent.
    setVersion(version);
    ApiWrapper wrapper;
    const QJsonObject common =
        QJsonDocument::fromJson(sendEvent(wrapper, {}).toUtf8()).object().value("common").toObject();
    QCOMPARE(common.value("vc").toString(), vc);
}

void TestReports::clientIdIsKeptForTheRun() {
    ApiWrapper wrapper;
    // Each call sends a new event, so the two ids compared below come from two separate records of
    // the same wrapper.
    const auto cid = [&]() {
        return QJsonDocument::fromJson(sendEvent(wrapper, {{"event", "start"}}).toUtf8())
            .object()
            .value("common")
            .toObject()
            .value("cid")
            .toString();
    };
    const QString first = cid();
    // The length is checked first because two failed sends would give two empty ids, which would
    // compare as equal.
    QCOMPARE(first.size(), 32);
    QCOMPARE(cid(), first);
}

void TestReports::callerFieldsStayApart() {
    ApiWrapper wrapper;
    const QJsonObject empty = QJsonDocument::fromJson(sendEvent(wrapper, {}).toUtf8()).object();
    QCOMPARE(empty.value("et").toObject(), QJsonObject());
    // toObject() turns a missing "et" into an empty object as well, so this check is what proves
    // that the key is present.
    QVERIFY(empty.value("et").isObject());
    // The caller's field has the same name as a common one. Both must survive, "linux" under
    // "common" and "other" under "et".
    const QJsonObject record = QJsonDocument::fromJson(sendEvent(wrapper, {{"os", "other"}}).toUtf8()).object();
    QCOMPARE(record.value("common").toObject().value("os").toString(), QString("linux"));
    QCOMPARE(record.value("et").toObject(), QJsonObject({{"os", "other"}}));
}

void TestReports::percentEncoding() {
    // Letters, digits and "-", ".", "_", "~" stay as they are. Other bytes become "%" and two
    // upper-case hex digits: a space gives "%20" and not "+", and "é" is two bytes in UTF-8 and so
    // gives "%C3%A9".
    QCOMPARE(UsageEvent::percentEncode(QString::fromUtf8("a b~c-d.e_f{\"é\"}&=%+").toUtf8()),
             QByteArray("a%20b~c-d.e_f%7B%22%C3%A9%22%7D%26%3D%25%2B"));
    // The server decodes what was sent back to the same text.
    ApiWrapper wrapper;
    // Holds the characters that form decoding would change if they were sent raw: "&" would end
    // the parameter, "+" would turn into a space and "%" would start an escape.
    const QString typed = QString::fromUtf8("a b~ é &=%+#?/");
    const QJsonObject record = QJsonDocument::fromJson(sendEvent(wrapper, {{"note", typed}}).toUtf8()).object();
    QCOMPARE(record.value("et").toObject().value("note").toString(), typed);
}

void TestReports::hostFactsThroughTheSeam_data() {
    QTest::addColumn<QList<QHostAddress>>("addresses");
    QTest::addColumn<QList<HostInfoProvider::Interface>>("nics");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    const auto up = nic(true, true, false, "00:11:22:33:44:55");
    // Up and running like the one above, so only its loop-back flag can rule it out.
    const auto loop = nic(true, true, true, "00:00:00:00:00:00");
    QTest::newRow("nothing") << QList<QHostAddress>{} << QList<HostInfoProvider::Interface>{} << ""
                             << "";
    QTest::newRow("only IPv6, only loop-back up") << QList<QHostAddress>{QHostAddress("::1"), QHostAddress("fe80::1")}
                                                  << QList<HostInfoProvider::Interface>{loop} << ""
                                                  << "";
    QTest::newRow("two IPv4: the last") << QList<QHostAddress>{QHostAddress("192.168.0.5"), QHostAddress("::1"),
                                                               QHostAddress("10.0.0.7")}
                                        << QList<HostInfoProvider::Interface>{loop, up} << "10.0.0.7"
                                        << "00:11:22:33:44:55";
    QTest::newRow("down and not running are skipped")
        << QList<QHostAddress>{QHostAddress("127.0.1.1")}
        << QList<HostInfoProvider::Interface>{nic(false, false, false, "0A:00:00:00:00:01"),
                                              nic(true, false, false, "0A:00:00:00:00:02"), up,
                                              nic(true, true, false, "0A:00:00:00:00:03")}
        << "127.0.1.1"
        << "00:11:22:33:44:55";
}

void TestReports::hostFactsThroughTheSeam() {
    QFETCH(QList<QHostAddress>, addresses);
    QFETCH(QList<HostInfoProvider::Interface>, nics);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    m_host->addresses = addresses;
    m_host->nics = nics;
    // A default QSize is invalid, and "hw" must then be empty instead of a text made from negative
    // numbers.
    m_host->screen = QSize();
    ApiWrapper wrapper;
    const QJsonObject common =
        QJsonDocument::fromJson(sendEvent(wrapper, {}).toUtf8()).object().value("common").toObject();
    QCOMPARE(common.value("ip").toString(), ip);
    QCOMPARE(common.value("mac").toString(), mac);
    QCOMPARE(common.value("hw").toString(), QString());
    // Has to follow sendEvent(), which hands m_host to this wrapper; the direct lookup then agrees
    // with the record.
    QCOMPARE(wrapper.privatePart()->reports().getHostMacAddress(), mac);
}

void TestReports::systemFactsAreWellFormed() {
    // This machine through the real lookups: whatever it has, the texts keep their form.
    ApiWrapper wrapper;
    ApiWrapperPrivate* d = wrapper.privatePart();
    const QString ip = d->reports().hostIpv4Address();
    QVERIFY2(ip.isEmpty() || QHostAddress(ip).protocol() == QAbstractSocket::IPv4Protocol, qPrintable(ip));
    const QString mac = d->reports().getHostMacAddress();
    // Any number of upper-case pairs passes, since hardware addresses need not be six bytes long.
    // An empty text passes as well, for a machine without a suitable interface.
    QVERIFY2(mac.isEmpty() || QRegularExpression("^([0-9A-F]{2}:)*[0-9A-F]{2}$").match(mac).hasMatch(),
             qPrintable(mac));
}

void TestReports::deviceReportSendsItsKeys() {
    ApiWrapper wrapper;
    // The report's "mac" is not an argument of the call; it comes from this provider.
    wrapper.setHostInfoProvider(m_host);
    const int before = m_server.journalCount("client/device_add");
    wrapper.callDeviceInfo("orvane_client_5.0.3", "Debian 12", "cpu x", "8 GB", "card", "1 GB", "2024-01-02", "sound");
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("client/device_add") > before, kReplyLimitMs);
    const QJsonObject params = m_server.lastParams("client/device_add");
    // Keys and values are paired by index. The first two and "mac" are added by the client; the
    // eight between them are the call's arguments in their order.
    const QStringList keys = {"act",        "method",       "client_ver", "os",    "cpu", "memory",
                              "video_card", "video_memory", "drive_time", "audio", "mac"};
    const QStringList values = {
        "client",     "device_add", "orvane_client_5.0.3", "Debian 12", "cpu x", "8 GB", "card", "1 GB",
        "2024-01-02", "sound",      "AA:BB:CC:DD:EE:01"};
    for (int i = 0; i < keys.size(); ++i) QCOMPARE(params.value(keys[i]).toString(), values[i]);
    // The server journals the request before the client has handled the answer, so the reply's log
    // line needs a wait of its own while the wrapper is still alive.
    QTRY_VERIFY_WITH_TIMEOUT(logged("callDeviceInfo ret:"), kReplyLimitMs);
}

void TestReports::feedbackSendsItsKeys() {
    ApiWrapper wrapper;
    const int before = m_server.journalCount("device_environmental_test/web_add");
    // The "&" would cut the remark short if it were not encoded.
    wrapper.callFeedback(QString::fromUtf8("no sound & no picture"), "13800000000");
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("device_environmental_test/web_add") > before, kReplyLimitMs);
    const QJsonObject params = m_server.lastParams("device_environmental_test/web_add");
    QCOMPARE(params.value("apply_remark").toString(), QString("no sound & no picture"));
    QCOMPARE(params.value("other_phone").toString(), QString("13800000000"));
    // Checked without waiting, because the request is logged by the time the server has it; the
    // reply line below may still be on its way.
    QVERIFY(logged("callFeedback request : "));
    QTRY_VERIFY_WITH_TIMEOUT(logged("callFeedback ret:"), kReplyLimitMs);
}

void TestReports::refusedEventIsOnlyLogged() {
    QVERIFY(m_server.webFault({{"call", "events"}, {"mode", "refuse"}}));
    ApiWrapper wrapper;
    wrapper.setHostInfoProvider(m_host);
    wrapper.callUploadBigData({{"event", "stop"}});
    // The outcome is looked for in the log here, so sendEvent() is not used. The dollar signs are
    // escaped because they would otherwise mean the end of the text.
    QTRY_VERIFY_WITH_TIMEOUT(!m_log.criticalLines().filter(QRegularExpression("zv_log.*\\$\\$3\\$\\$")).isEmpty(),
                             kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(logged("callUploadBigData ret:"), kReplyLimitMs);
}

// The capture is created before the application and destroyed after it and after the tests, which
// hold a reference to it. Without a working capture the log checks mean nothing, so the program
// ends with 1.
int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    TestReports tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_reports.moc"
