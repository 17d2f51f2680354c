#include "roomlist/uploadvideodialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/filepicker.h"
#include "common/jtcmessagebox.h"
#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"
#include "wapper/opsendfile.h"
#include "wapper/signalopbase.h"

namespace {

const char kVideoPatterns[] = " *.flv *.avi *.mp4 *.wmv *.file";
const char kVideoFull[] = "100%";

QLineEdit* videoField(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedSize(310, 40);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

uploadVideoDialog::uploadVideoDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("uploadVideoDialog");
    setWindowTitle("Dialog");
    setFixedSize(600, 400);
    setStyleSheet(
        "#uploadVideoDialog { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }"
        "QLabel { color: #333333; background: transparent; }"
        "QLineEdit, QProgressBar { border: 1px solid #e9e9e9; border-radius: 3px; background: rgb(250, 250, 250); }"
        "QLineEdit { padding-left: 20px; }"
        "QProgressBar { text-align: center; } QProgressBar::chunk { background-color: #0bd961; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = nullptr;
    layout->addWidget(LibraryWindows::titleStrip(this, QString::fromUtf8("上传视频"), &close));

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->setContentsMargins(0, 20, 0, 20);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(LibraryWindows::fieldLabel(body, "labelPath", "视频路径：", 24));
    m_path = videoField(body, "lineEditPath");
    m_path->setPlaceholderText(QString::fromUtf8("请选择需要上传的视频"));
    m_path->setCursor(Qt::PointingHandCursor);
    pathRow->addWidget(m_path);
    pathRow->addStretch();
    column->addLayout(pathRow);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(LibraryWindows::fieldLabel(body, "labelName", "文件名称：", 24));
    m_name = videoField(body, "lineEditName");
    nameRow->addWidget(m_name);
    nameRow->addStretch();
    column->addLayout(nameRow);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(LibraryWindows::fieldLabel(body, "labelGrade", "上传进度：", 24));
    m_progress = new QProgressBar(body);
    m_progress->setObjectName("progressBar");
    m_progress->setMinimumSize(362, 20);
    m_progress->setValue(0);
    progressRow->addWidget(m_progress);
    progressRow->addStretch();
    column->addLayout(progressRow);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    QToolButton* save = LibraryWindows::bigButton(body, "ButtonUpload", QString::fromUtf8("保存"), true);
    QToolButton* cancel = LibraryWindows::bigButton(body, "ButtonCancel", QString::fromUtf8("取消"), false);
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    layout->addWidget(body);
    LibraryWindows::makeFrameless(this);

    m_pathAction = new QAction(QIcon(":/btn/btn/roomlist_files.png"), QString(), this);
    m_path->addAction(m_pathAction, QLineEdit::TrailingPosition);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_pathAction, &QAction::triggered, this, &uploadVideoDialog::showfileDlg);
    connect(this, &uploadVideoDialog::showfileDlg, this, &uploadVideoDialog::onShowfileDlg);
    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::uploadProgress, this, &uploadVideoDialog::onProgress);
    connect(api, &ApiWrapper::uploadFinished, this,
            [this](const QString& filename, const QString& url, const QString&) { onFinished(filename, url); });
    connect(save, &QToolButton::clicked, this, &uploadVideoDialog::onSave);
}

void uploadVideoDialog::initUI() {
    m_fileUrl.clear();
    m_path->clear();
    m_name->clear();
    // The earlier upload is forgotten too, so its transfer cannot complete into this opening.
    m_filePath.clear();
    m_suffix.clear();
    m_fileName.clear();
    m_progressText.clear();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

void uploadVideoDialog::onShowfileDlg() {
    const QString caption = tr("请选择小于100M的视频");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = FilePicker::openFileName(this, caption, desktop, tr("Files (%1)").arg(kVideoPatterns));
    if (path.isEmpty()) return;
    // The size comes from the file system: the file is neither opened nor read before it passes.
    const QFileInfo file(path);
    if (file.size() > kMaxBytes) {
        qDebug() << "video refused, over 100 MiB:" << path << file.size();
        JtcMessageBox::showMessage(QString::fromUtf8("提示"), QString::fromUtf8("请选择小于100M的视频"),
                                   JtcMessageBox::FirstButton, QCoreApplication::translate("JtcMessageBox", "OK"),
                                   QCoreApplication::translate("JtcMessageBox", "Cancel"));
        return;
    }
    m_filePath = path;
    m_suffix = file.suffix();
    m_path->setText(file.absoluteFilePath());
    m_name->setText(file.fileName());
    setFileName(m_filePath);
    m_fileUrl.clear();
    m_progressText.clear();
    m_progress->setValue(0);
    ApiWrapper::instance()->uploadVideo(m_filePath, m_suffix, false);
}

void uploadVideoDialog::setFileName(const QString& path) {
    const QFileInfo file(path);
    // A 0-byte file still gets a range a finished upload can fill.
    m_progress->setRange(0, int(qMax<qint64>(file.size(), 1)));
    m_fileName = file.completeBaseName() + "." + file.suffix();
}

void uploadVideoDialog::onProgress(const QString& filename, qlonglong sended, qlonglong total) {
    if (filename != m_filePath || m_filePath.isEmpty() || total <= 0) return;
    m_progress->setValue(int(qMin<qlonglong>(sended, m_progress->maximum())));
    m_progressText = QString("%1%").arg(sended * 100 / total);
    qDebug() << "ui->progressBar->setValue" << m_progress->value() << m_progressText;
}

void uploadVideoDialog::onFinished(const QString& filename, const QString& url) {
    if (filename != m_filePath || m_filePath.isEmpty()) return;
    m_fileUrl = url;
    qDebug() << "get Video URL" << url;
    if (url.isEmpty()) return;
    // The store has the whole file, whatever the last progress report said.
    m_progress->setValue(m_progress->maximum());
    m_progressText = kVideoFull;
}

void uploadVideoDialog::onSave() {
    if (m_fileUrl.isEmpty() || m_progressText != kVideoFull) return;
    const int size = int(QFileInfo(m_filePath).size());
    if (SignalOpBase::IsReceiveLock) {
        OpSendFile::send(m_fileName, m_fileUrl, size);
    } else {
        qDebug() << "no classroom open: the upload of" << m_fileName << "is not announced to a room";
    }
    uploadCourseware();
    accept();
}

void uploadVideoDialog::uploadCourseware() {
    const QFileInfo file(m_filePath);
    ApiWrapper::instance()->callAddVideoCourseware(file.completeBaseName(), m_fileUrl, int(file.size()));
}
