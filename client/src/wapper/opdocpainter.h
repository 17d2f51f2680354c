#pragma once

#include "wapper/signalopbase.h"

// Type 104: one drawing step, either a document page's drawing text or a scene's DrawAction map.
class OpDocPainter : public SignalOpBase {
    Q_OBJECT
public:
    static OpDocPainter* instance(qint64 type = -1);
    static void sendPainterInfo(const QString& docId, const QString& drawStr);
    // Connected to the camera pages' scenes, whose drawing steps are sent unchanged.
    static void sendVPainterInfo(const QVariantMap& action);

signals:
    void painterInfoReceive(QString id, QString data);
    void vPainterInfoReceive(QString id, QVariantMap data);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
