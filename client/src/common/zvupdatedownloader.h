#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// One-file HTTP downloader of the update flows: streams one GET into a local file (or, without a
// local path, into memory). Nothing is requested until start_task().
class ZvUpdateDownloader : public QObject {
    Q_OBJECT
public:
    explicit ZvUpdateDownloader(QObject* parent = nullptr);
    ~ZvUpdateDownloader() override;

    // With `isDir` false `localPath` names the file; with it true the file is `localPath` + "/" + the
    // file name of `url`, and the folder is created. An existing file is removed first. An empty
    // `localPath` keeps the body in memory.
    void start_task(const QString& url, const QString& localPath, bool isDir);
    void start();
    // Aborts the running download; nothing while idle.
    void stopTask();

    // The file the last download writes (empty without a local path).
    QString filePath() const { return m_filePath; }

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // Once per download: `error` empty on success; `data` holds the body only when no file was written.
    void finished(QByteArray data, QString error);
    // After a successful download into a file, right after finished().
    void OK();

private slots:
    void httpReadyRead();
    void onFinished();

private:
    QString m_url;
    QString m_localPath;
    bool m_isDir = false;
    QPointer<QNetworkReply> m_reply;
    QString m_filePath;
    QFile m_file;
};
