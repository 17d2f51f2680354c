/*
 * Asks for confirmation and, in single mode, downloads one video and hands the bytes to the shared
 * save routine, which also gets the notice pointer. The dialog only hides on OK, while its
 * downloader, a child object, goes on working and reports later to onDownloaded(). drop() sets a
 * lasting flag that blocks both new downloads and the saving of one still running.
 */
#include "roomlist/downvideodialog.h"

#include <QDebug>

#include "common/httpdownloader.h"
#include "common/libraryfile.h"
#include "roomlist/librarywindows.h"

DownVideoDialog::DownVideoDialog(QWidget* parent) : DownVideoDialog(parent, DownFinishDialog::Timings()) {}

DownVideoDialog::DownVideoDialog(QWidget* parent, const DownFinishDialog::Timings& noticeTimings)
    : QDialog(parent), m_noticeTimings(noticeTimings) {
    setObjectName("DownVideoDialog");
    LibraryWindows::confirmForm(this, QString::fromUtf8("下载视频"), QString::fromUtf8("确定下载所选文件吗？"));
    m_downloader = new HttpDownloader(this);
    connect(m_downloader, &HttpDownloader::finished, this,
            [this](const QByteArray& data, const QString&) { onDownloaded(data); });
    connect(m_downloader, &HttpDownloader::error, this,
            [](QNetworkReply::NetworkError, const QString& why, const QString& url) {
                qDebug() << "cloud-video download failed:" << url << why;
            });
    // Wires on_ButtonOk_clicked() to the child named ButtonOk. It finds only children that already
    // exist, so the form must be built first.
    QMetaObject::connectSlotsByName(this);
}

// The QPointer is null if the notice is already gone, and deleting null does nothing.
DownVideoDialog::~DownVideoDialog() { delete m_finishDialog.data(); }

void DownVideoDialog::drop() {
    m_dropped = true;
    if (isVisible()) reject();
    if (m_finishDialog && m_finishDialog->isVisible()) m_finishDialog->reject();
}

void DownVideoDialog::on_ButtonOk_clicked() {
    if (m_batch) {
        emit sendDownSignal();
    } else if (!m_downloaded && !m_dropped) {
        // A failed download is only logged, so another OK can try again.
        m_downloader->startTask(m_url, false);
    }
    reject();
}

void DownVideoDialog::onDownloaded(const QByteArray& data) {
    if (m_dropped) {
        qDebug() << "cloud-video download ended after its row left the list: not saved";
        return;
    }
    LibraryWindows::saveWithNotice("cloud-video", m_name, m_suffix, data, m_downloaded, m_finishDialog,
                                   m_noticeTimings);
}
