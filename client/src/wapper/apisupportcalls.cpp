// Support and trial rooms of the web API client: the support-role query, the staff and study-planner
// lists, joining a support room by number and announcing that it was left.
#include "wapper/apisupportcalls.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

#include "wapper/apiwrapper.h"

namespace {

// What the study planner's join asks for.
const char kStudyPlannerType[] = "2";

}  // namespace

void ApiSupportCalls::callIsSupportRole() {
    QNetworkReply* reply = sendSignedGet({{"act", "room"}, {"method", "is_admin"}}, "callIsSupportRole request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("onCallIsSupportRoleFinished ret: %s", reply.body.constData());
        QJsonValue data;
        loginInfo().setSupportRole(!reply.networkError && isSuccess(reply.body, data));
    });
}

void ApiSupportCalls::callSupportList() {
    QNetworkReply* reply = sendSignedGet({{"act", "room"}, {"method", "support"}}, "callSupportList request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("onCallSupportListFinished ret: %s", reply.body.constData());
        QJsonValue data;
        if (reply.networkError || !isSuccess(reply.body, data)) {
            qDebug("failed");
            emit q->supportListFailed();
            return;
        }
        emit q->getSupportList(data.toArray().toVariantList());
    });
}

void ApiSupportCalls::testJoin() {
    QNetworkReply* reply =
        sendSignedGet({{"act", "admin_client"}, {"method", "client_support"}}, "testJoin request : %s");
    onReply(reply, [this](const Reply& reply) {
        qDebug("onCallTeachListFinished ret: %s", reply.body.constData());
        QJsonValue data;
        if (reply.networkError || !isSuccess(reply.body, data)) {
            qDebug("failed");
            emit q->supportListFailed();
            return;
        }
        qDebug() << "study planner:" << data;
        emit q->getTeachSupportList(data);
    });
}

void ApiSupportCalls::callJoinSupport(const QString& roomNumber) {
    sendTestJoin({{"act", "room"}, {"method", "test_join"}}, roomNumber);
}

void ApiSupportCalls::callJoinTeachMSupport(const QString& roomNumber) {
    sendTestJoin({{"act", "room"}, {"method", "test_join"}, {"type", kStudyPlannerType}}, roomNumber);
}

void ApiSupportCalls::sendTestJoin(QMap<QString, QString> params, const QString& roomNumber) {
    // Without a number the server chooses the room: the key is left out, not sent empty.
    if (!roomNumber.isEmpty()) params.insert("room_no", roomNumber);
    QNetworkReply* reply = sendSignedGet(params, "callTestJoin request : %s");
    onReply(reply, [this](const Reply& reply) {
        if (!reply.networkError) qDebug("onCallTestJoinFinished ret: %s", reply.body.constData());
        QJsonValue data;
        QString error;
        if (!ApiWrapperPrivate::readJoinReply(reply, data, error)) {
            emit q->supportJoinResult(error, QJsonObject());
            return;
        }
        const QJsonObject record{{"room_id", data.toObject().value("room_no").toString()}, {"oct_id", 0}};
        roomInfo().setApiData(record, true);
        emit q->supportJoinResult(QString(), record);
    });
}

void ApiSupportCalls::leaveRoom() {
    // Only a support room is announced as left; an ordinary lesson ends without this call.
    if (!roomInfo().isValid() || !roomInfo().isSupportRoom()) return;
    QMap<QString, QString> params{{"act", "room"}, {"method", "test_exit"}};
    const QString roomNumber = roomInfo().roomId();
    if (!roomNumber.isEmpty()) params.insert("room_no", roomNumber);
    QNetworkReply* reply = sendSignedGet(params, "callTestJoin request : %s");
    onReply(reply, [this](const Reply& reply) { qDebug("onCallTestExitFinished ret: %s", reply.body.constData()); });
}
