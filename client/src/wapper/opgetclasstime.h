#pragma once

#include <QDateTime>

#include "wapper/signalopbase.h"

// Type 102: class-time request and the reply with the elapsed time and the start time.
class OpGetClassTime : public SignalOpBase {
    Q_OBJECT
public:
    static OpGetClassTime* instance(qint64 type = -1);
    static void request();
    static void reply(int elasped, const QDateTime& datetime);

signals:
    void requestClassTime();
    void replyClassTime(int elasped, QDateTime datetime);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
