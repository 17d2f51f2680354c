#pragma once

#include <QHash>
#include <QObject>
#include <QVariantMap>

#include "wapper/signalreceivegate.h"

// Common base of the room operations (remote-call types 101 to 110): sends a payload through the
// signalling bridge under the operation's type, keeps the registry from type to operation, and hands
// received payloads to the right operation on the GUI thread through the receive gate.
class SignalOpBase : public QObject {
    Q_OBJECT
public:
    explicit SignalOpBase(qint64 type, QObject* parent = nullptr);

    qint64 type() const { return m_type; }

    // A call received from another member, already checked (envelope with "data").
    static void dispatchRpcData(qint64 type, const QVariantMap& envelope);
    // A snapshot the room kept under `key`, already checked.
    static void dispatchSnapshot(const QString& key, qint64 type, const QVariantMap& envelope);

    static QHash<qint64, SignalOpBase*> rpcTypeObjectHash;
    // Opened by the GUI controller once the classroom is shown, closed by the classroom on leaving.
    static SignalReceiveGate IsReceiveLock;

public slots:
    virtual void processRpcData(QVariantMap data);

protected:
    void sendRpcData(const QVariantMap& data);
    void sendRpcShot(const QString& key, const QVariantMap& data);
    void removeRpcShot(const QString& key);

private:
    // The operation registered for the type and the payload to hand it, or null to drop the call.
    static SignalOpBase* routeFor(qint64 type, const QVariantMap& envelope, QVariantMap& data);

    const qint64 m_type;
};

// Creates the ten room operations; called once at start-up, before any log-in.
void initAllSignalOps();
