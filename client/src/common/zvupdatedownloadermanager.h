#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class ZvUpdateDownloader;

// A queue of URLs fetched one after the other by one downloader into one folder: each URL gets a file
// of its own, named after the URL's plain file name (a clash with a file already there is numbered,
// never overwritten). It stops at the first error with that URL left at the head.
class ZvUpdateDownloaderManager : public QObject {
    Q_OBJECT
public:
    explicit ZvUpdateDownloaderManager(QObject* parent = nullptr);

    void addTask(const QString& url);
    void addTasks(const QStringList& urls);
    // Starts the head of the queue into the folder `localPath` (the first folder given is kept for the
    // rest of the queue); nothing with an empty queue.
    void start(const QString& localPath);

    QStringList queue() const { return m_urls; }
    // The file the head URL is (or was last) written to.
    QString currentFile() const;

signals:
    void finished(QString url, QByteArray data, QString error);
    void allFinished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void onFinished(QByteArray data, QString error);

private:
    // A plain, unused file name in `folder` for `url`; empty when the URL names no plain file.
    static QString freeFileIn(const QString& folder, const QString& url);

    QStringList m_urls;
    ZvUpdateDownloader* m_downloader;
    QString m_localPath;
};
