/*
 * Checks what LoginInfo reports about a user, first with nothing set and then after a JSON reply
 * passed to setApiInfo. Two data tables drive the role and name tests, and each row gets a fresh
 * LoginInfo, so no reply carries over to the next. The last test goes through LogRedactor, whose
 * secrets are static and outlive the LoginInfo that supplied them.
 */
#include <QJsonObject>
#include <QtTest>

#include "clienttestmain.h"
#include "login/logininfo.h"
#include "zvlog/logredactor.h"

class TestLoginInfo : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test and data row, so a session or token registered by one cannot mask text
    // in another.
    void cleanup() { LogRedactor::clearSecrets(); }
    void emptyBeforeLogIn();
    void roles_data();
    void roles();
    void names_data();
    void names();
    void sessionAndTokenAreMaskedInLogs();
};

// Without a reply the name falls back to "anonymous" while the other texts stay empty, and an
// empty user type belongs to no role.
void TestLoginInfo::emptyBeforeLogIn() {
    const LoginInfo info;
    QCOMPARE(info.username(), QString("anonymous"));
    QVERIFY(info.avatar().isEmpty());
    QVERIFY(info.userSession().isEmpty());
    QVERIFY(info.userType().isEmpty());
    QVERIFY(!info.isTeacher());
    QVERIFY(!info.isStudent());
    QVERIFY(!info.isSupportRole());
    QVERIFY(info.updateInfo().isNull());
}

void TestLoginInfo::roles_data() {
    QTest::addColumn<QJsonValue>("userType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<bool>("student");
    QTest::newRow("1") << QJsonValue("1") << "1" << true << false;
    QTest::newRow("11") << QJsonValue("11") << "11" << true << false;
    QTest::newRow("2") << QJsonValue("2") << "2" << false << true;
    QTest::newRow("12") << QJsonValue("12") << "12" << false << true;
    QTest::newRow("3") << QJsonValue("3") << "3" << false << false;
    // Only JSON text counts as a user type: the number 1 reads as empty and gives no role,
    // although the text "1" means teacher.
    QTest::newRow("number 1") << QJsonValue(1) << "" << false << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "" << false << false;
}

void TestLoginInfo::roles() {
    QFETCH(QJsonValue, userType);
    QFETCH(QString, text);
    QFETCH(bool, teacher);
    QFETCH(bool, student);
    LoginInfo info;
    QJsonObject reply;
    // Undefined stands for a reply without the key, so nothing is inserted for that row.
    if (!userType.isUndefined()) reply.insert("user_type", userType);
    info.setApiInfo(reply);
    QCOMPARE(info.userType(), text);
    QCOMPARE(info.isTeacher(), teacher);
    QCOMPARE(info.isStudent(), student);
}

void TestLoginInfo::names_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatar");
    QTest::newRow("teacher") << QJsonObject{{"teacher_name", "Li Ming"}, {"teacher_pic", "t.png"}} << "Li Ming"
                             << "t.png";
    QTest::newRow("student") << QJsonObject{{"student_name", "Wang Fang"}, {"student_pic", "s.png"}} << "Wang Fang"
                             << "s.png";
    QTest::newRow("both: teacher first")
        << QJsonObject{{"teacher_name", "T"}, {"student_name", "S"}, {"teacher_pic", "t"}, {"student_pic", "s"}} << "T"
        << "t";
    // The presence of the teacher keys decides, not their content: the empty teacher name gives
    // "anonymous" and the empty picture stays empty, without falling back to "S" and "s".
    QTest::newRow("empty teacher beside student")
        << QJsonObject{{"teacher_name", ""}, {"student_name", "S"}, {"teacher_pic", ""}, {"student_pic", "s"}}
        << "anonymous"
        << "";
    QTest::newRow("name not text") << QJsonObject{{"teacher_name", 5}} << "anonymous"
                                   << "";
    QTest::newRow("none") << QJsonObject{} << "anonymous"
                          << "";
}

void TestLoginInfo::names() {
    QFETCH(QJsonObject, reply);
    QFETCH(QString, name);
    QFETCH(QString, avatar);
    LoginInfo info;
    info.setApiInfo(reply);
    QCOMPARE(info.username(), name);
    QCOMPARE(info.avatar(), avatar);
}

void TestLoginInfo::sessionAndTokenAreMaskedInLogs() {
    LoginInfo info;
    info.setToken("0123456789abcdef0123456789abcdef");
    info.setApiInfo(QJsonObject{{"user_session", "sess-5f3c2a19"}, {"user_type", "2"}});
    QCOMPARE(info.userSession(), QString("sess-5f3c2a19"));
    // Neither value is registered here by hand; setToken and setApiInfo must have done it for both
    // to come out as ***.
    QCOMPARE(LogRedactor::redact("joined with sess-5f3c2a19 and 0123456789abcdef0123456789abcdef"),
             QString("joined with *** and ***"));
}

ZV_QTEST_GUILESS_MAIN(TestLoginInfo)
#include "tst_logininfo.moc"
