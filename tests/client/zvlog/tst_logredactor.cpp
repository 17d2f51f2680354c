/*
 * Passes log texts through LogRedactor and compares the result with the expected masked text. Two
 * kinds of secret are covered: values recognised by the key or scheme before them, and values
 * registered in advance that are masked wherever they appear. The registered ones are shared by
 * the whole process, so they are cleared after each test.
 */
#include <QtTest>

#include "clienttestmain.h"
#include "zvlog/logredactor.h"
#include "zvlogtests.h"

class TestLogRedactor : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test, a failed one included, so no registered value can mask
    // text in the next test.
    void cleanup() { LogRedactor::clearSecrets(); }
    void masksKeyedSecrets_data();
    void masksKeyedSecrets();
    void masksRegisteredSecretsAnywhere();
    void ignoresShortRegisteredSecrets();
    void aLogInReplacesThePreviousSecrets();
};

// The rules themselves are the library's one table (its redaction test holds the full case table);
// these rows show that client lines go through it, text outside ASCII included.
void TestLogRedactor::masksKeyedSecrets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const QString& text, const QString& expected) {
        QTest::newRow(name) << text << expected;
    };
    row("json string", R"({"session_token":"t0k3n-A","uid":7})", R"({"session_token":"***","uid":7})");
    // The inner object is a string within JSON, so its quotes carry backslashes. Only the value
    // changes, and the outer text must remain valid JSON.
    row("nested json", R"({"data":"{\"organization_cipher\":\"c1ph3r\",\"n\":1}"})",
        R"({"data":"{\"organization_cipher\":\"***\",\"n\":1}"})");
    // Qt's debug stream quotes strings and puts spaces between them; the string right after the
    // key is masked, the one after that is not.
    row("debug stream", R"("app_key" "k-123" "next")", R"("app_key" "***" "next")");
    row("object-store key", R"({"AccessKeySecret":"xyz","AccessKeyId":"id1"})",
        R"({"AccessKeySecret":"***","AccessKeyId":"***"})");
    row("authorization", "Authorization: OSS id1:c2lnbmF0dXJl", "Authorization: ***");
    row("bearer", "header Bearer abc.def-ghi= sent", "header Bearer *** sent");
    row("rtmp key", "rtmp_key=live_9f8e7d", "rtmp_key=***");
    // Only the secret parameters change: user_type sits between two of them and keeps its value,
    // so masking has to stop at the "&".
    row("web API query", "act=room&user_session=s3ss10n&user_type=2&encode=0123abcd",
        "act=room&user_session=***&user_type=2&encode=***");
    row("text outside ASCII", QString::fromUtf8("Schüler 李 ticket=ST-1 wählt"),
        QString::fromUtf8("Schüler 李 ticket=*** wählt"));
    row("plain text", QString::fromUtf8("no secrets here: 42 – ü"), QString::fromUtf8("no secrets here: 42 – ü"));
}

void TestLogRedactor::masksKeyedSecrets() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LogRedactor::redact(text), expected);
}

void TestLogRedactor::masksRegisteredSecretsAnywhere() {
    // The first secret is the beginning of the second. Replacing the shorter one first would turn
    // the longer into "***-long" and leave its end readable.
    LogRedactor::addSecret("sess-1234567890");
    LogRedactor::addSecret("sess-1234567890-long");
    QCOMPARE(LogRedactor::redact("user sess-1234567890 joined, then sess-1234567890-long"),
             QString("user *** joined, then ***"));
    LogRedactor::removeSecret("sess-1234567890");
    // The longer secret is still registered, but the text holds only its first part, so nothing is
    // masked.
    QCOMPARE(LogRedactor::redact("user sess-1234567890"), QString("user sess-1234567890"));
}

void TestLogRedactor::ignoresShortRegisteredSecrets() {
    // Three characters are too few to register: masking them everywhere would damage ordinary
    // text.
    LogRedactor::addSecret("abc");
    QCOMPARE(LogRedactor::redact("abc abc"), QString("abc abc"));
}

void TestLogRedactor::aLogInReplacesThePreviousSecrets() {
    LogRedactor::addSecret("first-login-token");
    LogRedactor::startLogIn();
    LogRedactor::addSecret("second-login-token");
    // Starting a log-in drops the values registered before it, so only the newer token is masked.
    QCOMPARE(LogRedactor::redact("first-login-token second-login-token"), QString("first-login-token ***"));
}

int runLogRedactorTests(int argc, char** argv) {
    TestLogRedactor tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_logredactor.moc"
