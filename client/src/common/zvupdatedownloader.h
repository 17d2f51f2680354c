#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// One-file HTTP downloader of the update flows: streams one GET into a local file (or, without a
// local path, into memory). Nothing is requested until start_task(). What goes into the file is
// counted and hashed (SHA-256) as it arrives, so the caller can check the package without reading it
// again.
class ZvUpdateDownloader : public QObject {
    Q_OBJECT
public:
    explicit ZvUpdateDownloader(QObject* parent = nullptr);
    ~ZvUpdateDownloader() override;

    // With `isDir` false `localPath` names the file; with it true the file is `localPath` + "/" + the
    // file name of `url`, and the folder is created. An existing file is removed first. An empty
    // `localPath` keeps the body in memory.
    void start_task(const QString& url, const QString& localPath, bool isDir);
    // Requests the stored URL; a download under way is aborted first and reports nothing more.
    void start();
    // Aborts the running download; nothing while idle.
    void stopTask();

    bool isRunning() const { return !m_reply.isNull(); }
    // The file the last download writes (empty without a local path).
    QString filePath() const { return m_filePath; }
    // Bytes written to the file by the last download, and the lower-case hex SHA-256 of them.
    qint64 bytesWritten() const { return m_written; }
    QString sha256Hex() const;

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
    // Writes and hashes what the reply holds now; false when the file took less than that.
    bool writeAvailable(QNetworkReply* reply);
    // Forgets the running reply without a word from it.
    void dropReply();

    QString m_url;
    QString m_localPath;
    bool m_isDir = false;
    QPointer<QNetworkReply> m_reply;
    QString m_filePath;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_written = 0;
    bool m_writeFailed = false;
};
