#pragma once

#include <QByteArray>
#include <QDialog>
#include <QNetworkReply>
#include <QPointer>
#include <QString>

class HttpDownloader;
class Ui_JtcDownloaderDialog;

// Offers a file another member sent and, once the user accepts, downloads it with the shared
// downloader into the download folder (a new file, numbered when the name is taken) and acknowledges
// it to the room. Reports of other addresses are ignored. A failed download or save says so, sends
// no acknowledgement and leaves only "Cancel".
class JtcDownloaderDialog : public QDialog {
    Q_OBJECT
public:
    // `downloader` null: the shared one.
    explicit JtcDownloaderDialog(QWidget* parent = nullptr, HttpDownloader* downloader = nullptr);
    ~JtcDownloaderDialog() override;

    // Shows the offer of `name` (a plain file name) at `url`, `size` bytes; nothing is fetched yet.
    void downloadFile(const QString& name, const QString& url, int size);

    // Where the file was saved; empty until then.
    QString savedPath() const { return m_savedPath; }

private slots:
    void onReceive();
    void onProgress(qint64 bytesReceived, qint64 bytesTotal, QString url);
    void onFinished(QByteArray data, QString url);
    void onError(QNetworkReply::NetworkError code, QString errStr, QString url);

private:
    void fail(const QString& why);
    bool isOwnRunningDownload(const QString& url) const { return m_downloading && url == m_url; }

    Ui_JtcDownloaderDialog* ui;
    QPointer<HttpDownloader> m_downloader;
    QString m_name;
    QString m_url;
    QString m_savedPath;
    bool m_downloading = false;
    bool m_downloaded = false;
};
