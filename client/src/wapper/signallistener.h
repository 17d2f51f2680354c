#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <mutex>

#include "Sdk/zvsignalsdk.h"
#include "wapper/joinresultgate.h"

// Receives what the signalling SDK pushes about the room (members, room entry, chat, remote calls,
// snapshots, log lines) on the SDK's threads and turns it into the signalling bridge's signals and
// the room operations' dispatch (the signals reach their receivers on the bridge's thread).
// Remembers whether the other member is in the room and its name.
class SignalListener : public QObject,
                       public zuva::UserListener,
                       public zuva::RpcListener,
                       public zuva::StreamListener,
                       public zuva::ChatListener,
                       public zuva::LogListener {
public:
    static SignalListener* instance();

    bool isOtherUserOnline() const;
    QString peerName() const;
    // Each room join's one result, emitted as the bridge's loginRoomResult.
    JoinResultGate& joinResults() { return m_joinResults; }

    // The chat record the classroom shows; `ownUserId` tells the own messages apart.
    static QJsonObject chatRecord(const zuva::Chat& chat, const QString& ownUserId);

    // zuva::UserListener
    void onUserOut(const zuva::User& user) override;
    void onUserDisconnect(const zuva::User& user) override;
    void onUserIn(const zuva::User& user) override;
    void onUserChanged(const zuva::User& previous, const zuva::User& current) override;
    void onUserNumChanged(const zuva::Num& num) override;
    void onSelfDisconnect() override;
    void onSelfConnect() override;
    void onLoginResult(bool success, const std::string& message) override;
    void onLogin() override;
    void onLogout() override;

    // zuva::RpcListener
    void onRpcReceive(const zuva::Rpc& rpc) override;
    void onSnapshotReceive(const std::map<std::string, zuva::Rpc>& snapshots) override;

    // zuva::StreamListener
    void onStreamCreated(const zuva::Stream& stream) override;
    void onStreamDestroyed(const zuva::Stream& stream) override;

    // zuva::ChatListener
    void onChatReceive(const zuva::Chat& chat) override;

    // zuva::LogListener
    void onLogRecv(const zuva::Log& log) override;

private:
    SignalListener();
    static bool isOwn(const zuva::User& user);

    JoinResultGate m_joinResults;

    mutable std::mutex m_mutex;
    bool m_otherOnline = false;
    QString m_peerName;
};
