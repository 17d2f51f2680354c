#include "wapper/signallistener.h"

#include <QDebug>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "Sdk/v3/entity/chat.h"
#include "Sdk/v3/entity/log.h"
#include "Sdk/v3/entity/num.h"
#include "Sdk/v3/entity/rpc.h"
#include "login/zvsdklogininfo.h"
#include "wapper/roomopenvelope.h"
#include "wapper/roomopsendercheck.h"
#include "wapper/signalopbase.h"
#include "wapper/zvsignalwrapper.h"

namespace {

// A signal of the bridge without arguments, emitted on the bridge's thread.
void emitOnBridge(void (ZvSignalWrapper::*signal)()) {
    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    bridge->postToOwnThread([bridge, signal] { emit(bridge->*signal)(); });
}

}  // namespace

SignalListener::SignalListener()
    : m_joinResults([](bool success, const std::string& message) {
          ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
          const QString text = QString::fromStdString(message);
          bridge->postToOwnThread([bridge, success, text] { emit bridge->loginRoomResult(success, text); });
      }) {}

SignalListener* SignalListener::instance() {
    static SignalListener* const listener = new SignalListener;
    return listener;
}

bool SignalListener::isOwn(const zuva::User& user) {
    return user.userId() == zuva::ZvSignalSdk::getInstance()->getUserId();
}

bool SignalListener::isOtherUserOnline() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_otherOnline;
}

QString SignalListener::peerName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peerName;
}

void SignalListener::onUserOut(const zuva::User& user) {
    if (isOwn(user)) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_otherOnline = false;
    }
    emitOnBridge(&ZvSignalWrapper::otherUserOut);
}

void SignalListener::onUserDisconnect(const zuva::User& user) {
    emitOnBridge(&ZvSignalWrapper::userDisconnected);
    // The room has taken out a member whose connection was lost: for the lesson it is gone as if it
    // had left, or the classroom would go on showing a member who is not there.
    onUserOut(user);
}

void SignalListener::onUserIn(const zuva::User& user) {
    if (isOwn(user)) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a teacher or a student names the lesson's peer; other roles (assistants) do not.
        if (user.role() == 1 || user.role() == 2) m_peerName = QString::fromStdString(user.userNickName());
        m_otherOnline = true;
    }
    emitOnBridge(&ZvSignalWrapper::otherUserIn);
}

void SignalListener::onUserChanged(const zuva::User& /*previous*/, const zuva::User& /*current*/) {}

// "test listener" is the fixed text of the notices that only reach the log, kept as it is.
void SignalListener::onUserNumChanged(const zuva::Num& num) { qDebug() << "test listener" << num.getValue(); }

void SignalListener::onSelfDisconnect() { qDebug() << "test listener"; }

void SignalListener::onSelfConnect() { qDebug() << "test listener"; }

void SignalListener::onLoginResult(bool success, const std::string& message) {
    // Calls of the room are kept from now on until the classroom opens the gate.
    if (success) SignalOpBase::IsReceiveLock.roomEntered();
    m_joinResults.libraryResult(success, message);
    qDebug() << "test listener" << QString::fromStdString(message);
}

void SignalListener::onLogin() { qDebug() << "test listener"; }

void SignalListener::onLogout() { qDebug() << "test listener"; }

void SignalListener::onRpcReceive(const zuva::Rpc& rpc) {
    qDebug() << "rpc recv:" << rpc.getType();
    if (isOwn(rpc)) {
        qDebug() << "Rpc send from myself!";
        return;
    }
    const QVariantMap envelope = RoomOpEnvelope::parse(QByteArray::fromStdString(rpc.getMessage()));
    if (!RoomOpSenderCheck::acceptCall(rpc.getType(), envelope, rpc)) return;
    SignalOpBase::dispatchRpcData(rpc.getType(), envelope);
}

void SignalListener::onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) {
    // The room's snapshots are applied in the order they were made, not in the order of their keys:
    // a member entering later is left with the newest state, such as the document the teacher
    // opened last rather than the whiteboard's older record.
    std::vector<const std::pair<const std::string, zuva::Rpc>*> byTime;
    for (const auto& entry : snapshots) byTime.push_back(&entry);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const auto* a, const auto* b) { return a->second.getAdd_time() < b->second.getAdd_time(); });
    zuva::ZvSignalSdk* sdk = zuva::ZvSignalSdk::getInstance();
    for (const auto* snapshot : byTime) {
        const auto& entry = *snapshot;
        const zuva::Rpc& rpc = entry.second;
        const QVariantMap envelope = RoomOpEnvelope::parse(QByteArray::fromStdString(rpc.getMessage()));
        // The snapshot's record names only the sender's session.
        const zuva::User sender = sdk->getUserBySessionId(rpc.getSend_session_id());
        if (!RoomOpSenderCheck::acceptSnapshot(rpc.getType(), envelope, sender, sdk->getUserList())) continue;
        SignalOpBase::dispatchSnapshot(QString::fromStdString(entry.first), rpc.getType(), envelope);
    }
}

void SignalListener::onStreamCreated(const zuva::Stream& stream) {
    qDebug() << "test listener" << QString::fromStdString(stream.getJson());
}

void SignalListener::onStreamDestroyed(const zuva::Stream& stream) {
    qDebug() << "test listener" << QString::fromStdString(stream.getJson());
}

QJsonObject SignalListener::chatRecord(const zuva::Chat& chat, const QString& ownUserId) {
    QJsonObject record;
    record.insert("msg_type", 1);
    record.insert("msg_source", QString::fromStdString(chat.userId()) == ownUserId ? 1 : 0);
    record.insert("msg_nickname", QString::fromStdString(chat.userNickName()));
    record.insert("msg_text", QString::fromStdString(chat.getMessage()));
    record.insert("msg_timestamp", QString::number(chat.getAdd_time() / 1000000000LL));
    record.insert("role", QString::number(chat.role()));
    return record;
}

void SignalListener::onChatReceive(const zuva::Chat& chat) {
    qDebug() << "chat" << QString::fromStdString(chat.getMessage()) << chat.getAdd_time() / 1000000000LL;
    qDebug() << "chat from" << QString::fromStdString(chat.userId()) << QString::fromStdString(chat.userNickName());
    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    // The log-in is read on the bridge's thread, where log-ins change it: this thread only copies.
    const zuva::Chat copy = chat;
    bridge->postToOwnThread([bridge, copy] {
        const ZvSdkLoginInfo* info = bridge->getLoginInfo();
        emit bridge->chatMsgArrived(chatRecord(copy, info ? info->userId() : QString()));
    });
}

void SignalListener::onLogRecv(const zuva::Log& log) { qDebug() << QString::fromStdString(log.getLog()); }
