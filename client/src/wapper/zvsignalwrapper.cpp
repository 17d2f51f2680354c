/*
 * Passes the application's signalling calls on to the private part, which talks to the SDK, and
 * takes answers about the peer from SignalListener. Session events come back through the signal
 * connections made in the constructor, login results through jobs posted to the bridge's thread.
 * The stored login info ties the two halves together: the private part reads it before it sends an
 * operation or chat text, so login has to come first.
 */
#include "wapper/zvsignalwrapper.h"

#include "Sdk/utils/zuvalog.h"
#include "common/serverconfig.h"
#include "login/zvsdklogininfo.h"
#include "wapper/signallistener.h"
#include "wapper/zvsignalwrapperprivate.h"

ZvSignalWrapper* ZvSignalWrapper::instance() {
    static ZvSignalWrapper* const wrapper = new ZvSignalWrapper;
    return wrapper;
}

ZvSignalWrapper::ZvSignalWrapper() : d(new ZvSignalWrapperPrivate(this)) {
    connect(d, &ZvSignalWrapperPrivate::connected, this, &ZvSignalWrapper::connected);
    connect(d, &ZvSignalWrapperPrivate::disconnected, this, &ZvSignalWrapper::disconnected);
    connect(d, &ZvSignalWrapperPrivate::kickOff, this, &ZvSignalWrapper::kickOff);
    applyEventPushHosts();
}

void ZvSignalWrapper::applyEventPushHosts() {
    const QStringList hosts = ServerConfig().eventPushHosts();
    // Anything but two hosts leaves the library's own.
    if (hosts.size() == 2) zuva::ZuvaLog::getInstance()->setPushHosts(hosts[0].toStdString(), hosts[1].toStdString());
}

void ZvSignalWrapper::login(ZvSdkLoginInfo* info) {
    // Stored before the null check, so login(nullptr) clears the info and later sends are refused.
    // The release store pairs with the acquire load in getLoginInfo: a thread that reads the
    // pointer also sees the object as it was filled before this call.
    m_loginInfo.store(info, std::memory_order_release);
    applyEventPushHosts();
    if (!info) return;
    zuva::ZuvaLog::getInstance()->setClientVersion(info->clientVersion().toStdString());
    zuva::ZuvaLog::getInstance()->setClientVersionNum(info->clientVersionNum().toStdString());
    d->login(info->userId());
}

void ZvSignalWrapper::joinRoom(const QVariantMap& info) { d->loginRoom(info); }

void ZvSignalWrapper::leaveRoom() { d->leaveRoom(); }

QString ZvSignalWrapper::peerName() const { return SignalListener::instance()->peerName(); }

bool ZvSignalWrapper::isOtherUserOnline() const { return SignalListener::instance()->isOtherUserOnline(); }

void ZvSignalWrapper::postToOwnThread(std::function<void()> emitSignals) { m_handOver.post(std::move(emitSignals)); }

void ZvSignalWrapper::sendRpc(int64_t type, const QVariantMap& data) { d->sendRpc(type, data); }

void ZvSignalWrapper::sendRpcShot(int64_t type, const QString& key, const QVariantMap& data) {
    d->sendRpcShot(type, key, data);
}

void ZvSignalWrapper::removeRpcShot(const QString& key) { d->removeRpcShot(key); }

void ZvSignalWrapper::sendChatMsg(const QString& text) { d->sendChatMsg(text); }
