/*
 * Looks up fixed keys in its own copy of the map, so later changes to the caller's map do not show
 * here.
 */
#include "roomlist/orderinfo.h"

OrderInfo::OrderInfo(const QMap<QString, QVariant>& info) : m_info(info) {}

QString OrderInfo::courseName() const { return m_info.value(QStringLiteral("course_name")).toString(); }

QString OrderInfo::octId() const { return m_info.value(QStringLiteral("oct_id")).toString(); }

QString OrderInfo::orderId() const { return m_info.value(QStringLiteral("order_id")).toString(); }
