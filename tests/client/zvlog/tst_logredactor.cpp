#include <QtTest>

#include "zvlog/logredactor.h"
#include "zvlogtests.h"

class TestLogRedactor : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { LogRedactor::clearSecrets(); }
    void masksKeyedSecrets_data();
    void masksKeyedSecrets();
    void masksRegisteredSecretsAnywhere();
    void ignoresShortRegisteredSecrets();
};

void TestLogRedactor::masksKeyedSecrets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const QString& text, const QString& expected) {
        QTest::newRow(name) << text << expected;
    };
    row("json string", R"({"session_token":"t0k3n-A","uid":7})", R"({"session_token":"***","uid":7})");
    row("json spaced", R"({"password" : "hunter2"})", R"({"password" : "***"})");
    row("json number", R"({"app_key":123456,"n":1})", R"({"app_key":***,"n":1})");
    row("json array", R"({"other_than_session_ids":["a1","b2"]})", R"({"other_than_session_ids":[***]})");
    row("nested json", R"({"data":"{\"organization_cipher\":\"c1ph3r\",\"n\":1}"})",
        R"({"data":"{\"organization_cipher\":\"***\",\"n\":1}"})");
    row("twice nested", R"({"a":"{\"b\":\"{\\\"token\\\":\\\"deep\\\"}\"}"})",
        R"({"a":"{\"b\":\"{\\\"token\\\":\\\"***\\\"}\"}"})");
    row("query", "GET /v1/room?user=3&token=abc123&x=1", "GET /v1/room?user=3&token=***&x=1");
    row("key colon", "login password: hunter2, retry", "login password: ***, retry");
    row("debug stream", R"("app_key" "k-123" "next")", R"("app_key" "***" "next")");
    row("object-store key", R"({"AccessKeySecret":"xyz","AccessKeyId":"id1"})",
        R"({"AccessKeySecret":"***","AccessKeyId":"***"})");
    row("authorization", "Authorization: OSS id1:c2lnbmF0dXJl", "Authorization: ***");
    row("bearer", "header Bearer abc.def-ghi= sent", "header Bearer *** sent");
    row("rtmp key", "rtmp_key=live_9f8e7d", "rtmp_key=***");
    row("web API query", "act=room&user_session=s3ss10n&user_type=2&encode=0123abcd",
        "act=room&user_session=***&user_type=2&encode=***");
    row("sign-on cookie", "sso_channel=client&sso_cookie=0f1e2d3c", "sso_channel=client&sso_cookie=***");
    row("session in a reply", R"({"user_session":"s3ss10n","user_type":"2"})",
        R"({"user_session":"***","user_type":"2"})");
    row("password form", "account=teacher1&password=b3JhbmdlcyE=", "account=teacher1&password=***");
    row("empty value kept", R"({"token":""})", R"({"token":""})");
    row("cut-off value", R"({"session_token":"abcdef)", R"({"session_token":"***)");
    row("plain text", "no secrets here: 42", "no secrets here: 42");
    row("word without value", "the token expired", "the token expired");
    row("object value left to its keys", R"({"token":{"a":1}})", R"({"token":{"a":1}})");
}

void TestLogRedactor::masksKeyedSecrets() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LogRedactor::redact(text), expected);
}

void TestLogRedactor::masksRegisteredSecretsAnywhere() {
    LogRedactor::addSecret("sess-1234567890");
    LogRedactor::addSecret("sess-1234567890-long");
    QCOMPARE(LogRedactor::redact("user sess-1234567890 joined, then sess-1234567890-long"),
             QString("user *** joined, then ***"));
    LogRedactor::removeSecret("sess-1234567890");
    QCOMPARE(LogRedactor::redact("user sess-1234567890"), QString("user sess-1234567890"));
}

void TestLogRedactor::ignoresShortRegisteredSecrets() {
    LogRedactor::addSecret("abc");
    QCOMPARE(LogRedactor::redact("abc abc"), QString("abc abc"));
}

int runLogRedactorTests(int argc, char** argv) {
    TestLogRedactor tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_logredactor.moc"
