#include "jtchttpdownloader.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace {
// Properties by which a reply carries the task it was started for.
const char kUrlProperty[] = "JtcUrl";
const char kTypeProperty[] = "JtcType";
const char kPathProperty[] = "JtcPath";

// The body goes to a temporary file beside the target and is renamed into place, so a failed
// or short write never leaves a half file under the target's name.
bool writeFile(const QString& path, const QByteArray& body) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "download target cannot be opened:" << path << file.errorString();
        return false;
    }
    if (file.write(body) != body.size() || !file.commit()) {
        qWarning() << "download target not written:" << path << file.errorString();
        return false;
    }
    return true;
}
}  // namespace

JtcHTTPDownloader::JtcHTTPDownloader(QObject* parent) : QObject(parent), m_manager(this) {}

JtcHTTPDownloader::~JtcHTTPDownloader() {
    // Replies still running die with the manager member; none may reach a half-destroyed downloader.
    const auto replies = m_manager.findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) reply->disconnect(this);
}

void JtcHTTPDownloader::start_task(const QString& url, FILE_TYPE type, const QString& path) {
    m_url = url;
    m_type = type;
    m_path = path;

    QNetworkReply* reply = m_manager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    reply->setProperty(kUrlProperty, url);
    reply->setProperty(kTypeProperty, static_cast<int>(type));
    reply->setProperty(kPathProperty, path);
    m_reply = reply;

    connect(reply, &QNetworkReply::downloadProgress, this, &JtcHTTPDownloader::onDownloadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &JtcHTTPDownloader::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &JtcHTTPDownloader::onFinished);
    connect(reply, &QNetworkReply::finished, this, QOverload<>::of(&JtcHTTPDownloader::finished));
}

void JtcHTTPDownloader::abortTask() {
    if (m_reply) m_reply->abort();
}

void JtcHTTPDownloader::onDownloadProgress(qint64, qint64) {}

void JtcHTTPDownloader::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    const QString url = reply->property(kUrlProperty).toString();
    const auto type = static_cast<FILE_TYPE>(reply->property(kTypeProperty).toInt());
    const QString path = reply->property(kPathProperty).toString();

    bool res = reply->error() == QNetworkReply::NoError;
    if (res) {
        const QByteArray body = reply->readAll();
        switch (type) {
            case TYPE_DATA:
                emit finished(body);
                break;
            case TYPE_FILE:
                res = writeFile(path, body);
                break;
            case TYPE_PICTURE:
                if (reply->isOpen()) {
                    QPixmap picture;
                    picture.loadFromData(body);
                    emit finished(picture, url);
                }
                break;
        }
    } else {
        qDebug() << "download failed:" << reply->errorString();
    }
    emit finished(res);
    // Deleted once the passed-on finished() has run; m_reply follows it to null.
    reply->deleteLater();
}
