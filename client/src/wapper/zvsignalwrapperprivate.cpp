/*
 * Drives the signalling SDK for the facade: it starts the SDK, sends logins, joins, room
 * operations and chat, and turns session and login callbacks into signals posted to the facade's
 * thread. Operations and chat depend on the login info the facade holds and are dropped without
 * it. Leaving a room runs in two stages, since own publishes have to stop first; m_leaveAfterStops
 * holds the wait between them.
 */
#include "wapper/zvsignalwrapperprivate.h"

#include <QDebug>

#include "login/zvsdklogininfo.h"
#include "wapper/roomopenvelope.h"
#include "wapper/signallistener.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "wapper/zvsignalwrapper.h"
#include "zvmediasdk.h"

namespace {

// The SDK's server group: none.
const std::string kServerGroup;

}  // namespace

QString ZvSignalWrapperPrivate::leaveMarker(int step) { return QString::number(step) + QString(17, '~') + '`'; }

// q is set before this object is registered with the SDK, because the session callbacks post
// through it. The facade's m_loginInfo is declared after d and so is not yet initialised while
// this runs; nothing called from here may read it.
ZvSignalWrapperPrivate::ZvSignalWrapperPrivate(ZvSignalWrapper* facade) : QObject(facade), q(facade) {
    const SignalSettings settings = SignalSettings::current();
    zuva::ZvSignalSdk* sdk = zuva::ZvSignalSdk::getInstance();
    sdk->setCustomServer(settings.selectUrl.toStdString());
    sdk->initSdk(settings.organizationKey.toStdString(), kSdkVersionNumber, kServerGroup);
    SignalListener* listener = SignalListener::instance();
    sdk->addConnectListener(this);
    sdk->addLogListener(listener);
    sdk->addRpcListener(listener);
    sdk->addStreamListener(listener);
    sdk->addUserListener(listener);
    sdk->addChatListener(listener);
    // Creating the media bridge starts the media SDK.
    ZvMediaWrapper::instance()->init();
}

void ZvSignalWrapperPrivate::login(const QString& userId) {
    // This object is the receipt, so the outcome arrives in onSuccess or onError.
    zuva::ZvSignalSdk::getInstance()->login(userId.toStdString(), this);
}

void ZvSignalWrapperPrivate::loginRoom(const QVariantMap& info) {
    qDebug() << "join room" << info;
    // A key missing from info gives an empty string, or 0 for the role; nothing is refused here.
    zuva::User user;
    user.setUserNickName(info.value("nickname").toString().toStdString());
    user.setUserId(info.value("userId").toString().toStdString());
    user.setRole(info.value("role").toInt());
    zuva::ZvSignalSdk::getInstance()->joinRoom(user, info.value("roomId").toString().toStdString(),
                                               info.value("roomName").toString().toStdString(),
                                               SignalListener::instance()->joinResults().beginAttempt());
}

void ZvSignalWrapperPrivate::leaveRoom() {
    qDebug().noquote() << leaveMarker(1);
    zuva::ZvMediaSdk::getInstance()->stopAllPlay();
    qDebug().noquote() << leaveMarker(2);
    const ZvSdkLoginInfo* info = q->getLoginInfo();
    // Marker 3 is written for a teacher only, so anyone else's complete leave logs 1, 2, 4, 5, 6.
    if (info && info->isLoginAsTeacher()) {
        ZvMediaWrapper::instance()->stopVideoPublish();
        qDebug().noquote() << leaveMarker(3);
    }
    qDebug().noquote() << leaveMarker(4);
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // Drops the wait of an earlier leave that is still pending; otherwise one publishStopped would
    // run finishLeave once for each.
    disconnect(m_leaveAfterStops);
    media->stopPublish();
    // Asked after stopPublish: the room is left at once unless a stop is still running, in which
    // case publishStopped resumes the leave.
    if (media->privatePart()->isStopping()) {
        m_leaveAfterStops = connect(media, &ZvMediaWrapper::publishStopped, this, [this] {
            disconnect(m_leaveAfterStops);
            finishLeave();
        });
        return;
    }
    finishLeave();
}

void ZvSignalWrapperPrivate::finishLeave() {
    qDebug().noquote() << leaveMarker(5);
    // What the room sent for a classroom that is over must not reach the next one.
    SignalOpBase::IsReceiveLock.roomLeft();
    zuva::ZvSignalSdk::getInstance()->leaveRoom(nullptr);
    qDebug().noquote() << leaveMarker(6);
}

QByteArray ZvSignalWrapperPrivate::envelopeText(int64_t type, const QVariantMap& data) const {
    const ZvSdkLoginInfo* info = q->getLoginInfo();
    if (!info) {
        qWarning() << "room operation" << type << "not sent: nobody is logged in";
        return QByteArray();
    }
    return RoomOpEnvelope::toJson(RoomOpEnvelope::build(info->userId(), info->loginRole(), data));
}

void ZvSignalWrapperPrivate::sendRpc(int64_t type, const QVariantMap& data) {
    // An empty text means nobody is logged in; envelopeText has already warned.
    const QByteArray text = envelopeText(type, data);
    if (text.isEmpty()) return;
    qDebug() << "send RPC" << type << data << text;
    zuva::ZvSignalSdk::getInstance()->sendBroadcastRpc(text.toStdString(), type, 0, nullptr);
}

// The key names the snapshot, and removeRpcShot needs the same one to take it away.
void ZvSignalWrapperPrivate::sendRpcShot(int64_t type, const QString& key, const QVariantMap& data) {
    const QByteArray text = envelopeText(type, data);
    if (text.isEmpty()) return;
    zuva::ZvSignalSdk::getInstance()->sendBroadcastRpc(text.toStdString(), key.toStdString(), type, 0, nullptr);
}

void ZvSignalWrapperPrivate::removeRpcShot(const QString& key) {
    zuva::ZvSignalSdk::getInstance()->removeSnapshot(key.toStdString(), nullptr);
}

void ZvSignalWrapperPrivate::sendChatMsg(const QString& text) {
    // Chat goes out as bare text without an envelope, so the login check that envelopeText makes
    // for operations is made here.
    if (!q->getLoginInfo()) {
        qWarning() << "chat message not sent: nobody is logged in";
        return;
    }
    zuva::ZvSignalSdk::getInstance()->sendBroadcastChat(text.toStdString(), nullptr);
}

void ZvSignalWrapperPrivate::emitLoginResult(bool result, const QString& error) {
    // The job may run after this call has returned, so result and error are captured by copy.
    q->postToOwnThread([this, result, error] { emit q->loginResult(result, error); });
}

void ZvSignalWrapperPrivate::onSessionDisconnected() {
    qDebug() << "disconnected";
    q->postToOwnThread([this] { emit disconnected(); });
}

void ZvSignalWrapperPrivate::onSessionConnected() {
    qDebug() << "connected";
    q->postToOwnThread([this] { emit connected(); });
}

// A failed session is reported as a failed login, so loginResult(false) can come without onError.
void ZvSignalWrapperPrivate::onSessionFailed() { emitLoginResult(false, kFailureText); }

void ZvSignalWrapperPrivate::onSessionOff() {
    qDebug() << "kickOff";
    q->postToOwnThread([this] { emit kickOff(); });
}

// "xxxxxxxx" is the fixed text of the connection notices below, kept as it is.
void ZvSignalWrapperPrivate::onSessionPackageLost() { qDebug() << "xxxxxxxx"; }

void ZvSignalWrapperPrivate::onServerArrChanged() { qDebug() << "xxxxxxxx"; }

void ZvSignalWrapperPrivate::onServerArrFinshed(int count) {
    qDebug() << "xxxxxxxx" << count;
    // A count of 0 reports a failed login; any other, say 3, is only logged and the result is left
    // to the other callbacks.
    if (count == 0) emitLoginResult(false, kFailureText);
}

void ZvSignalWrapperPrivate::onSuccess() {
    qDebug() << "xxxxxxxx";
    emitLoginResult(true, "");
}

void ZvSignalWrapperPrivate::onError() {
    qDebug() << "xxxxxxxx";
    emitLoginResult(false, kFailureText);
}
