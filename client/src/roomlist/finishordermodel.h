#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// The user's finished lessons, fetched page by page going back in time: each request asks for the
// lessons that ended before the last one received. One model per process; the finished-lessons page
// reads it row by row.
class FinishOrderModel : public QObject {
    Q_OBJECT
public:
    static FinishOrderModel* instance();

    int size() const;
    // The row record of the order at `index`; out of range gives the record of an empty order.
    QVariantMap getOrderInfo(int index) const;

    // Forgets everything of the previous log-in: orders, paging cursor and the request under way
    // (its reply, should it still come, is dropped).
    void reset();

public slots:
    // Asks for the next page unless a request is under way.
    void select();
    void onGetFinishOrderList(bool result, QVariantList orderList);

signals:
    void beginSelect();
    void listChanged();
    void endSelect();

private:
    FinishOrderModel();

    QVariantList m_orders;
    QDateTime m_cursor;
    bool m_busy = false;
};
