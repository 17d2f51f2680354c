/*
 * Turns parameter maps into signed query strings. The signing methods differ in the fields they
 * add, then all hand the map to joined(), which writes the pairs and hashes the encoded values in
 * the same key order. A field must therefore be in the map before joined() runs, or the signature
 * will not cover it. Salt and clock are set at construction and signing changes no state.
 */
#include "wapper/apisigner.h"

#include <QCryptographicHash>
#include <QDateTime>

ApiSigner::ApiSigner(QString salt, std::function<qint64()> clock) : m_salt(salt.toUtf8()), m_clock(std::move(clock)) {}

qint64 ApiSigner::now() const {
    // An empty std::function tests false, and the system time is then cut from milliseconds to
    // seconds.
    if (m_clock) return m_clock();
    return QDateTime::currentMSecsSinceEpoch() / 1000;
}

// For example "a b~" becomes "a%20b%7E" and then "a+b%7E".
QByteArray ApiSigner::encodeValue(const QByteArray& bytes) {
    // Qt keeps "~" unescaped by default; the web API's form encoding escapes it.
    QByteArray out = bytes.toPercentEncoding(QByteArray(), "~");
    // A literal "%20" in the input was escaped to "%2520", so this only meets spaces.
    return out.replace("%20", "+");
}

ApiSigner::ByteParams ApiSigner::toBytes(const Params& params) {
    ByteParams out;
    for (auto it = params.cbegin(); it != params.cend(); ++it) out.insert(it.key(), it.value().toUtf8());
    return out;
}

ApiSigner::ByteParams ApiSigner::withSession(ByteParams params, const Session* session) const {
    // Without a session the map passes through unchanged, including session fields the caller put
    // in.
    if (session) {
        params.insert("user_session", session->userSession.toUtf8());
        params.insert("user_type", session->userType.toUtf8());
    }
    return params;
}

QByteArray ApiSigner::joined(const ByteParams& params, QByteArray& digest) const {
    QByteArray out;
    QByteArray source;
    // QMap orders QString keys by code unit: "Zeta" < "_a" < "a".
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QByteArray value = encodeValue(it.value());
        out += it.key().toUtf8() + '=' + value + '&';
        // The hash takes the encoded value, without key or separators: a=1 and b="x y" give
        // "a=1&b=x+y&" but the source "1x+y" plus salt.
        source += value;
    }
    source += m_salt;
    digest = QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex();
    return out;
}

QByteArray ApiSigner::signV2(Params params, const Session* session) const {
    return signV2Bytes(toBytes(params), session);
}

QByteArray ApiSigner::signV2Bytes(ByteParams params, const Session* session) const {
    params.insert("ver", "2");
    params = withSession(params, session);
    params.insert("timestamp", QByteArray::number(now()));
    QByteArray digest;
    return joined(params, digest) + "encode=" + digest;
}

QByteArray ApiSigner::signToken(Params params, const Session* session) const {
    QByteArray digest;
    return joined(withSession(toBytes(params), session), digest) + "encode=" + digest;
}

QByteArray ApiSigner::signTokenApart(const Params& params, QString& signature) const {
    QByteArray digest;
    QByteArray out = joined(toBytes(params), digest);
    // The other signing methods keep this "&" because "encode=" follows it directly.
    out.chop(1);  // no "&" after the last pair
    signature = "encode=" + QString::fromLatin1(digest);
    return out;
}
