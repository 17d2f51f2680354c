/*
 * Builds one row of the courseware list and runs its four actions. A record passes through setData
 * into labels and members; the modify, preview and delete buttons re-emit as signals of the row,
 * whose slots fill a window and open it. Edit and rename results come back from the shared
 * ApiWrapper to every row, and each picks its own by courseware id. Downloads run through the
 * row's own HttpDownloader and end in onDownloaded. Once closeWindows has set m_dropped, the row
 * opens no window and saves no download, so a list calls it before letting the row go.
 */
#include "roomlist/ovmywareitem.h"

#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Sdk/v3/entity/api/conversionstatus.h"
#include "common/elidedlabeltext.h"
#include "common/httpdownloader.h"
#include "common/libraryfile.h"
#include "common/requestfailedtip.h"
#include "common/widgetcentring.h"
#include "roomlist/coursewarepreview.h"
#include "roomlist/deletewaredialog.h"
#include "roomlist/librarytables.h"
#include "roomlist/librarywindows.h"
#include "roomlist/modifywaredialog.h"
#include "wapper/apiwrapper.h"

namespace {

// The fixed width keeps the columns of separate rows aligned, since each row has a layout of its
// own.
QLabel* column(QWidget* parent, QHBoxLayout* row, const char* name, int width, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedWidth(width);
    row->addWidget(label);
    return label;
}

QPushButton* action(QWidget* parent, QHBoxLayout* row, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedSize(50, 25);
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    return button;
}

// The lookup is case-sensitive with lower-case keys, and an extension outside the table gives an
// empty string: "docx" finds the Word picture, "DOCX" or "txt" finds nothing.
QString iconFor(const QString& extension) {
    static const QHash<QString, QString> icons{
        {"ppt", ":/image/img_file_ppt.png"},    {"pptx", ":/image/img_file_ppt.png"},
        {"doc", ":/image/img_file_word.png"},   {"docx", ":/image/img_file_word.png"},
        {"pdf", ":/image/img_file_pdf.png"},    {"jpg", ":/image/img_file_pic.png"},
        {"png", ":/image/img_file_pic.png"},    {"bmp", ":/image/img_file_pic.png"},
        {"tiff", ":/image/img_file_pic.png"},   {"jpeg", ":/image/img_file_pic.png"},
        {"xls", ":/image/img_file_excel.png"},  {"xlsx", ":/image/img_file_excel.png"},
        {"avi", ":/image/img_file_video.png"},  {"mp4", ":/image/img_file_video.png"},
        {"rmvb", ":/image/img_file_video.png"}, {"mov", ":/image/img_file_video.png"}};
    return icons.value(extension);
}

}  // namespace

// The selectors hang on the object name OvMywareItemBg that the constructor gives the background
// widget; renaming it there drops the whole look.
QString OvMywareItem::styleSheetText() {
    return QStringLiteral(
        "#OvMywareItemBg { background-color: #ffffff; border: 1px solid #dddddd; }"
        "#OvMywareItemBg QLabel { font: 14px \"微软雅黑\"; color: #333333; }"
        "#OvMywareItemBg QPushButton { font: 12px \"微软雅黑\"; color: #555555; background: transparent;"
        " border: 1px solid #999999; border-radius: 5px; }"
        "#OvMywareItemBg QPushButton:pressed { border-color: red; }");
}

OvMywareItem::OvMywareItem(QWidget* parent) : OvMywareItem(parent, DownFinishDialog::Timings()) {}

OvMywareItem::OvMywareItem(QWidget* parent, const DownFinishDialog::Timings& noticeTimings)
    : QWidget(parent), m_noticeTimings(noticeTimings) {
    setObjectName("OvMywareItem");
    resize(1076, 70);
    setMaximumHeight(70);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new QWidget(this);
    background->setObjectName("OvMywareItemBg");
    background->setFixedSize(1076, 70);
    background->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(background);
    auto* row = new QHBoxLayout(background);
    row->setSpacing(0);
    row->setContentsMargins(10, 0, 20, 0);
    m_icon = new QLabel(background);
    m_icon->setObjectName("labelIcon");
    m_icon->setFixedSize(16, 16);
    // This picture and the "TextLabel" texts below are placeholders that stand until setData fills
    // the row.
    m_icon->setPixmap(QPixmap(":/image/img_file_word.png"));
    row->addWidget(m_icon);
    row->addSpacing(5);
    m_nameLabel = column(background, row, "labelWarename", 210, "TextLabel");
    row->addStretch();
    m_state = column(background, row, "labelState", 70, "TextLabel");
    row->addSpacing(32);
    m_subject = column(background, row, "labelSubject", 60, "TextLabel");
    row->addSpacing(30);
    m_period = column(background, row, "labelPeriod", 60, "TextLabel");
    row->addSpacing(32);
    m_size = column(background, row, "labelBytesize", 50, "TextLabel");
    row->addSpacing(30);
    m_addTime = column(background, row, "labelAddTime", 140, "TextLabel");
    row->addStretch();
    QPushButton* modify = action(background, row, "pushButtonModify", "修改");
    row->addSpacing(11);
    QPushButton* preview = action(background, row, "pushButtonPreview", "预览");
    row->addSpacing(11);
    QPushButton* remove = action(background, row, "pushButtonDelete", "删除");
    row->addSpacing(11);
    QPushButton* download = action(background, row, "pushButtonDownlo", "下载");

    m_downloader = new HttpDownloader(this);
    // The click is forwarded to a signal of the row, and the next line joins that signal to the
    // row's own slot. Emitting showModifyDlg from elsewhere therefore opens the same window as the
    // button.
    connect(modify, &QPushButton::clicked, this, &OvMywareItem::showModifyDlg);
    connect(this, &OvMywareItem::showModifyDlg, this, &OvMywareItem::onShowModifyDlg);
    connect(preview, &QPushButton::clicked, this, &OvMywareItem::showPriviewDlg);
    connect(this, &OvMywareItem::showPriviewDlg, this, &OvMywareItem::onShowPreviewDlg);
    connect(remove, &QPushButton::clicked, this, &OvMywareItem::showDeleteDlg);
    connect(this, &OvMywareItem::showDeleteDlg, this, &OvMywareItem::onShowDeleteDlg);
    // The wrapper is one shared object, so each row in the list receives each edit result;
    // editCourseWare drops those with another id.
    connect(ApiWrapper::instance(), &ApiWrapper::coursewareEditFinished, this, &OvMywareItem::editCourseWare);
    // Only the label takes the new name. m_name catches up when takeLabelTexts next reads the
    // label.
    connect(ApiWrapper::instance(), &ApiWrapper::coursewareRenamed, this, [this](int wareId, const QString& name) {
        if (wareId == m_coursewareId) ElidedLabelText::setText(m_nameLabel, name);
    });
    connect(m_downloader, &HttpDownloader::finished, this,
            [this](const QByteArray& data, const QString&) { onDownloaded(data); });
    // A failure is logged and leaves m_downloaded alone, so the guard in the click slot still lets
    // the next press through.
    connect(m_downloader, &HttpDownloader::error, this,
            [](QNetworkReply::NetworkError, const QString& why, const QString& url) {
                qDebug() << "courseware download failed:" << url << why;
            });
    // The by-name join of the download slot, made directly: a list of 200 rows is built at once.
    connect(download, &QPushButton::clicked, this, &OvMywareItem::on_pushButtonDownlo_clicked);
}

// A QPointer turns null when its window has been deleted elsewhere, and deleting null does
// nothing, so this holds for windows never built as well as for those already gone.
OvMywareItem::~OvMywareItem() {
    // The windows have no parent: they go with the row.
    delete m_modifyDialog.data();
    delete m_deleteDialog.data();
    delete m_finishDialog.data();
    delete m_preview.data();
}

ModifyWareDialog* OvMywareItem::modifyDialog() const { return m_modifyDialog; }

DeleteWareDialog* OvMywareItem::deleteDialog() const { return m_deleteDialog; }

DownFinishDialog* OvMywareItem::finishDialog() const { return m_finishDialog; }

CoursewarePreview* OvMywareItem::preview() const { return m_preview; }

// The name goes to the label and not to m_name, so getWareName, getGradeText and getSubjectText
// stay empty until a window or a finished download calls takeLabelTexts.
void OvMywareItem::setData(const QVariantMap& record) {
    m_record = record;
    qDebug() << "courseware row" << record;
    m_coursewareId = record.value("courseware_id").toInt();
    ElidedLabelText::setText(m_nameLabel, record.value("courseware_name").toString());
    m_state->setText(changeText(record.value("change_status").toInt()));
    m_subject->setText(subjectText(record.value("tag_id").toInt()));
    m_period->setText(gradeText(record.value("cat_id").toInt()));
    m_downloadUrl = record.value("courseware_url").toString();
    // The type comes from the address of the file, not from the courseware name, so m_downloadUrl
    // has to be set first.
    m_extension = LibraryFile::extensionOf(m_downloadUrl);
    setWareType(m_extension);
    m_fileSize = record.value("file_size").toInt();
    m_size->setText(LibraryFile::sizeText(m_fileSize));
    // The record holds seconds and Qt wants milliseconds: 1590969600 becomes 1590969600000, which
    // is 2020-06-01 00:00 UTC before the shift to local time. The product does not fit 32 bits,
    // hence toLongLong.
    m_addTime->setText(QDateTime::fromMSecsSinceEpoch(record.value("courseware_addtime").toLongLong() * 1000)
                           .toLocalTime()
                           .toString("yyyy-MM-dd hh:mm"));
    m_changeUrl = record.value("change_url").toString();
    // Page pictures are taken over only in this state. In any other, both lists keep what they
    // held, which is nothing in a new row, and onShowPreviewDlg then passes no pages on.
    if (record.value("thumb_status").toInt() == zuva::conversion::kThumbsReady) {
        m_rawUrls = record.value("urls").toList();
        m_pageUrls.clear();
        for (const QVariant& url : m_rawUrls) m_pageUrls.append(url.toString());
    }
}

// An unknown status gives an empty text, unlike an unknown subject or grade, which reads as
// "Other".
QString OvMywareItem::changeText(int status) const {
    const char* source = LibraryTables::sourceOf(LibraryTables::kStates, LibraryTables::kStateCount, status);
    return source ? tr(source) : QString();
}

QString OvMywareItem::subjectText(int tagId) const {
    const char* source = LibraryTables::sourceOf(LibraryTables::kSubjects, LibraryTables::kSubjectCount, tagId);
    return tr(source ? source : "Other");
}

QString OvMywareItem::gradeText(int catId) const {
    const char* source = LibraryTables::sourceOf(LibraryTables::kGrades, LibraryTables::kGradeCount, catId);
    return tr(source ? source : "Other");
}

void OvMywareItem::setWareType(const QString& extension) {
    // Clearing first makes an unknown extension show no icon instead of the previous one or the
    // constructor's placeholder.
    m_icon->clear();
    const QString picture = iconFor(extension);
    if (!picture.isEmpty()) m_icon->setPixmap(QPixmap(picture));
    m_icon->setProperty("picture", picture);
}

// The labels are the source here because renames and edits update them alone; copying just before
// use picks up changes made since setData.
void OvMywareItem::takeLabelTexts() {
    // The whole name: the label shows it cut when it is long.
    m_name = ElidedLabelText::fullText(m_nameLabel);
    m_gradeText = m_period->text();
    m_subjectText = m_subject->text();
}

// The downloader is not stopped here. A transfer still running ends in onDownloaded, which sees
// m_dropped and discards the data.
void OvMywareItem::closeWindows() {
    // Set before the windows close, so that code running while they do already finds the row
    // refusing new ones.
    m_dropped = true;
    // The casts give the three dialog types one common pointer type, which the braced list needs.
    for (QDialog* dialog : {static_cast<QDialog*>(m_modifyDialog.data()), static_cast<QDialog*>(m_deleteDialog.data()),
                            static_cast<QDialog*>(m_finishDialog.data())}) {
        if (dialog && dialog->isVisible()) dialog->reject();
    }
    if (m_preview) m_preview->close();
}

void OvMywareItem::onShowModifyDlg() {
    if (m_dropped) return;
    takeLabelTexts();
    // The dialog is kept for the next opening, so its fields are filled again each time with the
    // row's present values.
    if (!m_modifyDialog) m_modifyDialog = new ModifyWareDialog(nullptr);
    m_modifyDialog->setWareName(m_name);
    m_modifyDialog->setGrade(m_gradeText);
    m_modifyDialog->setSubject(m_subjectText);
    m_modifyDialog->setCoursewareId(m_coursewareId);
    // The list can be rebuilt while the window is open; closeWindows then ends it and control
    // returns to a row already marked as dropped.
    LibraryWindows::runModal(m_modifyDialog);
}

void OvMywareItem::editCourseWare(int wareId, int catId, int tagId, const QString& errorInfo) {
    qDebug() << "courseware edit result" << wareId << errorInfo;
    // The id is compared before the error is looked at; otherwise one failed edit would raise a
    // tip from each row.
    if (wareId != m_coursewareId) return;
    if (!errorInfo.isEmpty()) {
        // The row stays as it was and says why.
        RequestFailedTip::show(window(), errorInfo);
        return;
    }
    m_period->setText(gradeText(catId));
    m_subject->setText(subjectText(tagId));
}

void OvMywareItem::onShowDeleteDlg() {
    if (m_dropped) return;
    if (!m_deleteDialog) m_deleteDialog = new DeleteWareDialog(nullptr);
    m_deleteDialog->setCoursewareId(QString::number(m_coursewareId));
    m_deleteDialog->setCoursewareUrl(m_downloadUrl);
    qDebug() << "delete courseware" << QString::number(m_coursewareId) + "," + m_downloadUrl;
    LibraryWindows::runModal(m_deleteDialog);
}

void OvMywareItem::onShowPreviewDlg() {
    if (m_dropped) return;
    takeLabelTexts();
    if (!m_preview) m_preview = new CoursewarePreview(nullptr);
    m_preview->setWareName(m_name);
    m_preview->setChangeUrl(m_changeUrl);
    moveWidgetToCenter(m_preview, LibraryWindows::hostWindow());
    // With no pages the call is left out, and the preview has just the name and the change address
    // to work with.
    if (!m_pageUrls.isEmpty()) m_preview->setUrlList(m_pageUrls);
    m_preview->raise();
    // Shown without a modal run, unlike the modify and delete windows, so the slot returns at
    // once.
    m_preview->show();
}

void OvMywareItem::on_pushButtonDownlo_clicked() {
    // A file already saved is not fetched again from this row.
    if (m_downloaded) return;
    m_downloader->startTask(m_downloadUrl, false);
}

void OvMywareItem::onDownloaded(const QByteArray& data) {
    if (m_dropped) {
        qDebug() << "courseware download ended after its row left the list: not saved";
        return;
    }
    takeLabelTexts();
    // m_downloaded and m_finishDialog are handed over here and assigned nowhere else in the class,
    // so the repeat guard and finishDialog() depend on this call.
    LibraryWindows::saveWithNotice("courseware", m_name, m_extension, data, m_downloaded, m_finishDialog,
                                   m_noticeTimings);
}
