/*
 * Announces an uploaded file to the peer and acknowledges one with an empty payload. On receipt an
 * empty payload is therefore an acknowledgement; any other must pass isUploadStoreUrl before its
 * name is reduced and fileRecieved is emitted.
 */
#include "wapper/opsendfile.h"

#include <QDebug>

#include "common/plainfilename.h"
#include "wapper/signalsettings.h"

OpSendFile* OpSendFile::instance(qint64 type) {
    static OpSendFile* const op = new OpSendFile(type);
    return op;
}

void OpSendFile::send(const QString& name, const QString& url, int size) {
    instance()->sendRpcData({{"name", name}, {"url", url}, {"size", size}});
}

void OpSendFile::reply() { instance()->sendRpcData({}); }

// The leading :: picks the free function; without it this member would call itself without end.
QString OpSendFile::plainFileName(const QString& name) { return ::plainFileName(name); }

bool OpSendFile::isUploadStoreUrl(const QString& url) {
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != "https" && address.scheme() != "http")) return false;
    const QString host = address.host().toLower();
    // port() is -1 when the address names none. For host "files" with port 8080 both "files" and
    // "files:8080" are compared, so an allowed entry without a port admits every port of that
    // host.
    const QString hostPort = address.port() < 0 ? host : host + ':' + QString::number(address.port());
    for (const QString& allowed : SignalSettings::current().uploadHosts) {
        if (allowed.compare(host, Qt::CaseInsensitive) == 0 || allowed.compare(hostPort, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

void OpSendFile::processRpcData(QVariantMap data) {
    SignalOpBase::processRpcData(data);
    if (data.isEmpty()) {
        emit replyRecieved();
        return;
    }
    const QString url = data.value("url").toString();
    if (!isUploadStoreUrl(url)) {
        qWarning() << "file announcement dropped: its address is not on an upload-store host:" << url;
        return;
    }
    emit fileRecieved(plainFileName(data.value("name").toString()), url, data.value("size").toInt());
}
