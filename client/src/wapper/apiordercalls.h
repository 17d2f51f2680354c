#pragma once

#include <QString>

#include "wapper/apiwrapperprivate.h"

// The lesson list and joining a lesson's room. The lesson list is the only call that falls back:
// after a transfer error, once, to the backup host.
class ApiOrderCalls : public ApiCallFamily {
    Q_OBJECT
public:
    ApiOrderCalls(ApiWrapperPrivate& core, ApiWrapper* facade) : ApiCallFamily(core, facade) {}

    void queryOrderList();
    void joinRoom(const QString& orderId, const QString& octId);
    // 0: the next order list goes to the main API host, 1: to the backup host.
    int orderListHost() const { return m_orderListHost; }

private:
    void onOrderList(const Reply& reply);

    int m_orderListHost = 0;
};
