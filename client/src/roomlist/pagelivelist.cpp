/*
 * Shows lessons in two tabs, booked and free, and leads a click on a row into the classroom.
 * getOrderList() or select() sends the request, onGetOrderList rebuilds both lists from the reply,
 * and updatePages() picks the stack page from the loading flag, the checked tab and whether that
 * tab's map is empty. Beginning a lesson disables the page until the join result arrives; a
 * successful join then emits classRoomEntryReady, either at once or after a trial notice has
 * ended. The row maps and the date groups must be filled and cleared together.
 */
#include "roomlist/pagelivelist.h"

#include <QButtonGroup>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "common/maskwidget.h"
#include "common/requestfailedtip.h"
#include "common/serverconfig.h"
#include "common/shownmovie.h"
#include "common/widgetcentring.h"
#include "roomlist/covcourseitem.h"
#include "roomlist/dategroupwidget.h"
#include "roomlist/experienceclassdlg.h"
#include "roomlist/orderinfo.h"
#include "roomlist/uploadwaredialog.h"
#include "wapper/apiwrapper.h"

const QSize PageLiveList::kRowSize(1000, 80);

namespace {

// Kept outside the class, so the notice comes up at most once per program run, however many pages
// are created.
bool g_trialNoticeShown = false;

// The tool tip is placed this far left of the pointer, so it does not cover the button.
const int kLengthNoteOffset = 220;

// The rules select by object name, so a name changed in buildForm() loses its look without any
// error.
const char kPageStyle[] =
    "#btnWidget { background: #ffffff; border: 1px solid #DDDDDD; "
    "border-radius: 13px; }"
    "#btnOrdered, #btnNoOrder { border: none; border-radius: 10px; background: "
    "transparent; color: #333333; }"
    "#btnOrdered:checked, #btnNoOrder:checked { background: #23dd76; color: "
    "#ffffff; }"
    "#btnRefresh { border-image: url(:/img/img/refresh_list.png); }"
    "#pushButton_class { border-image: url(:/img/img/class.png); }"
    "#pushButtonGo { border: 1px solid #bbbbbb; color: #333333; background: "
    "#ffffff; }"
    "#pushButtonGo:hover { color: #ffffff; background: #26f181; }"
    "#pushButtonGo:pressed { color: #ffffff; background: #1ec066; }";

// An order without a start time reads as 0 and sorts to the front.
qint64 startOf(const QVariant& order) { return order.toMap().value("start_time").toLongLong(); }

// Strict less-than on the start time, as the lists are shown; equal starts keep no defined order.
void sortByStart(QVariantList& orders) {
    std::sort(orders.begin(), orders.end(),
              [](const QVariant& a, const QVariant& b) { return startOf(a) < startOf(b); });
}

QToolButton* tabButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setCheckable(true);
    // Auto-exclusive buttons exclude each other only under the same parent, so both tabs must be
    // created with the same one.
    button->setAutoExclusive(true);
    button->setFixedSize(100, 20);
    return button;
}

QString lengthNote() {
    return QString::fromUtf8(
        "课时说明：（单位：min）\n新课时总时间=上课时间+"
        "休息时间\n例：单节课：45=40（课）+5（休）\n"
        "连续两节课：90=40（课）+10（休）+40（课）");
}

}  // namespace

PageLiveList::PageLiveList(QWidget* parent) : PageLiveList(Timings(), parent) {}

// The upload dialog has no parent, so no widget tree frees it and the destructor has to.
PageLiveList::PageLiveList(const Timings& timings, QWidget* parent)
    : QWidget(parent), m_timings(timings), m_uploadDialog(new UploadWareDialog(nullptr)) {
    buildForm();
    m_orderedTab->setText(tr("Ordered"));
    m_noOrderTab->setText(tr("NoOrder"));
    m_go->setText(ApiWrapper::instance()->isLoginAsTeacher() ? tr("Go Web") : tr("Order"));
    m_loadingMovie = new QMovie(":/gif/loading_course", QByteArray(), this);
    ShownMovie::play(m_animationLabel, m_loadingMovie);

    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::orderListReady, this, &PageLiveList::onGetOrderList);
    connect(api, &ApiWrapper::roomJoinResult, this, &PageLiveList::onRoomJoinResult);
    connect(m_refresh, &QPushButton::clicked, this, &PageLiveList::getOrderList);
    connect(m_orderedTab, &QToolButton::clicked, this, &PageLiveList::updatePages);
    connect(m_noOrderTab, &QToolButton::clicked, this, &PageLiveList::updatePages);
    connect(m_go, &QPushButton::clicked, this, &PageLiveList::onGoButton);
    // Without this attribute Qt sends the button no HoverEnter, and eventFilter() would never show
    // the note.
    m_lengthButton->setAttribute(Qt::WA_Hover);
    m_lengthButton->installEventFilter(this);
}

PageLiveList::~PageLiveList() {
    // The notice has no parent either; if the page went first, the notice and its mask would stay
    // on screen.
    dropTrialNotice();
    delete m_uploadDialog;
}

void PageLiveList::buildForm() {
    setObjectName("PageLiveList");
    resize(820, 410);
    setStyleSheet(kPageStyle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(21);

    auto* tabRow = new QHBoxLayout();
    auto* tabs = new QWidget(this);
    tabs->setObjectName("btnWidget");
    tabs->setAttribute(Qt::WA_StyledBackground);
    // Two buttons of 100 by 20 with margins of 3 need 206 by 26, so 4 pixels of width are spare.
    tabs->setFixedSize(210, 26);
    auto* tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(3, 3, 3, 3);
    tabsLayout->setSpacing(0);
    m_orderedTab = tabButton("btnOrdered", QString(), tabs);
    m_orderedTab->setChecked(true);
    m_noOrderTab = tabButton("btnNoOrder", QString(), tabs);
    tabsLayout->addWidget(m_orderedTab);
    tabsLayout->addWidget(m_noOrderTab);
    tabRow->addWidget(tabs);
    tabRow->addStretch();
    m_lengthButton = new QPushButton(this);
    m_lengthButton->setObjectName("pushButton_class");
    m_lengthButton->setFixedSize(64, 12);
    tabRow->addWidget(m_lengthButton);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName("btnRefresh");
    m_refresh->setFixedSize(40, 12);
    m_refresh->setCursor(Qt::PointingHandCursor);
    tabRow->addWidget(m_refresh);
    // Pictures: named for a reader by what they show and do (the length picture's note is shown on
    // hover by the page, not as its tip).
    m_lengthButton->setAccessibleName(QString::fromUtf8("课时说明"));
    m_refresh->setAccessibleName(QString::fromUtf8("刷新"));
    layout->addLayout(tabRow);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName("stackedWidget");
    m_pageOrdered = new DateGroupWidget(m_stack);
    m_pageOrdered->setObjectName("pageOrdered");
    m_pageNoCourse = new QWidget(m_stack);
    m_pageNoCourse->setObjectName("pageNoCourse");
    auto* emptyLayout = new QVBoxLayout(m_pageNoCourse);
    emptyLayout->addStretch();
    auto* emptyPicture = new QLabel(m_pageNoCourse);
    emptyPicture->setFixedSize(160, 160);
    emptyPicture->setPixmap(QPixmap(":/img/img/img_no_course.png"));
    emptyLayout->addWidget(emptyPicture, 0, Qt::AlignHCenter);
    m_go = new QPushButton(m_pageNoCourse);
    m_go->setObjectName("pushButtonGo");
    m_go->setMinimumSize(100, 30);
    m_go->setCursor(Qt::PointingHandCursor);
    emptyLayout->addWidget(m_go, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_pageNoOrder = new DateGroupWidget(m_stack);
    m_pageNoOrder->setObjectName("pageNoOrder");
    m_pageLoadCourse = new QWidget(m_stack);
    m_pageLoadCourse->setObjectName("pageLoadCourse");
    auto* loadLayout = new QVBoxLayout(m_pageLoadCourse);
    m_animationLabel = new QLabel(m_pageLoadCourse);
    m_animationLabel->setObjectName("labelAnimation");
    m_animationLabel->setFixedSize(160, 160);
    loadLayout->addWidget(m_animationLabel, 0, Qt::AlignCenter);
    // The casts give the braced list a single element type, which the loop needs. Pages are later
    // chosen by pointer, so their order here does not matter.
    for (QWidget* page : {static_cast<QWidget*>(m_pageOrdered), m_pageNoCourse, static_cast<QWidget*>(m_pageNoOrder),
                          m_pageLoadCourse}) {
        m_stack->addWidget(page);
    }
    m_stack->setCurrentWidget(m_pageNoOrder);
    layout->addWidget(m_stack);
}

void PageLiveList::getOrderList() {
    m_lengthButton->setVisible(!ApiWrapper::instance()->isLoginAsTeacher());
    // Set before the request goes out, so a reply delivered during the call would clear the flag
    // and not be overwritten by it.
    m_loading = true;
    ApiWrapper::instance()->queryOrderList();
    updatePages();
}

// Leaves the loading flag alone, so the rows stay in view while the request runs.
void PageLiveList::select() { ApiWrapper::instance()->queryOrderList(); }

// Loading outranks the tabs. Otherwise the checked tab shows its list, or the shared no-course
// page if its map is empty: with Ordered checked, two free lessons and none booked, the no-course
// page appears. Call this after each change to the flag or the maps.
void PageLiveList::updatePages() {
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_stack->setCurrentWidget(m_pageLoadCourse);
    } else if (m_orderedTab->isChecked()) {
        m_stack->setCurrentWidget(m_ordered.isEmpty() ? m_pageNoCourse : static_cast<QWidget*>(m_pageOrdered));
    } else {
        m_stack->setCurrentWidget(m_free.isEmpty() ? m_pageNoCourse : static_cast<QWidget*>(m_pageNoOrder));
    }
}

void PageLiveList::onGetOrderList(QString error, QVariant info) {
    if (!error.isEmpty()) {
        // A failed request is no empty list: the rows shown stay and the user is told.
        qWarning() << "order list failed:" << error;
        RequestFailedTip::show(this, error);
        m_loading = false;
        updatePages();
        return;
    }
    // The old rows go only once a good reply is in hand.
    clearRows();
    {
        const QVariantMap lists = info.toMap();
        const QVariantMap booked = lists.value("order_order").toMap();
        QVariantList orders;
        // QMap walks its keys in ascending order.
        for (auto it = booked.constBegin(); it != booked.constEnd(); ++it) {
            // This append() takes a list and adds its entries one by one: keys holding [a, b] and
            // [c] give a, b, c. The sort below then orders them across all keys.
            if (!it.value().isNull()) orders.append(it.value().toList());
        }
        sortByStart(orders);
        for (const QVariant& order : qAsConst(orders)) addRow(order.toMap(), true);

        QVariantList free = lists.value("free_order").toList();
        sortByStart(free);
        const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
        // For a teacher the free orders are added as booked ones, after the real bookings, so
        // m_free stays empty and the other tab shows the no-course page. For other log-ins they
        // fill the free tab.
        for (const QVariant& order : qAsConst(free)) addRow(order.toMap(), teacher);
    }
    // Must come before updatePages(), which would otherwise keep the loading page up.
    m_loading = false;
    updatePages();
}

void PageLiveList::addRow(const QVariantMap& order, bool booked) {
    auto* row = new COvCourseItem(nullptr);
    row->setInfo(order, 0, booked);
    if (booked) {
        // The start is in seconds and becomes a local date: 86400 falls on 2 January 1970 in UTC
        // but on 1 January in a zone five hours behind. The same lesson can so be grouped under
        // different days on different machines.
        const QDate date = QDateTime::fromSecsSinceEpoch(order.value("start_time").toLongLong()).date();
        m_ordered.insert(row, order);
        m_pageOrdered->addWidget(date, row, kRowSize);
        m_pageOrdered->setExpand(date, true);
    } else {
        m_free.insert(row, order);
        // The invalid date serves as one common key, so the free lessons form a single group.
        m_pageNoOrder->addWidget(QDate(), row, kRowSize);
        m_pageNoOrder->setExpand(QDate(), true);
    }
    connect(row, &COvCourseItem::beginClass, this, &PageLiveList::onBeginClass);
    connect(row, &COvCourseItem::orderClass, this, &PageLiveList::orderClass);
    connect(row, &COvCourseItem::showUpload, this, &PageLiveList::showUpload);
}

void PageLiveList::clearRows() {
    // The maps are keyed by row pointers, so they are emptied before the groups let go of the
    // rows.
    m_ordered.clear();
    m_free.clear();
    m_pageOrdered->clear();
    m_pageNoOrder->clear();
}

void PageLiveList::onBeginClass(QVariantMap orderInfo) {
    // Keeps the user from starting a second lesson while the join is under way; onRoomJoinResult()
    // enables the page again, whether the join worked or not.
    setEnabled(false);
    m_joining = true;
    // Kept because the join result does not say which order it belongs to, and trialNoticeDue()
    // needs the order's fields.
    m_currentOrder = orderInfo;
    emit lessonChosen(orderInfo);
    const OrderInfo order(orderInfo);
    ApiWrapper::instance()->joinRoom(order.orderId(), order.octId());
}

void PageLiveList::onRoomJoinResult(QString errorInfo, QJsonObject) {
    // The join result is broadcast; only a join this page started is followed into the classroom.
    if (!m_joining) return;
    // Cleared at once, so a later broadcast for someone else's join is ignored.
    m_joining = false;
    setEnabled(true);
    qDebug() << "room join result:" << errorInfo;
    // After a failed join the page is merely usable again, and no entry signal goes out.
    if (!errorInfo.isEmpty()) return;
    if (trialNoticeDue()) {
        showTrialNotice();
        return;
    }
    emit classRoomEntryReady();
}

bool PageLiveList::trialNoticeDue() const {
    // Comparing as text accepts both the number 1 and the string "1"; a boolean true would become
    // "true" and not match.
    return !g_trialNoticeShown && m_currentOrder.value("is_act").toString() == "1" &&
           m_currentOrder.value("is_upload").toString() == "1" && ApiWrapper::instance()->isLoginAsTeacher();
}

void PageLiveList::showTrialNotice() {
    g_trialNoticeShown = true;
    // Has to precede maskCreate(), because dropping an older notice also removes the mask.
    dropTrialNotice();
    MaskWidget::maskCreate();
    m_trialNotice = new ExperienceClassDlg(m_timings.trialNotice, nullptr);
    m_trialNotice->setName(ApiWrapper::instance()->loginName());
    // Connected before start(), so that even an immediate timeout is caught.
    connect(m_trialNotice, &ExperienceClassDlg::timeout, this, &PageLiveList::onTrialNoticeEnded);
    m_trialNotice->start();
}

void PageLiveList::onTrialNoticeEnded() {
    // No notice means it was cancelled or replaced by nothing, and the classroom must not open.
    if (!m_trialNotice) return;
    dropTrialNotice();
    emit classRoomEntryReady();
}

// Ends the notice without emitting classRoomEntryReady, so the entry is given up.
void PageLiveList::cancelClassRoomEntry() { dropTrialNotice(); }

void PageLiveList::dropTrialNotice() {
    if (!m_trialNotice) return;
    // Cut first, because the dialog lives on until the event loop deletes it and could still send
    // a timeout meanwhile.
    m_trialNotice->disconnect(this);
    m_trialNotice->hide();
    // The call may come from the dialog's own timeout signal, where deleting it at once would
    // destroy an object still at work.
    m_trialNotice->deleteLater();
    // With the pointer null a second call returns early, so the mask is removed once per notice.
    m_trialNotice = nullptr;
    MaskWidget::maskRemove();
}

void PageLiveList::showUpload() {
    QWidget* mainWindow = window();
    // The same dialog object serves each call, so it is set up anew before it is shown.
    m_uploadDialog->initUI();
    MaskWidget::maskCreate(mainWindow);
    moveWidgetToCenter(m_uploadDialog, mainWindow);
    m_uploadDialog->raise();
    // exec() runs its own event loop and returns when the dialog closes; the mask stays up until
    // then.
    m_uploadDialog->exec();
    MaskWidget::maskRemove();
}

void PageLiveList::onGoButton() {
    const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
    ApiWrapper::instance()->openUrl(ServerConfig().webSitePage(teacher ? kTeacherPage : kStudentPage), true);
}

bool PageLiveList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lengthButton && event->type() == QEvent::HoverEnter) {
        // With the pointer at x 500 the note is placed at 280, at the same height.
        const QPoint at = QCursor::pos() - QPoint(kLengthNoteOffset, 0);
        QToolTip::showText(at, lengthNote(), m_stack, m_lengthButton->geometry(), m_timings.lengthNoteMs);
        // The hover event stops here and does not reach the button; its other events go on as
        // usual.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Changes the flag for the whole process, so a test that sets it affects the pages of later tests
// too.
void PageLiveList::setTrialNoticeShownForTesting(bool shown) { g_trialNoticeShown = shown; }
