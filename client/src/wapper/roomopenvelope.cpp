/*
 * Builds, writes and reads the envelope around an operation's payload. parse checks no fields, so
 * an object lacking some still comes back and its readers must cope with empty values.
 */
#include "wapper/roomopenvelope.h"

#include <QJsonDocument>

namespace RoomOpEnvelope {

QVariantMap build(const QString& userAccount, int userRole, const QVariantMap& data) {
    QVariantMap envelope;
    envelope.insert("sendDeviceType", kSendDeviceType);
    envelope.insert("sendUserAccount", userAccount);
    envelope.insert("sendUserRole", userRole);
    envelope.insert("data", data);
    return envelope;
}

QByteArray toJson(const QVariantMap& envelope) { return QJsonDocument::fromVariant(envelope).toJson(); }

QVariantMap parse(const QByteArray& message) { return QJsonDocument::fromJson(message).toVariant().toMap(); }

}  // namespace RoomOpEnvelope
