/*
 * Sends the flower as an empty payload and emits flowerPlayed on receipt, whatever the payload
 * holds.
 */
#include "wapper/opflower.h"

#include <QDebug>

OpFlower* OpFlower::instance(qint64 type) {
    static OpFlower* const op = new OpFlower(type);
    return op;
}

void OpFlower::playFlower() { instance()->sendRpcData({}); }

void OpFlower::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    emit flowerPlayed();
}
