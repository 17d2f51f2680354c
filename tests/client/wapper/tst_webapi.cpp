// The web API client against the local web services: the server checks every signature, answers
// from its demo school, and injects the faults through its admin API.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "wapper/apiordercalls.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"
#include "zvlog/logredactor.h"
#include "zvlog/zvlog.h"

namespace {

// Generous bounds for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;
// Short enough to keep the silent-server tests quick, yet far below kReplyLimitMs, so a wait in
// those tests does not run out before the transfer time-out fires.
const int kShortTransferTimeoutMs = 1000;

// Handed to the ApiWrapper constructor by the silent-server tests; only the transfer time-out
// differs from the default Timings.
ApiWrapper::Timings shortTransferTimeout() {
    ApiWrapper::Timings timings;
    timings.transferTimeoutMs = kShortTransferTimeoutMs;
    return timings;
}

// The critical lines written while a test runs.
QStringList* g_criticalLines = nullptr;
// Holds the handler replaced in initTestCase(), which recordingHandler() passes each message on to
// and cleanupTestCase() puts back.
QtMessageHandler g_previousHandler = nullptr;

// QTest puts its own handler in place of the client log's: lines go to both, as in a run.
void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The pointer is set only between initTestCase() and cleanupTestCase(), hence the null check.
    // Warnings and debug lines are not collected, so the tests can count critical lines exactly.
    if (type == QtCriticalMsg && g_criticalLines) g_criticalLines->append(message);
    outputMessage(type, context, message);
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// A file that cannot be opened reads as an empty string, so a caller must also look for text it
// expects, as logsHoldNoSecrets() does.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

// One server and one student sign-on serve the whole class, while each test builds its own
// ApiWrapper, so the room record and the chosen order list host start fresh. QTest calls init()
// and cleanup() around each test, and once per row for a test with a _data() slot.
class TestWebApi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void signOnAcceptsVariantsCAndB();
    void signedValuesArriveAsTyped();
    void byteVariantIsAccepted();
    void channelHeaderAndPostWithoutContentType();
    void networkErrorWritesOneCriticalLine();
    void joinStoresTheRecordOfDataData();
    void joinFailuresKeepTheRecord_data();
    void joinFailuresKeepTheRecord();
    void twoJoinsInFlightAreEachSignalled();
    void orderListOnTheMainHost();
    void orderListFallsBackOnceToTheBackup_data();
    void orderListFallsBackOnceToTheBackup();
    void orderListWithBothHostsDown();
    void orderListEnvelopeFailureIsNotRetried();
    void silentServerEndsAtTheTransferTimeOut();
    void silentServerEndsTheReplyAtTheTransferTimeOut();
    void logsHoldNoSecrets();

private:
    QJsonObject signOn(ApiWrapperPrivate* d, const QString& account, const QString& password) {
        return signOnForTests(d, account, password);
    }
    void logIn(ApiWrapper& wrapper, const QJsonObject& reply) { logInForTests(wrapper, reply); }
    // Changes one client option, such as the main host's address. The change outlasts the test, so
    // init() undoes it through configureClient().
    void setServer(const char* key, const QString& value) {
        MOption::instance()->setOption(value, key, ServerConfig::kGroup);
    }

    LocalWebServer m_server;
    // The student's log-in reply, fetched once in initTestCase() and stored by most tests in their
    // own wrapper through logIn().
    QJsonObject m_student1;
    QStringList m_criticalLines;
};

// A failed check here makes QTest skip the test functions, so they can rely on a running server
// and a student reply with a session.
void TestWebApi::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    // Must come after start() and before the sign-on below, which already needs the client's
    // options to point at the local server.
    m_server.configureClient();
    g_criticalLines = &m_criticalLines;
    // Installed here and not in main(), because QTest sets its own handler when the run begins and
    // would replace an earlier one. The returned handler is QTest's, so its output goes on.
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    ApiWrapper wrapper;
    m_student1 = signOn(wrapper.privatePart(), "student1", "orvaneLearn1");
    QVERIFY(!m_student1.value("user_session").toString().isEmpty());
}

void TestWebApi::cleanupTestCase() {
    // The old handler goes back first, so no new message is sent to recordingHandler() once the
    // list pointer is cleared.
    qInstallMessageHandler(g_previousHandler);
    g_criticalLines = nullptr;
    m_server.stop();
}

// Runs before each test and each data row: the counts of critical lines start at zero, and server
// addresses changed by an earlier test are set back.
void TestWebApi::init() {
    m_criticalLines.clear();
    m_server.configureClient();
}

// Runs after a failed test too, so a fault that was injected but not used up cannot hit the next
// test.
void TestWebApi::cleanup() { m_server.clearWebFaults(); }

// Sends no request of its own: it checks the reply that initTestCase() obtained, which is there
// only if the server accepted the sign-on.
void TestWebApi::signOnAcceptsVariantsCAndB() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QCOMPARE(m_student1.value("user_type").toString(), QString("2"));
    QCOMPARE(m_student1.value("student_name").toString(), QString("Wang Fang"));
    // The session was registered with the log redaction when it was stored.
    const QString session = m_student1.value("user_session").toString();
    QCOMPARE(LogRedactor::redact("s=" + session), QString("s=***"));
}

void TestWebApi::signedValuesArriveAsTyped() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    // A space, a tilde and a two-byte UTF-8 letter: characters whose percent-encoding is easy to
    // get wrong between signing a value and sending it.
    const QString typed = QString::fromUtf8("a b~\xc3\xa9");
    wrapper.joinRoom(typed, "1001");
    QVERIFY(joined.wait(kReplyLimitMs));
    // Past the signature check: the server looked the order up.
    const QString error = joined.at(0).at(0).toString();
    // The join has to fail, as the typed text is no order of the school, but the error must not be
    // about the signature.
    QVERIFY2(!error.isEmpty() && !error.contains("signature"), qPrintable(error));
    // The journal keeps the parameters of the last room/join as the server decoded them, so
    // equality with the typed text shows that encoding and decoding changed nothing.
    const QJsonObject params = m_server.get("/admin/web/journal?call=room/join")
                                   .value("calls")
                                   .toObject()
                                   .value("room/join")
                                   .toObject()
                                   .value("last_params")
                                   .toObject();
    QCOMPARE(params.value("order_id").toString(), typed);
}

// Builds the query with getV2ByteParams() and sends it through the manager directly. The net value
// is compact JSON, so quotes, braces, a space and a tilde all pass through the signature check.
void TestWebApi::byteVariantIsAccepted() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    ApiWrapperPrivate* d = wrapper.privatePart();
    const QByteArray query =
        d->getV2ByteParams({{"act", "ver"},
                            {"method", "upgrade"},
                            {"ver_no", "orvane_client_5.0.0"},
                            {"type", "1"},
                            {"os", "Debian 12"},
                            {"net", QJsonDocument(QJsonObject{{"cpu", "x86_64 ~"}}).toJson(QJsonDocument::Compact)}},
                           true);
    const ApiWrapperPrivate::Reply reply = replyOf(d, d->manager()->get(d->generateV2Request(query)));
    // Checked before the body, so a transport failure is not mistaken for a rejected signature.
    QVERIFY(!reply.networkError);
    QJsonValue data;
    QVERIFY2(ApiWrapperPrivate::isSuccess(reply.body, data), reply.body.constData());
    QCOMPARE(data.toObject().value("ver_no").toString(), QString("5.1.0"));
}

void TestWebApi::channelHeaderAndPostWithoutContentType() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    ApiWrapperPrivate* d = wrapper.privatePart();
    const QByteArray body = d->getV2Params({{"act", "client"}, {"method", "history"}}, true);
    const ApiWrapperPrivate::Reply reply = replyOf(d, d->manager()->post(d->generateRequest(), body));
    QJsonValue data;
    QVERIFY2(ApiWrapperPrivate::isSuccess(reply.body, data), reply.body.constData());
    // The journal returns only the headers named in the query. They are asked for in mixed case
    // but come back under lower-case keys, which the lookups below use.
    const QJsonObject headers = m_server.get("/admin/web/journal?call=client/history&headers=Channel-Id,Content-Type")
                                    .value("calls")
                                    .toObject()
                                    .value("client/history")
                                    .toObject()
                                    .value("last_headers")
                                    .toObject();
    QCOMPARE(headers.value("channel-id").toString(), QString("client"));
    // The network layer's default for a body without a type.
    QCOMPARE(headers.value("content-type").toString(), QString("application/x-www-form-urlencoded"));
}

void TestWebApi::networkErrorWritesOneCriticalLine() {
    // Nothing listens on a closed port, so the connection is refused at once and the test need not
    // wait for a time-out.
    setServer(ServerConfig::kApiUrl, QString("http://127.0.0.1:%1").arg(LocalWebServer::closedPort()));
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    wrapper.joinRoom("5001", "1001");
    QVERIFY(joined.wait(kReplyLimitMs));
    // The signal carries this fixed text for a network failure; the reason, here the refused
    // connection, appears only in the critical line checked below.
    QCOMPARE(joined.at(0).at(0).toString(), QString("necode"));
    QCOMPARE(m_criticalLines.size(), 1);
    const QString line = m_criticalLines.first();
    QVERIFY2(line.startsWith("zv_log $$3$$ \"") && line.contains("refused"), qPrintable(line));
}

// The good case that the failure tests build on: order 5001 with oct id 1001 gives room_1001, and
// the signal's record and the wrapper's stored one must agree.
void TestWebApi::joinStoresTheRecordOfDataData() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    wrapper.joinRoom("5001", "1001");
    QVERIFY(joined.wait(kReplyLimitMs));
    // One call gives one signal; a second one for the same reply would show here.
    QCOMPARE(joined.size(), 1);
    QCOMPARE(joined.at(0).at(0).toString(), QString());
    const QJsonObject record = joined.at(0).at(1).toJsonObject();
    QCOMPARE(record.value("room_id").toString(), QString("room_1001"));
    QCOMPARE(wrapper.roomId(), QString("room_1001"));
    QCOMPARE(wrapper.octId(), QString("1001"));
    QVERIFY(wrapper.needComment());
    QVERIFY(!wrapper.isSupportRoom());
    QVERIFY(wrapper.privatePart()->roomInfo().isValid());
}

// An empty fault object means that nothing is injected: the ended lesson fails by the demo
// school's own data. A body that is not JSON is expected to give the same text as a refused
// connection.
void TestWebApi::joinFailuresKeepTheRecord_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << QJsonObject{{"call", "room/join"}, {"mode", "refuse"}} << "5003"
                             << "necode";
    QTest::newRow("not JSON") << QJsonObject{{"call", "room/join"}, {"mode", "notjson"}} << "5003"
                              << "necode";
    QTest::newRow("server failure") << QJsonObject{{"call", "room/join"}, {"mode", "status"}, {"error", "room busy"}}
                                    << "5003"
                                    << "room busy";
    // With a null error in the reply there is no server text to pass on, so the signal is expected
    // to carry the plain word error.
    QTest::newRow("failure without error")
        << QJsonObject{{"call", "room/join"}, {"mode", "status"}, {"error", QJsonValue::Null}} << "5003"
        << "error";
    QTest::newRow("ended lesson") << QJsonObject() << "5004"
                                  << "this lesson has ended";
}

// Joins a good room first and then fails a second join, so there is a stored record that the
// failure could wrongly clear or overwrite.
void TestWebApi::joinFailuresKeepTheRecord() {
    QFETCH(QJsonObject, fault);
    QFETCH(QString, order);
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    wrapper.joinRoom("5001", "1001");
    QVERIFY(joined.wait(kReplyLimitMs));
    QCOMPARE(wrapper.roomId(), QString("room_1001"));
    // Injected only after the first join has succeeded, otherwise that join would meet the fault.
    if (!fault.isEmpty()) QVERIFY(m_server.webFault(fault));
    // The demo orders and their oct ids differ by 4000: 5003 goes with 1003 and 5004 with 1004.
    wrapper.joinRoom(order, QString::number(order.toInt() - 4000));
    QVERIFY(joined.wait(kReplyLimitMs));
    QCOMPARE(joined.size(), 2);
    // Index 1 is the second join, since the spy still holds the first one. QTEST compares with the
    // error column of the current row.
    QTEST(joined.at(1).at(0).toString(), "error");
    QVERIFY(joined.at(1).at(1).toJsonObject().isEmpty());
    QCOMPARE(wrapper.roomId(), QString("room_1001"));
    QCOMPARE(wrapper.octId(), QString("1001"));
}

// Two joins overlap and the replies come back in reverse order: each must give its own signal with
// its own record.
void TestWebApi::twoJoinsInFlightAreEachSignalled() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    // The count of 1 limits the delay to a single request, so the second join is answered straight
    // away.
    QVERIFY(m_server.webFault({{"call", "room/join"}, {"mode", "delay"}, {"delay_ms", 1500}, {"count", 1}}));
    const int before = m_server.journalCount("room/join");
    wrapper.joinRoom("5003", "1003");  // held by the server
    // The first request must be at the server before the second is sent; otherwise the second
    // could arrive first and take the only delay.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("room/join") > before, kReplyLimitMs);
    wrapper.joinRoom("5001", "1001");
    QTRY_COMPARE_WITH_TIMEOUT(joined.size(), 2, kReplyLimitMs);
    // Signals follow the order of the replies: the undelayed 1001 comes first and the held 1003
    // second.
    QCOMPARE(joined.at(0).at(1).toJsonObject().value("oct_id").toString(), QString("1001"));
    QCOMPARE(joined.at(1).at(1).toJsonObject().value("oct_id").toString(), QString("1003"));
    // The stored record is that of the reply that came last, not of the join that was called last.
    QCOMPARE(wrapper.octId(), QString("1003"));
}

// The plain case without fallback: an empty error and a map with both groups of orders, of which
// order_order must not be empty.
void TestWebApi::orderListOnTheMainHost() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy ready(&wrapper, &ApiWrapper::orderListReady);
    wrapper.queryOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(ready.at(0).at(0).toString(), QString());
    const QVariantMap data = ready.at(0).at(1).toMap();
    QVERIFY(data.contains("order_order"));
    QVERIFY(data.contains("free_order"));
    QVERIFY(data.value("order_order").toMap().size() > 0);
}

// The main host refuses the connection, or announces more body than it sends before it closes, at
// once or a little later (`answer` empty: nothing listens on the main host's port).
void TestWebApi::orderListFallsBackOnceToTheBackup_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("closeAfterMs");
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    QTest::newRow("refused") << QByteArray() << 0;
    QTest::newRow("no byte of the body") << head + "Content-Length: 1\r\n\r\n" << 0;
    // Promises 50 bytes but sends 9, so the close leaves the body 41 bytes short. Despite the 200
    // status, the client must treat this as a network failure.
    QTest::newRow("part of the body") << head + "Content-Length: 50\r\n\r\n{\"code\":0" << 0;
    QTest::newRow("no byte, closed later") << head + "Content-Length: 1\r\n\r\n" << 300;
    QTest::newRow("part, closed later") << head + "Content-Length: 50\r\n\r\n{\"code\":0" << 300;
}

// Breaks the main host in the way the row describes, expects the list from the backup after one
// extra request, then repairs the main host and expects the next call to use it.
void TestWebApi::orderListFallsBackOnceToTheBackup() {
    QFETCH(QByteArray, answer);
    QFETCH(int, closeAfterMs);
    QTcpServer cutShort;
    int mainPort = LocalWebServer::closedPort();
    if (!answer.isEmpty()) {
        // Without a port argument the system picks a free one, which is read back for the main
        // host's address.
        QVERIFY(cutShort.listen(QHostAddress::LocalHost));
        mainPort = cutShort.serverPort();
        // The answer and the delay are captured by value, because the inner lambdas run later from
        // the event loop.
        connect(&cutShort, &QTcpServer::newConnection, &cutShort, [&cutShort, answer, closeAfterMs]() {
            QTcpSocket* socket = cutShort.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, closeAfterMs]() {
                // The blank line ends the request's headers; a chunk without it gets no answer.
                if (!socket->readAll().contains("\r\n\r\n")) return;
                socket->write(answer);
                socket->flush();
                // Even a delay of 0 closes only after control is back in the event loop. With the
                // socket as context, the timer does nothing if the socket has gone by then.
                QTimer::singleShot(closeAfterMs, socket, [socket]() { socket->disconnectFromHost(); });
            });
        });
    }
    // Only the main address changes; the backup keeps the one that init() configured.
    setServer(ServerConfig::kApiUrl, QString("http://127.0.0.1:%1").arg(mainPort));
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QSignalSpy ready(&wrapper, &ApiWrapper::orderListReady);
    // Journal counts add up over the whole run, so the test compares differences and not absolute
    // numbers.
    const int backupBefore = m_server.journalCount("backup/client/order_list");
    wrapper.queryOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(ready.at(0).at(0).toString(), QString());
    QVERIFY(ready.at(0).at(1).toMap().contains("order_order"));
    QCOMPARE(m_server.journalCount("backup/client/order_list"), backupBefore + 1);
    // The failed main host leaves one critical line and the successful backup none.
    QCOMPARE(m_criticalLines.size(), 1);
    // The next call starts on the main host again.
    QCOMPARE(wrapper.privatePart()->orders().orderListHost(), 0);
    // Points the main address at the working server again, so that the second query can succeed
    // there and be counted.
    m_server.configureClient();
    const int mainBefore = m_server.journalCount("client/order_list");
    wrapper.queryOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(ready.size(), 2);
    QCOMPARE(m_server.journalCount("client/order_list"), mainBefore + 1);
    // Unchanged since the first query: the second one did not touch the backup.
    QCOMPARE(m_server.journalCount("backup/client/order_list"), backupBefore + 1);
}

// The journal and the faults name the two hosts apart by the backup/ prefix, so each can be made
// to fail separately.
void TestWebApi::orderListWithBothHostsDown() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QVERIFY(m_server.webFault({{"call", "client/order_list"}, {"mode", "refuse"}}));
    QVERIFY(m_server.webFault({{"call", "backup/client/order_list"}, {"mode", "refuse"}}));
    QSignalSpy ready(&wrapper, &ApiWrapper::orderListReady);
    wrapper.queryOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    // The failure on the main host is not signalled by itself; the caller hears once, after the
    // backup has failed too.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QString("necode"));
    QVERIFY(!ready.at(0).at(1).isValid());
    // One line per failed host: two in all, which also shows that neither was tried twice.
    QCOMPARE(m_criticalLines.size(), 2);
    QCOMPARE(wrapper.privatePart()->orders().orderListHost(), 0);
}

// A well-formed reply that reports a failure is still an answer from the server, so its text goes
// to the caller and the backup is left alone, unlike after a network error.
void TestWebApi::orderListEnvelopeFailureIsNotRetried() {
    ApiWrapper wrapper;
    logIn(wrapper, m_student1);
    QVERIFY(m_server.webFault({{"call", "client/order_list"}, {"mode", "status"}, {"error", "try later"}}));
    const int backupBefore = m_server.journalCount("backup/client/order_list");
    QSignalSpy ready(&wrapper, &ApiWrapper::orderListReady);
    wrapper.queryOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    QCOMPARE(ready.at(0).at(0).toString(), QString("try later"));
    QVERIFY(!ready.at(0).at(1).isValid());
    QCOMPARE(m_server.journalCount("backup/client/order_list"), backupBefore);
}

void TestWebApi::silentServerEndsAtTheTransferTimeOut() {
    ApiWrapper wrapper(nullptr, shortTransferTimeout());
    logIn(wrapper, m_student1);
    QVERIFY(m_server.webFault({{"call", "room/join"}, {"mode", "silence"}}));
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    QElapsedTimer clock;
    clock.start();
    wrapper.joinRoom("5001", "1001");
    QVERIFY(joined.wait(kReplyLimitMs));
    // The lower bound is 1000 * 94 / 100 = 940 ms: an earlier end would mean that something other
    // than the time-out stopped the call.
    QVERIFY(clock.elapsed() >= kShortTransferTimeoutMs * 94 / 100);
    QCOMPARE(joined.at(0).at(0).toString(), QString("necode"));
    QCOMPARE(m_criticalLines.size(), 1);
}

// The 30 s of the product are checked as the default (and on each request in TestFrame).
void TestWebApi::silentServerEndsTheReplyAtTheTransferTimeOut() {
    QCOMPARE(ApiWrapper::Timings().transferTimeoutMs, 30000);
    ApiWrapper wrapper(nullptr, shortTransferTimeout());
    logIn(wrapper, m_student1);
    QVERIFY(m_server.webFault({{"call", "client/order_list"}, {"mode", "silence"}}));
    QVERIFY(m_server.webFault({{"call", "backup/client/order_list"}, {"mode", "refuse"}}));
    ApiWrapperPrivate* d = wrapper.privatePart();
    // The request is built and sent by hand instead of through queryOrderList(), so the test sees
    // the bare network reply without the fallback to a second host.
    const QByteArray query = d->getV2Params({{"act", "client"}, {"method", "order_list"}}, true);
    QElapsedTimer clock;
    clock.start();
    // The reply ends with a network error instead of never coming.
    const ApiWrapperPrivate::Reply reply = replyOf(d, d->manager()->get(d->generateV2Request(query)));
    QVERIFY(reply.networkError);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= kShortTransferTimeoutMs * 94 / 100,
             qPrintable(QString("%1 ms: %2").arg(clock.elapsed()).arg(reply.errorText)));
    // Only guards against a reply that hangs: 1000 + 30000 gives an upper limit of 31 s, wide
    // enough for a slow machine.
    QVERIFY(clock.elapsed() < kShortTransferTimeoutMs + kReplyLimitMs);
}

// Signs on inside the test so that a password, a new session and signed requests all pass through
// the client while the log is being written, then searches the file for each of them.
void TestWebApi::logsHoldNoSecrets() {
    ApiWrapper wrapper;
    const QJsonObject reply = signOn(wrapper.privatePart(), "teacher1", "orvaneTeach1");
    logIn(wrapper, reply);
    QSignalSpy joined(&wrapper, &ApiWrapper::roomJoinResult);
    QSignalSpy ready(&wrapper, &ApiWrapper::orderListReady);
    wrapper.joinRoom("5001", "1001");
    wrapper.queryOrderList();
    QVERIFY(joined.wait(kReplyLimitMs));
    // Both calls are in flight and the list may arrive while the join is awaited. Checking the
    // spy's size also accepts a signal that has already come, where ready.wait() would wait for
    // another.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kReplyLimitMs);
    QCOMPARE(joined.at(0).at(0).toString(), QString());
    // Lines still held in memory must reach the file before it is read back.
    ZvLog::instance()->flush();
    const QString log = readAll(ZvLog::instance()->mainLogPath());
    // These two checks prove that the calls were logged; on an empty or unreadable log the
    // negative checks below would pass without meaning anything.
    QVERIFY(log.contains("RoomJoin request"));
    QVERIFY(log.contains("callClientOrderList request"));
    const QString session = reply.value("user_session").toString();
    QVERIFY(!session.isEmpty());
    QVERIFY(!log.contains(session));
    QVERIFY(!log.contains(m_student1.value("user_session").toString()));
    QVERIFY(!log.contains(ServerConfig::kDefaultSigningSalt));
    QVERIFY(!log.contains("orvaneTeach1"));
    // The signature differs from request to request, so it is searched for by its form: encode=
    // followed by 32 lower-case hex digits.
    QVERIFY(!log.contains(QRegularExpression("encode=[0-9a-f]{32}")));
}

// The test folders are set up before the application and the log, and the program ends with 1 if
// they are not usable. The log is installed before the tests, whose recordingHandler() writes to
// it directly.
int main(int argc, char** argv) {
    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QCoreApplication app(argc, argv);
    // The client log as a run writes it, so the test can read what reached the file.
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(ZvLog::clientLogFolder());
    TestWebApi tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_webapi.moc"
