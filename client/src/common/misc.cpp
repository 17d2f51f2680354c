/*
 * Encodes short texts, converts between JSON and variants, and builds the date and authorization
 * value for a picture upload. The date handed to getSignature() becomes part of the signed text,
 * so the request has to carry the very same string.
 */
#include "common/misc.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QStringList>

#include "common/moption.h"

QString Misc::strToBase64(const QString& text) {
    // "A" is byte 41, which becomes "41", then "3431", then "MzQzMQ==".
    return QString::fromLatin1(text.toLatin1().toHex().toHex().toBase64());
}

QString Misc::base64ToStr(const QString& text) {
    QByteArray bytes = QByteArray::fromHex(QByteArray::fromHex(QByteArray::fromBase64(text.toLatin1())));
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return QString::fromLatin1(bytes);
}

QByteArray Misc::toJson(const QVariant& value) {
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

QVariant Misc::fromJson(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull() || document.isEmpty()) return QVariant();
    return document.toVariant();
}

QString Misc::getGMT() {
    // A fixed locale keeps day and month names English whatever language the system uses.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy HH:mm:ss") + " GMT";
}

QString Misc::getSignature(const QString& date, const QString& objectName) {
    MOption* options = MOption::instance();
    const QString keyId = options->option(kAccessKeyIdKey, kObjectStoreGroup).toString();
    const QString secret = options->option(kAccessKeySecretKey, kObjectStoreGroup).toString();
    if (keyId.isEmpty() || secret.isEmpty()) {
        qWarning() << "object store keys are not configured; no signature";
        return QString();
    }
    return getSignature(date, objectName, keyId, secret);
}

QString Misc::getSignature(const QString& date, const QString& objectName, const QString& accessKeyId,
                           const QString& accessKeySecret) {
    // The store rebuilds this text from the request, so method, content type, date and path must
    // match what is sent. The empty second line stands for an absent Content-MD5.
    const QStringList lines = {"PUT", "", "image/png", date, "/client-doc/" + objectName};
    const QString signature = hmacSha1(accessKeySecret.toUtf8(), lines.join('\n').toUtf8());
    return "OSS " + accessKeyId + ":" + signature;
}

QString hmacSha1(QByteArray key, QByteArray message) {
    // Qt takes the message first and the key second, the reverse of this function's parameters.
    return QString::fromLatin1(QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64());
}
