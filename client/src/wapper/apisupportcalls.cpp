// Support and trial rooms of the web API client: the support-role query, the staff and study-planner
// lists, joining a support room by number and announcing that it was left.
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"

namespace {

// What the study planner's join asks for.
const char kStudyPlannerType[] = "2";

}  // namespace

void ApiWrapperPrivate::callIsSupportRole() {
    QNetworkReply* reply = sendSignedGet({{"act", "room"}, {"method", "is_admin"}}, "callIsSupportRole request : %s");
    connect(reply, SIGNAL(finished()), this, SLOT(onCallIsSupportRoleFinished()));
}

void ApiWrapperPrivate::onCallIsSupportRoleFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    qDebug("onCallIsSupportRoleFinished ret: %s", reply.body.constData());
    QJsonValue data;
    m_loginInfo.setSupportRole(!reply.networkError && isSuccess(reply.body, data));
}

void ApiWrapperPrivate::callSupportList() {
    QNetworkReply* reply = sendSignedGet({{"act", "room"}, {"method", "support"}}, "callSupportList request : %s");
    connect(reply, SIGNAL(finished()), this, SLOT(onCallSupportListFinished()));
}

void ApiWrapperPrivate::onCallSupportListFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    qDebug("onCallSupportListFinished ret: %s", reply.body.constData());
    QJsonValue data;
    if (reply.networkError || !isSuccess(reply.body, data)) {
        qDebug("failed");
        emit q->supportListFailed();
        return;
    }
    emit q->getSupportList(data.toArray().toVariantList());
}

void ApiWrapperPrivate::testJoin() {
    QNetworkReply* reply =
        sendSignedGet({{"act", "admin_client"}, {"method", "client_support"}}, "testJoin request : %s");
    connect(reply, SIGNAL(finished()), this, SLOT(onCallTeachListFinished()));
}

void ApiWrapperPrivate::onCallTeachListFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    qDebug("onCallTeachListFinished ret: %s", reply.body.constData());
    QJsonValue data;
    if (reply.networkError || !isSuccess(reply.body, data)) {
        qDebug("failed");
        emit q->supportListFailed();
        return;
    }
    qDebug() << "study planner:" << data;
    emit q->getTeachSupportList(data);
}

void ApiWrapperPrivate::callJoinSupport(const QString& roomNumber) {
    sendTestJoin({{"act", "room"}, {"method", "test_join"}}, roomNumber);
}

void ApiWrapperPrivate::callJoinTeachMSupport(const QString& roomNumber) {
    sendTestJoin({{"act", "room"}, {"method", "test_join"}, {"type", kStudyPlannerType}}, roomNumber);
}

void ApiWrapperPrivate::sendTestJoin(QMap<QString, QString> params, const QString& roomNumber) {
    // Without a number the server chooses the room: the key is left out, not sent empty.
    if (!roomNumber.isEmpty()) params.insert("room_no", roomNumber);
    QNetworkReply* reply = sendSignedGet(params, "callTestJoin request : %s");
    connect(reply, SIGNAL(finished()), this, SLOT(onCallJoinSupportFinished()));
}

void ApiWrapperPrivate::onCallJoinSupportFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    if (!reply.networkError) qDebug("onCallTestJoinFinished ret: %s", reply.body.constData());
    QJsonValue data;
    QString error;
    if (!readJoinReply(reply, data, error)) {
        emit q->supportJoinResult(error, QJsonObject());
        return;
    }
    const QJsonObject record{{"room_id", data.toObject().value("room_no").toString()}, {"oct_id", 0}};
    m_roomInfo.setApiData(record, true);
    emit q->supportJoinResult(QString(), record);
}

void ApiWrapperPrivate::leaveRoom() {
    // Only a support room is announced as left; an ordinary lesson ends without this call.
    if (!m_roomInfo.isValid() || !m_roomInfo.isSupportRoom()) return;
    QMap<QString, QString> params{{"act", "room"}, {"method", "test_exit"}};
    const QString roomNumber = m_roomInfo.roomId();
    if (!roomNumber.isEmpty()) params.insert("room_no", roomNumber);
    QNetworkReply* reply = sendSignedGet(params, "callTestJoin request : %s");
    connect(reply, SIGNAL(finished()), this, SLOT(onCallExitSupportFinished()));
}

void ApiWrapperPrivate::onCallExitSupportFinished() {
    Reply reply;
    if (!takeFinishedReply(reply)) return;
    qDebug("onCallTestExitFinished ret: %s", reply.body.constData());
}

void ApiWrapper::callIsSupportRole() { d->callIsSupportRole(); }

void ApiWrapper::callSupportList() { d->callSupportList(); }

void ApiWrapper::testJoin() { d->testJoin(); }

void ApiWrapper::callJoinSupport(const QString& roomNumber) { d->callJoinSupport(roomNumber); }

void ApiWrapper::callJoinTeachMSupport(const QString& roomNumber) { d->callJoinTeachMSupport(roomNumber); }

void ApiWrapper::leaveRoom() { d->leaveRoom(); }
