/*
 * Builds one row of the cloud-video list, with play, download and delete buttons that appear on
 * hover or while the row is checked. setData copies a record into the labels and members, and the
 * button slots hand those members to the windows. A file can be fetched in two ways: the download
 * button opens a dialog, while BatchDown uses the row's own downloader and saves in onDownloaded.
 * A user's tick changes the look and emits updateCheck, whereas setCheckBox changes the same look
 * silently for a caller that ticks many rows. After closeWindows the row opens and saves nothing
 * more.
 */
#include "roomlist/ovvideoitem.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/httpdownloader.h"
#include "common/libraryfile.h"
#include "roomlist/deletevideodialog.h"
#include "roomlist/downvideodialog.h"
#include "roomlist/librarywindows.h"
#include "roomlist/playvideodemo.h"

namespace {

QString border(const char* picture) { return QString("border-image:url(%1)").arg(picture); }

QLabel* label(QWidget* parent, const char* name, const char* text) {
    auto* created = new QLabel(QString::fromUtf8(text), parent);
    created->setObjectName(name);
    return created;
}

QPushButton* action(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(26, 26);
    button->setCursor(Qt::PointingHandCursor);
    // Buttons start hidden; setActionsVisible brings them out when the pointer enters or the row
    // is ticked from outside.
    button->hide();
    return button;
}

}  // namespace

OvVideoItem::OvVideoItem(QWidget* parent) : OvVideoItem(parent, DownFinishDialog::Timings()) {}

OvVideoItem::OvVideoItem(QWidget* parent, const DownFinishDialog::Timings& noticeTimings)
    : QWidget(parent), m_noticeTimings(noticeTimings) {
    setObjectName("OvVideoItem");
    setWindowTitle("Form");
    resize(1076, 40);
    setMaximumSize(1076, 40);
    // The normal pictures are set here by object name. applyCheckLook later gives each button a
    // sheet of its own, which overrides these rules.
    setStyleSheet(
        "#ButtonPlay { border-image:url(:/arrow/arrow/icon_play_nor.png); }"
        "#ButtonDown { border-image:url(:/arrow/arrow/icon_download_nor.png); }"
        "#ButtonDelete { border-image:url(:/arrow/arrow/icon_play_delete.png); }"
        "QLabel { font: 16px \"微软雅黑\"; }"
        "QCheckBox::indicator:unchecked { image: url(:/check/check/check_normal.png); }"
        "QCheckBox::indicator:checked { image: url(:/check/check/check_checked.png); }");
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new QWidget(this);
    m_background->setObjectName("OvVideoItemBg");
    m_background->setFixedSize(1076, 40);
    outer->addWidget(m_background);
    auto* row = new QHBoxLayout(m_background);
    row->setSpacing(0);
    row->setContentsMargins(20, 0, 40, 0);
    m_checkBox = new QCheckBox(m_background);
    m_checkBox->setObjectName("checkBox");
    m_checkBox->setFixedSize(12, 12);
    row->addWidget(m_checkBox);
    row->addSpacing(15);
    m_icon = label(m_background, "labelIcon", "");
    m_icon->setFixedSize(16, 16);
    row->addWidget(m_icon);
    row->addSpacing(5);
    // The name, size and date texts are placeholders until setData replaces them.
    m_name = label(m_background, "labelName", "三角形全等定律知识点讲解");
    m_name->setFixedWidth(220);
    row->addWidget(m_name);
    row->addStretch();
    m_play = action(m_background, "ButtonPlay");
    m_down = action(m_background, "ButtonDown");
    m_delete = action(m_background, "ButtonDelete");
    row->addWidget(m_play);
    row->addSpacing(5);
    row->addWidget(m_down);
    row->addSpacing(5);
    row->addWidget(m_delete);
    row->addSpacing(40);
    m_size = label(m_background, "labelSize", "98M");
    m_size->setFixedWidth(50);
    row->addWidget(m_size);
    row->addSpacing(100);
    m_date = label(m_background, "labelDate", "2020-06-01");
    m_date->setFixedWidth(140);
    row->addWidget(m_date);

    // Each row owns a downloader, so a batch over several rows runs one task per row and each
    // result reaches the right one.
    m_downloader = new HttpDownloader(this);
    connect(m_downloader, &HttpDownloader::finished, this,
            [this](const QByteArray& data, const QString&) { onDownloaded(data); });
    connect(m_downloader, &HttpDownloader::error, this,
            [](QNetworkReply::NetworkError, const QString& why, const QString& url) {
                qDebug() << "cloud-video download failed:" << url << why;
            });
    // Joins slots named on_<object name>_<signal> to the children, so it has to come after the
    // buttons and the check box exist and carry their names. Renaming a widget or a slot breaks
    // the join at run time, not at compile time.
    QMetaObject::connectSlotsByName(this);
}

// m_preview is absent from the deletes because a preview is built with the row as parent, and Qt
// deletes it along with the other children.
OvVideoItem::~OvVideoItem() {
    // The windows have no parent: they go with the row.
    delete m_deleteDialog.data();
    delete m_downDialog.data();
    delete m_finishDialog.data();
}

DeleteVideoDialog* OvVideoItem::deleteDialog() const { return m_deleteDialog; }

DownVideoDialog* OvVideoItem::downDialog() const { return m_downDialog; }

DownFinishDialog* OvVideoItem::finishDialog() const { return m_finishDialog; }

PlayVideoDemo* OvVideoItem::preview() const { return m_preview; }

void OvVideoItem::setData(const QVariantMap& record) {
    m_record = record;
    m_videoName = record.value("video_name").toString();
    m_videoUrl = record.value("video_url").toString();
    // The suffix is taken from the address, not from the video name; it picks the icon and goes
    // along with the name when the file is saved.
    m_suffix = LibraryFile::extensionOf(m_videoUrl);
    setWareType(m_suffix);
    m_videoId = record.value("v_id").toString();
    m_name->setText(m_videoName);
    const int size = record.value("video_size").toInt();
    m_size->setText(LibraryFile::sizeText(size));
    // Seconds are turned into milliseconds in 64 bits: 1590969600 becomes 1590969600000, too large
    // for an int.
    m_date->setText(QDateTime::fromMSecsSinceEpoch(record.value("addtime").toLongLong() * 1000)
                        .toLocalTime()
                        .toString("yyyy-MM-dd hh:mm"));
    qDebug() << "cloud-video row" << record << size;
}

void OvVideoItem::setWareType(QString suffix) {
    static const QHash<QString, QString> icons{{"avi", ":/img/img/avi.png"},
                                               {"mp4", ":/img/img/mp4.png"},
                                               {"flv", ":/img/img/flv.png"},
                                               {"mkv", ":/img/img/mkv.png"}};
    // Without this an unknown suffix such as "wmv" would leave the former icon standing.
    m_icon->clear();
    const QString picture = icons.value(suffix);
    if (!picture.isEmpty()) m_icon->setPixmap(QPixmap(picture));
    m_icon->setProperty("picture", picture);
}

bool OvVideoItem::GetCheckState() const { return m_checkBox->isChecked(); }

// Unticked, the background sheet is emptied and the buttons get the same pictures as in the
// constructor, so the row returns to its first look.
void OvVideoItem::applyCheckLook(bool checked) {
    m_background->setStyleSheet(checked ? "background-color:rgb(217,217,217)" : QString());
    m_play->setStyleSheet(border(checked ? ":/arrow/arrow/icon_video.png" : ":/arrow/arrow/icon_play_nor.png"));
    m_down->setStyleSheet(
        border(checked ? ":/arrow/arrow/icon_download_click.png" : ":/arrow/arrow/icon_download_nor.png"));
    m_delete->setStyleSheet(
        border(checked ? ":/arrow/arrow/icon_play_click.png" : ":/arrow/arrow/icon_play_delete.png"));
    // While the row is ticked, hover no longer controls the buttons: they stay visible after the
    // pointer leaves.
    m_hoverButtons = !checked;
}

void OvVideoItem::setActionsVisible(bool visible) {
    for (QPushButton* button : {m_delete, m_down, m_play}) button->setVisible(visible);
}

// Runs for clicks, not for setChecked, so setting the box from code does not come back here. The
// signal lets the page count the ticked rows again.
void OvVideoItem::on_checkBox_clicked() {
    applyCheckLook(m_checkBox->isChecked());
    emit updateCheck();
}

// setChecked emits no clicked signal, so the look is applied by hand and updateCheck is not sent.
// The caller has to bring its own batch state up to date.
void OvVideoItem::setCheckBox(bool checked) {
    m_checkBox->setChecked(checked);
    applyCheckLook(checked);
    // The pointer is usually elsewhere when rows are ticked from outside, so visibility cannot be
    // left to the hover events.
    setActionsVisible(checked);
}

void OvVideoItem::enterEvent(QEvent* event) {
    QWidget::enterEvent(event);
    if (m_hoverButtons) setActionsVisible(true);
}

void OvVideoItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_hoverButtons) setActionsVisible(false);
}

// m_preview remembers just the latest preview, so the search among direct children at the end also
// reaches earlier ones still open. m_dropped goes first so that nothing new opens while windows
// close.
void OvVideoItem::closeWindows() {
    m_dropped = true;
    if (m_deleteDialog && m_deleteDialog->isVisible()) m_deleteDialog->reject();
    // Called for a hidden dialog too, whereas the other two dialogs are left alone unless visible.
    if (m_downDialog) m_downDialog->drop();
    if (m_finishDialog && m_finishDialog->isVisible()) m_finishDialog->reject();
    // A preview closes the way its close button does: player released, modal run ended.
    for (PlayVideoDemo* preview : findChildren<PlayVideoDemo*>(QString(), Qt::FindDirectChildrenOnly))
        if (preview->isVisible()) preview->reject();
}

void OvVideoItem::on_ButtonPlay_clicked() {
    if (m_dropped) return;
    // Each press opens a new preview; a closed one is deleted, so they do not pile up in the row.
    m_preview = new PlayVideoDemo(m_videoUrl, this);
    LibraryWindows::runModal(m_preview);
}

void OvVideoItem::on_ButtonDelete_clicked() {
    if (m_dropped) return;
    if (!m_deleteDialog) m_deleteDialog = new DeleteVideoDialog(nullptr);
    m_deleteDialog->setVideoId(m_videoId);
    LibraryWindows::runModal(m_deleteDialog);
}

void OvVideoItem::on_ButtonDown_clicked() {
    if (m_dropped) return;
    // The dialog is kept between presses, so name, suffix and address are set again each time.
    if (!m_downDialog) m_downDialog = new DownVideoDialog(nullptr, m_noticeTimings);
    m_downDialog->setVideoName(m_videoName);
    m_downDialog->setVideoSuffix(m_suffix);
    m_downDialog->setVideoUrl(m_videoUrl);
    // False marks a single download; the page passes true to its own dialog for the batch.
    m_downDialog->setFlag(false);
    LibraryWindows::runModal(m_downDialog);
}

// Called for each ticked row of a batch. Rows already saved this way are skipped, but a download
// made through the dialog does not count, as m_downloaded is not passed to it.
void OvVideoItem::BatchDown() {
    if (m_downloaded || m_dropped) return;
    m_downloader->startTask(m_videoUrl, false);
}

void OvVideoItem::onDownloaded(const QByteArray& data) {
    // The transfer is not cancelled when the row is dropped, so its result can still arrive
    // between closeWindows and the deletion of the row.
    if (m_dropped) {
        qDebug() << "cloud-video download ended after its row left the list: not saved";
        return;
    }
    LibraryWindows::saveWithNotice("cloud-video", m_videoName, m_suffix, data, m_downloaded, m_finishDialog,
                                   m_noticeTimings);
}
