/*
 * Lets the user browse, search, open and upload cloud videos, with ApiWrapper doing the server
 * work. Requests go out without waiting, and onUpdateVideoList() rebuilds the tiles when a list
 * arrives. An upload passes through a chain: a file is picked and measured, a progress tile is put
 * first, the finished transfer is added as courseware, and the list is asked for again. m_chosen
 * ties the shared upload signals to this dialog's file, and m_uploadTile is null whenever no
 * upload tile is in the list.
 */
#include "room/ppt/videofiledialog.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/filepicker.h"
#include "common/fwframelesshelper.h"
#include "common/jtcmessagebox.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/fileitemprogress.h"
#include "room/ppt/videolistwidget.h"
#include "wapper/apiwrapper.h"

namespace {

// Goes into the filter text, which becomes "Files ( *.flv *.avi *.mp4 *.wmv *.file)".
const char kPickerPatterns[] = " *.flv *.avi *.mp4 *.wmv *.file";

// The object name matters beyond styling: connectSlotsByName() finds the button's click slot by
// it.
QPushButton* bigButton(QWidget* parent, const char* name, const char* text, bool confirming) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    button->setMinimumSize(270, 50);
    const QString picture =
        confirming ? ":/setting/setting/setting-btn-big-green.png" : ":/setting/setting/setting-btn-big-gray.png";
    // The picture holds three states side by side, and the slices choose one: cutting 540 px from
    // the right shows the first, 270 px from both sides the middle one for hover, and 540 px from
    // the left the last for pressed.
    button->setStyleSheet(QString("QPushButton { font-size: 16px; color: %2; border-image: url(%1) 0 540 0 0; }"
                                  "QPushButton:hover { border-image: url(%1) 0 270 0 270; }"
                                  "QPushButton:pressed { border-image: url(%1) 0 0 0 540; }")
                              .arg(picture, confirming ? "white" : "#333333"));
    return button;
}

}  // namespace

VideoFileDialog::VideoFileDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("VideoFileDialog");
    setWindowTitle("Dialog");
    setFixedSize(600, 400);
    setStyleSheet("QWidget { font-family: \"微软雅黑\"; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    DialogTitleBarStyle titleStyle;
    titleStyle.titleStyle = "color: white; font-size: 12pt;";
    titleStyle.centred = false;
    titleStyle.titleName = "label";
    const DialogTitleBar title = makeDialogTitleBar(this, QString::fromUtf8("云视频"), titleStyle);
    title.bar->setFixedSize(600, 40);
    auto* label2 = new QLabel(QString::fromUtf8("（需要客户端6.2.4以上版本）"), title.bar);
    label2->setObjectName("label_2");
    label2->setStyleSheet("color: white; font-size: 9pt;");
    // Placed right after the title, wherever the title bar's own row has put that.
    title.row->insertWidget(title.row->indexOf(title.title) + 1, label2);
    layout->addWidget(title.bar);

    auto* body = new QWidget(this);
    body->setObjectName("widget");
    // Without this attribute a plain QWidget does not paint its style-sheet background.
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet("#widget { background-color: rgb(255, 255, 255); }");
    auto* column = new QVBoxLayout(body);
    column->setSpacing(6);
    column->setContentsMargins(6, 0, 6, 10);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(body);
    back->setObjectName("ButtonReturn");
    back->setFixedSize(50, 22);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet("border: none; background-image: url(:/img/img/return.png);");
    top->addWidget(back);
    top->addStretch();
    m_search = new QLineEdit(body);
    m_search->setObjectName("lineEdit");
    m_search->setFixedSize(180, 24);
    m_search->setPlaceholderText(QString::fromUtf8("请输入名称"));
    m_search->setStyleSheet(
        "color: rgb(153, 153, 153); background: white; border: 1px solid #dddddd; border-radius: 4px;");
    top->addWidget(m_search);
    top->addStretch();
    auto* upload = new QPushButton(QString::fromUtf8("上传视频"), body);
    upload->setObjectName("pushButton_upload");
    upload->setFixedSize(120, 24);
    upload->setCursor(Qt::PointingHandCursor);
    upload->setStyleSheet(
        "QPushButton { color: white; font-size: 11pt; background-color: rgb(35, 221, 118); border-radius: 4px; }"
        "QPushButton:hover { background-color: rgb(36, 232, 121); }");
    top->addWidget(upload);
    column->addLayout(top);
    m_list = new QListWidget(body);
    m_list->setObjectName("listWidget");
    // Four tiles fit in a row: 4 x 140 = 560 px, which leaves 10 px for the 8 px scroll bar set
    // below.
    m_list->setMaximumSize(570, 250);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFlow(QListView::LeftToRight);
    // With the left-to-right flow this makes a grid that grows downwards; the horizontal scroll
    // bar is off, so without wrapping the later tiles would be out of reach.
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollBar::handle:vertical { background: #B5B9BE; min-height: 6px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");
    column->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    // No pointer is kept, since the click reaches on_pushButtonOpen_clicked() through the object
    // name.
    buttons->addWidget(bigButton(body, "pushButtonOpen", "打开", true));
    buttons->addStretch();
    QPushButton* cancel = bigButton(body, "pushButtonCancel", "取消", false);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    layout->addWidget(body);

    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);

    m_searchAction = new QAction(QIcon(":/img/img/img_search_ware.png"), QString(), this);
    m_search->addAction(m_searchAction, QLineEdit::TrailingPosition);

    ApiWrapper* api = ApiWrapper::instance();
    // ApiWrapper is shared, so these signals also report transfers started elsewhere; both
    // handlers compare the file name first.
    connect(api, &ApiWrapper::uploadProgress, this, &VideoFileDialog::onUploadProgress);
    connect(api, &ApiWrapper::uploadFinished, this,
            [this](const QString& filename, const QString& url, const QString&) { onUploadFinished(filename, url); });
    // The list is asked for again once the new video is added, so the upload tile gives way to the
    // server's entry.
    connect(api, &ApiWrapper::VideoAddFinished, this, [] { ApiWrapper::instance()->callVideoList(kListCount); });
    connect(api, &ApiWrapper::VideoListReady, this, &VideoFileDialog::onUpdateVideoList);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connects on_ButtonReturn_clicked, on_pushButtonOpen_clicked and
    // on_pushButton_upload_clicked. It must run after the buttons exist below this dialog with
    // their names set; renaming a button or its slot breaks the link without a compile error.
    QMetaObject::connectSlotsByName(this);
    // Every classroom asks, a student's too: the picker is built with the room.
    api->callVideoList(kListCount);
    connect(m_searchAction, &QAction::triggered, this, &VideoFileDialog::search);
    connect(m_search, &QLineEdit::returnPressed, this, &VideoFileDialog::search);
}

void VideoFileDialog::select() { ApiWrapper::instance()->callVideoList(kListCount); }

// Goes back from search results to the full list; the text in the search field stays.
void VideoFileDialog::on_ButtonReturn_clicked() { ApiWrapper::instance()->callVideoList(kListCount); }

// An empty field asks for the full list instead of searching for nothing.
void VideoFileDialog::search() {
    const QString text = m_search->text();
    if (!text.isEmpty()) {
        ApiWrapper::instance()->callSearchVideoCourseware(text);
    } else {
        ApiWrapper::instance()->callVideoList(kListCount);
    }
}

// In list order, with the upload tile first while there is one; items without a tile are skipped.
QList<VideoListWidget*> VideoFileDialog::tiles() const {
    QList<VideoListWidget*> found;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto* tile = qobject_cast<VideoListWidget*>(m_list->itemWidget(m_list->item(i)))) found << tile;
    return found;
}

void VideoFileDialog::onUpdateVideoList(QString error, QVariantList list) {
    // The upload tile goes with the others; its transfer goes on.
    m_list->clear();
    // clear() takes the tile widgets with their items, so the pointer must not outlive it:
    // onUploadProgress() and onUploadFinished() test it before use.
    m_uploadTile = nullptr;
    // The old tiles are already gone here, so an error leaves the list empty.
    if (!error.isEmpty()) return;
    for (const QVariant& record : list) {
        auto* tile = new VideoListWidget(this);
        tile->setData(record.toMap());
        // Constructed with the list, the item is already appended, as setItemWidget() needs; the
        // list then owns the tile.
        auto* item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(140, 140));
        // The tile draws the name; the list item carries it for screen readers.
        item->setData(Qt::AccessibleTextRole, tile->name());
        m_list->setItemWidget(item, tile);
        connect(tile, &VideoListWidget::SendVideoInfo, this, &VideoFileDialog::openVideo);
    }
}

// Does nothing without a current item. The video itself opens in openVideo(), which the listed
// tiles reach through SendVideoInfo.
void VideoFileDialog::on_pushButtonOpen_clicked() {
    QListWidgetItem* current = m_list->currentItem();
    if (!current) return;
    if (auto* tile = qobject_cast<VideoListWidget*>(m_list->itemWidget(current))) tile->OpenVideoFile();
}

void VideoFileDialog::openVideo(const QString& address, const QString& name) {
    DocumentManager::instance()->openVideo(address, name);
    // Opening a video also ends in reject(), so the dialog's result does not tell an opened video
    // from a cancel.
    reject();
}

void VideoFileDialog::on_pushButton_upload_clicked() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    m_chosen =
        FilePicker::openFileName(this, tr("请选择小于100M的视频"), desktop, tr("Files (%1)").arg(kPickerPatterns));
    if (m_chosen.isEmpty()) return;
    // The size comes from the file system: the file is neither opened nor read before it passes.
    const QFileInfo file(m_chosen);
    // A file of exactly kMaxBytes still passes.
    if (file.size() > kMaxBytes) {
        qDebug() << "video refused, over 100 MiB:" << m_chosen << file.size();
        JtcMessageBox::showMessage(tr("prompt"), tr("Please select less than 100M Videocourseware"),
                                   JtcMessageBox::FirstButton, tr("OK"), tr("Cancel"));
        return;
    }
    m_suffix = file.suffix();
    // The check above keeps the size within an int: 100 MiB is 104,857,600 bytes.
    m_size = int(file.size());
    // The tile is made before the transfer starts, so that the first progress report finds it.
    setCurrVideo(m_chosen);
    ApiWrapper::instance()->uploadVideo(m_chosen, m_suffix, false);
}

// Puts the upload tile at the front. Unlike the listed tiles its SendVideoInfo is not connected,
// so this dialog opens no video from it; a playable tile comes with the next list.
void VideoFileDialog::setCurrVideo(QString path) {
    const QFileInfo file(path);
    auto* tile = new VideoListWidget(this);
    tile->setDataUplod(file.completeBaseName(), file.suffix(), int(file.size()));
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(140, 140));
    // The item must be in the list before it can be given its widget.
    m_list->insertItem(0, item);
    m_list->setItemWidget(item, tile);
    m_uploadTile = tile;
}

void VideoFileDialog::onUploadProgress(const QString& filename, qlonglong sended, qlonglong) {
    // With the tile gone after a list reload, progress is dropped while the transfer runs on.
    if (filename != m_chosen || m_chosen.isEmpty() || !m_uploadTile) return;
    // The value is the count of bytes sent, not a percentage, so the bar's range has to be in
    // bytes too.
    m_uploadTile->progress()->setValue(int(sended));
}

void VideoFileDialog::onUploadFinished(const QString& filename, const QString& url) {
    if (filename != m_chosen || m_chosen.isEmpty()) return;
    // The bar goes on success and failure alike; after a list reload there is none left to hide.
    if (m_uploadTile) m_uploadTile->progress()->hide();
    if (url.isEmpty()) {
        // A failed transfer has nothing to add: the list only reloads.
        qDebug() << "cloud-video upload failed:" << filename;
        ApiWrapper::instance()->callVideoList(kListCount);
        return;
    }
    // An uploaded file is not yet in the list: this call registers its address, with the name
    // taken from the chosen path and the size measured before the upload. VideoAddFinished then
    // reloads the list.
    ApiWrapper::instance()->callAddVideoCourseware(QFileInfo(m_chosen).completeBaseName(), url, m_size);
}
