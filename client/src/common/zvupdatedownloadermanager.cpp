/*
 * Downloads queued URLs one at a time, keeping the running URL at the head until its result
 * arrives. start() picks an unused file name and hands the head to the downloader; onFinished()
 * reports the result, drops the head on success and calls start() again, until the queue is empty
 * or an error stops it.
 */
#include "common/zvupdatedownloadermanager.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "common/zvupdatedownloader.h"

ZvUpdateDownloaderManager::ZvUpdateDownloaderManager(QObject* parent)
    : QObject(parent), m_downloader(new ZvUpdateDownloader(this)) {
    connect(m_downloader, &ZvUpdateDownloader::downloadProgress, this, &ZvUpdateDownloaderManager::downloadProgress);
    // Queued: the next download starts after the downloader's own handler has returned.
    connect(m_downloader, &ZvUpdateDownloader::finished, this, &ZvUpdateDownloaderManager::onFinished,
            Qt::QueuedConnection);
}

void ZvUpdateDownloaderManager::addTask(const QString& url) { m_urls.append(url); }

void ZvUpdateDownloaderManager::addTasks(const QStringList& urls) { m_urls.append(urls); }

QString ZvUpdateDownloaderManager::currentFile() const { return m_downloader->filePath(); }

QString ZvUpdateDownloaderManager::freeFileIn(const QString& folder, const QString& url) {
    // The path is decoded before the name is taken, so an encoded slash also separates folders and
    // cannot end up in the name.
    const QString name = QFileInfo(QUrl(url).path(QUrl::FullyDecoded)).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    const QFileInfo plain(name);
    // The number goes before the last suffix: a second "pkg.tar.gz" becomes "pkg.tar(1).gz", a
    // third "pkg.tar(2).gz".
    const QString base = plain.completeBaseName();
    const QString suffix = plain.suffix().isEmpty() ? QString() : QLatin1Char('.') + plain.suffix();
    QString candidate = folder + QLatin1Char('/') + name;
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = folder + QLatin1Char('/') + QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(suffix);
    }
    return candidate;
}

void ZvUpdateDownloaderManager::start(const QString& localPath) {
    if (m_localPath.isEmpty()) m_localPath = localPath;
    if (m_urls.isEmpty()) return;
    const QString folder = localPath;
    QDir().mkpath(folder);
    const QString file = freeFileIn(folder, m_urls.first());
    if (file.isEmpty()) {
        // Reported like a download error, through the queued path, so the order of signals holds.
        QMetaObject::invokeMethod(
            this, [this] { onFinished(QByteArray(), tr("the address names no file")); }, Qt::QueuedConnection);
        return;
    }
    // The full file path is already built, hence false for the folder flag.
    m_downloader->start_task(m_urls.first(), file, false);
}

void ZvUpdateDownloaderManager::onFinished(QByteArray data, QString error) {
    if (m_urls.isEmpty()) return;
    emit finished(m_urls.first(), data, error);
    // The failed URL stays at the head, so calling start() again retries it.
    if (!error.isEmpty()) return;
    m_urls.removeFirst();
    if (m_urls.isEmpty()) {
        emit allFinished();
        return;
    }
    start(m_localPath);
}
