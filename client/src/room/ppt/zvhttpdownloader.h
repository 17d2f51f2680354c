#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QThread>

// Fetches one address with an HTTP GET on a thread of its own and hands the body back, or writes it
// to a file: the save path itself when it names an existing file, a file named after the address's
// last path element when it names a directory. The reply is read (and the file written) on the
// download thread; the result comes back by value as `finished` on the thread that owns the
// downloader. A task started while one runs waits its turn; nobody waits for the thread.
class ZvHTTPDownloader : public QThread {
    Q_OBJECT
public:
    struct Timings {
        int transferTimeoutMs = 30000;  // a download silent this long after its last byte fails
    };

    explicit ZvHTTPDownloader(QObject* parent = nullptr);
    ZvHTTPDownloader(QObject* parent, const Timings& timings);
    ~ZvHTTPDownloader() override;

    void start_task(const QString& url, const QString& savePath);
    // Tasks waiting behind the one under way.
    int waitingTasks() const { return m_waiting.size(); }

    // The text of a file that cannot be written; %1 is the save path.
    static QString writeFailedText(const QString& savePath);

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // Exactly one per task: (body, "") handed back, ("", "") written to a file, ("", error) failed.
    void finished(QByteArray data, QString error);

    // To the download thread: end the download under way.
    void stopRequested();

public slots:
    void onFinished();

protected:
    void run() override;

private:
    void begin(const QString& url, const QString& savePath);
    // On the download thread: writes the body, or says why not.
    QString save(const QByteArray& body) const;

    QString m_url;
    QString m_savePath;
    QNetworkRequest m_request;  // made on the owner's thread (the TLS settings are read there)
    Timings m_timings;
    // Written by the download thread before it ends, read by the owner after `QThread::finished`.
    QByteArray m_resultData;
    QString m_resultError;
    QList<QPair<QString, QString>> m_waiting;
    bool m_active = false;  // from begin() until its result is delivered
    bool m_delivering = false;
};
