/*
 * Works through m_urls from the front: start() hands the first address to the downloader, and
 * onFinished() reports it, drops it on success and starts the next with the same save path.
 * allFinished() follows the last success.
 */
#include "room/ppt/zvhttpdownloadermanager.h"

ZvHTTPDownloaderManager::ZvHTTPDownloaderManager(QObject* parent)
    : ZvHTTPDownloaderManager(parent, ZvHTTPDownloader::Timings()) {}

ZvHTTPDownloaderManager::ZvHTTPDownloaderManager(QObject* parent, const ZvHTTPDownloader::Timings& timings)
    : QObject(parent), m_downloader(new ZvHTTPDownloader(this, timings)) {
    connect(m_downloader, &ZvHTTPDownloader::downloadProgress, this, &ZvHTTPDownloaderManager::downloadProgress);
    // Queued, so the downloader has finished its own delivery before the next start_task() is
    // made.
    connect(m_downloader, &ZvHTTPDownloader::finished, this, &ZvHTTPDownloaderManager::onFinished,
            Qt::QueuedConnection);
}

void ZvHTTPDownloaderManager::addTask(const QString& url) { m_urls.append(url); }

void ZvHTTPDownloaderManager::addTasks(const QStringList& urls) { m_urls.append(urls); }

void ZvHTTPDownloaderManager::start(const QString& savePath) {
    m_savePath = savePath;
    if (m_urls.isEmpty()) return;
    m_downloader->start_task(m_urls.first(), savePath);
}

void ZvHTTPDownloaderManager::onFinished(const QByteArray& data, const QString& error) {
    emit finished(m_urls.value(0), data, error);
    // Returning before removeFirst() keeps the failed address at the front.
    if (m_urls.isEmpty() || !error.isEmpty()) return;
    m_urls.removeFirst();
    if (m_urls.isEmpty()) {
        emit allFinished();
    } else {
        start(m_savePath);
    }
}
