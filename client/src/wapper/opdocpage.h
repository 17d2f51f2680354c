#pragma once

#include "wapper/signalopbase.h"

// Type 103: the teacher's position in a document, kept by the server as a snapshot under the
// document id. Translates between the client's page record and the wire names.
class OpDocPage : public SignalOpBase {
    Q_OBJECT
public:
    static OpDocPage* instance(qint64 type = -1);
    static void sendPageInfo(const QVariantMap& pageInfo);
    static void removePageInfo(const QString& docId);

signals:
    void pageChanged(QVariantMap data);

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
