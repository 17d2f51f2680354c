/*
 * Keeps the finished lessons in one growing list and turns each raw record into a row for the
 * view. select() sends the cursor to the server wrapper, and the reply appends a page and moves
 * the cursor to that page's last end time. The busy flag allows one request at a time and also
 * decides whether a reply is accepted.
 */
#include "roomlist/finishordermodel.h"

#include <QtDebug>

#include "wapper/apiwrapper.h"

namespace {

QDateTime fromEpochSeconds(const QVariant& seconds) {
    // Multiplied in 64 bits: 1700000000 s becomes 1700000000000 ms. A missing value reads as 0,
    // the start of 1970.
    return QDateTime::fromMSecsSinceEpoch(seconds.toLongLong() * 1000);
}

}  // namespace

FinishOrderModel* FinishOrderModel::instance() {
    static FinishOrderModel* model = new FinishOrderModel;
    return model;
}

FinishOrderModel::FinishOrderModel() {
    connect(ApiWrapper::instance(), &ApiWrapper::getFinishOrderList, this, &FinishOrderModel::onGetFinishOrderList);
}

int FinishOrderModel::size() const { return m_orders.size(); }

QVariantMap FinishOrderModel::getOrderInfo(int index) const {
    // value() gives an empty variant when the index is out of range, so the row then has false
    // flags and 1970 dates.
    const QVariantMap order = m_orders.value(index).toMap();
    QVariantMap row;
    row[QStringLiteral("octId")] = order.value(QStringLiteral("oct_id"));
    row[QStringLiteral("start")] = fromEpochSeconds(order.value(QStringLiteral("start_time_id")));
    row[QStringLiteral("end")] = fromEpochSeconds(order.value(QStringLiteral("end_time_id")));
    row[QStringLiteral("user")] = order.value(QStringLiteral("teacher_name"));
    row[QStringLiteral("name")] = order.value(QStringLiteral("course_name"));
    row[QStringLiteral("pic")] = order.value(QStringLiteral("teacher_pic"));
    row[QStringLiteral("isNote")] = order.value(QStringLiteral("is_note")).toBool();
    row[QStringLiteral("isReport")] = order.value(QStringLiteral("is_report")).toBool();
    row[QStringLiteral("isCourseware")] = order.value(QStringLiteral("is_courseware")).toBool();
    return row;
}

void FinishOrderModel::reset() {
    m_orders.clear();
    m_cursor = QDateTime();
    m_busy = false;
}

void FinishOrderModel::select() {
    qDebug() << "finished lessons before" << m_cursor;
    if (m_busy) {
        return;
    }
    // Set before the call, so a reply arriving within it would still be accepted.
    m_busy = true;
    ApiWrapper::instance()->callClientFinishOrder(m_cursor);
    emit beginSelect();
}

void FinishOrderModel::onGetFinishOrderList(bool result, QVariantList orderList) {
    if (!m_busy) {
        // Asked before a reset: the list it belongs to is gone.
        qInfo() << "finished lessons reply without a request under way dropped";
        return;
    }
    // A failed or empty page leaves the cursor alone, so the next select() asks from the same
    // point.
    if (result && !orderList.isEmpty()) {
        m_cursor = fromEpochSeconds(orderList.last().toMap().value(QStringLiteral("end_time_id")));
        m_orders.append(orderList);
        emit listChanged();
    }
    qDebug() << "finished lessons result" << result << "page" << orderList.size() << "total" << m_orders.size();
    // Cleared before endSelect(), so a slot on that signal can ask for the next page at once. A
    // select() from a listChanged() slot is still refused.
    m_busy = false;
    emit endSelect();
}
