#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Fetches URLs with a plain GET on the GUI thread. One shared instance serves many windows at
// once and tags every result with its URL; a disk cache lets a repeated picture appear without a
// second request. Windows that download their own files create private instances.
class HttpDownloader : public QObject {
    Q_OBJECT
public:
    explicit HttpDownloader(QObject* parent = nullptr);
    ~HttpDownloader() override;

    // The shared instance, owned by the client's services (ClientServices); null without them. Safe to
    // call from any thread.
    static HttpDownloader* instance();

    // The cached body of url; empty when there is none or it cannot be read.
    static QByteArray getCache(const QString& url);
    // Stores a body for url; an empty body or a failed write leaves nothing behind.
    static void setCache(const QString& url, const QByteArray& data);
    // The folder of the cache entries (inside the user's own cache folder).
    static QString cacheDir();
    // The file that holds the entry of url.
    static QString cacheFilePath(const QString& url);

public slots:
    // Starts one download. A cache hit is answered before this returns, so connect first.
    void startTask(QString url, bool enableCache = true);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal, QString url = QString());
    void finished(QByteArray data, QString url = QString());
    void error(QNetworkReply::NetworkError code, QString errStr, QString url);

private slots:
    // Turns a finished reply (carrying "DownUrl" and "DownCache") into error or finished.
    void onFinished();

private:
    QNetworkAccessManager* m_manager = nullptr;
};
