/*
 * Plays the segments of a lesson in a loop beside a list of buttons. onOssVideoList() fills
 * m_items and m_urls and starts the first segment; from then on the player's status signal drives
 * updatePage(), which swaps pages and moves on at the end of a segment. m_items gives the order,
 * m_urls the address of each button, and m_index the position in m_items. Whoever changes the
 * segment must keep player, title, checked button and m_index in step.
 */
#include "roomlist/videoplaywidget.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/dialogtitlebar.h"
#include "common/fwframelesshelper.h"
#include "common/shownmovie.h"
#include "roomlist/replayitem.h"
#include "widgets/playwidget.h"

VideoPlayWidget::VideoPlayWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("VideoPlayWidget");
    resize(1469, 762);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    DialogTitleBarStyle titleStyle;
    titleStyle.titleStyle = "color: white; font: 14px \"微软雅黑\";";
    titleStyle.centred = false;
    titleStyle.buttons = TitleBarButtons::RoomMinimiseAndClose;
    const DialogTitleBar title = makeDialogTitleBar(this, QString::fromUtf8("视频回放"), titleStyle);
    title.bar->setFixedHeight(40);
    title.row->setContentsMargins(9, 0, 9, 0);
    auto* icon = new QLabel(title.bar);
    icon->setObjectName("labelIcon");
    icon->setFixedSize(20, 24);
    icon->setPixmap(QPixmap(":/res/res/icon_logo.png"));
    // Inserting at the title's own position pushes the title right, so the icon lands directly
    // before it.
    title.row->insertWidget(title.row->indexOf(title.title), icon);
    m_title = title.title;
    layout->addWidget(title.bar);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("widgetPlay");
    m_pages->setMinimumSize(1280, 720);
    m_play = new PlayWidget(m_pages);
    m_play->setObjectName("widgetPlayPage");
    // Added first, so the player is page 0 and the loading page below is page 1. updatePage()
    // relies on these numbers.
    m_pages->addWidget(m_play);
    auto* loadPage = new QWidget(m_pages);
    loadPage->setObjectName("Updatepage");
    loadPage->setAttribute(Qt::WA_StyledBackground);
    loadPage->setStyleSheet("#Updatepage { background-color: white; }");
    m_loadLabel = new QLabel(loadPage);
    m_loadLabel->setObjectName("labelLoad");
    m_loadLabel->setGeometry(570, 250, 160, 160);
    m_pages->addWidget(loadPage);
    m_pages->setCurrentIndex(0);
    body->addWidget(m_pages);

    auto* side = new QVBoxLayout;
    side->setSpacing(0);
    auto* listTitle = new QLabel(QString::fromUtf8("播放列表"), this);
    listTitle->setObjectName("labelList");
    listTitle->setFixedWidth(200);
    listTitle->setMinimumHeight(30);
    listTitle->setAlignment(Qt::AlignCenter);
    listTitle->setStyleSheet(
        "font: 12pt \"微软雅黑\"; color: #999999; background-color: black; border: 1px solid black;");
    side->addWidget(listTitle);
    m_list = new QListWidget(this);
    m_list->setObjectName("listWidget");
    m_list->setFixedWidth(200);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet("#listWidget { background-color: black; }");
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setResizeMode(QListView::Fixed);
    side->addWidget(m_list);
    body->addLayout(side);
    layout->addLayout(body);

    connect(m_play, &PlayWidget::PlayStatus, this, &VideoPlayWidget::updatePage);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    setWindowTitle(tr("视频回放"));
    // The format is left empty, so Qt detects it from the data; the resource name has no suffix to
    // go by.
    m_loading = new QMovie(":/gif/loading_course", QByteArray(), this);
    ShownMovie::play(m_loadLabel, m_loading);
    // Connects the on_pushButton slots to children by object name, so it stays after the building
    // of the title bar.
    QMetaObject::connectSlotsByName(this);
}

QString VideoPlayWidget::titleText() const { return m_title->text(); }

QStringList VideoPlayWidget::playbackUrls() const {
    QStringList urls;
    // Walks m_items because m_urls is sorted by pointer value, which has nothing to do with the
    // order of the list.
    for (rePlayItem* item : m_items) urls << m_urls.value(item);
    return urls;
}

void VideoPlayWidget::onOssVideoList(const QString& error, const QJsonArray& list) {
    // The old buttons go with their rows; none of them is on the stack here.
    m_list->clear();
    // Both containers hold bare pointers to the buttons just dropped, so they are emptied together
    // with the list.
    m_items.clear();
    m_urls.clear();
    m_index = 0;
    // Returns after the clearing, so an error leaves no segments and index 0. The player and the
    // title are not touched.
    if (!error.isEmpty() || list.isEmpty()) return;
    for (int i = 0; i < list.size(); ++i) {
        const QString address = list.at(i).toObject().value("playback_url").toString();
        auto* item = new rePlayItem(this);
        m_items.append(item);
        m_urls.insert(item, address);
        // The button is captured along with the address, so two segments with the same address
        // still check the button that was clicked.
        connect(item, &rePlayItem::Play, this, [this, item](const QString& played) { onSegmentClicked(item, played); });
        item->setUrl(address);
        if (i == 0) {
            m_play->setPlay(address);
            m_title->setText(titleFor(address));
            item->setChecked(true);
        }
        auto* row = new QListWidgetItem(m_list);
        row->setSizeHint(QSize(200, 30));
        // A click must not paint a selection on the row; the checked button alone marks what
        // plays.
        row->setFlags(row->flags() & ~Qt::ItemIsSelectable);
        m_list->setItemWidget(row, item);
    }
    // The count of segments is known only now.
    if (!m_items.isEmpty()) m_title->setText(titleFor(m_urls.value(m_items.first())));
}

// Buffered media shows the player and the end of a segment starts the next one without changing
// the page. Every other status shows the loading page.
void VideoPlayWidget::updatePage(MediaPlayer::MediaStatus status) {
    if (status == MediaPlayer::BufferedMedia) {
        m_pages->setCurrentIndex(0);
    } else if (status == MediaPlayer::EndOfMedia) {
        const int n = m_items.size();
        // With three segments the index runs 0, 1, 2 and back to 0; a single segment starts again
        // at 0. The check on n keeps playAt() from indexing an empty list.
        if (n > 0) playAt(m_index + 1 < n ? m_index + 1 : 0);
    } else {
        m_pages->setCurrentIndex(1);
    }
}

// Needs a filled list, with both the old m_index and the new index inside it, since at() does not
// tolerate a position out of range.
void VideoPlayWidget::playAt(int index) {
    // Unchecked before the next is checked, so a single segment keeps its button checked.
    m_items.at(m_index)->setChecked(false);
    m_index = index;
    const QString address = m_urls.value(m_items.at(index));
    m_play->setPlay(address);
    m_title->setText(titleFor(address));
    m_items.at(index)->setChecked(true);
}

void VideoPlayWidget::onSegmentClicked(rePlayItem* item, const QString& address) {
    // Unchecks by state and not by m_index, so whichever buttons are checked get cleared.
    for (rePlayItem* other : m_items)
        if (other->checked()) other->setChecked(false);
    // Lets the automatic advance go on from here: after a click on the second of three segments,
    // the third follows.
    m_index = m_items.indexOf(item);
    item->setChecked(true);
    m_play->setPlay(address);
    m_title->setText(titleFor(address));
}

void VideoPlayWidget::setLessonName(const QString& name) {
    // A name of blanks counts as no name: the window title falls back to its plain text and the
    // shown title stays as it was. Otherwise the bare name shows first, and titleFor() adds the
    // number when a segment next starts.
    m_lessonName = name.trimmed();
    setWindowTitle(m_lessonName.isEmpty() ? tr("视频回放") : tr("视频回放") + " - " + m_lessonName);
    if (!m_lessonName.isEmpty()) m_title->setText(m_lessonName);
}

QString VideoPlayWidget::titleFor(const QString& address) const {
    // Segments are stored under hashes: the lesson's name says what plays, its number which part.
    if (m_lessonName.isEmpty()) return rePlayItem::fileNameOf(address);
    const int n = m_items.size();
    // Counted from 1 for display, so the second of three reads "Algebra (2/3)". An unknown address
    // gives indexOf() -1 and thus 0, which selects the plain lesson name, as does a single
    // segment.
    const int at = m_items.indexOf(m_urls.key(address)) + 1;
    return n > 1 && at > 0 ? QString("%1 (%2/%3)").arg(m_lessonName).arg(at).arg(n) : m_lessonName;
}

void VideoPlayWidget::on_pushButtonClose_clicked() { emit closeRequested(); }

void VideoPlayWidget::on_pushButtonMin_clicked() { showMinimized(); }
