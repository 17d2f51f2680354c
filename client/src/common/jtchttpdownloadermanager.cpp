/*
 * Downloads queued picture addresses one after another through a single downloader and passes the
 * pictures on by signal. The head of the list is the download in progress. It stays there until
 * the reply ends, when onTaskFinished drops it and starts the next or reports the queue done.
 */
#include "jtchttpdownloadermanager.h"

#include <QDebug>

#include "jtchttpdownloader.h"

JtcHTTPDownloaderManager::JtcHTTPDownloaderManager(QObject* parent)
    : QObject(parent), m_downloader(new JtcHTTPDownloader(this)) {
    connect(m_downloader, QOverload<QImage, QString>::of(&JtcHTTPDownloader::finished), this,
            &JtcHTTPDownloaderManager::downOnFinished);
    // The overload without arguments comes after the results, so a picture is passed on before the
    // queue moves.
    connect(m_downloader, QOverload<>::of(&JtcHTTPDownloader::finished), this,
            &JtcHTTPDownloaderManager::onTaskFinished);
}

void JtcHTTPDownloaderManager::add_tast(const QString& url) { m_urls.append(url); }

void JtcHTTPDownloaderManager::clearTask() { m_urls.clear(); }

void JtcHTTPDownloaderManager::start() {
    if (m_urls.isEmpty()) return;
    m_busy = true;
    startFirst();
}

bool JtcHTTPDownloaderManager::isDown() const { return m_busy; }

void JtcHTTPDownloaderManager::abortTask() {
    // Emptied first: the aborted reply finishes at once and must not start the next picture.
    m_urls.clear();
    m_downloader->abortTask();
}

void JtcHTTPDownloaderManager::startFirst() {
    m_downloader->start_task(m_urls.first(), JtcHTTPDownloader::TYPE_PICTURE, QString());
}

void JtcHTTPDownloaderManager::onTaskFinished() {
    // The list can already be empty here, because clearTask and abortTask empty it while a reply
    // is still running.
    if (!m_urls.isEmpty()) m_urls.removeFirst();
    if (!m_urls.isEmpty()) {
        startFirst();
        return;
    }
    qDebug() << "task completed.";
    m_busy = false;
    emit downFinished();
}
