// Signing pinned by vectors built here by hand: the expected query is written out and its digest is
// the MD5 of the encoded values, in key order, followed by the salt.
#include <QCryptographicHash>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "wapper/apisigner.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wappertests.h"

namespace {

// A fixed clock makes the timestamp, and with it the digest, predictable.
const qint64 kClock = 1700000000;
const QByteArray kSalt = ServerConfig::kDefaultSigningSalt;

QByteArray md5(const QByteArray& source) { return QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex(); }

}  // namespace

// The tests share one wrapper and its session, so a test that changes a setting has to restore it.
class TestSigning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void anchorVector();
    void variantAWithoutSession();
    void variantAWithSession();
    void valueEncoding_data();
    void valueEncoding();
    void emptyValueAddsNothing();
    void keysSortByCodeUnit();
    void sameValuesSameDigest();
    void byteVariant();
    void variantB();
    void variantC();
    void saltComesFromTheSettings();

private:
    ApiWrapper* m_wrapper = nullptr;
    // Borrowed from m_wrapper; it is not deleted separately and must not be used after
    // cleanupTestCase.
    ApiWrapperPrivate* d = nullptr;
};

// The session values stored here are the ones the signer inserts when the session flag is true.
// Calls without the flag must not show them.
void TestSigning::initTestCase() {
    ApiWrapper::Timings timings;
    timings.clock = [] { return kClock; };
    m_wrapper = new ApiWrapper(nullptr, timings);
    d = m_wrapper->privatePart();
    d->loginInfo().setApiInfo(QJsonObject{{"user_session", "sess-9a8b7c"}, {"user_type", "12"}});
}

void TestSigning::cleanupTestCase() { delete m_wrapper; }

// The digest is a literal on purpose: the other tests use the md5 helper and the salt constant,
// and would not notice a mistake shared with the code under test.
void TestSigning::anchorVector() {
    // md5("client" "order_list" "1700000000" "2" salt), computed apart from any client code.
    QCOMPARE(d->getV2Params({{"act", "client"}, {"method", "order_list"}}, false),
             QByteArray("act=client&method=order_list&timestamp=1700000000&ver=2&encode="
                        "0eedab3d5025efae5529c0480d614570"));
}

void TestSigning::variantAWithoutSession() {
    // The caller's "ver" and "timestamp" are replaced; its "user_session" stays without the flag.
    const QByteArray query = d->getV2Params(
        {{"act", "room"}, {"ver", "9"}, {"timestamp", "1"}, {"user_session", "mine"}, {"user_type", "7"}}, false);
    // The digest's source is the values in key order, here room, 1700000000, mine, 7 and 2, joined
    // without separators, then the salt.
    QCOMPARE(query, "act=room&timestamp=1700000000&user_session=mine&user_type=7&ver=2&encode=" +
                        md5("room1700000000mine72" + kSalt));
}

void TestSigning::variantAWithSession() {
    // With the flag the stored session wins over the caller's fields: "mine" becomes the stored
    // session, 7 becomes 12, and ver is 2 again.
    const QByteArray query =
        d->getV2Params({{"act", "room"}, {"user_session", "mine"}, {"user_type", "7"}, {"ver", "3"}}, true);
    QCOMPARE(query, "act=room&timestamp=1700000000&user_session=sess-9a8b7c&user_type=12&ver=2&encode=" +
                        md5("room1700000000sess-9a8b7c122" + kSalt));
}

// The rows pin form encoding byte by byte: a space becomes a plus, a tilde is escaped, and
// letters, digits and "-._" stay. A percent sign is escaped as well, so an already encoded "%20"
// becomes "%2520".
void TestSigning::valueEncoding_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("space") << "a b" << QByteArray("a+b");
    QTest::newRow("tilde") << "~" << QByteArray("%7E");
    QTest::newRow("e acute") << QString::fromUtf8("\xc3\xa9") << QByteArray("%C3%A9");
    QTest::newRow("kept") << "AZaz09-._" << QByteArray("AZaz09-._");
    QTest::newRow("reserved") << "a&b=c+d/e%" << QByteArray("a%26b%3Dc%2Bd%2Fe%25");
    QTest::newRow("literal %20") << "%20" << QByteArray("%2520");
    QTest::newRow("control") << "\n" << QByteArray("%0A");
}

void TestSigning::valueEncoding() {
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    // The digest covers the encoded value. Hashing the raw text would differ as soon as a
    // character is escaped.
    QCOMPARE(d->getTokenParams({{"k", value}}, false), "k=" + encoded + "&encode=" + md5(encoded + kSalt));
}

// The key b still appears in the query, but the digest is taken over "xy" as if it were absent.
void TestSigning::emptyValueAddsNothing() {
    QCOMPARE(d->getTokenParams({{"a", "x"}, {"b", ""}, {"c", "y"}}, false), "a=x&b=&c=y&encode=" + md5("xy" + kSalt));
}

// Upper-case letters sort before the underscore, and the underscore before lower-case letters. A
// locale-aware or case-insensitive sort would change both query and digest.
void TestSigning::keysSortByCodeUnit() {
    QCOMPARE(d->getTokenParams({{"a", "3"}, {"_a", "2"}, {"Zeta", "1"}}, false),
             "Zeta=1&_a=2&a=3&encode=" + md5("123" + kSalt));
    QCOMPARE(d->getTokenParams({{"sso_cookie", "2"}, {"sso_channel", "1"}}, false),
             "sso_channel=1&sso_cookie=2&encode=" + md5("12" + kSalt));
}

// Key names are not part of the digest: both queries hash "xy" and the salt.
void TestSigning::sameValuesSameDigest() {
    const QByteArray one = d->getTokenParams({{"a", "x"}, {"b", "y"}}, false);
    const QByteArray two = d->getTokenParams({{"m", "x"}, {"n", "y"}}, false);
    QCOMPARE(one.mid(one.indexOf("encode=")), two.mid(two.indexOf("encode=")));
}

// Values here are raw bytes. 0xff is not valid UTF-8 and must still come out as %FF, which a
// detour through QString would not preserve.
void TestSigning::byteVariant() {
    const QByteArray query = d->getV2ByteParams(
        {{"act", "ver"}, {"net", QByteArray("{\"a\":1}")}, {"os", QByteArray("\xff ")}, {"ver", "x"}}, true);
    QCOMPARE(query,
             "act=ver&net=%7B%22a%22%3A1%7D&os=%FF+&timestamp=1700000000&user_session=sess-9a8b7c&"
             "user_type=12&ver=2&encode=" +
                 md5("ver%7B%22a%22%3A1%7D%FF+1700000000sess-9a8b7c122" + kSalt));
}

void TestSigning::variantB() {
    // No "ver", no "timestamp"; the session fields with the flag.
    QCOMPARE(d->getTokenParams({{"act", "zuva_client"}, {"user_session", "x"}}, true),
             "act=zuva_client&user_session=sess-9a8b7c&user_type=12&encode=" + md5("zuva_clientsess-9a8b7c12" + kSalt));
    QCOMPARE(d->getTokenParams({{"act", "token"}}, false), "act=token&encode=" + md5("token" + kSalt));
}

// In this form the signature is handed back through the first argument and the query carries no
// encode field, so the two can travel in different parts of a request. Without parameters the
// query is empty and the digest covers the salt alone.
void TestSigning::variantC() {
    QString signature;
    const QByteArray query = d->getTokenParams(signature, {{"password", "p w"}, {"account", "teacher1"}});
    QCOMPARE(query, QByteArray("account=teacher1&password=p+w"));
    QCOMPARE(signature, QString("encode=" + md5("teacher1p+w" + kSalt)));
    QString none;
    QCOMPARE(d->getTokenParams(none, {}), QByteArray());
    QCOMPARE(none, QString("encode=" + md5(kSalt)));
}

void TestSigning::saltComesFromTheSettings() {
    MOption::instance()->setOption("othersalt", ServerConfig::kSigningSalt, ServerConfig::kGroup);
    const QByteArray query = d->getTokenParams({{"a", "x"}}, false);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the other salt in place for later tests. The wrapper existed before the change, so the salt
    // is evidently read when a query is signed.
    MOption::instance()->setOption(ServerConfig::kDefaultSigningSalt, ServerConfig::kSigningSalt, ServerConfig::kGroup);
    QCOMPARE(query, "a=x&encode=" + md5("xothersalt"));
}

// The test object lives on the stack for the whole run, and the result is passed back to the
// caller as an exit code.
int runSigningTests(int argc, char** argv) {
    TestSigning tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_signing.moc"
