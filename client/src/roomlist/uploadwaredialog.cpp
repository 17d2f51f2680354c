/*
 * Sends a picked courseware file at once and files it under a grade and a subject when the user
 * confirms. m_upload holds the state of the transfer; m_gradeIndex and m_subjectIndex mirror the
 * two combo boxes, with -1 for no choice. Confirming needs a complete transfer and both choices.
 * The indexes become library ids only when the record is sent, so the rows of the boxes must keep
 * the order of the tables they were filled from.
 */
#include "roomlist/uploadwaredialog.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "roomlist/librarytables.h"
#include "roomlist/libraryupload.h"
#include "roomlist/librarywindows.h"
#include "wapper/apiwrapper.h"

namespace {

// The second pattern has no dot on purpose: it offers every name ending in "pptx".
const char kPatterns[] =
    "*.ppt *pptx *.doc *.docx *.pdf *.jpg *.png *.jpeg *.bmp *.tiff *.xls *.xlsx *.avi *.mp4 *.wmv *.file";

QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumSize(310, 40);
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

UploadWareDialog::UploadWareDialog(QWidget* parent) : QDialog(parent) {
    // Used as the selector of the first style rule below, so the two must change together.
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
    // The dialog is 400 high, so a body of 360 leaves 40 for the title strip.
    body->setFixedSize(600, 360);
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->setContentsMargins(0, 20, 0, 20);
    m_path = field(body, "lineEditPath");
    m_path->setPlaceholderText(QString::fromUtf8("请选择需要上传的课件"));
    m_path->setCursor(Qt::PointingHandCursor);
    LibraryWindows::addFieldRow(column, body, "labelPath", "课件路径：", m_path);
    m_name = field(body, "lineEditName");
    LibraryWindows::addFieldRow(column, body, "labelName", "课件名称：", m_name);
    LibraryWindows::addChoiceRow(column, body, &m_grade, &m_subject, true);
    m_progress = new QProgressBar(body);
    m_progress->setObjectName("progressBar");
    m_progress->setFixedWidth(310);
    m_progress->setMinimumHeight(40);
    m_progress->setValue(0);
    LibraryWindows::addFieldRow(column, body, "labelProgress", "上传进度：", m_progress);
    column->addStretch();
    const LibraryWindows::ButtonRow buttons =
        LibraryWindows::addButtonRow(column, body, "ButtonUpload", QString::fromUtf8("确定"), 20);
    layout->addWidget(body);
    // Matches the on_comboBox slots to children by object name. It has to come after
    // addChoiceRow() has made the boxes, because children added later are not looked at.
    QMetaObject::connectSlotsByName(this);

    LibraryWindows::makeFrameless(this);
    // Must exist before initUI(), which calls reset() on it.
    m_upload = new LibraryUpload(m_progress, "courseware", this);
    initUI();
    m_pathAction = new QAction(QIcon(":/btn/btn/roomlist_files.png"), QString(), this);
    m_path->addAction(m_pathAction, QLineEdit::TrailingPosition);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.cancel, &QToolButton::clicked, this, &QDialog::reject);
    // Slots run in the order they were connected, so the dialog has been rejected by the time
    // beAboutToClose goes out.
    connect(buttons.cancel, &QToolButton::clicked, this, &UploadWareDialog::beAboutToClose);
    connect(m_pathAction, &QAction::triggered, this, &UploadWareDialog::showfileDlg);
    connect(this, &UploadWareDialog::showfileDlg, this, &UploadWareDialog::onShowfileDlg);
    connect(buttons.confirm, &QToolButton::clicked, this, &UploadWareDialog::onOk);
}

void UploadWareDialog::initUI() {
    for (QComboBox* box : {m_grade, m_subject}) {
        // The combo box takes over the new view and deletes the one set by the previous reset, so
        // repeated calls do not pile up views.
        box->setView(new QListView(box));
        box->clear();
    }
    // Row n holds entry n of the table, and getCatId() and getTagId() hand the bare row number to
    // the table's lookup. Sorting the rows or adding a heading row would shift the ids.
    for (const LibraryTables::Entry& grade : LibraryTables::kGrades) m_grade->addItem(tr(grade.source));
    for (const LibraryTables::Entry& subject : LibraryTables::kSubjects) m_subject->addItem(tr(subject.source));
    // Comes after the filling on purpose: the first item added to an empty combo box becomes
    // current, and its signal sets the index to 0. Going back to -1 makes the user choose instead
    // of confirming the first grade and subject unseen.
    m_gradeIndex = m_subjectIndex = -1;
    m_grade->setCurrentIndex(-1);
    m_subject->setCurrentIndex(-1);
    m_path->clear();
    m_name->clear();
    m_upload->reset();
}

void UploadWareDialog::onShowfileDlg() {
    const QString caption = tr("Please select less than 30M courseware");
    // The caption serves twice, as the title of the picker and as the text shown when a file is
    // refused.
    const QString path =
        LibraryUpload::pickFile(this, caption, tr("Files (%1)").arg(kPatterns), kMaxBytes, tr("prompt"), caption);
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    m_path->setText(file.absoluteFilePath());
    m_name->setText(file.fileName());
    // As with the request itself, this happens at pick time; grade and subject may still be open
    // while the file is being sent.
    m_upload->follow(path);
    ApiWrapper::instance()->uploadDocument(path, file.suffix(), false);
}

void UploadWareDialog::setFileName(const QString& path) { m_upload->setFileName(path); }

QString UploadWareDialog::filePath() const { return m_upload->filePath(); }
QString UploadWareDialog::fileUrl() const { return m_upload->fileUrl(); }
QString UploadWareDialog::progressText() const { return m_upload->progressText(); }

void UploadWareDialog::onOk() {
    // A grade at row 2 with the subject still at -1 is refused, and the dialog stays open with the
    // transfer untouched.
    if (!m_upload->complete() || m_gradeIndex < 0 || m_subjectIndex < 0) return;
    m_upload->announce();
    uploadCourseware();
    accept();
}

void UploadWareDialog::uploadCourseware() {
    // Read again from the boxes because this method is public and can be called without onOk().
    // getCatId() and getTagId() below use the refreshed members.
    m_gradeIndex = m_grade->currentIndex();
    m_subjectIndex = m_subject->currentIndex();
    // Only the last suffix is dropped, so "plan.v2.pdf" is added as "plan.v2". At the limit of
    // 31457280 bytes the size still fits an int.
    const QFileInfo file(m_upload->filePath());
    ApiWrapper::instance()->callAddCourseware(file.completeBaseName(), m_upload->fileUrl(), getCatId(), getTagId(),
                                              int(file.size()));
}

int UploadWareDialog::getCatId() const { return LibraryTables::gradeIdAt(m_gradeIndex); }

int UploadWareDialog::getTagId() const { return LibraryTables::subjectIdAt(m_subjectIndex); }
