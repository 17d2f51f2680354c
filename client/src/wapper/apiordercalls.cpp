// The lesson list and joining a lesson's room.
#include "wapper/apiordercalls.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "wapper/apiwrapper.h"

void ApiOrderCalls::queryOrderList() {
    const QByteArray query = core.getV2Params({{"act", "client"}, {"method", "order_list"}}, true);
    qDebug("callClientOrderList request : %s", query.constData());
    // The host is read from m_orderListHost on each call, so onOrderList() must set the field
    // before it queries again.
    const QNetworkRequest request =
        m_orderListHost == 1 ? core.generateV2BackRequest(query) : core.generateV2Request(query);
    onReply(manager()->get(request), [this](const Reply& reply) { onOrderList(reply); });
}

// With one list query in flight at a time, a transfer error on host 0 sets the field to 1 and
// queries again without a signal; a second error sets it back to 0 and reports kNetworkErrorText.
// The caller thus gets one orderListReady after at most two requests.
void ApiOrderCalls::onOrderList(const Reply& reply) {
    qDebug() << "btnRefresh return" << reply.body.constData();
    if (reply.networkError) {
        if (m_orderListHost == 1) {
            m_orderListHost = 0;
            emit q->orderListReady(kNetworkErrorText, QVariant());
        } else {
            // The only call that falls back: once, on the backup host.
            m_orderListHost = 1;
            queryOrderList();
        }
        return;
    }
    // A reply that arrived, even a refusal, sends the next query to host 0 again.
    m_orderListHost = 0;
    QJsonValue data;
    if (isSuccess(reply.body, data)) {
        emit q->orderListReady(QString(), data.toVariant());
        return;
    }
    qDebug() << "order list failed:" << reply.body.constData();
    // toString() gives an empty string when data holds no string; the general text stands in then.
    const QString error = data.toString();
    emit q->orderListReady(error.isEmpty() ? QString(kUnknownErrorText) : error, QVariant());
}

void ApiOrderCalls::joinRoom(const QString& orderId, const QString& octId) {
    const QByteArray query =
        core.getV2Params({{"act", "room"}, {"method", "join"}, {"order_id", orderId}, {"oct_id", octId}}, true);
    qDebug("RoomJoin request : %s", query.constData());
    onReply(manager()->get(core.generateV2Request(query)), [this](const Reply& reply) {
        if (!reply.networkError) qDebug("onRoomJoinV2 ret: %s", reply.body.constData());
        QJsonValue data;
        QString error;
        if (!ApiWrapperPrivate::readJoinReply(reply, data, error)) {
            emit q->roomJoinResult(error, QJsonObject());
            return;
        }
        const QJsonObject record = data.toObject().value("data").toObject();
        // The record is stored before the signal goes out, so a slot that reads roomInfo() works
        // with the room just joined.
        roomInfo().setApiData(record, false);
        emit q->roomJoinResult(QString(), record);
    });
}
