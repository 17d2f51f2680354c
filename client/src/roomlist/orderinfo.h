#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Read-only view over one booked lesson of the order list: the few values the road into a
// classroom needs, by name instead of by key. Cheap to copy (the map is implicitly shared).
class OrderInfo {
public:
    explicit OrderInfo(const QMap<QString, QVariant>& info);

    // Each is the key's value as text; a missing key gives "".
    QString courseName() const;
    QString octId() const;
    QString orderId() const;

private:
    QVariantMap m_info;
};
