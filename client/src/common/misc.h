#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Static text and time helpers.
class Misc {
public:
    // Reversible encoding of the remembered password: Base64 of the lower-case hex form of the lower-case
    // hex form of the text's Latin-1 bytes (characters outside Latin-1 become "?").
    static QString strToBase64(const QString& text);
    // The reverse; invalid Base64 or hex characters are skipped, never an error. The bytes up to the first
    // zero byte are read as Latin-1, the encoding strToBase64 wrote.
    static QString base64ToStr(const QString& text);

    // Compact JSON of a variant, and the variant of a JSON text (invalid for broken or empty JSON).
    static QByteArray toJson(const QVariant& value);
    static QVariant fromJson(const QByteArray& json);
    // The current UTC time in the HTTP date form, e.g. "Tue, 05 Mar 2024 08:09:10 GMT".
    static QString getGMT();

    // The "Authorization" value of an HTTP PUT of a PNG picture to the object store:
    // "OSS <access key id>:<signature>". The access key id and secret are the settings
    // [oss] "AccessKeyId" and "AccessKeySecret"; empty when they are not configured.
    static QString getSignature(const QString& date, const QString& objectName);
    // The same with the keys given.
    static QString getSignature(const QString& date, const QString& objectName, const QString& accessKeyId,
                                const QString& accessKeySecret);

    // The settings that hold the object-store keys.
    static constexpr const char* kObjectStoreGroup = "oss";
    static constexpr const char* kAccessKeyIdKey = "AccessKeyId";
    static constexpr const char* kAccessKeySecretKey = "AccessKeySecret";
};

// HMAC-SHA1 of `message` under `key`, as Base64 text of the 20-byte digest.
QString hmacSha1(QByteArray key, QByteArray message);
