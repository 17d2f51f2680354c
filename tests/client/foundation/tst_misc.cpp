/*
 * Checks the client's helpers for reversible text coding, HMAC-SHA1, object store signatures, HTTP
 * dates and JSON. Most tests compare a helper's result with a fixed value or send a text through
 * both directions. The signature test with configured keys also works on the process-wide options
 * and swaps the Qt message handler, so it has to put the handler back and take the secret out
 * again. runMiscTests() runs the class from the program's main().
 */
#include <QRegularExpression>
#include <QtTest>

#include "clienttestmain.h"
#include "common/misc.h"
#include "common/moption.h"
#include "foundationtests.h"

namespace {

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList g_messages;

// While installed it replaces the normal output, so messages are kept here and not printed.
void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages.append(text); }

}  // namespace

class TestMisc : public QObject {
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void asciiRoundTrips_data();
    void asciiRoundTrips();
    void latin1RoundTrips();
    void textOutsideLatin1BecomesQuestionMarks();
    void decodingIsLenient_data();
    void decodingIsLenient();
    void decodingStopsAtAZeroByte();
    void hmacSha1MatchesPublishedVectors();
    void signatureOfAPicturePut();
    void signatureNeedsConfiguredKeys();
    void gmtIsAnHttpDate();
    void jsonBothWays();
};

void TestMisc::encodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("abc") << "abc"
                         << "MzYzMTM2MzIzNjMz";
    QTest::newRow("empty") << ""
                           << "";
}

// Checks both directions against a fixed text, so a change made to encoder and decoder alike is
// still noticed; a mere round trip would miss it.
void TestMisc::encodes() {
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(Misc::strToBase64(text), encoded);
    QCOMPARE(Misc::base64ToStr(encoded), text);
    // 16/3 characters per input character, rounded up to a multiple of 4.
    QCOMPARE(encoded.size(), (text.size() * 4 + 2) / 3 * 4);
}

// Each character takes four bytes before the Base64 step, so one character leaves a remainder of
// one byte and two leave a remainder of two. These rows cover both forms of padding.
void TestMisc::asciiRoundTrips_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("letters and digits") << "Passw0rd123";
    QTest::newRow("one character") << "x";
    QTest::newRow("two characters") << "xy";
    QTest::newRow("long") << QString("abcdefghijklmnopqrstuvwxyz0123456789").repeated(8);
    QTest::newRow("punctuation") << "a b!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
}

void TestMisc::asciiRoundTrips() {
    QFETCH(QString, text);
    QCOMPARE(Misc::base64ToStr(Misc::strToBase64(text)), text);
}

// The accented letters lie outside ASCII but each fits in one Latin-1 byte, so nothing is lost.
void TestMisc::latin1RoundTrips() {
    const QString text = QString::fromUtf8("Café über ñ");
    QCOMPARE(Misc::base64ToStr(Misc::strToBase64(text)), text);
}

// The loss happens while encoding: two Chinese characters become two question marks, and decoding
// cannot bring them back. Texts that differ only in such characters therefore encode alike.
void TestMisc::textOutsideLatin1BecomesQuestionMarks() {
    const QString password = QString::fromUtf8("密码a");
    QCOMPARE(Misc::strToBase64(password), Misc::strToBase64("??a"));
    QCOMPARE(Misc::base64ToStr(Misc::strToBase64(password)), QString("??a"));
}

void TestMisc::decodingIsLenient_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The encoded form of "abc" with an asterisk, an exclamation mark and a blank put in; they
    // must not shift the characters around them.
    QTest::newRow("invalid characters skipped") << "MzY*zMT!M2Mz IzNjMz"
                                                << "abc";
    QTest::newRow("only invalid characters") << "%%%%"
                                             << "";
    QTest::newRow("not doubly hexed") << "aGlq"
                                      << "";
}

void TestMisc::decodingIsLenient() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(Misc::base64ToStr(input), expected);
}

void TestMisc::decodingStopsAtAZeroByte() {
    // The zero is added as a QChar, because a zero inside a plain literal would end the text
    // early.
    const QString withZero = QString("ab") + QChar(0) + QString("cd");
    QCOMPARE(Misc::base64ToStr(Misc::strToBase64(withZero)), QString("ab"));
}

void TestMisc::hmacSha1MatchesPublishedVectors() {
    QCOMPARE(hmacSha1(QByteArray(20, '\x0b'), "Hi There"), QString("thcxhlUFcmTii8C2+zeMjvFGvgA="));
    // A key longer than one block is hashed first.
    QCOMPARE(hmacSha1(QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
             QString("qkrl4VJy0A6VcFY3zoo7Ve1AIRI="));
}

void TestMisc::signatureOfAPicturePut() {
    // Expected value computed with: printf 'PUT\n\nimage/png\n<date>\n/client-doc/<name>' | openssl dgst -sha1 -hmac
    const QString signature = Misc::getSignature("Thu, 17 Nov 2005 18:49:58 GMT", "notes/page-1.png",
                                                 "FAKE-KEY-ID-0001", "fake-secret-for-tests-only");
    QCOMPARE(signature, QString("OSS FAKE-KEY-ID-0001:LPenXkNmg91ZVHyyhmT0LpVlAe4="));
}

// Three calls with the same date and name show that the stored keys are read anew each time:
// before they are set, with both set, and with the secret emptied. An empty secret counts as a
// missing one and gives an empty signature.
void TestMisc::signatureNeedsConfiguredKeys() {
    const QString secret = "fake-secret-for-tests-only";
    g_messages.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const QString unconfigured = Misc::getSignature("Thu, 17 Nov 2005 18:49:58 GMT", "notes/page-1.png");
    MOption::instance()->setOption("FAKE-KEY-ID-0001", Misc::kAccessKeyIdKey, Misc::kObjectStoreGroup);
    MOption::instance()->setOption(secret, Misc::kAccessKeySecretKey, Misc::kObjectStoreGroup);
    const QString configured = Misc::getSignature("Thu, 17 Nov 2005 18:49:58 GMT", "notes/page-1.png");
    // This also leaves the shared options without a secret for the tests that run later.
    MOption::instance()->setOption(QString(), Misc::kAccessKeySecretKey, Misc::kObjectStoreGroup);
    const QString secretRemoved = Misc::getSignature("Thu, 17 Nov 2005 18:49:58 GMT", "notes/page-1.png");
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave the
    // collecting handler installed.
    qInstallMessageHandler(previous);

    QCOMPARE(unconfigured, QString());
    QCOMPARE(configured, QString("OSS FAKE-KEY-ID-0001:LPenXkNmg91ZVHyyhmT0LpVlAe4="));
    QCOMPARE(secretRemoved, QString());
    // Without at least one message the loop below would pass without checking anything.
    QVERIFY(!g_messages.isEmpty());
    for (const QString& message : qAsConst(g_messages)) QVERIFY2(!message.contains(secret), qPrintable(message));
}

void TestMisc::gmtIsAnHttpDate() {
    // Only English day and month names match, so a date in the language of the user's locale would
    // fail.
    const QRegularExpression httpDate(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d GMT$");
    const QString now = Misc::getGMT();
    QVERIFY2(httpDate.match(now).hasMatch(), qPrintable(now));
}

void TestMisc::jsonBothWays() {
    // The keys are inserted as b, then a. QVariantMap keeps them sorted, which makes the exact
    // JSON text predictable.
    QVariantMap value;
    value.insert("b", "x");
    value.insert("a", 1);
    QCOMPARE(Misc::toJson(value), QByteArray("{\"a\":1,\"b\":\"x\"}"));
    QCOMPARE(Misc::fromJson("{\"a\":1,\"b\":\"x\"}").toMap().value("b").toString(), QString("x"));
    // Broken and empty input both give an invalid QVariant, so callers can tell them from parsed
    // data.
    QVERIFY(!Misc::fromJson("{broken").isValid());
    QVERIFY(!Misc::fromJson("").isValid());
}

int runMiscTests(int argc, char** argv) {
    TestMisc tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_misc.moc"
