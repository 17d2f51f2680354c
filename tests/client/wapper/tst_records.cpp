/*
 * Checks how the room and login records turn JSON from the API into plain values, and how
 * ApiWrapper passes them on. The tests put JSON straight into the records through privatePart()
 * and read the result from the record or from the wrapper's getters, without sending a request.
 * Much of it concerns fallbacks: missing or wrongly typed values must give fixed defaults such as
 * the lesson id "1". Each test creates its own record or wrapper, so nothing carries over except
 * the version option, which is set in the shared MOption.
 */
#include <QJsonObject>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/roominfo.h"
#include "wappertests.h"

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void emptyRoom();
    void roomFields_data();
    void roomFields();
    void roomRecordFlags();
    void facadeRoles_data();
    void facadeRoles();
    void loginRoleFromUserType_data();
    void loginRoleFromUserType();
    void clientVersionNumStripsThePrefix_data();
    void clientVersionNumStripsThePrefix();
    void tempOctIdDefaultsToOne();
    void facadeGettersReadTheRecords();
};

// A record that has received no data already answers with usable values: the lesson id is "1",
// while the room id stays empty. Comment and report count as still needed until an id shows
// otherwise.
void TestRecords::emptyRoom() {
    const RoomInfo room;
    QVERIFY(!room.isValid());
    QVERIFY(!room.isSupportRoom());
    QVERIFY(room.roomId().isEmpty());
    QCOMPARE(room.octId(), QString("1"));
    QVERIFY(room.needComment());
    QVERIFY(room.needReport());
}

void TestRecords::roomFields_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("roomId");
    QTest::addColumn<QString>("octId");
    QTest::addColumn<bool>("needComment");
    QTest::addColumn<bool>("needReport");
    QTest::newRow("text ids") << QJsonObject{{"room_id", "room_25"}, {"oct_id", "25"}} << "room_25"
                              << "25" << true << true;
    // Ids are taken from JSON text. A number is not converted: 7 gives an empty room id, and 25
    // gives the default "1", not "25".
    QTest::newRow("oct_id a number") << QJsonObject{{"room_id", 7}, {"oct_id", 25}} << ""
                                     << "1" << true << true;
    QTest::newRow("oct_id empty") << QJsonObject{{"oct_id", ""}} << ""
                                  << "1" << true << true;
    // An id of 0 means that no comment or report exists yet, so both are still needed, just as
    // when the keys are missing.
    QTest::newRow("flags 0") << QJsonObject{{"comment_id", 0}, {"teach_report_id", 0}} << ""
                             << "1" << true << true;
    QTest::newRow("flags set") << QJsonObject{{"comment_id", 12}, {"teach_report_id", 3}} << ""
                               << "1" << false << false;
    // Unlike the room and lesson ids, these two are read from text as well as from numbers: "12"
    // counts as present and "0" as missing.
    QTest::newRow("flags as text") << QJsonObject{{"comment_id", "12"}, {"teach_report_id", "0"}} << ""
                                   << "1" << false << true;
}

void TestRecords::roomFields() {
    QFETCH(QJsonObject, data);
    RoomInfo room;
    room.setApiData(data, false);
    // Receiving data makes the record valid, even where the row has no room id at all.
    QVERIFY(room.isValid());
    QTEST(room.roomId(), "roomId");
    QTEST(room.octId(), "octId");
    QTEST(room.needComment(), "needComment");
    QTEST(room.needReport(), "needReport");
}

void TestRecords::roomRecordFlags() {
    RoomInfo room;
    room.setApiData(QJsonObject{{"room_id", "T100"}}, true);
    QVERIFY(room.isSupportRoom());
    // The second call replaces the first completely: the support flag goes back to false and the
    // old room id does not survive.
    room.setApiData(QJsonObject{}, false);
    QVERIFY(room.isValid());  // never cleared
    QVERIFY(!room.isSupportRoom());
    QVERIFY(room.apiData().isEmpty());
}

// In an ordinary room the user type decides: "1" is a teacher, "12" a student, "3" neither. In a
// support room the type is ignored and the support role decides, so someone there is one or the
// other.
void TestRecords::facadeRoles_data() {
    QTest::addColumn<QString>("userType");
    QTest::addColumn<bool>("supportRoom");
    QTest::addColumn<bool>("supportRole");
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<bool>("student");
    QTest::newRow("teacher") << "1" << false << false << true << false;
    // The support role is set here but has no effect outside a support room.
    QTest::newRow("student") << "12" << false << true << false << true;
    QTest::newRow("neither") << "3" << false << false << false << false;
    QTest::newRow("support room, support role") << "2" << true << true << true << false;
    // Type "1" would be a teacher in an ordinary room; without the support role the same user is a
    // student in a support room.
    QTest::newRow("support room, no support role") << "1" << true << false << false << true;
}

void TestRecords::facadeRoles() {
    QFETCH(QString, userType);
    QFETCH(bool, supportRoom);
    QFETCH(bool, supportRole);
    ApiWrapper wrapper;
    ApiWrapperPrivate* d = wrapper.privatePart();
    d->loginInfo().setApiInfo(QJsonObject{{"user_type", userType}});
    d->loginInfo().setSupportRole(supportRole);
    d->roomInfo().setApiData(QJsonObject{{"room_id", "r"}}, supportRoom);
    QCOMPARE(wrapper.isSupportRoom(), supportRoom);
    QTEST(wrapper.isLoginAsTeacher(), "teacher");
    QTEST(wrapper.isLoginAsStudent(), "student");
}

void TestRecords::loginRoleFromUserType_data() {
    QTest::addColumn<QJsonValue>("userType");
    QTest::addColumn<int>("role");
    QTest::newRow("11") << QJsonValue("11") << 11;
    QTest::newRow("2") << QJsonValue("2") << 2;
    QTest::newRow("not a number") << QJsonValue("x") << 0;
    // The role is read from text, so the JSON number 1 gives 0, the same as text that is not a
    // number.
    QTest::newRow("JSON number") << QJsonValue(1) << 0;
}

void TestRecords::loginRoleFromUserType() {
    QFETCH(QJsonValue, userType);
    ApiWrapper wrapper;
    wrapper.privatePart()->loginInfo().setApiInfo(QJsonObject{{"user_type", userType}});
    QTEST(wrapper.loginRole(), "role");
}

void TestRecords::clientVersionNumStripsThePrefix_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("number");
    QTest::newRow("prefixed") << "orvane_client_5.0.3"
                              << "5.0.3";
    QTest::newRow("plain") << "5.0.3"
                           << "5.0.3";
    // The prefix is compared with its exact case. A version that does not match is returned whole,
    // not shortened.
    QTest::newRow("other case kept") << "Orvane_Client_5.0.3"
                                     << "Orvane_Client_5.0.3";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecords::clientVersionNumStripsThePrefix() {
    QFETCH(QString, version);
    MOption::instance()->setOption(version, "version", "version");
    ApiWrapper wrapper;
    // The full version stays available with its prefix; just clientVersionNum() removes it.
    QCOMPARE(wrapper.clientVersion(), version);
    QTEST(wrapper.clientVersionNum(), "number");
}

// Before the first call the value is empty. The default "1" is applied on setting: an empty id is
// stored as "1", any other as given.
void TestRecords::tempOctIdDefaultsToOne() {
    ApiWrapper wrapper;
    QVERIFY(wrapper.tempOctId().isEmpty());
    wrapper.setTempOctId("");
    QCOMPARE(wrapper.tempOctId(), QString("1"));
    wrapper.setTempOctId("1004");
    QCOMPARE(wrapper.tempOctId(), QString("1004"));
}

void TestRecords::facadeGettersReadTheRecords() {
    ApiWrapper wrapper;
    ApiWrapperPrivate* d = wrapper.privatePart();
    // Must come before the records are filled: it checks the name shown while no login data is
    // there.
    QCOMPARE(wrapper.loginName(), QString("anonymous"));
    d->loginInfo().setLoginName("student1");
    d->loginInfo().setApiInfo(QJsonObject{
        {"user_session", "sess-42424242"}, {"student_name", "Wang Fang"}, {"student_pic", "http://p/s.png"}});
    d->loginInfo().setUpdateInfo(QJsonObject{{"client_ver", "5.1.0"}});
    d->roomInfo().setApiData(QJsonObject{{"room_id", "room_1001"}, {"oct_id", "1001"}, {"comment_id", 4}}, false);
    QCOMPARE(wrapper.loginAccount(), QString("student1"));
    // The user id is the name used to log in, while loginName() gives the display name from the
    // API data.
    QCOMPARE(wrapper.userId(), QString("student1"));
    QCOMPARE(wrapper.loginName(), QString("Wang Fang"));
    QCOMPARE(wrapper.loginAvatar(), QString("http://p/s.png"));
    QCOMPARE(wrapper.UserSession(), QString("sess-42424242"));
    QCOMPARE(wrapper.UpdateInfo().toObject().value("client_ver").toString(), QString("5.1.0"));
    QCOMPARE(wrapper.roomId(), QString("room_1001"));
    QCOMPARE(wrapper.octId(), QString("1001"));
    // comment_id is 4, so no comment is needed; teach_report_id is missing, so the report still
    // is.
    QVERIFY(!wrapper.needComment());
    QVERIFY(wrapper.needReport());
    QVERIFY(!wrapper.isSupportRole());
}

int runRecordTests(int argc, char** argv) {
    TestRecords tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_records.moc"
