// Sign-on and the support-room calls of the web API client against the local web services: the
// server checks every signature, counts what reaches it in its request journal and injects faults;
// a closed port stands for a sign-on host that is down.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "wapper/apisigner.h"
#include "wapper/apisignoncalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

namespace {

// Generous bounds for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;

// The two stages of a log-in as the server's journal names them: the password is exchanged for a
// token, then the token logs in.
const char kTokenRequests[] = "signon/client_sign";
const char kTokenLogIns[] = "signon/token";

// A sign-on host that keeps the requests it gets and refuses each with a failure envelope, for what
// the school's service does not show back: the request exactly as it arrived.
class RecordingHost : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QByteArray body;
    };

    // Port 0 lets the system pick a free port, so url gives a usable address only after this has
    // succeeded.
    bool listen() {
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // One newConnection signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QString("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QList<Request> requests() const { return m_requests; }

private:
    // A request may arrive in several pieces. The method runs for each piece and returns early
    // until the header and the announced body are complete, so a request is recorded once and
    // whole.
    void read(QTcpSocket* socket) {
        // Keyed by socket so that pieces from parallel connections do not mix; the first access
        // creates an empty buffer.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // Stays 0 when the header names no length, and the request then counts as complete at the
        // blank line.
        int length = 0;
        for (const QByteArray& line : lines) {
            // "content-length:" is 15 characters long, so mid(15) is the value. Trimming removes
            // the leading space and the carriage return left by splitting at the line feed.
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
        }
        // The 4 is the blank line's two line ends. With the header ending at 100 and a length of
        // 20, nothing happens until 124 bytes are here.
        if (buffer.size() < headerEnd + 4 + length) return;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // value gives an empty array for a missing part, so a malformed request line is recorded
        // instead of crashing the test.
        m_requests.append({requestLine.value(0), requestLine.value(1), buffer.mid(headerEnd + 4, length)});
        // This ends the life of the reference buffer, so it has to follow the copying of the body
        // above.
        m_buffers.remove(socket);
        // A well-formed answer with a failure status, as opposed to a broken connection: the
        // client treats it as a refusal and goes on to the second host.
        const QByteArray body = R"({"status":1,"data":null,"error":"recorded","code":10006})";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending answer has been written, in keeping with the Connection
        // header.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};

}  // namespace

// The server and the log are shared by the tests, while a test makes its own ApiWrapper, so log-in
// state, remembered host and room record start fresh.
class TestSignOn : public QObject {
    Q_OBJECT
public:
    // Only a reference is kept, so the capture must outlive this object; main declares it first
    // for that reason.
    explicit TestSignOn(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void demoAccountLogsIn();
    void passwordArrivesAsBase64OfItsLatin1Bytes();
    void hostSwitching_data();
    void hostSwitching();

    void supportRoleFollowsTheServer_data();
    void supportRoleFollowsTheServer();
    void supportListAndStudyPlanner();
    void listFailuresEmitNothing_data();
    void listFailuresEmitNothing();
    void supportJoinStoresAFlaggedRecord();
    void supportJoinFailuresKeepTheRecord_data();
    void supportJoinFailuresKeepTheRecord();
    void leaveRoomOnlyAfterASupportJoin();

    void logsHoldNoSecrets();

private:
    void setServer(const char* key, const QString& value) {
        MOption::instance()->setOption(value, key, ServerConfig::kGroup);
    }
    QString closedHost() const { return QString("http://127.0.0.1:%1").arg(LocalWebServer::closedPort()); }
    // One log-in attempt through the facade: its one result.
    QVariantList logIn(ApiWrapper& wrapper, const QString& account, const QString& password);
    // Waits until the wrapper's next reply has been handled.
    bool waitForReplies(ApiWrapper& wrapper, int count = 1);

    ClientLogCapture& m_log;
    LocalWebServer m_server;
};

void TestSignOn::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_log.startRecording();
}

void TestSignOn::cleanupTestCase() {
    m_log.stopRecording();
    m_server.stop();
}

// Runs before each test and each data row, which undoes the addresses a previous row set through
// setServer and empties the log lines it left.
void TestSignOn::init() {
    m_server.configureClient();
    m_log.clearLines();
}

// Qt Test calls this after a failed test too, so an injected fault does not leak into the next
// one.
void TestSignOn::cleanup() { m_server.clearWebFaults(); }

// Returns the arguments of the one loginResult signal. A timeout gives an empty list and a second
// result gives a one-entry list, neither of which equals a result the tests expect, so both fail
// in the caller's comparison.
QVariantList TestSignOn::logIn(ApiWrapper& wrapper, const QString& account, const QString& password) {
    // Created before the call, so a result cannot slip past the spy.
    QSignalSpy result(&wrapper, &ApiWrapper::loginResult);
    wrapper.clientLogin(account, password);
    if (!result.wait(kReplyLimitMs)) return QVariantList();
    // Exactly one result per attempt: nothing more arrives once the next call has been answered.
    return result.size() == 1 ? result.first() : QVariantList{"more than one result"};
}

// Counts replies that finish after the spy is made. It has to be called right after the request,
// before control returns to the event loop, or the reply could be missed and the wait would time
// out.
bool TestSignOn::waitForReplies(ApiWrapper& wrapper, int count) {
    // The manager signals a reply just before the handler connected to the reply runs; both belong
    // to the same emission, which ends before the event loop takes over again.
    QSignalSpy finished(wrapper.privatePart()->manager(), &QNetworkAccessManager::finished);
    // One wait can cover several replies and another only one, so the spy's size decides and not
    // the number of waits. The limit applies to a single wait.
    while (finished.size() < count) {
        if (!finished.wait(kReplyLimitMs)) return false;
    }
    return true;
}

void TestSignOn::demoAccountLogsIn() {
    ApiWrapper wrapper;
    // The journal also holds requests from earlier tests, so the tests compare differences and not
    // totals.
    const int requestsBefore = m_server.journalCount(kTokenRequests);
    const int logInsBefore = m_server.journalCount(kTokenLogIns);
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1"), (QVariantList{true, QString()}));
    // One request per stage shows that the first host was enough and that the second was not asked
    // as well.
    QCOMPARE(m_server.journalCount(kTokenRequests), requestsBefore + 1);
    QCOMPARE(m_server.journalCount(kTokenLogIns), logInsBefore + 1);
    // The server took the form body's signature and the Base64 password; the log-in carried the token
    // and no session fields.
    QCOMPARE(m_server.lastParams(kTokenRequests), (QJsonObject{{"account", "student1"}, {"password", "***"}}));
    QCOMPARE(m_server.lastParams(kTokenLogIns), (QJsonObject{{"sso_channel", "client"}, {"sso_cookie", "***"}}));
    for (const char* call : {kTokenRequests, kTokenLogIns}) {
        QCOMPARE(m_server.lastHeaders(call).value("channel-id").toString(), QString("client"));
    }
    QCOMPARE(m_server.lastHeaders(kTokenRequests).value("content-type").toString(),
             QString("application/x-www-form-urlencoded"));

    const LoginInfo& record = wrapper.privatePart()->loginInfo();
    QCOMPARE(record.loginName(), QString("student1"));
    // The token stands for the password: no plain password remains.
    QCOMPARE(record.password(), QString());
    // The local server issues tokens of 32 hexadecimal digits; this proves that a token was stored
    // and not an empty or masked text.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(record.token()).hasMatch());
    QCOMPARE(record.apiInfo().value("student_name").toString(), QString("Wang Fang"));
    QVERIFY(!wrapper.UserSession().isEmpty());
    QVERIFY(wrapper.isLoginAsStudent());
    // Both counters must be back at 2 after a log-in, or a later attempt by the same wrapper could
    // not try both hosts.
    QCOMPARE(wrapper.privatePart()->signOn().tokenAttemptsLeft(), 2);
    QCOMPARE(wrapper.privatePart()->signOn().tokenLoginAttemptsLeft(), 2);
    QVERIFY2(m_log.criticalLines().isEmpty(), qPrintable(m_log.criticalLines().join('\n')));
}

void TestSignOn::passwordArrivesAsBase64OfItsLatin1Bytes() {
    RecordingHost first;
    QVERIFY(first.listen());
    // Only the first host is replaced. The second still leads to the local server, so a single
    // log-in shows the raw request here and its repetition there.
    setServer(ServerConfig::kSignOnUrl, first.url());
    ApiWrapper wrapper;
    // "ü" and "ß" are Latin-1 bytes; the euro sign and the Cyrillic letter are not and become "?".
    const QString typed = QString::fromUtf8(
        "gr\xc3\xbc\xc3\x9f"
        "e \xe2\x82\xac\xd0\x96~");
    const QVariantList result = logIn(wrapper, "student1", typed);
    QCOMPARE(result, (QVariantList{false, QString(ApiSignOnCalls::kSignOnRejectedText)}));

    QCOMPARE(first.requests().size(), 1);
    const RecordingHost::Request request = first.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    // The action and the signature travel in the URL, the account and password in the body.
    QVERIFY2(QRegularExpression("^/\\?act=client_sign&encode=[0-9a-f]{32}$")
                 .match(QString::fromLatin1(request.target))
                 .hasMatch(),
             request.target.constData());
    // The literal is split because "e" is also a hexadecimal digit and would otherwise be read as
    // part of the escape before it.
    const QByteArray latin1(
        "gr\xfc\xdf"
        "e ??~");
    // Base64 can contain plus, slash and equals signs, which have a meaning of their own in a form
    // body, so the encoded text is escaped once more.
    QCOMPARE(request.body, "account=student1&password=" + ApiSigner::encodeValue(latin1.toBase64()));
    // The second host checked the same signature and refused the password.
    QCOMPARE(m_server.lastParams(kTokenRequests).value("account").toString(), QString("student1"));
}

void TestSignOn::hostSwitching_data() {
    QTest::addColumn<bool>("firstDown");
    QTest::addColumn<bool>("secondDown");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QVariantList>("result");
    // What reached the server, and the transfer errors, on the first and on the next attempt.
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("next");

    const QString right = "orvaneLearn1";
    const QVariantList success{true, QString()};
    const QVariantList down{false, QString("necode")};
    // The lists hold token requests, token log-ins and transfer errors. The first attempt meets
    // the closed host and logs one error; the second logs none, because the wrapper goes on with
    // the host that worked.
    QTest::newRow("first host down") << true << false << right << QJsonObject() << success << QList<int>{1, 1, 1}
                                     << QList<int>{1, 1, 0};
    // Both addresses lead to the same local server, so a refusal by both hosts shows as two
    // requests. A refusal is an answer and adds no transfer error.
    QTest::newRow("wrong password") << false << false << "orvaneLearn2" << QJsonObject()
                                    << QVariantList{false, QString(ApiSignOnCalls::kSignOnRejectedText)}
                                    << QList<int>{2, 0, 0} << QList<int>{2, 0, 0};
    QTest::newRow("both hosts down") << true << true << right << QJsonObject() << down << QList<int>{0, 0, 2}
                                     << QList<int>{0, 0, 2};
    // The token is fetched once and offered to both hosts. The second refusal's text reaches the
    // caller.
    QTest::newRow("token log-in refused by both")
        << false << false << right
        << QJsonObject{{"call", kTokenLogIns}, {"mode", "status"}, {"error", "token refused"}}
        << QVariantList{false, QString("token refused")} << QList<int>{1, 2, 0} << QList<int>{1, 2, 0};
    // Here the connection breaks instead of carrying an answer, so the two log-ins also give two
    // transfer errors, and the result is the general "necode".
    QTest::newRow("token log-in down on both")
        << false << false << right << QJsonObject{{"call", kTokenLogIns}, {"mode", "refuse"}} << down
        << QList<int>{1, 2, 2} << QList<int>{1, 2, 2};
}

void TestSignOn::hostSwitching() {
    QFETCH(bool, firstDown);
    QFETCH(bool, secondDown);
    QFETCH(QString, password);
    QFETCH(QJsonObject, fault);
    QFETCH(QVariantList, result);
    if (firstDown) setServer(ServerConfig::kSignOnUrl, closedHost());
    if (secondDown) setServer(ServerConfig::kSecondSignOnUrl, closedHost());
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, next);
    if (!fault.isEmpty()) QVERIFY(m_server.webFault(fault));
    ApiWrapper wrapper;
    // Both attempts use the same wrapper, so the second one shows what the first left behind, such
    // as the host it had switched to.
    for (const QList<int>& expected : {first, next}) {
        m_log.clearLines();
        const int requestsBefore = m_server.journalCount(kTokenRequests);
        const int logInsBefore = m_server.journalCount(kTokenLogIns);
        QCOMPARE(logIn(wrapper, "student1", password), result);
        QCOMPARE(m_server.journalCount(kTokenRequests) - requestsBefore, expected.at(0));
        // Qt sends a request once more by itself when the server closes a reused connection before
        // any byte of the answer came, which the "refuse" fault can do: that copy is Qt's, not ours.
        const int logIns = m_server.journalCount(kTokenLogIns) - logInsBefore;
        const int resendsByQt = fault.value("mode").toString() == "refuse" ? 1 : 0;
        QVERIFY2(logIns >= expected.at(1) && logIns <= expected.at(1) + resendsByQt,
                 qPrintable(QString::number(logIns)));
        QVERIFY2(m_log.criticalLines().size() == expected.at(2), qPrintable(m_log.criticalLines().join('\n')));
        // Whatever the outcome, each stage may switch hosts once again next time, and the plain
        // password is gone.
        QCOMPARE(wrapper.privatePart()->loginInfo().password(), QString());
        // A host that did not answer is named with the setting that holds it.
        const QString warnings = m_log.lines(QtWarningMsg).join('\n');
        const QRegularExpression named(
            R"(sign-on host http://127\.0\.0\.1:\d+ did not answer \(setting server/sign_on_url)");
        // Checked only for an attempt that had errors. In the row with just the first host down,
        // the second attempt does not touch that host and has no warning to show.
        if (expected.at(2) > 0 && firstDown) QVERIFY2(warnings.contains(named), qPrintable(warnings));
        QCOMPARE(wrapper.privatePart()->signOn().tokenAttemptsLeft(), 2);
        QCOMPARE(wrapper.privatePart()->signOn().tokenLoginAttemptsLeft(), 2);
    }
}

void TestSignOn::supportRoleFollowsTheServer_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("apiDown");
    QTest::addColumn<bool>("supportRole");
    QTest::newRow("support account") << "support1"
                                     << "orvaneHelp1" << QJsonObject() << false << true;
    QTest::newRow("student") << "student1"
                             << "orvaneLearn1" << QJsonObject() << false << false;
    // Status 7 would normally be a failure, but code 13001 overrides it, so even the student's
    // account ends up with the support role.
    QTest::newRow("13001 counts as success")
        << "student1"
        << "orvaneLearn1" << QJsonObject{{"call", "room/is_admin"}, {"mode", "status"}, {"status", 7}, {"code", 13001}}
        << false << true;
    // This row and the next two are failures of different kinds with one outcome: without a usable
    // answer, the role is taken away even from a support account.
    QTest::newRow("refused") << "support1"
                             << "orvaneHelp1" << QJsonObject{{"call", "room/is_admin"}, {"mode", "refuse"}} << false
                             << false;
    QTest::newRow("not JSON") << "support1"
                              << "orvaneHelp1" << QJsonObject{{"call", "room/is_admin"}, {"mode", "notjson"}} << false
                              << false;
    QTest::newRow("API host down") << "support1"
                                   << "orvaneHelp1" << QJsonObject() << true << false;
}

void TestSignOn::supportRoleFollowsTheServer() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, apiDown);
    QFETCH(bool, supportRole);
    ApiWrapper wrapper;
    // The log-in comes before the fault and before the address is changed, so only the role query
    // runs into them.
    QCOMPARE(logIn(wrapper, account, password).value(0).toBool(), true);
    // The flag starts from the opposite value, so every answer is seen to change it.
    wrapper.privatePart()->loginInfo().setSupportRole(!supportRole);
    if (!fault.isEmpty()) QVERIFY(m_server.webFault(fault));
    // Set after the log-in on a living wrapper, so the row depends on the address being read when
    // the call is made.
    if (apiDown) setServer(ServerConfig::kApiUrl, closedHost());
    wrapper.callIsSupportRole();
    QVERIFY(waitForReplies(wrapper));
    QCOMPARE(wrapper.isSupportRole(), supportRole);
}

void TestSignOn::supportListAndStudyPlanner() {
    ApiWrapper wrapper;
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1").value(0).toBool(), true);
    QSignalSpy staff(&wrapper, &ApiWrapper::getSupportList);
    QSignalSpy planner(&wrapper, &ApiWrapper::getTeachSupportList);
    wrapper.callSupportList();
    wrapper.testJoin();
    // The two calls are independent and may be answered in either order, so the wait is for the
    // sum and the single counts are checked afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(staff.size() + planner.size(), 2, kReplyLimitMs);
    QCOMPARE(staff.size(), 1);
    const QVariantList list = staff.first().first().toList();
    QCOMPARE(list.size(), 2);
    QStringList rooms;
    for (const QVariant& person : list) {
        QVERIFY(person.toMap().contains("admin_name"));
        QVERIFY(person.toMap().contains("admin_status"));
        rooms << person.toMap().value("room_no").toString();
    }
    QCOMPARE(rooms, (QStringList{"T100", "T101"}));
    QCOMPARE(planner.size(), 1);
    // Unlike the staff list, which arrives as a list of maps, the study planner is one JSON value
    // and has to be unpacked as such.
    const QJsonValue studyPlanner = planner.first().first().value<QJsonValue>();
    QCOMPARE(studyPlanner.toObject().value("room_no").toString(), QString("P200"));
}

void TestSignOn::listFailuresEmitNothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("refused") << "refuse";
    QTest::newRow("not JSON") << "notjson";
    QTest::newRow("failure envelope") << "status";
}

void TestSignOn::listFailuresEmitNothing() {
    QFETCH(QString, mode);
    ApiWrapper wrapper;
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1").value(0).toBool(), true);
    QVERIFY(m_server.webFault({{"call", "room/support"}, {"mode", mode}}));
    QVERIFY(m_server.webFault({{"call", "admin_client/client_support"}, {"mode", mode}}));
    QSignalSpy staff(&wrapper, &ApiWrapper::getSupportList);
    QSignalSpy planner(&wrapper, &ApiWrapper::getTeachSupportList);
    wrapper.callSupportList();
    wrapper.testJoin();
    // No signal will come in these cases, so there is none to wait for. Waiting for the two
    // network replies makes sure the failures were handled before the zero counts are read.
    QVERIFY(waitForReplies(wrapper, 2));
    QCOMPARE(staff.size(), 0);
    QCOMPARE(planner.size(), 0);
}

void TestSignOn::supportJoinStoresAFlaggedRecord() {
    ApiWrapper wrapper;
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1").value(0).toBool(), true);
    QSignalSpy joined(&wrapper, &ApiWrapper::supportJoinResult);

    wrapper.callJoinSupport();
    QVERIFY(joined.wait(kReplyLimitMs));
    // No room number: the key is left out, and the server chose the free room.
    QVERIFY(!m_server.lastParams("room/test_join").contains("room_no"));
    QVERIFY(!m_server.lastParams("room/test_join").contains("type"));
    // The first argument of the signal is the error text, empty on success, and the second is the
    // server's data.
    QCOMPARE(joined.at(0).at(0).toString(), QString());
    const QJsonObject record{{"room_id", "T100"}, {"oct_id", 0}};
    QCOMPARE(joined.at(0).at(1).toJsonObject(), record);
    QCOMPARE(wrapper.privatePart()->roomInfo().apiData(), record);
    QCOMPARE(wrapper.roomId(), QString("T100"));
    // The record holds oct_id 0, yet a support room reports 1. It does so again below, where the
    // record has no oct_id.
    QCOMPARE(wrapper.octId(), QString("1"));
    QVERIFY(wrapper.isSupportRoom());

    // The study planner's room: "type" "2" with and without a number.
    for (const QString& number : {QString(), QString("P200")}) {
        wrapper.callJoinTeachMSupport(number);
        QVERIFY(joined.wait(kReplyLimitMs));
        const QJsonObject sent = m_server.lastParams("room/test_join");
        QCOMPARE(sent.value("type").toString(), QString("2"));
        // An empty number must not be sent as an empty room_no; the key is left out, and the
        // server then picks P200 itself, so both rounds end in the same room.
        QCOMPARE(sent.contains("room_no"), !number.isEmpty());
        QCOMPARE(joined.last().at(0).toString(), QString());
        QCOMPARE(wrapper.roomId(), QString("P200"));
        QVERIFY(wrapper.isSupportRoom());
    }

    // A support person's room by number.
    wrapper.callJoinSupport("T101");
    QVERIFY(joined.wait(kReplyLimitMs));
    QCOMPARE(m_server.lastParams("room/test_join").value("room_no").toString(), QString("T101"));
    QCOMPARE(wrapper.roomId(), QString("T101"));

    // A support person's reply without a room number stores an empty room id.
    QVERIFY(m_server.webFault({{"call", "room/test_join"},
                               {"mode", "status"},
                               {"status", 0},
                               {"error", QJsonValue::Null},
                               {"data", QJsonObject()},
                               {"count", 1}}));
    wrapper.callJoinSupport();
    QVERIFY(joined.wait(kReplyLimitMs));
    QCOMPARE(joined.last().at(0).toString(), QString());
    // The new record replaces the old one completely; keeping T101 here would leave the client in
    // a room the server did not confirm.
    QCOMPARE(wrapper.roomId(), QString());
    QCOMPARE(wrapper.octId(), QString("1"));

    // An ordinary lesson afterwards is no support room.
    QSignalSpy lesson(&wrapper, &ApiWrapper::roomJoinResult);
    // Joining a lesson must clear the support flag, since octId depends on it: it now gives the
    // lesson's own 1001 and no longer the fixed 1.
    wrapper.joinRoom("5001", "1001");
    QVERIFY(lesson.wait(kReplyLimitMs));
    QCOMPARE(lesson.first().first().toString(), QString());
    QVERIFY(!wrapper.isSupportRoom());
    QCOMPARE(wrapper.octId(), QString("1001"));
}

void TestSignOn::supportJoinFailuresKeepTheRecord_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("error");
    const QString call = "room/test_join";
    // A broken connection and an unreadable answer are both reported as "necode", since there is
    // no server text to show.
    QTest::newRow("refused") << QJsonObject{{"call", call}, {"mode", "refuse"}} << "necode";
    QTest::newRow("not JSON") << QJsonObject{{"call", call}, {"mode", "notjson"}} << "necode";
    QTest::newRow("server failure") << QJsonObject{{"call", call}, {"mode", "status"}, {"error", "room busy"}}
                                    << "room busy";
    // A failure must not look like a success, which is signalled by an empty text, so a null or
    // empty error is replaced by "error".
    QTest::newRow("failure without error")
        << QJsonObject{{"call", call}, {"mode", "status"}, {"error", QJsonValue::Null}} << "error";
    QTest::newRow("failure with an empty error")
        << QJsonObject{{"call", call}, {"mode", "status"}, {"error", ""}} << "error";
}

void TestSignOn::supportJoinFailuresKeepTheRecord() {
    QFETCH(QJsonObject, fault);
    ApiWrapper wrapper;
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1").value(0).toBool(), true);
    QSignalSpy joined(&wrapper, &ApiWrapper::supportJoinResult);
    // A good join comes first, so there is a record that the failing one could damage.
    wrapper.callJoinSupport("T100");
    QVERIFY(joined.wait(kReplyLimitMs));
    QVERIFY(m_server.webFault(fault));
    // Asks for a different room than before; otherwise a wrongly stored record could not be told
    // from the kept T100.
    wrapper.callJoinSupport("T101");
    QVERIFY(joined.wait(kReplyLimitMs));
    QCOMPARE(joined.size(), 2);
    // Compares with the row's "error" column without fetching it into a variable first.
    QTEST(joined.at(1).at(0).toString(), "error");
    QVERIFY(joined.at(1).at(1).toJsonObject().isEmpty());
    QCOMPARE(wrapper.roomId(), QString("T100"));
    QVERIFY(wrapper.isSupportRoom());
}

void TestSignOn::leaveRoomOnlyAfterASupportJoin() {
    ApiWrapper wrapper;
    QCOMPARE(logIn(wrapper, "student1", "orvaneLearn1").value(0).toBool(), true);
    const char* exits = "room/test_exit";
    const int before = m_server.journalCount(exits);
    // The manager parents every reply it makes, so a request shows at once.
    QNetworkAccessManager* manager = wrapper.privatePart()->manager();
    // Gives the number of requests one leaveRoom call starts. Earlier replies may still belong to
    // the manager, so the count before is subtracted. This also proves that nothing was sent,
    // which the server's journal could show only after some waiting.
    const auto requestsMadeByLeaving = [&]() {
        const int replies = manager->findChildren<QNetworkReply*>().size();
        wrapper.leaveRoom();
        return manager->findChildren<QNetworkReply*>().size() - replies;
    };

    QCOMPARE(requestsMadeByLeaving(), 0);  // before any join

    QSignalSpy joined(&wrapper, &ApiWrapper::supportJoinResult);
    wrapper.callJoinSupport("T100");
    QVERIFY(joined.wait(kReplyLimitMs));
    // After a support join, on every call.
    for (int call = 1; call <= 2; ++call) {
        QCOMPARE(requestsMadeByLeaving(), 1);
        // The request exists locally at once, but the journal lists it only when it has reached
        // the server, so this check has to wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount(exits), before + call, kReplyLimitMs);
        QCOMPARE(m_server.lastParams(exits).value("room_no").toString(), QString("T100"));
    }

    QSignalSpy lesson(&wrapper, &ApiWrapper::roomJoinResult);
    wrapper.joinRoom("5001", "1001");
    QVERIFY(lesson.wait(kReplyLimitMs));
    // The ordinary join replaced the support record, and with it the reason to tell the server
    // about leaving.
    QCOMPARE(requestsMadeByLeaving(), 0);  // after an ordinary join
}

// Runs through log-in, support join and leaving, then searches the main log for whatever must stay
// out of it.
void TestSignOn::logsHoldNoSecrets() {
    ApiWrapper wrapper;
    const QString password = "orvaneTeach1";
    QCOMPARE(logIn(wrapper, "teacher1", password), (QVariantList{true, QString()}));
    QSignalSpy joined(&wrapper, &ApiWrapper::supportJoinResult);
    wrapper.callJoinSupport("T100");
    QVERIFY(joined.wait(kReplyLimitMs));
    wrapper.leaveRoom();
    // Leaving has no result to wait for here, so its network reply is awaited; its log lines then
    // belong to the text read below.
    QVERIFY(waitForReplies(wrapper));

    const QString log = m_log.mainLog();
    // These checks come first because an empty log would pass the search for secrets. They show
    // that the requests were logged, with their values masked.
    QVERIFY(log.contains("-----------account=teacher1&password=***"));
    QVERIFY(log.contains("sso_channel=client&sso_cookie=***&encode=***"));
    QVERIFY(log.contains("callTestJoin request"));
    const QByteArray base64 = password.toLatin1().toBase64();
    // The password is searched for in each form it takes on its way: as typed, as Base64 and as
    // the escaped Base64 of the form body.
    for (const QString& secret :
         {password, QString::fromLatin1(base64), QString::fromLatin1(ApiSigner::encodeValue(base64)),
          wrapper.privatePart()->loginInfo().token(), wrapper.UserSession()}) {
        // An empty text is contained in every string, so a missing token or session would fail the
        // next check for a misleading reason.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
    QVERIFY(!log.contains(ServerConfig::kDefaultSigningSalt));
    // Signatures must be masked too, so no encode field may be followed by a real digest.
    QVERIFY(!log.contains(QRegularExpression("encode=[0-9a-f]{32}")));
}

// The capture is declared first and therefore destroyed last, after the application and the tests
// that refer to it. If it cannot be installed, the run ends with 1, since the log checks would
// have nothing to read.
int main(int argc, char** argv) {
    ClientLogCapture log;
    QCoreApplication app(argc, argv);
    if (!log.install()) return 1;
    TestSignOn tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_signon.moc"
