// The log-in coordinator against the local web and signalling services: web log-in through sign-on,
// then the signalling log-in, seen through the server's admin API.
#include <QCoreApplication>
#include <QJsonArray>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "login/loginmanager.h"
#include "wapper/apiwrapper.h"
#include "wapper/zvsignalwrapper.h"

namespace {

// Generous bound for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;

}  // namespace

class TestLoginManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // In this order: the coordinator and the web API client are process-wide.
    void roomLoginBeforeAnyJoin();
    void wrongPasswordGivesOneFailureAndNoSession();
    void demoAccountLogsInWhileTheSupportRoleIsSilent();
    void roomLoginAfterAJoin();
    void laterOutcomesOfAnAnsweredAttemptAreNotPassedOn();
    void sessionOffReachesKickOff();

private:
    // The account names of the signalling sessions the server holds.
    QStringList sessionUsers() const;

    LocalWebServer m_server;
};

void TestLoginManager::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    MOption::instance()->setOption(m_server.selectUrl(), ServerConfig::kSignalSelectUrl, ServerConfig::kGroup);
}

void TestLoginManager::cleanupTestCase() { m_server.stop(); }

void TestLoginManager::cleanup() { m_server.clearWebFaults(); }

QStringList TestLoginManager::sessionUsers() const {
    QStringList users;
    for (const QJsonValue& session : m_server.get("/admin/sessions").value("sessions").toArray()) {
        users << session.toObject().value("user_id").toString();
    }
    return users;
}

void TestLoginManager::roomLoginBeforeAnyJoin() {
    const QVariantMap info = LoginManager::roomJoinInfo();
    QCOMPARE(info.keys(), QStringList({"nickname", "role", "roomId", "roomName", "userId"}));
    QCOMPARE(info.value("roomId").toString(), QString());
    QCOMPARE(info.value("roomName").toString(), QString("1"));
}

void TestLoginManager::wrongPasswordGivesOneFailureAndNoSession() {
    QSignalSpy result(LoginManager::instance(), &LoginManager::loginResult);
    LoginManager::instance()->userLogin("student2", "not-the-password");
    QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, kReplyLimitMs);
    QCOMPARE(result.at(0).at(0).toBool(), false);
    QVERIFY(!result.at(0).at(1).toString().isEmpty());
    QVERIFY(!sessionUsers().contains("student2"));
    QCOMPARE(m_server.journalCount("room/is_admin"), 0);
}

void TestLoginManager::demoAccountLogsInWhileTheSupportRoleIsSilent() {
    QVERIFY(m_server.webFault({{"call", "room/is_admin"}, {"mode", "silence"}}));
    QSignalSpy result(LoginManager::instance(), &LoginManager::loginResult);
    LoginManager::instance()->userLogin("teacher1", "orvaneTeach1");
    QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, kReplyLimitMs);
    QCOMPARE(result.at(0).at(0).toBool(), true);
    QCOMPARE(result.at(0).at(1).toString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(sessionUsers().contains("teacher1"), kReplyLimitMs);
    QCOMPARE(m_server.journalCount("room/is_admin"), 1);
}

void TestLoginManager::roomLoginAfterAJoin() {
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    ApiWrapper::instance()->joinRoom("5001", "1001");
    QTRY_COMPARE_WITH_TIMEOUT(joined.size(), 1, kReplyLimitMs);
    QCOMPARE(joined.at(0).at(0).toString(), QString());
    const QVariantMap expected = {
        {"nickname", "Li Ming"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", "room_1001"}, {"roomName", "1001"}};
    QCOMPARE(LoginManager::roomJoinInfo(), expected);
    QSignalSpy entered(LoginManager::instance(), &LoginManager::loginRoomResult);
    LoginManager::instance()->roomLogin();
    QTRY_COMPARE_WITH_TIMEOUT(entered.size(), 1, kReplyLimitMs);
    QCOMPARE(entered.at(0).at(0).toBool(), true);
}

void TestLoginManager::laterOutcomesOfAnAnsweredAttemptAreNotPassedOn() {
    // The attempt of the test before has been answered with success. A session lost later, and a
    // second failure report of the same attempt, reach the signalling bridge's loginResult as the
    // session's end does; the coordinator passes neither on.
    QSignalSpy result(LoginManager::instance(), &LoginManager::loginResult);
    emit ZvSignalWrapper::instance()->loginResult(false, "session lost");
    emit ZvSignalWrapper::instance()->loginResult(false, "session lost");
    QCoreApplication::processEvents();
    QCOMPARE(result.size(), 0);
    // A failed attempt is answered once, even when a failure report follows.
    LoginManager::instance()->userLogin("student2", "not-the-password");
    QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, kReplyLimitMs);
    emit ZvSignalWrapper::instance()->loginResult(false, "a second report");
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).at(0).toBool(), false);
}

void TestLoginManager::sessionOffReachesKickOff() {
    QSignalSpy kicked(LoginManager::instance(), &LoginManager::kickOff);
    const QJsonObject answer = m_server.post("/admin/fault", {{"user_id", "teacher1"}, {"mode", "off"}});
    QCOMPARE(answer.value("errorcode").toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(kicked.size(), 1, kReplyLimitMs);
}

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, TestLoginManager>(argc, argv); }

#include "tst_loginmanager.moc"
