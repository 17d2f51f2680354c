#pragma once

#include <QDialog>
#include <QPointer>

#include "roomlist/downfinishdialog.h"

class HttpDownloader;

// Confirms a cloud-video download. Single mode (a row's own dialog) downloads the video itself, once:
// after a saved file OK only closes. Batch mode (the page's dialog) only reports the confirmation
// with sendDownSignal(); the checked rows download their own videos.
class DownVideoDialog : public QDialog {
    Q_OBJECT
public:
    explicit DownVideoDialog(QWidget* parent = nullptr);
    DownVideoDialog(QWidget* parent, const DownFinishDialog::Timings& noticeTimings);
    ~DownVideoDialog() override;

    void setVideoUrl(const QString& url) { m_url = url; }
    void setVideoName(const QString& name) { m_name = name; }
    void setVideoSuffix(const QString& suffix) { m_suffix = suffix; }
    void setFlag(bool batch) { m_batch = batch; }
    bool flag() const { return m_batch; }
    bool isDownloaded() const { return m_downloaded; }
    // The notice of the saved download; null until the first one.
    DownFinishDialog* finishDialog() const { return m_finishDialog; }
    // Closes the notice and saves nothing from now on: the row that owns the dialog is leaving.
    void drop();

public slots:
    void on_ButtonOk_clicked();

signals:
    void sendDownSignal();

private:
    void onDownloaded(const QByteArray& data);

    QString m_url;
    QString m_name;
    QString m_suffix;
    HttpDownloader* m_downloader = nullptr;
    QPointer<DownFinishDialog> m_finishDialog;
    const DownFinishDialog::Timings m_noticeTimings;
    bool m_downloaded = false;
    bool m_batch = false;
    bool m_dropped = false;
};
