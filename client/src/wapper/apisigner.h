#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>

// Signs the web API's parameters: each value is form-encoded (only letters, digits, "-", "." and "_"
// stay, a space becomes "+"), the keys are sorted by code unit, and the MD5 of the encoded values
// followed by the salt is appended as "encode". Neither the salt nor the signature source is logged.
class ApiSigner {
public:
    using Params = QMap<QString, QString>;
    using ByteParams = QMap<QString, QByteArray>;
    // What the session fields are when a request is signed with the session.
    struct Session {
        QString userSession;
        QString userType;
    };

    // clock: seconds since 1970 for "timestamp" (empty: the system clock).
    explicit ApiSigner(QString salt, std::function<qint64()> clock = {});

    // Signed GETs and the comment POST: "ver" 2, the session fields when `session` is given, and the
    // current "timestamp" replace what the caller gave.
    QByteArray signV2(Params params, const Session* session) const;
    QByteArray signV2Bytes(ByteParams params, const Session* session) const;
    // The token log-in and the class-log POST: like signV2 without "ver" and "timestamp".
    QByteArray signToken(Params params, const Session* session) const;
    // The token request: "k=v&k=v" without a trailing "&"; `signature` receives "encode=<digest>".
    QByteArray signTokenApart(const Params& params, QString& signature) const;

    static QByteArray encodeValue(const QByteArray& bytes);

private:
    ByteParams withSession(ByteParams params, const Session* session) const;
    // "k=v&...&" and the digest of the values and the salt.
    QByteArray joined(const ByteParams& params, QByteArray& digest) const;
    static ByteParams toBytes(const Params& params);
    qint64 now() const;

    QByteArray m_salt;
    std::function<qint64()> m_clock;
};
