#include "common/zvupdatedownloader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ZvUpdateDownloader::ZvUpdateDownloader(QObject* parent) : QObject(parent) {}

ZvUpdateDownloader::~ZvUpdateDownloader() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ZvUpdateDownloader::start_task(const QString& url, const QString& localPath, bool isDir) {
    m_url = url;
    m_localPath = localPath;
    m_isDir = isDir;
    start();
}

void ZvUpdateDownloader::start() {
    if (m_file.isOpen()) m_file.close();
    m_filePath.clear();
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
    // The manager goes with its reply.
    connect(m_reply, &QObject::destroyed, manager, &QObject::deleteLater);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ZvUpdateDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &ZvUpdateDownloader::httpReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ZvUpdateDownloader::onFinished);
}

void ZvUpdateDownloader::stopTask() {
    if (m_reply) m_reply->abort();
}

void ZvUpdateDownloader::httpReadyRead() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply || !m_file.isOpen()) return;
    m_file.write(reply->readAll());
}

void ZvUpdateDownloader::onFinished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != m_reply) return;
    m_reply = nullptr;
    reply->deleteLater();
    const bool toFile = m_file.isOpen();
    if (reply->error() != QNetworkReply::NoError) {
        // What arrived so far stays on disk; the next download to that path replaces it.
        if (toFile) m_file.close();
        qInfo() << "update download failed:" << reply->errorString();
        emit finished(QByteArray(), reply->errorString());
        return;
    }
    if (toFile) {
        m_file.write(reply->readAll());
        m_file.flush();
        m_file.close();
        emit finished(QByteArray(), QString());
        emit OK();
        return;
    }
    emit finished(reply->readAll(), QString());
}
