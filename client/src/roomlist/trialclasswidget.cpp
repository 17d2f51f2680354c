/*
 * Shows support staff as pages of cards and joins the room of the card that is clicked. getList()
 * sends the request; the answer arrives as a signal, is filtered and sorted into m_showList, and
 * updateTrialClass() shows the slice that begins at m_pageStart. Students also see a second list
 * holding a single card, filled by a signal of its own. The join's outcome comes back through
 * onSupportJoinResult().
 */
#include "roomlist/trialclasswidget.h"

#include <QDebug>
#include <QListWidgetItem>
#include <algorithm>

#include "common/requestfailedtip.h"
#include "common/widgetresources.h"
#include "roomlist/trialroomitem.h"
#include "ui_trialclasswidget.h"
#include "wapper/apiwrapper.h"

namespace {

const QSize kCardItemSize(350, 180);
const int kTeacherOnline = 1;
const int kTeacherOffline = 0;
// A separator on the left of the second and third card of each row.
const int kCardsPerRow = 3;

// An entry without a readable status counts as 0, which is kTeacherOffline, so GetShowList() drops
// it.
int statusOf(const QVariant& entry) { return entry.toMap().value("admin_status").toInt(); }

}  // namespace

// Puts status 1 first and the rest in descending order: 0, 3, 1, 2 sorts to 1, 3, 2, 0. Equal
// values give false both ways round, which std::stable_sort requires of its comparison.
bool statusLessThan(const QVariant& a, const QVariant& b) {
    const int left = statusOf(a);
    const int right = statusOf(b);
    if (left == kTeacherOnline || right == kTeacherOnline) return left == kTeacherOnline && right != kTeacherOnline;
    return left > right;
}

TrialClassWidget::TrialClassWidget(QWidget* parent) : QWidget(parent), ui(new Ui::TrialClassWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    // These stay hidden until getList() runs for a student.
    ui->label_3->hide();
    ui->label_4->hide();
    ui->listWidget_2->hide();
    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::getSupportList, this, &TrialClassWidget::onGetSupportList);
    connect(api, &ApiWrapper::getTeachSupportList, this, &TrialClassWidget::onGetTeachSupportList);
    connect(api, &ApiWrapper::supportJoinResult, this, &TrialClassWidget::onSupportJoinResult);
    connect(api, &ApiWrapper::supportListFailed, this, [this] {
        qWarning() << "support list failed";
        RequestFailedTip::show(this, QString());
    });
    connect(ui->btnChange, &QPushButton::clicked, this, &TrialClassWidget::showNextPage);
}

TrialClassWidget::~TrialClassWidget() { delete ui; }

// Worked out on each call, because it depends on who is logged in. The slice, the page step and
// the button's state all use it and must agree.
int TrialClassWidget::pageSize() const {
    return ApiWrapper::instance()->isLoginAsStudent() ? kStudentPageSize : kPageSize;
}

void TrialClassWidget::getList() {
    ApiWrapper* api = ApiWrapper::instance();
    api->callSupportList();
    if (api->isLoginAsStudent()) {
        api->testJoin();
        ui->label_3->show();
        ui->label_4->show();
        ui->listWidget_2->show();
    }
}

void TrialClassWidget::enterRoom() { ApiWrapper::instance()->callJoinSupport(QString()); }

QVariantList TrialClassWidget::GetShowList(QVariantList list) {
    QVariantList shown;
    for (const QVariant& entry : list) {
        if (statusOf(entry) != kTeacherOffline) shown.append(entry);
    }
    return shown;
}

void TrialClassWidget::onGetSupportList(QVariantList list) {
    // A new list starts again from its first page, since the old offset may lie beyond its end.
    m_pageStart = 0;
    m_showList = GetShowList(list);
    // Stable, so staff of equal status keep the order the server gave them.
    std::stable_sort(m_showList.begin(), m_showList.end(), statusLessThan);
    // Paging is offered only when the list exceeds one page; a list that fills it exactly leaves
    // the button disabled.
    ui->btnChange->setEnabled(pageSize() < m_showList.size());
    updateTrialClass();
}

// Reuses the cards already there and adds or removes only the difference: going from 6 entries to
// 4 refills four cards and deletes the last two. Card i of m_cards sits in item i of the list
// widget, so both must grow and shrink together at the end.
void TrialClassWidget::updateTrialClass() {
    const QVariantList page = m_showList.mid(m_pageStart, pageSize());
    for (int i = 0; i < page.size(); ++i) {
        const QVariantMap entry = page.at(i).toMap();
        if (i < m_cards.size()) {
            m_cards.at(i)->setInfo(entry);
        } else {
            auto* card = new TrialRoomItem(this);
            connect(card, &TrialRoomItem::clicked, this, &TrialClassWidget::onTrialRoom);
            card->setInfo(entry);
            m_cards.append(card);
            auto* item = new QListWidgetItem(ui->listWidget);
            item->setSizeHint(kCardItemSize);
            ui->listWidget->setItemWidget(item, card);
        }
        // Positions 0 and 3 begin a row and get no line; 1, 2, 4 and 5 do.
        m_cards.at(i)->setLineShow(i % kCardsPerRow != 0);
    }
    while (m_cards.size() > page.size()) {
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete ui->listWidget->takeItem(ui->listWidget->count() - 1);
        delete m_cards.takeLast();
    }
}

void TrialClassWidget::showNextPage() {
    m_pageStart += pageSize();
    // Wraps to the first page: 8 entries at 3 per page start at 0, 3 and 6, and then 9 goes back
    // to 0. The last page may be shorter than the others.
    if (m_pageStart >= m_showList.size()) m_pageStart = 0;
    updateTrialClass();
}

// The value is read as one JSON object, not an array, and becomes one card; any other kind of
// value gives an empty map. Clearing first keeps repeated answers from piling up cards.
void TrialClassWidget::onGetTeachSupportList(QJsonValue list) {
    ui->listWidget_2->clear();
    auto* card = new TrialRoomItem(this);
    connect(card, &TrialRoomItem::clicked, this, &TrialClassWidget::onTeachMRoom);
    card->setInfo(list.toObject().toVariantMap());
    auto* item = new QListWidgetItem(ui->listWidget_2);
    item->setSizeHint(kCardItemSize);
    ui->listWidget_2->setItemWidget(item, card);
}

void TrialClassWidget::onTrialRoom() {
    // The clicked card is found through sender(), so this works only as a slot; a direct call has
    // no sender and returns.
    auto* card = qobject_cast<TrialRoomItem*>(sender());
    if (!card) return;
    ApiWrapper::instance()->callJoinSupport(card->getInfo().value("room_no").toString());
    qDebug() << "join support room" << card->getInfo();
}

void TrialClassWidget::onTeachMRoom() {
    auto* card = qobject_cast<TrialRoomItem*>(sender());
    if (!card) return;
    ApiWrapper::instance()->callJoinTeachMSupport(card->getInfo().value("room_no").toString());
    qDebug() << "join study planner room" << card->getInfo();
}

void TrialClassWidget::onSupportJoinResult(QString errorInfo, QJsonObject roomInfo) {
    qDebug() << "support room join result" << errorInfo << roomInfo;
    // An empty error text means the join was accepted. The room data is only logged here and does
    // not travel with the signal.
    if (errorInfo.isEmpty()) {
        emit classRoomEntryReady();
        return;
    }
    // The join failed: say so, rather than nothing happening. A support user's trial button joins
    // from another page, so the notice goes to the window.
    RequestFailedTip::show(isVisible() ? this : window(), errorInfo);
}
