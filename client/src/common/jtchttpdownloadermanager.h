#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class JtcHTTPDownloader;

// A queue of picture downloads run one after another on one downloader.
class JtcHTTPDownloaderManager : public QObject {
    Q_OBJECT
public:
    explicit JtcHTTPDownloaderManager(QObject* parent = nullptr);

    void add_tast(const QString& url);
    void clearTask();
    // Starts the first queued picture when the queue is not empty.
    void start();
    bool isDown() const;
    // Empties the queue and aborts the running download.
    void abortTask();

signals:
    void downOnFinished(QImage image, QString url);
    void downFinished();

private:
    void onTaskFinished();
    void startFirst();

    JtcHTTPDownloader* m_downloader;
    QStringList m_urls;
    bool m_busy = false;
};
