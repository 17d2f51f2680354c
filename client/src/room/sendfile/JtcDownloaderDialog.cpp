/*
 * Takes a file offer through its states: offered, downloading, then saved or failed. downloadFile
 * fills in the offer, onReceive starts the transfer, and the downloader's signals drive the rest.
 * m_downloading is true only while a transfer runs and, together with the address, decides which
 * reports count; m_downloaded turns the OK button into one that closes the dialog. Failures end in
 * fail(), which clears m_downloading so that late reports are dropped.
 */
#include "room/sendfile/JtcDownloaderDialog.h"

#include <QDebug>

#include "common/fwframelesshelper.h"
#include "common/httpdownloader.h"
#include "common/pathsettings.h"
#include "common/widgetresources.h"
#include "room/sendfile/JtcUploaderDialog.h"
#include "room/sendfile/dialogbuttonlook.h"
#include "room/sendfile/receivedfile.h"
#include "ui_JtcDownloaderDialog.h"
#include "wapper/opsendfile.h"
#include "wapper/zvsignalwrapper.h"

JtcDownloaderDialog::JtcDownloaderDialog(QWidget* parent, HttpDownloader* downloader)
    : QDialog(parent),
      ui(new Ui_JtcDownloaderDialog),
      m_downloader(downloader ? downloader : HttpDownloader::instance()) {
    zvInitWidgetResources();
    ui->setupUi(this);
    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    connect(ui->ok_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ok_btn, &QPushButton::clicked, this, &JtcDownloaderDialog::onReceive);
    // Without a downloader the offer can still be shown; onReceive then reports the failure.
    if (m_downloader) {
        connect(m_downloader, &HttpDownloader::downloadProgress, this, &JtcDownloaderDialog::onProgress);
        connect(m_downloader, &HttpDownloader::finished, this, &JtcDownloaderDialog::onFinished);
        connect(m_downloader, &HttpDownloader::error, this, &JtcDownloaderDialog::onError);
    }
}

JtcDownloaderDialog::~JtcDownloaderDialog() { delete ui; }

void JtcDownloaderDialog::downloadFile(const QString& name, const QString& url, int size) {
    m_name = name;
    m_url = url;
    ui->labelFilename->setText(name);
    ui->labelIcon->setPixmap(QPixmap(":/image/icon-file.png"));
    ui->labelFilesize->setText(JtcUploaderDialog::sizeText(size));
    ui->prograss_bar->setRange(0, size);
    ui->labelValue->hide();
    ui->labelInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->labelInfo->setText(tr("Do you receive the file from %1").arg(ZvSignalWrapper::instance()->peerName()));
    ui->ok_btn->setText(tr("Recieve"));
    ui->ok_Cancel->setText(tr("Reject"));
    setDialogButtonLook(ui->ok_btn, true);
    setDialogButtonLook(ui->ok_Cancel, false);
    m_downloaded = false;
    // Checked last, because fail() must overwrite the offer's texts and hide the OK button just
    // set up.
    if (name.isEmpty()) fail("the announcement names no file");
}

// One button serves three states: it closes the dialog after a save, does nothing during a
// transfer, and otherwise starts the download.
void JtcDownloaderDialog::onReceive() {
    if (m_downloaded) {
        accept();
        return;
    }
    if (m_downloading || m_name.isEmpty()) return;
    ui->ok_btn->setEnabled(false);
    ui->ok_btn->setText(tr("Open Directory"));
    ui->ok_Cancel->setText(tr("Cancel"));
    ui->labelInfo->setAlignment(Qt::AlignCenter);
    ui->labelInfo->setText(tr("downloading"));
    setDialogButtonLook(ui->ok_btn, false);
    setDialogButtonLook(ui->ok_Cancel, true);
    // The QPointer turns null when the downloader is destroyed, which can happen between the offer
    // and the click.
    if (!m_downloader) {
        fail("the shared downloader is gone");
        return;
    }
    // Set before startTask, since a report that arrives while this is false is ignored.
    m_downloading = true;
    m_downloader->startTask(m_url, false);
}

void JtcDownloaderDialog::onProgress(qint64 bytesReceived, qint64 bytesTotal, QString url) {
    if (!isOwnRunningDownload(url)) return;
    // The received count is checked as well as the total, because a server need not announce a
    // total. Past this point both values are at most 31457280, so the casts to int below lose
    // nothing.
    if (bytesReceived > ReceivedFile::kMaxBytes || bytesTotal > ReceivedFile::kMaxBytes) {
        fail(QString("the file is larger than %1 bytes").arg(ReceivedFile::kMaxBytes));
        return;
    }
    // Without a positive total the bar turns busy and no percentage is shown.
    const bool known = bytesTotal > 0;
    // A range of 0 to 0 is Qt's way to show a busy bar.
    ui->prograss_bar->setRange(0, known ? int(bytesTotal) : 0);
    ui->prograss_bar->setValue(known ? int(bytesReceived) : 0);
    ui->labelValue->setVisible(known);
    // Integer division rounds down: 999 of 1000 bytes shows 99%, and 100% appears only when all
    // bytes are in.
    if (known) ui->labelValue->setText(QString("%1%").arg(bytesReceived * 100 / bytesTotal));
}

void JtcDownloaderDialog::onFinished(QByteArray data, QString url) {
    if (!isOwnRunningDownload(url)) return;
    // Cleared before saving, so a repeated end report for the same address cannot save the file
    // twice.
    m_downloading = false;
    const ReceivedFile::Outcome outcome = ReceivedFile::save(PathSettings().downloadDir(), m_name, data);
    if (!outcome.saved) {
        fail(outcome.error);
        return;
    }
    m_savedPath = outcome.path;
    qDebug() << "received file saved as" << outcome.path;
    // Sent only after the file is on disk; the failure path above returns before it.
    OpSendFile::reply();
    // A range of 0 to 1 shows a full bar even if the total was never known and the bar was busy.
    ui->prograss_bar->setRange(0, 1);
    ui->prograss_bar->setValue(1);
    ui->labelInfo->setText(tr("download finished"));
    ui->ok_btn->setEnabled(true);
    ui->ok_Cancel->setText(tr("Cancel"));
    setDialogButtonLook(ui->ok_btn, true);
    setDialogButtonLook(ui->ok_Cancel, false);
    m_downloaded = true;
}

void JtcDownloaderDialog::onError(QNetworkReply::NetworkError code, QString errStr, QString url) {
    if (!isOwnRunningDownload(url)) return;
    fail(QString("download error %1: %2").arg(int(code)).arg(errStr));
}

// Also reached with no transfer running, for an empty name or a missing downloader, so it sets up
// the whole failed state itself.
void JtcDownloaderDialog::fail(const QString& why) {
    qWarning() << "received file" << m_name << "not saved:" << why;
    m_downloading = false;
    ui->labelValue->hide();
    ui->prograss_bar->setRange(0, 1);
    ui->prograss_bar->setValue(0);
    ui->labelInfo->setAlignment(Qt::AlignCenter);
    ui->labelInfo->setText(tr("download failed"));
    ui->ok_btn->hide();
    ui->ok_Cancel->setText(tr("Cancel"));
    setDialogButtonLook(ui->ok_Cancel, true);
}
