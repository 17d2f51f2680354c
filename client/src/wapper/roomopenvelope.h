#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The JSON object every room operation travels in: who sent it and the payload under "data".
namespace RoomOpEnvelope {

constexpr int kSendDeviceType = 2;

QVariantMap build(const QString& userAccount, int userRole, const QVariantMap& data);
// Qt's indented form, as the peers expect it.
QByteArray toJson(const QVariantMap& envelope);
// A message that is not a JSON object gives an empty map.
QVariantMap parse(const QByteArray& message);

}  // namespace RoomOpEnvelope
