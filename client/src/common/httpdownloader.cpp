#include "httpdownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "common/clientservices.h"
#include "common/privatedir.h"

namespace {

// Sub-folder of the user's cache folder that holds the downloaded bodies.
const char kCacheFolderName[] = "downloads";
// Properties by which a reply carries its own task.
const char kDownUrlProperty[] = "DownUrl";
const char kCacheProperty[] = "DownCache";

// URLs may carry signed query strings or user info: the log gets neither.
QString loggableUrl(const QString& url) { return QUrl(url).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

}  // namespace

HttpDownloader::HttpDownloader(QObject* parent) : QObject(parent) {}

HttpDownloader::~HttpDownloader() = default;

HttpDownloader* HttpDownloader::instance() {
    return ClientServices::service<HttpDownloader>([] {
        auto* created = new HttpDownloader;
        // Replies deliver their notices on the GUI thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance()) created->moveToThread(app->thread());
        return created;
    });
}

QString HttpDownloader::cacheDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) return QString();
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(kCacheFolderName));
}

QString HttpDownloader::cacheFilePath(const QString& url) {
    const QString dir = cacheDir();
    if (dir.isEmpty()) return QString();
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return dir + QLatin1Char('/') + QString::fromLatin1(digest);
}

QByteArray HttpDownloader::getCache(const QString& url) {
    const QString dir = cacheDir();
    qDebug() << "download cache folder" << dir;
    if (dir.isEmpty() || !isPrivateDir(dir)) return QByteArray();

    // O_NOFOLLOW: an entry that is a link is a miss, never a read of whatever it points to.
    const int fd = ::open(QFile::encodeName(cacheFilePath(url)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return QByteArray();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QByteArray();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    return file.readAll();
}

void HttpDownloader::setCache(const QString& url, const QByteArray& data) {
    if (data.isEmpty()) return;
    const QString dir = cacheDir();
    qDebug() << "download cache folder" << dir;
    if (dir.isEmpty() || !makePrivateDir(dir)) {
        qWarning() << "download cache folder unusable, body not cached:" << dir;
        return;
    }
    // QSaveFile writes through a link, so anything but a plain file under the entry's name goes first.
    const QString path = cacheFilePath(url);
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode) && ::unlink(native.constData()) != 0) {
        qWarning() << "download cache entry is no plain file and cannot be removed:" << path;
        return;
    }
    // Written aside and renamed into place: a short write leaves the old entry (or none).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    if (file.write(data) != data.size()) return;  // not committed: the partial copy is discarded
    if (!file.commit()) qWarning() << "download cache entry not written:" << file.errorString();
}

void HttpDownloader::startTask(QString url, bool enableCache) {
    qDebug() << "startTask" << loggableUrl(url) << (enableCache ? "true" : "false");

    if (enableCache) {
        const QByteArray body = getCache(url);
        if (!body.isEmpty()) {
            emit downloadProgress(body.size(), body.size(), url);
            emit finished(body, url);
            return;
        }
    }

    if (!m_manager) m_manager = new QNetworkAccessManager(this);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    qDebug() << "GET" << loggableUrl(request.url().toString());
    QNetworkReply* reply = m_manager->get(request);
    reply->setProperty(kDownUrlProperty, url);
    reply->setProperty(kCacheProperty, enableCache);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, url](qint64 received, qint64 total) { emit downloadProgress(received, total, url); });
    connect(reply, &QNetworkReply::finished, this, &HttpDownloader::onFinished);
}

void HttpDownloader::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) return;
    const QString url = reply->property(kDownUrlProperty).toString();
    const bool enableCache = reply->property(kCacheProperty).toBool();

    if (reply->error() != QNetworkReply::NoError) {
        emit error(reply->error(), reply->errorString(), url);
        reply->deleteLater();
        return;
    }
    const QByteArray body = reply->readAll();
    if (enableCache) setCache(url, body);
    emit finished(body, url);
    reply->deleteLater();
}
