/*
 * Sends shared-video operations and routes received ones by their "type" text to one of three
 * signals, each given the whole map. addPage adds no type, so its caller must set one; unlisted
 * types emit nothing.
 */
#include "wapper/opsaddplay.h"

#include <QDebug>

opsAddPlay* opsAddPlay::instance(qint64 type) {
    static opsAddPlay* const op = new opsAddPlay(type);
    return op;
}

void opsAddPlay::addPage(const QVariantMap& info) { instance()->sendRpcData(info); }

void opsAddPlay::Isbroad(bool flag) { instance()->sendRpcData({{"isSuspend", flag}, {"type", "2"}}); }

void opsAddPlay::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    const QString type = data.value("type").toString();
    if (type == "1") {
        emit pageAddPlayRequest(data);
    } else if (type == "2") {
        emit IsPlayRequest(data);
    } else if (type == "3") {
        emit sendtime(data);
    }
}
