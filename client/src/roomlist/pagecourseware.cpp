/*
 * Shows the courseware list and the cloud-video list as two tabs over a stack that also holds a
 * loading page. User actions send a request through the shared ApiWrapper, and the reply arrives
 * in onUpdateList or onUpdateVideoList, which throws the old rows away and builds new ones.
 * m_loading and applyTabRule together decide the visible page, and currentTab reads the tab back
 * from the stack. Ticked video rows feed the batch download and delete. The constructor depends on
 * its order: form, named slots, filter items, then the remaining connections.
 */
#include "roomlist/pagecourseware.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/shownmovie.h"
#include "roomlist/deletevideodialog.h"
#include "roomlist/downvideodialog.h"
#include "roomlist/librarytables.h"
#include "roomlist/librarywindows.h"
#include "roomlist/ovmywareitem.h"
#include "roomlist/ovvideoitem.h"
#include "roomlist/uploadvideodialog.h"
#include "roomlist/uploadwaredialog.h"
#include "wapper/apiwrapper.h"

namespace {

// Each press of the "more" button raises the count of the open tab by this much.
constexpr int kCountStep = 20;
constexpr int kMaxAsked = 200;
const char kAscending[] = ":/img/img/img_asce_order.png";
const char kDescending[] = ":/img/img/img_desc_order.png";
const char kGreyBatch[] = "color:rgb(128, 128, 128)";
const char kBlackBatch[] = "color:black";

// "status" row of the state filter; the other rows are the shared state table.
const char* const kStateTitle = QT_TRANSLATE_NOOP("PageCourseware", "status");
// The macro only marks the text for the translation tools; tr() in initUI does the lookup at run
// time.
const char* const kSubjectTitle = QT_TRANSLATE_NOOP("PageCourseware", "subject");
const char* const kGradeTitle = QT_TRANSLATE_NOOP("PageCourseware", "Grade");

// The path is kept as a property as well, because a QIcon cannot tell which file it was made from.
void setPicture(QPushButton* button, const char* picture) {
    button->setIcon(QIcon(picture));
    button->setProperty("picture", QString(picture));
}

// Starts with the ascending picture, matching the order value 1 that initUI sets.
QPushButton* sortButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    // The picture after the text.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setCursor(Qt::PointingHandCursor);
    setPicture(button, kAscending);
    return button;
}

QComboBox* filterBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(60);
    box->setMaxVisibleItems(5);
    box->setStyleSheet(
        "QComboBox { background: transparent; border: none; }"
        "QComboBox::down-arrow { image: url(:/btn/btn/btnExpand.png); }"
        "QComboBox::down-arrow:on { image: url(:/btn/btn/btnShrink.png); }");
    return box;
}

// The grid height has to match the fixed height of the rows placed in the list: 70 for courseware,
// 40 for videos.
QListWidget* listView(QWidget* parent, const char* name, int gridHeight) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setMinimumSize(1074, 520);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setMovement(QListView::Static);
    list->setFlow(QListView::TopToBottom);
    list->setGridSize(QSize(1074, gridHeight));
    return list;
}

}  // namespace

PageCourseware::PageCourseware(QWidget* parent) : PageCourseware(parent, Timings()) {}

// The four dialogs are created without a parent, so no Qt parent deletes them; the destructor
// does.
PageCourseware::PageCourseware(QWidget* parent, const Timings& timings)
    : QWidget(parent),
      m_timings(timings),
      m_uploadDialog(new UploadWareDialog(nullptr)),
      m_uploadVideoDialog(new uploadVideoDialog(nullptr)),
      m_deleteVideoDialog(new DeleteVideoDialog(nullptr)),
      m_downVideoDialog(new DownVideoDialog(nullptr)) {
    // Has to come first: the by-name join below finds widgets by the object names given in here.
    buildForm();
    // The filter slots are joined before the boxes are filled: each runs once for its first item.
    QMetaObject::connectSlotsByName(this);
    initUI();
    setFixedSize(1116, 680);
    m_loadingMovie = new QMovie(":/gif/loading_course", QByteArray(), this);
    ShownMovie::play(m_animation, m_loadingMovie);

    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::documentListReady, this, &PageCourseware::onUpdateList);
    connect(api, &ApiWrapper::VideoListReady, this, &PageCourseware::onUpdateVideoList);
    connect(m_upload, &QPushButton::clicked, this, &PageCourseware::onUploadClicked);
    connect(this, &PageCourseware::ShowUpload, this, &PageCourseware::onShowUpload);
    connect(api, &ApiWrapper::coursewareAddFinished, this, &PageCourseware::onWareAddFinished);
    connect(api, &ApiWrapper::VideoAddFinished, this, &PageCourseware::onWareVideoAddFinished);
    // The batch dialog only reports that the download was asked for; the rows then fetch their
    // files themselves in batchDownload.
    connect(m_downVideoDialog, &DownVideoDialog::sendDownSignal, this, &PageCourseware::batchDownload);
    connect(m_searchAction, &QAction::triggered, this, &PageCourseware::search);
    connect(m_search, &QLineEdit::returnPressed, this, &PageCourseware::search);
    connect(m_refresh, &QPushButton::clicked, this, &PageCourseware::RefreshList);
    // m_loading is cleared, so the tab opens with the rows it already has and they are replaced
    // when the reply comes. RefreshList shows the loading page instead.
    connect(m_btnOrdered, &QToolButton::clicked, this, [this] {
        ApiWrapper::instance()->callDocumentList(m_wareCount);
        m_loading = false;
        applyTabRule(Tab::Courseware);
    });
    connect(m_btnNoOrder, &QToolButton::clicked, this, [this] {
        ApiWrapper::instance()->callVideoList(m_videoCount);
        m_loading = false;
        applyTabRule(Tab::Video);
    });
    // Joined after initUI, so the page change that filling the filters causes is not heard by
    // onPageChanged. The batch buttons are therefore hidden by hand below.
    connect(m_stack, &QStackedWidget::currentChanged, this, &PageCourseware::onPageChanged);

    for (QPushButton* batch : {m_deleteAll, m_down}) batch->setStyleSheet(kGreyBatch);
    setBatchButtons(false);
    for (QWidget* batch :
         {static_cast<QWidget*>(m_separator), static_cast<QWidget*>(m_deleteAll), static_cast<QWidget*>(m_down)}) {
        batch->hide();
    }
}

PageCourseware::~PageCourseware() {
    delete m_uploadDialog;
    delete m_uploadVideoDialog;
    delete m_deleteVideoDialog;
    delete m_downVideoDialog;
}

// The object names are part of the wiring: slots such as on_pushButtonMore_clicked or
// on_Buttondate_clicked are joined through them, so a name and its slot must change together.
void PageCourseware::buildForm() {
    setObjectName("PageCourseware");
    setWindowTitle(QString::fromUtf8("我的课件"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#PageCourseware { background-color: white; } QWidget { font-family: \"微软雅黑\"; }");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->setContentsMargins(10, 0, 20, 0);
    auto* tabs = new QWidget(this);
    tabs->setObjectName("btnWidget");
    tabs->setFixedSize(176, 30);
    tabs->setAttribute(Qt::WA_StyledBackground);
    tabs->setStyleSheet(
        "#btnWidget { background-color: #f6f6f6; border-radius: 15px; }"
        "QToolButton { color: #999999; background: #f6f6f6; border: none; border-radius: 15px; }"
        "QToolButton:checked { color: white; background: #23dd76; }");
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setSpacing(0);
    tabRow->setContentsMargins(0, 0, 0, 0);
    auto tabButton = [tabs, tabRow](const char* name, const char* text) {
        auto* button = new QToolButton(tabs);
        button->setObjectName(name);
        button->setText(QString::fromUtf8(text));
        button->setFixedSize(88, 30);
        button->setCheckable(true);
        // Exclusive among buttons with the same parent: checking one tab unchecks the other, so
        // applyTabRule needs to check just one of them.
        button->setAutoExclusive(true);
        button->setCursor(Qt::PointingHandCursor);
        tabRow->addWidget(button);
        return button;
    };
    m_btnOrdered = tabButton("btnOrdered", "我的课件");
    m_btnNoOrder = tabButton("btnNoOrder", "云视频列表");
    m_btnOrdered->setChecked(true);
    top->addWidget(tabs);
    // A placeholder number, replaced when the first list arrives.
    m_labelNumber = new QLabel(QString::fromUtf8("（共计666份）"), this);
    m_labelNumber->setObjectName("labelNumber");
    m_labelNumber->setStyleSheet("color: rgb(33, 33, 33);");
    top->addWidget(m_labelNumber);
    top->addSpacing(20);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName("pushButtonRefresh");
    m_refresh->setFixedSize(40, 12);
    m_refresh->setFlat(true);
    m_refresh->setIcon(QIcon(":/img/img/refresh_list.png"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_refresh);
    top->addStretch();
    auto batchButton = [this, top](const char* name, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(name);
        button->setFixedSize(32, 22);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        top->addWidget(button);
        return button;
    };
    m_deleteAll = batchButton("ButtonDeleteAll", "删除");
    m_separator = new QLabel("TextLabel", this);
    m_separator->setObjectName("label_3");
    m_separator->setFrameShape(QFrame::VLine);
    // One pixel wide: the line shows, its placeholder text does not.
    m_separator->setFixedSize(1, 10);
    m_separator->setStyleSheet("color: rgb(216, 216, 216);");
    top->addWidget(m_separator);
    m_down = batchButton("ButtonDown1", "下载");
    top->addSpacing(20);
    m_search = new QLineEdit(this);
    m_search->setObjectName("lineEdit");
    m_search->setFixedWidth(180);
    m_search->setMinimumHeight(30);
    m_search->setPlaceholderText(QString::fromUtf8("请输入名称"));
    m_search->setStyleSheet("QLineEdit { border: 1px solid #dddddd; border-radius: 4px; }");
    top->addWidget(m_search);
    top->addSpacing(20);
    m_upload = new QPushButton(QString::fromUtf8("上传课件"), this);
    m_upload->setObjectName("pushButtonUpWare");
    m_upload->setFixedSize(120, 30);
    m_upload->setCursor(Qt::PointingHandCursor);
    m_upload->setStyleSheet(
        "QPushButton { color: white; font-size: 14px; background: #23dd76; border: none; }"
        "QPushButton:hover { background: #26f181; } QPushButton:pressed { background: #1ec066; }");
    top->addWidget(m_upload);
    layout->addLayout(top);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName("stackedWidget");
    m_stack->setMinimumSize(1074, 560);
    const QString header = "background-color: #f6f6f6; border: 1px solid #eeeeee;";

    m_pageList = new QWidget(m_stack);
    m_pageList->setObjectName("pageList");
    auto* listColumn = new QVBoxLayout(m_pageList);
    listColumn->setSpacing(0);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto* title = new QWidget(m_pageList);
    title->setObjectName("widgetTitle");
    title->setFixedSize(1074, 40);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet("#widgetTitle { " + header + " }");
    auto* titleRow = new QHBoxLayout(title);
    auto* name = new QLabel(QString::fromUtf8("课件名称"), title);
    name->setObjectName("labelName");
    titleRow->addWidget(name);
    titleRow->addStretch();
    m_state = filterBox(title, "comboBoxState");
    m_state->setFixedWidth(60);
    titleRow->addWidget(m_state);
    titleRow->addSpacing(40);
    m_course = filterBox(title, "comboBoxCourse");
    titleRow->addWidget(m_course);
    titleRow->addSpacing(30);
    m_period = filterBox(title, "comboBoxPeriod");
    titleRow->addWidget(m_period);
    titleRow->addSpacing(30);
    m_byteSort = sortButton(title, "pushButtonBytesort", QString::fromUtf8("大小"));
    m_byteSort->setMaximumWidth(50);
    titleRow->addWidget(m_byteSort);
    titleRow->addSpacing(30);
    m_dateSort = sortButton(title, "pushButtonUpdate", QString::fromUtf8("上传日期"));
    m_dateSort->setFixedWidth(85);
    titleRow->addWidget(m_dateSort);
    titleRow->addSpacing(85);
    auto* operations = new QLabel(QString::fromUtf8("操作"), title);
    operations->setObjectName("label");
    titleRow->addWidget(operations);
    listColumn->addWidget(title);
    m_list = listView(m_pageList, "listWidget", 70);
    // The sheet sits on the list and reaches the rows because setItemWidget places them inside it.
    m_list->setStyleSheet(OvMywareItem::styleSheetText());
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    listColumn->addWidget(m_list);
    m_stack->addWidget(m_pageList);

    // Pages are told apart by pointer elsewhere, so their order in the stack carries no meaning.
    m_pageLoad = new QWidget(m_stack);
    m_pageLoad->setObjectName("pageLoad");
    auto* loadColumn = new QVBoxLayout(m_pageLoad);
    m_animation = new QLabel(m_pageLoad);
    m_animation->setObjectName("labelAnimation");
    m_animation->setFixedSize(160, 160);
    loadColumn->addWidget(m_animation, 0, Qt::AlignCenter);
    m_stack->addWidget(m_pageLoad);

    m_pageVideo = new QWidget(m_stack);
    m_pageVideo->setObjectName("pageVideo");
    auto* videoColumn = new QVBoxLayout(m_pageVideo);
    videoColumn->setSpacing(0);
    videoColumn->setContentsMargins(0, 0, 0, 0);
    auto* videoTitle = new QWidget(m_pageVideo);
    videoTitle->setObjectName("widget");
    videoTitle->setFixedHeight(40);
    videoTitle->setAttribute(Qt::WA_StyledBackground);
    videoTitle->setStyleSheet("#widget { " + header + " }");
    auto* videoRow = new QHBoxLayout(videoTitle);
    videoRow->setContentsMargins(20, 0, 130, 0);
    m_checkAll = new QCheckBox(videoTitle);
    m_checkAll->setObjectName("checkBoxAll");
    m_checkAll->setFixedSize(12, 12);
    m_checkAll->setStyleSheet(
        "QCheckBox::indicator:unchecked { image: url(:/check/check/check_normal.png); }"
        "QCheckBox::indicator:checked { image: url(:/check/check/check_checked.png); }");
    videoRow->addWidget(m_checkAll);
    videoRow->addSpacing(15);
    auto* videoName = new QLabel(QString::fromUtf8("名称"), videoTitle);
    videoName->setObjectName("label_2");
    videoName->setFixedWidth(50);
    videoRow->addWidget(videoName);
    videoRow->addStretch();
    m_videoSize = sortButton(videoTitle, "ButtonSize", QString::fromUtf8("大小"));
    m_videoSize->setFixedWidth(50);
    videoRow->addWidget(m_videoSize);
    videoRow->addSpacing(100);
    m_videoDate = sortButton(videoTitle, "Buttondate", QString::fromUtf8("日期"));
    m_videoDate->setFixedWidth(50);
    videoRow->addWidget(m_videoDate);
    videoColumn->addWidget(videoTitle);
    m_videoList = listView(m_pageVideo, "listWidgetVideo", 40);
    m_videoList->setFocusPolicy(Qt::NoFocus);
    m_videoList->setWrapping(false);
    m_videoList->setWordWrap(false);
    m_videoList->setAlternatingRowColors(true);
    m_videoList->setStyleSheet("QListWidget { alternate-background-color: #FAFAFA; background: white; }");
    videoColumn->addWidget(m_videoList);
    m_stack->addWidget(m_pageVideo);
    // Holds for a moment only: the first filter item added in initUI runs a filter slot, which
    // switches to the courseware page.
    m_stack->setCurrentWidget(m_pageVideo);
    layout->addWidget(m_stack);

    auto* moreRow = new QHBoxLayout;
    moreRow->addStretch();
    m_more = new QPushButton(QString::fromUtf8("查看更多"), this);
    m_more->setObjectName("pushButtonMore");
    m_more->setFixedSize(150, 20);
    m_more->setDefault(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setStyleSheet(
        "QPushButton { background: transparent; border: 1px solid #999999; }"
        "QPushButton:pressed { border-color: #00ff99; }");
    moreRow->addWidget(m_more);
    moreRow->addStretch();
    // The button lies outside the stack and serves both tabs; its slot asks currentTab which one
    // is meant.
    layout->addLayout(moreRow);
}

// The title goes in first in each box, so row 0 means "no filter" and row n stands for table entry
// n - 1. The filter slots rely on this offset. Adding the first item to an empty box moves its
// index from -1 to 0 and so already triggers a list request.
void PageCourseware::initUI() {
    m_searchAction = new QAction(QIcon(":/img/img/img_search_ware.png"), QString(), this);
    m_search->addAction(m_searchAction, QLineEdit::TrailingPosition);
    for (QComboBox* box : {m_state, m_course, m_period}) box->setView(new QListView(box));
    m_period->addItem(tr(kGradeTitle));
    for (const LibraryTables::Entry& grade : LibraryTables::kGrades) m_period->addItem(tr(grade.source));
    m_course->addItem(tr(kSubjectTitle));
    for (const LibraryTables::Entry& subject : LibraryTables::kSubjects) m_course->addItem(tr(subject.source));
    m_state->addItem(tr(kStateTitle));
    for (const LibraryTables::Entry& state : LibraryTables::kStates) m_state->addItem(tr(state.source));
    // Changes nothing and sends no signal when the first item is already current.
    for (QComboBox* box : {m_state, m_course, m_period}) box->setCurrentIndex(0);
    // 1 is ascending and 2 descending, so the first press of a sort button asks for descending.
    m_wareSizeOrder = m_wareDateOrder = m_videoSizeOrder = m_videoDateOrder = 1;
    setPicture(m_byteSort, kAscending);
    setPicture(m_dateSort, kAscending);
}

// Reads the rows back from the list, which is their one record; the cast leaves out items that
// have no courseware row attached.
QList<OvMywareItem*> PageCourseware::wareRows() const {
    QList<OvMywareItem*> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<OvMywareItem*>(m_list->itemWidget(m_list->item(i)))) rows.append(row);
    }
    return rows;
}

// None means that the loading page is showing. Refresh, "more" and search return early on it, so
// they send nothing while a reply is awaited.
PageCourseware::Tab PageCourseware::currentTab() const {
    if (m_stack->currentWidget() == m_pageList) return Tab::Courseware;
    if (m_stack->currentWidget() == m_pageVideo) return Tab::Video;
    return Tab::None;
}

// The tab button follows the tab even while loading, but the stack then shows the loading page and
// refresh is disabled. Callers set m_loading first, since it is read here.
void PageCourseware::applyTabRule(Tab tab) {
    m_refresh->setEnabled(!m_loading);
    (tab == Tab::Video ? m_btnNoOrder : m_btnOrdered)->setChecked(true);
    m_stack->setCurrentWidget(m_loading ? m_pageLoad : tab == Tab::Video ? m_pageVideo : m_pageList);
}

void PageCourseware::reloadCurrent(bool loading) {
    // Has to be read before applyTabRule: once the loading page is up, currentTab can no longer
    // tell which list was open.
    const Tab tab = currentTab();
    if (tab == Tab::None) return;
    if (tab == Tab::Courseware) {
        ApiWrapper::instance()->callDocumentList(m_wareCount);
    } else {
        ApiWrapper::instance()->callVideoList(m_videoCount);
    }
    // Set after the request, so the reply must arrive later and not from inside the call: the
    // update slots clear the flag, and a reply that came earlier would have its work undone here.
    m_loading = loading;
    applyTabRule(tab);
}

void PageCourseware::select() { reloadCurrent(false); }

void PageCourseware::RefreshList() { reloadCurrent(true); }

void PageCourseware::on_pushButtonMore_clicked() {
    const Tab tab = currentTab();
    if (tab == Tab::None) return;
    // A reference, so the raised count stays with its tab and later reloads of that tab use it
    // too.
    int& count = tab == Tab::Courseware ? m_wareCount : m_videoCount;
    count += kCountStep;
    // Caps the request at 200: a count of 180 asks for 180, while 200 and 220 both ask for 200.
    const int asked = count > kMaxAsked - 1 ? kMaxAsked : count;
    if (tab == Tab::Courseware) {
        ApiWrapper::instance()->callShowMoreCourseware(asked);
    } else {
        ApiWrapper::instance()->callShowMoreVideoCourseware(asked);
    }
    // The loading page stays up until onUpdateList or onUpdateVideoList clears the flag.
    m_loading = true;
    applyTabRule(tab);
}

// An empty field reloads the plain list, which is how a search is undone. m_loading is untouched,
// so the present rows stay on screen until the reply replaces them.
void PageCourseware::search() {
    const Tab tab = currentTab();
    if (tab == Tab::None) return;
    m_searchText = m_search->text();
    ApiWrapper* api = ApiWrapper::instance();
    if (tab == Tab::Courseware) {
        if (m_searchText.isEmpty()) {
            api->callDocumentList(m_wareCount);
        } else {
            api->callSearchCourseware(m_searchText);
        }
    } else if (m_searchText.isEmpty()) {
        api->callVideoList(m_videoCount);
    } else {
        api->callSearchVideoCourseware(m_searchText);
    }
}

// Writes the new order into the caller's member and returns it, so the button picture and the
// request agree. From 1 it goes to 2 with the descending picture, from 2 back to 1.
int PageCourseware::flipSort(int& order, QPushButton* button) {
    order = order == 2 ? 1 : 2;
    setPicture(button, order == 2 ? kDescending : kAscending);
    return order;
}

// The flip happens while the arguments are evaluated, so the request already carries the new
// order. The date order is a separate member and keeps its value.
void PageCourseware::on_pushButtonBytesort_clicked() {
    ApiWrapper::instance()->callWareByteSort(flipSort(m_wareSizeOrder, m_byteSort), m_wareCount);
    m_loading = false;
    applyTabRule(Tab::Courseware);
}

void PageCourseware::on_pushButtonUpdate_clicked() {
    ApiWrapper::instance()->callWareAddTimeSort(flipSort(m_wareDateOrder, m_dateSort), m_wareCount);
    m_loading = false;
    applyTabRule(Tab::Courseware);
}

// The video orders are separate from the courseware ones, so sorting one tab leaves the other's
// pictures and values alone.
void PageCourseware::on_ButtonSize_clicked() {
    ApiWrapper::instance()->callWareVideoByteSort(flipSort(m_videoSizeOrder, m_videoSize), m_videoCount);
    m_loading = false;
    applyTabRule(Tab::Video);
}

void PageCourseware::on_Buttondate_clicked() {
    ApiWrapper::instance()->callWareVideoAddTimeSort(flipSort(m_videoDateOrder, m_videoDate), m_videoCount);
    m_loading = false;
    applyTabRule(Tab::Video);
}

void PageCourseware::on_comboBoxState_currentIndexChanged(int index) {
    // Row 0 is the title, and an index of -1 means that the box has no current item; both load the
    // unfiltered list. The last valid row equals kStateCount because of the title.
    if (index == 0 || index < 0 || index > LibraryTables::kStateCount) {
        ApiWrapper::instance()->callDocumentList(m_wareCount);
    } else {
        // Passes the row number itself, where the subject and grade slots look up the id in their
        // table.
        ApiWrapper::instance()->callWareStatusAlter(index, m_wareCount);
    }
    m_loading = false;
    applyTabRule(Tab::Courseware);
}

void PageCourseware::on_comboBoxCourse_currentIndexChanged(int index) {
    if (index >= 1 && index <= LibraryTables::kSubjectCount) {
        // Takes off the title row: row 1 reads kSubjects[0], and row kSubjectCount reads the last
        // entry. The range check above keeps the access inside the table.
        ApiWrapper::instance()->callWareSubjectAlter(LibraryTables::kSubjects[index - 1].id, m_wareCount);
    } else {
        ApiWrapper::instance()->callDocumentList(m_wareCount);
    }
    m_loading = false;
    applyTabRule(Tab::Courseware);
}

void PageCourseware::on_comboBoxPeriod_currentIndexChanged(int index) {
    // Grades follow the same offset as subjects; the title row or an index out of range loads the
    // unfiltered list.
    if (index >= 1 && index <= LibraryTables::kGradeCount) {
        ApiWrapper::instance()->callWarePeroidAlter(LibraryTables::kGrades[index - 1].id, m_wareCount);
    } else {
        ApiWrapper::instance()->callDocumentList(m_wareCount);
    }
    m_loading = false;
    applyTabRule(Tab::Courseware);
}

// wareRows collects the pointers before the list is cleared, as they could not be found through
// the items afterwards.
void PageCourseware::dropWareRows() {
    for (OvMywareItem* row : wareRows()) {
        // Comes before the deletion is scheduled: it ends a running modal window, so the slot that
        // opened it can return, and it makes a late download discard its data.
        row->closeWindows();
        row->hide();
        // A row may be deep in its own slot (a modal window, a finished download): it goes once
        // control has left it.
        row->deleteLater();
    }
    m_list->clear();
}

void PageCourseware::dropVideoRows() {
    // keys() returns a copy, so the loop does not depend on the map while windows are closing.
    for (OvVideoItem* row : m_videoItems.keys()) {
        row->closeWindows();
        row->hide();
        row->deleteLater();
    }
    // The map holds raw row pointers; left in place, the batch loops would later reach deleted
    // rows.
    m_videoItems.clear();
    m_videoList->clear();
}

// The old rows go even when the reply is an error, and the count label then shows the size of the
// list that came with it. The list stays empty until another request succeeds.
void PageCourseware::onUpdateList(const QString& error, const QVariantList& list) {
    dropWareRows();
    m_shownCount = list.size();
    m_labelNumber->setText(QString::fromUtf8("(显示 %1 份)").arg(m_shownCount));
    if (error.isEmpty()) {
        const DownFinishDialog::Timings notice{m_timings.downloadNoticeMs};
        for (const QVariant& entry : list) {
            // The page is the parent only at first; setItemWidget hands the row to the list view.
            auto* row = new OvMywareItem(this, notice);
            row->setData(entry.toMap());
            auto* item = new QListWidgetItem(m_list);
            // An item does not take its size from the widget placed on it, so the height of the
            // row is given here.
            item->setSizeHint(QSize(1076, 70));
            m_list->setItemWidget(item, row);
        }
    }
    m_loading = false;
    // The reply brings its own tab forward, whichever page is showing when it arrives.
    applyTabRule(Tab::Courseware);
}

void PageCourseware::onUpdateVideoList(const QString& error, const QVariantList& list) {
    dropVideoRows();
    // The new rows start unticked, so "select all" goes back too. setChecked sends no clicked
    // signal, so on_checkBoxAll_clicked does not run.
    m_checkAll->setChecked(false);
    m_shownCount = list.size();
    m_labelNumber->setText(QString::fromUtf8("(显示 %1 份)").arg(m_shownCount));
    if (error.isEmpty()) {
        for (const QVariant& entry : list) {
            auto* row = new OvVideoItem(this, DownFinishDialog::Timings{m_timings.downloadNoticeMs});
            connect(row, &OvVideoItem::updateCheck, this, &PageCourseware::onSetCheck);
            // The record is kept beside the row because the batch code reads "v_id" from it; the
            // row has no getter for its id.
            m_videoItems.insert(row, entry.toMap());
            row->setData(entry.toMap());
            auto* item = new QListWidgetItem(m_videoList);
            item->setSizeHint(QSize(1076, 40));
            // Rows are chosen through their check boxes, so the list's own selection is switched
            // off for them.
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
            m_videoList->setItemWidget(item, row);
        }
    }
    m_loading = false;
    applyTabRule(Tab::Video);
    // Counts the ticks of the new rows, which are none, and so greys the batch buttons left
    // enabled by the former list.
    onSetCheck();
}

void PageCourseware::onPageChanged(int index) {
    QWidget* page = m_stack->widget(index);
    // The upload text and the batch buttons keep the state of the last real tab while the loading
    // page is up.
    if (page == m_pageLoad) return;
    const bool video = page == m_pageVideo;
    m_upload->setText(QString::fromUtf8(video ? "上传视频" : "上传课件"));
    for (QWidget* batch :
         {static_cast<QWidget*>(m_deleteAll), static_cast<QWidget*>(m_down), static_cast<QWidget*>(m_separator)}) {
        batch->setVisible(video);
    }
}

void PageCourseware::setBatchButtons(bool enabled) {
    for (QPushButton* batch : {m_deleteAll, m_down}) {
        // The style is changed along with the enabled state because a fixed colour in a sheet
        // would otherwise look the same in both.
        batch->setStyleSheet(enabled ? kBlackBatch : kGreyBatch);
        batch->setEnabled(enabled);
    }
}

// Rebuilds the id list from scratch on each tick, so it cannot drift from the boxes. One ticked
// row is enough to enable the batch buttons.
void PageCourseware::onSetCheck() {
    m_checkedIds.clear();
    for (auto it = m_videoItems.cbegin(); it != m_videoItems.cend(); ++it) {
        if (it.key()->GetCheckState()) m_checkedIds.append(it.value().value("v_id").toString());
    }
    setBatchButtons(!m_checkedIds.isEmpty());
}

void PageCourseware::on_checkBoxAll_clicked() {
    const bool checked = m_checkAll->isChecked();
    for (OvVideoItem* row : m_videoItems.keys()) row->setCheckBox(checked);
    // setCheckBox sends no updateCheck, so onSetCheck does not run and the buttons are set here
    // directly.
    setBatchButtons(checked);
}

void PageCourseware::on_ButtonDown1_clicked() {
    // Tells the dialog that this is a batch; a row's own dialog gets false together with one name
    // and address.
    m_downVideoDialog->setFlag(true);
    LibraryWindows::runModal(m_downVideoDialog);
}

// Ticks are read when the dialog sends its signal, not when it was opened. Each row skips itself
// if its file was saved before.
void PageCourseware::batchDownload() {
    for (auto it = m_videoItems.cbegin(); it != m_videoItems.cend(); ++it) {
        if (it.key()->GetCheckState()) it.key()->BatchDown();
    }
}

// Collects the ids afresh instead of using m_checkedIds, which "select all" does not update. Two
// ticked videos with ids 12 and 15 give one string holding both, separated by a comma.
void PageCourseware::on_ButtonDeleteAll_clicked() {
    m_deleteIds.clear();
    for (auto it = m_videoItems.cbegin(); it != m_videoItems.cend(); ++it) {
        if (it.key()->GetCheckState()) m_deleteIds.append(it.value().value("v_id").toString());
    }
    const QString ids = m_deleteIds.join(',');
    // "Select all" enables the button even when the list has no rows, so an empty string has to
    // stop here.
    if (ids.isEmpty()) return;
    m_deleteVideoDialog->setVideoId(ids);
    LibraryWindows::runModal(m_deleteVideoDialog);
}

// The visible page decides which upload opens; on the loading page the click does nothing. The
// wrapper's value is set before the signal because the slot behind it runs the dialog within the
// emit.
void PageCourseware::onUploadClicked() {
    if (m_stack->currentWidget() == m_pageList) {
        ApiWrapper::instance()->setTempOctId("0");
        emit ShowUpload();
    } else if (m_stack->currentWidget() == m_pageVideo) {
        onShowUploadVideo();
    }
}

void PageCourseware::onShowUpload() {
    // One dialog serves all uploads of the page, so it is set up again before each opening.
    m_uploadDialog->initUI();
    LibraryWindows::runModal(m_uploadDialog);
}

void PageCourseware::onShowUploadVideo() {
    m_uploadVideoDialog->initUI();
    LibraryWindows::runModal(m_uploadVideoDialog);
}

// A failed upload leaves the list as it is. After a successful one the list is fetched again, and
// the new row appears through onUpdateList.
void PageCourseware::onWareAddFinished(const QString& errorInfo) {
    if (errorInfo.isEmpty()) ApiWrapper::instance()->callDocumentList(m_wareCount);
}

// Reloads after a failure too, unlike the courseware counterpart.
void PageCourseware::onWareVideoAddFinished(const QString& errorInfo) {
    Q_UNUSED(errorInfo)
    ApiWrapper::instance()->callVideoList(m_videoCount);
}

void PageCourseware::onWareDelFinished(const QString& errorInfo) {
    if (errorInfo.isEmpty()) ApiWrapper::instance()->callDocumentList(m_wareCount);
}

// Sends no request: it only shows the courseware tab, or the loading page if m_loading is still
// set.
void PageCourseware::updatePages() { applyTabRule(Tab::Courseware); }

void PageCourseware::updateVideoPage() { applyTabRule(Tab::Video); }

// The name loses its folder and its last suffix: "unit.1.pptx" becomes "unit.1". Grade and subject
// are read from the upload dialog at the time of the call, so its choices must still stand then.
void PageCourseware::oncallAddCourseware(const QString& filename, const QString& url, const QString& md5) {
    Q_UNUSED(md5)
    ApiWrapper::instance()->callAddCourseware(QFileInfo(filename).completeBaseName(), url, m_uploadDialog->getCatId(),
                                              m_uploadDialog->getTagId(), 0);
}
