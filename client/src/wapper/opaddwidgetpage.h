#pragma once

#include "wapper/signalopbase.h"

// Type 101: a page to add to the peer's page list, passed on unchanged.
class OpAddWidgetPage : public SignalOpBase {
    Q_OBJECT
public:
    static OpAddWidgetPage* instance(qint64 type = -1);
    static void addPage(const QVariantMap& info);

signals:
    void pageAddRequest(QVariantMap info);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
