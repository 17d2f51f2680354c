/*
 * Sends the lock as 1 or 0 under one fixed key; on receipt only 1 locks, and a missing value
 * unlocks.
 */
#include "wapper/oplockclient.h"

#include <QDebug>

OpLockClient* OpLockClient::instance(qint64 type) {
    static OpLockClient* const op = new OpLockClient(type);
    return op;
}

void OpLockClient::lock(bool flag) { instance()->sendRpcShot("lock", {{"lock", flag ? 1 : 0}}); }

void OpLockClient::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    emit locked(data.value("lock", 0).toInt() == 1);
}
