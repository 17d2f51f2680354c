/*
 * Uploads a file through the shared API client and offers its address to the room once the user
 * confirms. uploadFile records the path and starts the upload; the client's progress and end
 * reports are matched to the dialog by that path. m_url stays empty until an end report brings an
 * address, and onSend does nothing while it is empty.
 */
#include "room/sendfile/JtcUploaderDialog.h"

#include <QDebug>
#include <QFileInfo>

#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "room/sendfile/dialogbuttonlook.h"
#include "ui_JtcUploaderDialog.h"
#include "wapper/apiwrapper.h"
#include "wapper/opsendfile.h"

namespace {

const QString kGenericIcon = QStringLiteral(":/image/icon-file.png");

const QMap<QString, QString>& iconTable() {
    // Built on the first call and kept, so the returned reference stays valid. QMap iterates in
    // key order: doc, pdf, ppt, xls.
    static const QMap<QString, QString> table{{"doc", ":/image/icon-word.png"},
                                              {"pdf", ":/image/icon-pdf.png"},
                                              {"ppt", ":/image/icon-ppt.png"},
                                              {"xls", ":/image/icon-excel.png"}};
    return table;
}

}  // namespace

JtcUploaderDialog::JtcUploaderDialog(QWidget* parent) : QDialog(parent), ui(new Ui_JtcUploaderDialog) {
    zvInitWidgetResources();
    ui->setupUi(this);
    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    connect(ui->cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApiWrapper::instance(), &ApiWrapper::uploadProgress, this, &JtcUploaderDialog::onUploadProgress);
    connect(ApiWrapper::instance(), &ApiWrapper::justUploadFinished, this, &JtcUploaderDialog::onUploadFinished);
    connect(ui->ok_btn, &QPushButton::clicked, this, &JtcUploaderDialog::onSend);
}

JtcUploaderDialog::~JtcUploaderDialog() { delete ui; }

QString JtcUploaderDialog::iconForSuffix(const QString& suffix) {
    const QMap<QString, QString>& table = iconTable();
    if (table.contains(suffix)) return table.value(suffix);
    // Catches longer forms of a suffix: "docx" is no key but contains "doc" and gets the Word
    // picture. An empty suffix contains no key and falls through to the generic one.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (suffix.contains(it.key())) return it.value();
    }
    return kGenericIcon;
}

// Tenths come from integer division of ten times the size. For 35 bytes (350 + 1023) / 1024 = 1,
// shown as "0.1K"; 1572863 bytes, one short of 1.5 MiB, give 14 and "1.4M". Zero bytes give "0K",
// and a whole number shows no decimal, as in "2M".
QString JtcUploaderDialog::sizeText(qint64 bytes) {
    const qint64 kMiB = 1048576;
    // Below a mebibyte in tenths of a kibibyte, rounded up, so a small file never reads as nothing.
    if (bytes < kMiB) return QString("%1K").arg(QString::number(double((bytes * 10 + 1023) / 1024) / 10.0));
    return QString("%1M").arg(QString::number(double(bytes * 10 / kMiB) / 10.0));
}

void JtcUploaderDialog::setFileName(const QString& path) {
    const QFileInfo file(path);
    // The maximum doubles as the stored file size: onSend reads it back for the announcement, so a
    // change of range here changes the size the room is told.
    ui->prograss_bar->setRange(0, int(file.size()));
    m_displayName = file.completeBaseName() + "." + file.suffix();
    ui->labelIcon->setPixmap(QPixmap(iconForSuffix(file.suffix())));
    ui->labelfile->setText(m_displayName);
    ui->labelfileSize->setText(sizeText(file.size()));
}

void JtcUploaderDialog::uploadFile(const QString& path) {
    // Set before the upload starts, because a report may arrive before uploadDocument returns and
    // is matched against this path.
    m_path = path;
    setFileName(path);
    // Forgets the address of an earlier upload, so onSend cannot announce it for the new file.
    m_url.clear();
    ui->ok_btn->setEnabled(false);
    setDialogButtonLook(ui->ok_btn, false);
    setDialogButtonLook(ui->cancel_btn, true);
    ui->labelInfo->setText(tr("Uploading"));
    // The reports come as signals, before or after this returns.
    ApiWrapper::instance()->uploadDocument(path, "file", true);
}

void JtcUploaderDialog::onUploadProgress(QString filename, qlonglong sended, qlonglong total) {
    // The client's signals also reach this dialog for uploads started elsewhere. The empty test
    // covers the time before uploadFile, when an empty name would match.
    if (filename != m_path || m_path.isEmpty()) return;
    ui->prograss_bar->setValue(int(sended));
    ui->labelValue->setVisible(total > 0);
    // The test on total also prevents a division by zero.
    if (total > 0) ui->labelValue->setText(QString("%1%").arg(sended * 100 / total));
}

void JtcUploaderDialog::onUploadFinished(QString filename, QString url, QString md5) {
    Q_UNUSED(md5);
    if (filename != m_path || m_path.isEmpty()) return;
    m_url = url;
    // An empty address is how a failed upload is reported; OK stays disabled from uploadFile on.
    if (url.isEmpty()) {
        qWarning() << "upload of" << filename << "failed";
        ui->labelInfo->setText(tr("Upload failed"));
        return;
    }
    ui->labelInfo->setText(tr("Upload Finished"));
    ui->ok_btn->setEnabled(true);
    setDialogButtonLook(ui->ok_btn, true);
    setDialogButtonLook(ui->cancel_btn, false);
}

void JtcUploaderDialog::onSend() {
    if (m_url.isEmpty()) return;
    OpSendFile::send(m_displayName, m_url, ui->prograss_bar->maximum());
    accept();
}
