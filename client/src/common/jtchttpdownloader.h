#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;

// A one-shot GET whose result comes back as a picture, as a file written to a given path, or as
// raw bytes. Pictures are handed out as QImage (the view turns them into a pixmap), so the class
// needs no GUI thread. A file download streams to the target as it arrives, so a large file (an
// update package, a video) never sits in memory whole. One task at a time is the normal use; a task started while
// another still runs keeps its own URL, kind and path, so each reply reports under its own values.
class JtcHTTPDownloader : public QObject {
    Q_OBJECT
public:
    // A picture task refuses a body over this size or a picture over this many pixels a side: an
    // address from a peer must not make the client decode a picture that fills its memory.
    static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;
    static constexpr int kMaxPictureSide = 8192;

    enum FILE_TYPE {
        TYPE_PICTURE = 0,  // finished(QImage, QString)
        TYPE_FILE = 1,     // body streamed to the target path
        TYPE_DATA = 2,     // finished(QByteArray)
    };
    Q_ENUM(FILE_TYPE)

    explicit JtcHTTPDownloader(QObject* parent = nullptr);
    ~JtcHTTPDownloader() override;

    void start_task(const QString& url, FILE_TYPE type, const QString& path);
    // Aborts the current reply; nothing happens before the first task.
    void abortTask();

signals:
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void finished(QImage image, QString url);
    void finished(QByteArray data);
    // End of every task: true when the body arrived and its result was delivered.
    void finished(bool res);
    // The reply's own finished notice, passed on after the results.
    void finished();

public slots:
    void onDownloadProgress(qint64, qint64);
    void onFinished();

private:
    void onReadyRead();
    // Moves what has arrived of a file task's body into its target.
    void streamToTarget(QNetworkReply* reply);
    // Aborts a picture task whose body grows (or is announced) over the limit.
    void limitPictureBody(qint64 bytesReceived, qint64 bytesTotal);
    // The picture of a picture task's body, or a null picture when it is refused.
    static QImage decodePicture(const QByteArray& body, const QString& url, bool& refused);

    QNetworkAccessManager m_manager;
    QString m_url;
    QString m_path;
    FILE_TYPE m_type = TYPE_PICTURE;
    QPointer<QNetworkReply> m_reply;
};
