#pragma once

#include "wapper/signalopbase.h"

// Type 109: lock or unlock of the student's client, kept by the server as the snapshot "lock".
class OpLockClient : public SignalOpBase {
    Q_OBJECT
public:
    static OpLockClient* instance(qint64 type = -1);
    static void lock(bool flag);

signals:
    void locked(bool flag);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
