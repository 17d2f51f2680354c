#pragma once

#include "wapper/signalopbase.h"

// Type 110: the shared video: "1" opens it, "2" pauses or resumes, "3" carries the position.
class opsAddPlay : public SignalOpBase {
    Q_OBJECT
public:
    static opsAddPlay* instance(qint64 type = -1);
    static void addPage(const QVariantMap& info);
    static void Isbroad(bool flag);

signals:
    void pageAddPlayRequest(QVariantMap info);
    void IsPlayRequest(QVariantMap info);
    void sendtime(QVariantMap info);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
