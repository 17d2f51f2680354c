#include "common/zvupdatedownloader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const qint64 kReadBufferBytes = 256 * 1024;

}  // namespace

ZvUpdateDownloader::ZvUpdateDownloader(QObject* parent) : QObject(parent) {}

ZvUpdateDownloader::~ZvUpdateDownloader() { dropReply(); }

void ZvUpdateDownloader::start_task(const QString& url, const QString& localPath, bool isDir) {
    m_url = url;
    m_localPath = localPath;
    m_isDir = isDir;
    start();
}

QString ZvUpdateDownloader::sha256Hex() const { return QString::fromLatin1(m_hash.result().toHex()); }

void ZvUpdateDownloader::dropReply() {
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ZvUpdateDownloader::start() {
    // Two replies writing one file would mix their bodies: the older one goes quietly.
    dropReply();
    if (m_file.isOpen()) m_file.close();
    m_filePath.clear();
    m_hash.reset();
    m_written = 0;
    m_writeFailed = false;
    if (!m_localPath.isEmpty()) {
        m_filePath = m_localPath;
        if (m_isDir) {
            QDir().mkpath(m_localPath);
            m_filePath = m_localPath + QLatin1Char('/') + m_url.mid(m_url.lastIndexOf(QLatin1Char('/')) + 1);
        }
        if (QFileInfo(m_filePath).isFile()) QFile::remove(m_filePath);
        m_file.setFileName(m_filePath);
        // Nothing is requested for a file that cannot be written.
        if (!m_file.open(QIODevice::WriteOnly)) {
            m_file.close();
            emit finished(QByteArray(), tr("write %1 file failed").arg(m_localPath));
            return;
        }
    }
    auto* manager = new QNetworkAccessManager(this);
    m_reply = manager->get(QNetworkRequest(QUrl(m_url)));
    // Into a file: a bounded buffer keeps the network thread from flooding the GUI thread with data
    // events faster than it writes them (a body kept in memory must stay unbounded).
    if (m_file.isOpen()) m_reply->setReadBufferSize(kReadBufferBytes);
    // The manager goes with its reply.
    connect(m_reply, &QObject::destroyed, manager, &QObject::deleteLater);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ZvUpdateDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &ZvUpdateDownloader::httpReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ZvUpdateDownloader::onFinished);
}

void ZvUpdateDownloader::stopTask() {
    if (m_reply) m_reply->abort();
}

bool ZvUpdateDownloader::writeAvailable(QNetworkReply* reply) {
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || m_writeFailed) return !m_writeFailed;
    if (m_file.write(chunk) != chunk.size()) {
        m_writeFailed = true;
        return false;
    }
    m_hash.addData(chunk);
    m_written += chunk.size();
    return true;
}

void ZvUpdateDownloader::httpReadyRead() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply || !m_file.isOpen()) return;
    // A full disk ends the download: there is no use in fetching what cannot be kept.
    if (!writeAvailable(reply)) reply->abort();
}

void ZvUpdateDownloader::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply) return;
    m_reply = nullptr;
    reply->deleteLater();
    const bool toFile = m_file.isOpen();
    if (toFile && reply->error() == QNetworkReply::NoError) writeAvailable(reply);
    if (toFile) {
        if (!m_file.flush()) m_writeFailed = true;
        m_file.close();
    }
    if (m_writeFailed) {
        qWarning() << "update download: writing" << m_filePath << "failed";
        emit finished(QByteArray(), tr("write %1 file failed").arg(m_localPath));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // What arrived so far stays on disk; the next download to that path replaces it.
        qInfo() << "update download failed:" << reply->errorString();
        emit finished(QByteArray(), reply->errorString());
        return;
    }
    if (toFile) {
        emit finished(QByteArray(), QString());
        emit OK();
        return;
    }
    emit finished(reply->readAll(), QString());
}
