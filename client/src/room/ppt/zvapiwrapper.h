#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "room/ppt/zvdocnetworkhandle.h"

// The document-conversion facade: turns the file at an address into page images through the
// conversion queue of its own document client.
class ZvApiWrapper : public QObject {
    Q_OBJECT
public:
    // The process-wide facade, made on first use with the timings configure() gave.
    static ZvApiWrapper* instance();
    // Before the first instance(): false once it exists.
    static bool configure(const ZvDocNetworkHandle::Timings& timings);

    explicit ZvApiWrapper(QObject* parent = nullptr);
    ZvApiWrapper(QObject* parent, const ZvDocNetworkHandle::Timings& timings);

    // kind 2 "doc", 3 "xls", 4 "pdf", anything else "ppt"; the target is page images ("jpg").
    void convertDocument(const QString& url, const QString& name, int kind);
    static QString sourceTypeOfKind(int kind);

    ZvDocNetworkHandle* handle() { return &m_handle; }

signals:
    // Once per convertDocument: the address and name asked with, the page images on success, the
    // service's "msg" or the network error otherwise.
    void documentCovertResult(bool isOk, QString fileUrl, QString name, QStringList list, QString error);

private:
    void onJobEnded(const QVariantMap& job, bool result, const QStringList& pages, const QString& error);

    ZvDocNetworkHandle m_handle;
};
