// Each room join through the signalling bridge gets exactly one loginRoomResult, whether the library
// refuses it by itself, the server refuses it, its transfers fail every time, or it succeeds; the
// real SDK against the local signalling server.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "Sdk/zvsignalsdk.h"
#include "clienttestmain.h"
#include "localwebserver.h"
#include "signaltestlogin.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kWaitMs = 30000;
const QString kTeacher = "teacher1";
// Held joins time out after 1 s here (longer under the sanitizers' ZV_TEST_TIME_SCALE); one answered
// at once is far within it on a loaded machine.
std::string joinTimings() {
    const int scale = qMax(1, qEnvironmentVariableIntValue("ZV_TEST_TIME_SCALE"));
    return std::string(kShortSignalTimings) + ",roomCallTimeoutMs=" + std::to_string(1000 * scale);
}

}  // namespace

class RoomJoinTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingOnly};
    SignalTestLogin self{kTeacher, 1};

    ZvSignalWrapper* bridge() const { return ZvSignalWrapper::instance(); }
    void join() {
        bridge()->joinRoom(
            {{"nickname", "Teacher"}, {"userId", kTeacher}, {"role", 1}, {"roomId", "room77"}, {"roomName", "1"}});
    }
    // The fault rule for the next joins of this member.
    void faultJoins(const QString& mode, int count) {
        QJsonObject rule{{"user_id", kTeacher}, {"mode", mode}, {"path", "room/user/add.do"}, {"count", count}};
        if (mode == "errorcode") rule.insert("errorcode", 1);
        QVERIFY(server.post("/admin/fault", rule).contains("rule"));
    }

private slots:
    void initTestCase() {
        QVERIFY(zuva::ZvSignalSdk::configureTimings(joinTimings()));
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
        SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    }

    void everyJoinGetsOneResult() {
        QSignalSpy results(bridge(), &ZvSignalWrapper::loginRoomResult);
        // The n-th result so far, once it is there: its text holds `part`, or is empty.
        auto expect = [&](int n, bool success, const QString& part) {
            QTRY_VERIFY_WITH_TIMEOUT(results.count() >= n, kWaitMs);
            const QVariantList result = results.at(n - 1);
            QCOMPARE(result.value(0).toBool(), success);
            const QString text = result.value(1).toString();
            QVERIFY2(part.isEmpty() ? text.isEmpty() : text.contains(part), qPrintable(text));
        };

        // Before any session the library refuses the join by itself.
        join();
        expect(1, false, "UserManager: please first connect");
        QCOMPARE(results.count(), 1);

        QSignalSpy login(bridge(), &ZvSignalWrapper::loginResult);
        bridge()->login(&self);
        QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kWaitMs);
        QCOMPARE(login.at(0).value(0).toBool(), true);

        join();
        expect(2, true, "");
        // Already in the room: refused by the library again.
        join();
        expect(3, false, "UserManager: isLoined");
        bridge()->leaveRoom();

        // The server refuses: its report comes before the receipt's.
        faultJoins("errorcode", 1);
        join();
        expect(4, false, "UserManager:join room failed");
        // Every transfer fails: the receipt's report comes before the library's.
        faultJoins("noreply", 5);
        join();
        expect(5, false, "room/user/add.do");

        // The doubles of the results above would have been posted before this join was even sent.
        join();
        expect(6, true, "");
        QCOMPARE(results.count(), 6);
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, RoomJoinTest>(argc, argv); }

#include "tst_roomjoin.moc"
