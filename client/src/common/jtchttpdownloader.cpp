#include "jtchttpdownloader.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace {
// Properties by which a reply carries the task it was started for.
const char kJtcUrlProperty[] = "JtcUrl";
const char kTypeProperty[] = "JtcType";
// What a file task's reply may hold before the socket is no longer read: the network side waits
// for the disk instead of piling the body up in memory.
const qint64 kFileReadBufferBytes = 256 * 1024;
// Set on a file task's reply when its target could not be opened or written.
const char kFileFailedProperty[] = "JtcFileFailed";

// The target of a file task, a child of its reply. The body goes to a temporary file beside the
// target and is renamed into place only when the whole body arrived, so a failed or cut download
// never leaves a half file under the target's name.
QSaveFile* targetOf(QNetworkReply* reply) {
    return reply->findChild<QSaveFile*>(QString(), Qt::FindDirectChildrenOnly);
}

void failFile(QNetworkReply* reply, QSaveFile* file, const char* what) {
    qWarning() << "download target" << what << file->fileName() << file->errorString();
    reply->setProperty(kFileFailedProperty, true);
    file->cancelWriting();
    delete file;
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
    reply->setProperty(kJtcUrlProperty, url);
    reply->setProperty(kTypeProperty, static_cast<int>(type));
    m_reply = reply;

    if (type == TYPE_FILE) {
        reply->setReadBufferSize(kFileReadBufferBytes);
        auto* file = new QSaveFile(path, reply);
        if (!file->open(QIODevice::WriteOnly)) failFile(reply, file, "cannot be opened:");
        connect(reply, &QNetworkReply::readyRead, this, &JtcHTTPDownloader::onReadyRead);
    }
    if (type == TYPE_PICTURE)
        connect(reply, &QNetworkReply::downloadProgress, this, &JtcHTTPDownloader::limitPictureBody);
    connect(reply, &QNetworkReply::downloadProgress, this, &JtcHTTPDownloader::onDownloadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &JtcHTTPDownloader::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &JtcHTTPDownloader::onFinished);
    connect(reply, &QNetworkReply::finished, this, QOverload<>::of(&JtcHTTPDownloader::finished));
}

void JtcHTTPDownloader::abortTask() {
    if (m_reply) m_reply->abort();
}

void JtcHTTPDownloader::onDownloadProgress(qint64, qint64) {}

void JtcHTTPDownloader::limitPictureBody(qint64 bytesReceived, qint64 bytesTotal) {
    if (bytesReceived <= kMaxPictureBytes && bytesTotal <= kMaxPictureBytes) return;
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply->isFinished()) return;
    qWarning() << "picture refused: its body is over" << kMaxPictureBytes
               << "bytes:" << reply->property(kJtcUrlProperty).toString();
    reply->abort();
}

QImage JtcHTTPDownloader::decodePicture(const QByteArray& body, const QString& url, bool& refused) {
    refused = body.size() > kMaxPictureBytes;
    if (refused) {
        qWarning() << "picture refused: its body is over" << kMaxPictureBytes << "bytes:" << url;
        return QImage();
    }
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) {
        qWarning() << "picture refused: it is" << size << "over" << kMaxPictureSide << "pixels a side:" << url;
        refused = true;
        return QImage();
    }
    return reader.read();
}

void JtcHTTPDownloader::onReadyRead() {
    if (auto* reply = qobject_cast<QNetworkReply*>(sender())) streamToTarget(reply);
}

void JtcHTTPDownloader::streamToTarget(QNetworkReply* reply) {
    // Taken out of the reply as it arrives, whether or not it can be kept, so the reply holds nothing.
    const QByteArray chunk = reply->readAll();
    QSaveFile* file = targetOf(reply);
    if (file && file->write(chunk) != chunk.size()) failFile(reply, file, "not written:");
}

void JtcHTTPDownloader::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    const QString url = reply->property(kJtcUrlProperty).toString();
    const auto type = static_cast<FILE_TYPE>(reply->property(kTypeProperty).toInt());

    bool res = reply->error() == QNetworkReply::NoError;
    if (res) {
        switch (type) {
            case TYPE_DATA:
                emit finished(reply->readAll());
                break;
            case TYPE_FILE: {
                streamToTarget(reply);
                QSaveFile* file = targetOf(reply);
                res = file && !reply->property(kFileFailedProperty).toBool();
                if (file && !file->commit()) {
                    qWarning() << "download target not written:" << file->fileName() << file->errorString();
                    res = false;
                }
                break;
            }
            case TYPE_PICTURE: {
                if (!reply->isOpen()) break;
                bool refused = false;
                const QImage image = decodePicture(reply->readAll(), url, refused);
                if (refused)
                    res = false;
                else
                    emit finished(image, url);
                break;
            }
        }
    } else {
        qDebug() << "download failed:" << reply->errorString();
        if (QSaveFile* file = targetOf(reply)) file->cancelWriting();
    }
    emit finished(res);
    // Deleted once the passed-on finished() has run; m_reply follows it to null, the target with it.
    reply->deleteLater();
}
