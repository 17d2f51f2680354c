/*
 * Lets the user pick a video, sends it at once and adds it to the library on save. The state of
 * the transfer lives in m_upload, which the accessors read, while the two text fields only display
 * the pick. The path field's action leads through showfileDlg to the picker, then to follow() and
 * the upload request. Save does nothing until m_upload reports the transfer complete.
 */
#include "roomlist/uploadvideodialog.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "roomlist/libraryupload.h"
#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

namespace {

// Fills the parentheses of the file dialog's filter, where Qt separates patterns by spaces.
const char kVideoPatterns[] = " *.flv *.avi *.mp4 *.wmv *.file";

QLineEdit* videoField(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedSize(310, 40);
    // Typing is ruled out, so the text cannot drift from the file being sent.
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

uploadVideoDialog::uploadVideoDialog(QWidget* parent) : QDialog(parent) {
    // The style sheet below selects the dialog by this name; changing one without the other loses
    // the white background.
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
    m_path = videoField(body, "lineEditPath");
    m_path->setPlaceholderText(QString::fromUtf8("请选择需要上传的视频"));
    m_path->setCursor(Qt::PointingHandCursor);
    LibraryWindows::addFieldRow(column, body, "labelPath", "视频路径：", m_path);
    m_name = videoField(body, "lineEditName");
    LibraryWindows::addFieldRow(column, body, "labelName", "文件名称：", m_name);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName("progressBar");
    m_progress->setMinimumSize(362, 20);
    m_progress->setValue(0);
    LibraryWindows::addFieldRow(column, body, "labelGrade", "上传进度：", m_progress);
    column->addStretch();
    const LibraryWindows::ButtonRow buttons =
        LibraryWindows::addButtonRow(column, body, "ButtonUpload", QString::fromUtf8("保存"), 20);
    layout->addWidget(body);
    LibraryWindows::makeFrameless(this);

    m_pathAction = new QAction(QIcon(":/btn/btn/roomlist_files.png"), QString(), this);
    m_path->addAction(m_pathAction, QLineEdit::TrailingPosition);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.cancel, &QToolButton::clicked, this, &QDialog::reject);
    // The action only emits the signal, and the signal runs the slot, so emitting showfileDlg from
    // elsewhere opens the same picker.
    connect(m_pathAction, &QAction::triggered, this, &uploadVideoDialog::showfileDlg);
    connect(this, &uploadVideoDialog::showfileDlg, this, &uploadVideoDialog::onShowfileDlg);
    // Needs m_progress, so it comes after the bar is built. initUI() and the accessors use
    // m_upload without a null check and rely on it being set here.
    m_upload = new LibraryUpload(m_progress, "video", this);
    connect(buttons.confirm, &QToolButton::clicked, this, &uploadVideoDialog::onSave);
}

void uploadVideoDialog::initUI() {
    m_path->clear();
    m_name->clear();
    m_upload->reset();
}

void uploadVideoDialog::onShowfileDlg() {
    const QString refused = QString::fromUtf8("请选择小于100M的视频");
    const QString path = LibraryUpload::pickFile(this, tr("请选择小于100M的视频"), tr("Files (%1)").arg(kVideoPatterns),
                                                 kMaxBytes, QString::fromUtf8("提示"), refused);
    // Without a chosen file the fields and the transfer of an earlier pick stay as they are.
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    m_path->setText(file.absoluteFilePath());
    m_name->setText(file.fileName());
    // Follows the path before the request goes out, so the transfer is already known when its
    // first news arrives.
    m_upload->follow(path);
    ApiWrapper::instance()->uploadVideo(path, file.suffix(), false);
}

void uploadVideoDialog::setFileName(const QString& path) { m_upload->setFileName(path); }

QString uploadVideoDialog::filePath() const { return m_upload->filePath(); }
QString uploadVideoDialog::fileUrl() const { return m_upload->fileUrl(); }
QString uploadVideoDialog::progressText() const { return m_upload->progressText(); }

void uploadVideoDialog::onSave() {
    // An early click leaves the dialog open, and the user can press save again later.
    if (!m_upload->complete()) return;
    m_upload->announce();
    uploadCourseware();
    accept();
}

void uploadVideoDialog::uploadCourseware() {
    // completeBaseName() cuts only the last suffix: "unit.1.mp4" is added as "unit.1", while the
    // upload request got "mp4". The size fits an int, since a file at the limit has 104857600
    // bytes.
    const QFileInfo file(m_upload->filePath());
    ApiWrapper::instance()->callAddVideoCourseware(file.completeBaseName(), m_upload->fileUrl(), int(file.size()));
}
