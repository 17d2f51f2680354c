#pragma once

#include <QHash>

#include "wapper/signalopbase.h"

// Type 106: the page shown in the main view. Camera views and the whiteboard have wire names of
// their own; every other page id crosses unchanged.
class OpChangeCurrentWidget : public SignalOpBase {
    Q_OBJECT
public:
    static OpChangeCurrentWidget* instance(qint64 type = -1);
    static void changeTo(const QString& pageId);
    static QString toWireName(const QString& pageId);
    static QString fromWireName(const QString& wireName);

signals:
    void changeRequest(QString widgetIdString);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
