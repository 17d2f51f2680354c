#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "room/ppt/zvhttpdownloader.h"

// Fetches a list of addresses one after the other into one save path. It stops at the first failure,
// which stays first in the list for the next start().
class ZvHTTPDownloaderManager : public QObject {
    Q_OBJECT
public:
    explicit ZvHTTPDownloaderManager(QObject* parent = nullptr);
    ZvHTTPDownloaderManager(QObject* parent, const ZvHTTPDownloader::Timings& timings);

    void addTask(const QString& url);
    void addTasks(const QStringList& urls);
    void start(const QString& savePath);
    QStringList urls() const { return m_urls; }

signals:
    void finished(QString url, QByteArray data, QString error);
    void allFinished();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void onFinished(const QByteArray& data, const QString& error);

private:
    QStringList m_urls;
    ZvHTTPDownloader* m_downloader;
    QString m_savePath;
};
