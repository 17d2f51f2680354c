#pragma once

#include "wapper/signalopbase.h"

// Type 105: a page to remove from the peer's page list.
class OpRemoveWidgetPage : public SignalOpBase {
    Q_OBJECT
public:
    static OpRemoveWidgetPage* instance(qint64 type = -1);
    static void removePage(const QString& pageId);

signals:
    void pageRemoveRequest(QString pageId);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
