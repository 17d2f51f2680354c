/*
 * Carries the class-time question and its answer over one operation, told apart by the "type"
 * field. The elapsed time is multiplied by 1000 for the wire and divided again on receipt, so 90
 * travels as 90000.
 */
#include "wapper/opgetclasstime.h"

#include <QDebug>

OpGetClassTime* OpGetClassTime::instance(qint64 type) {
    static OpGetClassTime* const op = new OpGetClassTime(type);
    return op;
}

void OpGetClassTime::request() { instance()->sendRpcData({{"type", "request"}}); }

void OpGetClassTime::reply(int elasped, const QDateTime& datetime) {
    instance()->sendRpcData(
        {{"type", "reply"}, {"elasped", elasped * 1000}, {"datetime", datetime.toMSecsSinceEpoch()}});
}

void OpGetClassTime::processRpcData(QVariantMap data) {
    qDebug() << "class time" << data;
    SignalOpBase::processRpcData(data);
    // Anything other than "reply", even a missing type, counts as a request.
    if (data.value("type").toString() != "reply") {
        emit requestClassTime();
        return;
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(data.value("datetime").toLongLong());
    emit replyClassTime(data.value("elasped").toInt() / 1000, start);
}
