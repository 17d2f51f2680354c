#pragma once

#include <QUrl>

#include "wapper/signalopbase.h"

// Type 107: a file uploaded for the peer, and the empty acknowledgement of its download.
// Received names are reduced to a plain file name and addresses must be on an upload-store host.
class OpSendFile : public SignalOpBase {
    Q_OBJECT
public:
    static OpSendFile* instance(qint64 type = -1);
    static void send(const QString& name, const QString& url, int size);
    static void reply();
    // The file-name part of a name a peer sent; empty when nothing usable is left.
    static QString plainFileName(const QString& name);
    // Whether a peer's address points at one of the configured upload-store hosts.
    static bool isUploadStoreUrl(const QString& url);

signals:
    void fileRecieved(QString filename, QString url, int size);
    void replyRecieved();

public slots:
    void processRpcData(QVariantMap data) override;

private:
    using SignalOpBase::SignalOpBase;
};
