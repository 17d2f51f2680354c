#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "Sdk/zvsignalsdk.h"

class ZvSignalWrapper;

// The signalling bridge's work: starts the SDK, is its session listener and the receipt of the
// log-in, and sends on the bridge's behalf.
class ZvSignalWrapperPrivate : public QObject, public zuva::ConnectListener, public zuva::ReceiptListener {
    Q_OBJECT
public:
    // The SDK's version number handed over at start-up.
    static constexpr int kSdkVersionNumber = 7;
    // What every failed log-in reports; the SDK's own text is not passed on.
    static constexpr const char* kFailureText = "necode";

    explicit ZvSignalWrapperPrivate(ZvSignalWrapper* facade);

    // The line written before each step of leaving a room.
    static QString leaveMarker(int step);

    void login(const QString& userId);
    void loginRoom(const QVariantMap& info);
    // Stops plays and own publishes; the room is left once the publishes have stopped.
    void leaveRoom();
    void sendRpc(int64_t type, const QVariantMap& data);
    void sendRpcShot(int64_t type, const QString& key, const QVariantMap& data);
    void removeRpcShot(const QString& key);
    void sendChatMsg(const QString& text);

    // zuva::ConnectListener
    void onSessionDisconnected() override;
    void onSessionConnected() override;
    void onSessionFailed() override;
    void onSessionOff() override;
    void onSessionPackageLost() override;
    void onServerArrChanged() override;
    void onServerArrFinshed(int count) override;

    // zuva::ReceiptListener
    void onSuccess() override;
    void onError() override;

signals:
    void connected();
    void disconnected();
    void kickOff();

private:
    // The facade's loginResult, emitted on the bridge's thread.
    void emitLoginResult(bool result, const QString& error);
    // The envelope text around a payload, or empty (with a warning) before any log-in.
    QByteArray envelopeText(int64_t type, const QVariantMap& data) const;
    void finishLeave();

    ZvSignalWrapper* const q;
    QMetaObject::Connection m_leaveAfterStops;
};
