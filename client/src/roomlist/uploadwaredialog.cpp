#include "roomlist/uploadwaredialog.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/filepicker.h"
#include "common/jtcmessagebox.h"
#include "roomlist/librarytables.h"
#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"
#include "wapper/opsendfile.h"
#include "wapper/signalopbase.h"

namespace {

// The second pattern has no dot on purpose: it offers every name ending in "pptx".
const char kPatterns[] =
    "*.ppt *pptx *.doc *.docx *.pdf *.jpg *.png *.jpeg *.bmp *.tiff *.xls *.xlsx *.avi *.mp4 *.wmv *.file";
const char kFull[] = "100%";

QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumSize(310, 40);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

UploadWareDialog::UploadWareDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("UploadWareDialog");
    setWindowTitle("Dialog");
    setFixedSize(600, 400);
    setStyleSheet(
        "#UploadWareDialog { background-color: white; } QWidget { font: 14px \"微软雅黑\"; }"
        "QLabel { color: #333333; background: transparent; }"
        "QLineEdit, QComboBox, QProgressBar { border: 1px solid #e9e9e9; border-radius: 3px;"
        " background: rgb(250, 250, 250); }"
        "QLineEdit, QComboBox { padding-left: 20px; }"
        "QComboBox::down-arrow { image: url(:/setting/setting/setting-combo-arrow-down.png); }"
        "QComboBox::down-arrow:on { image: url(:/setting/setting/setting-combo-arrow-up.png); }"
        "QProgressBar { text-align: center; } QProgressBar::chunk { background-color: #0bd961; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* close = nullptr;
    layout->addWidget(LibraryWindows::titleStrip(this, QString::fromUtf8("上传课件"), &close));

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setFixedSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->setContentsMargins(0, 20, 0, 20);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(LibraryWindows::fieldLabel(body, "labelPath", "课件路径：", 24));
    m_path = field(body, "lineEditPath");
    m_path->setPlaceholderText(QString::fromUtf8("请选择需要上传的课件"));
    m_path->setCursor(Qt::PointingHandCursor);
    pathRow->addWidget(m_path);
    pathRow->addStretch();
    column->addLayout(pathRow);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(LibraryWindows::fieldLabel(body, "labelName", "课件名称：", 24));
    m_name = field(body, "lineEditName");
    nameRow->addWidget(m_name);
    nameRow->addStretch();
    column->addLayout(nameRow);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(LibraryWindows::fieldLabel(body, "labelGrade", "选择年级：", 20));
    m_grade = LibraryWindows::combo(body, "comboBoxGrade");
    choiceRow->addWidget(m_grade);
    choiceRow->addStretch();
    choiceRow->addWidget(LibraryWindows::fieldLabel(body, "labelSubject", "选择科目：", 20));
    m_subject = LibraryWindows::combo(body, "comboBoxSubject");
    choiceRow->addWidget(m_subject);
    choiceRow->addStretch();
    column->addLayout(choiceRow);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(LibraryWindows::fieldLabel(body, "labelProgress", "上传进度：", 24));
    m_progress = new QProgressBar(body);
    m_progress->setObjectName("progressBar");
    m_progress->setFixedWidth(310);
    m_progress->setMinimumHeight(40);
    m_progress->setValue(0);
    progressRow->addWidget(m_progress);
    progressRow->addStretch();
    column->addLayout(progressRow);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    QToolButton* ok = LibraryWindows::bigButton(body, "ButtonUpload", QString::fromUtf8("确定"), true);
    QToolButton* cancel = LibraryWindows::bigButton(body, "ButtonCancel", QString::fromUtf8("取消"), false);
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    layout->addWidget(body);
    QMetaObject::connectSlotsByName(this);

    LibraryWindows::makeFrameless(this);
    initUI();
    m_pathAction = new QAction(QIcon(":/btn/btn/roomlist_files.png"), QString(), this);
    m_path->addAction(m_pathAction, QLineEdit::TrailingPosition);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel, &QToolButton::clicked, this, &UploadWareDialog::beAboutToClose);
    connect(m_pathAction, &QAction::triggered, this, &UploadWareDialog::showfileDlg);
    connect(this, &UploadWareDialog::showfileDlg, this, &UploadWareDialog::onShowfileDlg);
    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::uploadProgress, this, &UploadWareDialog::onProgress);
    connect(api, &ApiWrapper::uploadFinished, this,
            [this](const QString& filename, const QString& url, const QString&) { onFinished(filename, url); });
    connect(ok, &QToolButton::clicked, this, &UploadWareDialog::onOk);
}

void UploadWareDialog::initUI() {
    m_fileUrl.clear();
    for (QComboBox* box : {m_grade, m_subject}) {
        box->setView(new QListView(box));
        box->clear();
    }
    for (const LibraryTables::Entry& grade : LibraryTables::kGrades) m_grade->addItem(tr(grade.source));
    for (const LibraryTables::Entry& subject : LibraryTables::kSubjects) m_subject->addItem(tr(subject.source));
    m_gradeIndex = m_subjectIndex = -1;
    m_grade->setCurrentIndex(-1);
    m_subject->setCurrentIndex(-1);
    m_path->clear();
    m_name->clear();
    // The earlier upload is forgotten too, so its transfer cannot complete into this opening.
    m_filePath.clear();
    m_fileType.clear();
    m_fileName.clear();
    m_progressText.clear();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

void UploadWareDialog::onShowfileDlg() {
    const QString filter = tr("Files (%1)").arg(kPatterns);
    const QString caption = tr("Please select less than 30M courseware");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = FilePicker::openFileName(this, caption, desktop, filter);
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    if (file.size() > kMaxBytes) {
        qDebug() << "courseware refused, over 30 MiB:" << path << file.size();
        JtcMessageBox::showMessage(tr("prompt"), caption, JtcMessageBox::FirstButton,
                                   QCoreApplication::translate("JtcMessageBox", "OK"),
                                   QCoreApplication::translate("JtcMessageBox", "Cancel"));
        return;
    }
    m_filePath = path;
    m_fileType = file.suffix();
    m_path->setText(file.absoluteFilePath());
    m_name->setText(file.fileName());
    setFileName(m_filePath);
    m_fileUrl.clear();
    m_progressText.clear();
    m_progress->setValue(0);
    ApiWrapper::instance()->uploadDocument(m_filePath, m_fileType, false);
}

void UploadWareDialog::setFileName(const QString& path) {
    const QFileInfo file(path);
    // A 0-byte file still gets a range a finished upload can fill.
    m_progress->setRange(0, int(qMax<qint64>(file.size(), 1)));
    m_fileName = file.completeBaseName() + "." + file.suffix();
}

void UploadWareDialog::onProgress(const QString& filename, qlonglong sended, qlonglong total) {
    if (filename != m_filePath || m_filePath.isEmpty() || total <= 0) return;
    m_progress->setValue(int(qMin<qlonglong>(sended, m_progress->maximum())));
    m_progressText = QString("%1%").arg(sended * 100 / total);
    qDebug() << "courseware upload" << sended << m_progressText;
}

void UploadWareDialog::onFinished(const QString& filename, const QString& url) {
    if (filename != m_filePath || m_filePath.isEmpty()) return;
    m_fileUrl = url;
    qDebug() << "courseware uploaded to" << url;
    if (url.isEmpty()) return;
    // The store has the whole file, whatever the last progress report said.
    m_progress->setValue(m_progress->maximum());
    m_progressText = kFull;
}

void UploadWareDialog::onOk() {
    if (m_fileUrl.isEmpty() || m_gradeIndex < 0 || m_subjectIndex < 0 || m_progressText != kFull) return;
    if (SignalOpBase::IsReceiveLock) {
        OpSendFile::send(m_fileName, m_fileUrl, int(QFileInfo(m_filePath).size()));
    } else {
        qDebug() << "no classroom open: the upload of" << m_fileName << "is not announced to a room";
    }
    uploadCourseware();
    accept();
}

void UploadWareDialog::uploadCourseware() {
    m_gradeIndex = m_grade->currentIndex();
    m_subjectIndex = m_subject->currentIndex();
    const QFileInfo file(m_filePath);
    ApiWrapper::instance()->callAddCourseware(file.completeBaseName(), m_fileUrl, getCatId(), getTagId(),
                                              int(file.size()));
}

int UploadWareDialog::getCatId() const { return LibraryTables::gradeIdAt(m_gradeIndex); }

int UploadWareDialog::getTagId() const { return LibraryTables::subjectIdAt(m_subjectIndex); }
