#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>

#include "wapper/threadhandover.h"

class ZvSdkLoginInfo;
class ZvSignalWrapperPrivate;

// The client's one door to the signalling SDK: log-in, the lesson's room, room operations (plain
// or kept as snapshots), chat, and the session and member events as Qt signals. The SDK calls in
// on its own threads; every signal is emitted on the bridge's own (GUI) thread, so each receiver
// runs there whatever its connection type.
class ZvSignalWrapper : public QObject {
    Q_OBJECT
public:
    static ZvSignalWrapper* instance();

    // Also hands the event log's push hosts of the settings ([server] "event_push_hosts") to the SDK,
    // as the bridge's construction does.
    void login(ZvSdkLoginInfo* info);
    static void applyEventPushHosts();
    ZvSdkLoginInfo* getLoginInfo() const { return m_loginInfo.load(std::memory_order_acquire); }
    void joinRoom(const QVariantMap& info);
    void leaveRoom();

    QString peerName() const;
    bool isOtherUserOnline() const;

    // Runs `emitSignals` on the bridge's thread, after what was posted before it. The SDK's
    // callbacks hand their signals over through this, never emitting on their own threads.
    void postToOwnThread(std::function<void()> emitSignals);

public slots:
    void sendRpc(int64_t type, const QVariantMap& data);
    void sendRpcShot(int64_t type, const QString& key, const QVariantMap& data);
    void removeRpcShot(const QString& key);
    void sendChatMsg(const QString& text);

signals:
    void connected();
    void disconnected();
    void kickOff();
    void loginResult(bool result, QString error = QString());
    void loginRoomResult(bool result, QString error = QString());
    void chatMsgArrived(QJsonObject obj);
    void userDisconnected();
    void otherUserOut();
    void otherUserIn();

private:
    ZvSignalWrapper();
    friend class ZvSignalWrapperPrivate;

    // Constructed before the private part, whose SDK start may call back at once.
    ThreadHandOver m_handOver;
    ZvSignalWrapperPrivate* const d;
    std::atomic<ZvSdkLoginInfo*> m_loginInfo{nullptr};
};
