/*
 * Ties numbered call types to the objects that handle them. Constructing an operation enters it in
 * a static table; for a received envelope the dispatchers look the type up there, unwrap "data"
 * and let the receive gate post, keep or drop the payload. Outgoing payloads take the other way,
 * to ZvSignalWrapper under the operation's own type. The table has no lock of its own, so the
 * operations have to be registered before received calls look them up.
 */
#include "wapper/signalopbase.h"

#include <QDebug>

#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opdocpage.h"
#include "wapper/opdocpainter.h"
#include "wapper/opflower.h"
#include "wapper/opgetclasstime.h"
#include "wapper/oplockclient.h"
#include "wapper/opremovewidgetpage.h"
#include "wapper/opsaddplay.h"
#include "wapper/opsendfile.h"
#include "wapper/zvsignalwrapper.h"

QHash<qint64, SignalOpBase*> SignalOpBase::rpcTypeObjectHash;
SignalReceiveGate SignalOpBase::IsReceiveLock;

SignalOpBase::SignalOpBase(qint64 type, QObject* parent) : QObject(parent), m_type(type) {
    // A second operation of the same type is only logged; the insert below then replaces the
    // first, so later calls of that type reach the newer object.
    if (rpcTypeObjectHash.contains(type)) qDebug() << QString("RPC %1 is exist.").arg(type);
    rpcTypeObjectHash.insert(type, this);
}

// Fallback for an operation that does not override the slot: the payload is logged and goes no
// further.
void SignalOpBase::processRpcData(QVariantMap data) { qDebug() << "RPC: " << m_type << data; }

void SignalOpBase::sendRpcData(const QVariantMap& data) { ZvSignalWrapper::instance()->sendRpc(m_type, data); }

void SignalOpBase::sendRpcShot(const QString& key, const QVariantMap& data) {
    ZvSignalWrapper::instance()->sendRpcShot(m_type, key, data);
}

void SignalOpBase::removeRpcShot(const QString& key) { ZvSignalWrapper::instance()->removeRpcShot(key); }

SignalOpBase* SignalOpBase::routeFor(qint64 type, const QVariantMap& envelope, QVariantMap& data) {
    SignalOpBase* op = rpcTypeObjectHash.value(type, nullptr);
    qDebug() << "dispatch RPC" << type << envelope << rpcTypeObjectHash.keys();
    // Null makes both dispatchers return without offering anything to the gate, so such a call is
    // not even queued.
    if (!op || !envelope.contains("data")) return nullptr;
    // A "data" that is not an object becomes an empty payload.
    data = envelope.value("data").toMap();
    return op;
}

void SignalOpBase::dispatchRpcData(qint64 type, const QVariantMap& envelope) {
    QVariantMap data;
    if (SignalOpBase* op = routeFor(type, envelope, data)) IsReceiveLock.offerCall(op, type, data);
}

void SignalOpBase::dispatchSnapshot(const QString& key, qint64 type, const QVariantMap& envelope) {
    QVariantMap data;
    if (SignalOpBase* op = routeFor(type, envelope, data)) IsReceiveLock.offerSnapshot(op, key, type, data);
}

void initAllSignalOps() {
    OpChangeCurrentWidget::instance(106);
    OpDocPainter::instance(104);
    OpDocPage::instance(103);
    OpAddWidgetPage::instance(101);
    OpRemoveWidgetPage::instance(105);
    OpGetClassTime::instance(102);
    OpFlower::instance(108);
    OpLockClient::instance(109);
    OpSendFile::instance(107);
    opsAddPlay::instance(110);
}
