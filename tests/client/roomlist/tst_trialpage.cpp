// The trial page against the local web services: the support list, its pages of cards, the study
// planner card and joining a room.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "clienttestmain.h"
#include "common/elidedlabeltext.h"
#include "common/messagetip.h"
#include "common/requestfailedtip.h"
#include "detection/covdevdetectionwidget.h"
#include "localwebserver.h"
#include "ovgui.h"
#include "roomlist/trialclasswidget.h"
#include "roomlist/trialroomitem.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"

namespace {

// Runs the trial page widget against a local web server and checks the cards it builds from the
// answers. A test usually logs in, builds its own page, sets the support list the server will
// answer with, calls getList and waits for the signal of the ApiWrapper singleton; then it reads
// the cards back out of the page's list widgets. The login, the server's faults and its request
// journal outlive a single test, so faults are cleared after each one and journal counts are
// compared as differences.
const char* const kSupportList = "room/support";
const char* const kPlanner = "admin_client/client_support";

// The index goes into both name and room, so a card can be traced back to its place in the reply
// after sorting: the third status becomes "Staff 2" in room T102.
QJsonArray staff(const QList<int>& statuses) {
    QJsonArray list;
    for (int i = 0; i < statuses.size(); ++i) {
        list.append(QJsonObject{{"admin_name", QString("Staff %1").arg(i)},
                                {"admin_pic", ""},
                                {"area_name", "Beijing"},
                                {"admin_desc", "Help"},
                                {"admin_status", statuses.at(i)},
                                {"room_no", QString("T%1").arg(100 + i)}});
    }
    return list;
}

// Holds just the status that decides the order and the name that identifies the entry, as a
// QVariantMap, so the ordering can be checked without a server reply.
QVariant entry(int status, const QString& name = QString()) {
    return QVariantMap{{"admin_status", status}, {"admin_name", name}};
}

}  // namespace

// Keeps no data of its own; what the tests share lies in the server and in the singletons.
class TestTrialPage : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test and each data row, also after a failed one, so a fault
    // that was never used up cannot hit the next test.
    void cleanup() { server().clearWebFaults(); }

    void statusOrdering();
    void teacherPagesOfNine_data();
    void teacherPagesOfNine();
    void secondPageReusesAndDeletesCards();
    void studentPagesOfSixAndPlannerCard();
    void cardsShowStatusSeparatorAndPlainText();
    void joinReachesTheServer();
    void failedJoinChangesNothing();
    void failedListKeepsTheCardsAndSaysSo();

private:
    // Gives null for an unknown name, and the callers use the result unchecked. "listWidget" holds
    // the support cards, "listWidget_2" the study planner's.
    static QListWidget* list(TrialClassWidget& page, const char* name = "listWidget") {
        return page.findChild<QListWidget*>(name);
    }
    static QList<TrialRoomItem*> cards(TrialClassWidget& page, const char* name = "listWidget");
    // Loads the page with `statuses` as the support list.
    static bool load(TrialClassWidget& page, const QList<int>& statuses);
};

// Returns the cards in row order, still owned by the page. A row whose widget is not a
// TrialRoomItem gives a null entry, so the size always equals the number of rows.
QList<TrialRoomItem*> TestTrialPage::cards(TrialClassWidget& page, const char* name) {
    QList<TrialRoomItem*> out;
    QListWidget* widget = list(page, name);
    for (int i = 0; i < widget->count(); ++i) out << qobject_cast<TrialRoomItem*>(widget->itemWidget(widget->item(i)));
    return out;
}

// The answer is set before the page asks, and the spy exists before getList, so the signal cannot
// be missed. False means that the answer could not be set or that no reply came in time.
bool TestTrialPage::load(TrialClassWidget& page, const QList<int>& statuses) {
    if (!answerWith(kSupportList, staff(statuses))) return false;
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getSupportList);
    page.getList();
    return reply.wait(kReplyLimitMs);
}

void TestTrialPage::statusOrdering() {
    // Two statuses occur twice (a and c, b and d), so a sort that swaps equal entries shows up in
    // the names.
    QVariantList list{entry(2, "a"), entry(1, "b"), entry(2, "c"), entry(1, "d"), entry(0, "e"), entry(3, "f")};
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    QVariantList shown = page.GetShowList(list);
    // Filtering and sorting are separate steps: GetShowList has to drop e, and the stable sort has
    // to keep b before d and a before c, which std::sort would not promise.
    std::stable_sort(shown.begin(), shown.end(), statusLessThan);
    QStringList order;
    for (const QVariant& item : shown) order << item.toMap().value("admin_name").toString();
    // On-line first, then high to low; equal statuses keep the reply's order; off-line left out.
    QCOMPARE(order, (QStringList{"b", "d", "f", "a", "c"}));
    // A strict ordering: never both ways, never an entry before itself.
    for (const QVariant& a : list) {
        // std::stable_sort has undefined behaviour with a comparison that breaks these rules. The
        // loops run over the unfiltered list, so the off-line entry is compared too.
        QVERIFY(!statusLessThan(a, a));
        for (const QVariant& b : list) QVERIFY(!(statusLessThan(a, b) && statusLessThan(b, a)));
    }
}

void TestTrialPage::teacherPagesOfNine_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("changeEnabled");
    QTest::newRow("9: one page") << 9 << false;
    QTest::newRow("10: two pages") << 10 << true;
    // Zero does not mean an empty reply here: the test turns it into three entries with status 0.
    QTest::newRow("all off line") << 0 << false;
}

void TestTrialPage::teacherPagesOfNine() {
    QFETCH(int, entries);
    logInAs("teacher1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    QList<int> statuses;
    for (int i = 0; i < entries; ++i) statuses << 1;
    // The page must end up empty by leaving these entries out, not because the server sent none.
    if (entries == 0) statuses = {0, 0, 0};
    QVERIFY(load(page, statuses));
    // With 10 entries nine cards show and the tenth waits for the second page.
    QCOMPARE(list(page)->count(), std::min(entries, 9));
    QTEST(page.findChild<QPushButton*>("btnChange")->isEnabled(), "changeEnabled");
    // Only a student sees the study planner's section.
    QVERIFY(list(page, "listWidget_2")->isHidden());
}

// Follows the card objects over a page change: the first one is filled anew, the surplus ones are
// deleted, and a further change leads back to the first page.
void TestTrialPage::secondPageReusesAndDeletesCards() {
    logInAs("teacher1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    // The only entry with status 2 sorts behind the nine on-line ones, so "Staff 9" is alone on
    // the second page.
    QVERIFY(load(page, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    const QList<TrialRoomItem*> first = cards(page);
    QCOMPARE(first.size(), 9);
    // A QPointer turns null when its object is destroyed; a plain pointer could not tell.
    QList<QPointer<TrialRoomItem>> watched;
    for (TrialRoomItem* card : first) watched << card;
    auto* change = page.findChild<QPushButton*>("btnChange");

    QTest::mouseClick(change, Qt::LeftButton);
    QCOMPARE(list(page)->count(), 1);
    QCOMPARE(cards(page).first(), first.first());
    QCOMPARE(cards(page).first()->getInfo().value("admin_name").toString(), QString("Staff 9"));
    // Objects given to deleteLater go only when their DeferredDelete event is delivered. Sending
    // these events here makes the check below independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Starts at 1 because card 0 is the one that was reused.
    for (int i = 1; i < 9; ++i) QVERIFY(watched.at(i).isNull());

    QTest::mouseClick(change, Qt::LeftButton);
    QCOMPARE(list(page)->count(), 9);
    QCOMPARE(cards(page).first()->getInfo().value("admin_name").toString(), QString("Staff 0"));
}

void TestTrialPage::studentPagesOfSixAndPlannerCard() {
    logInAs("student1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    // Made before the page loads, because the planner's reply may arrive before the support
    // list's.
    QSignalSpy planner(ApiWrapper::instance(), &ApiWrapper::getTeachSupportList);
    QVERIFY(load(page, {1, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(list(page)->count(), 6);
    QVERIFY(page.findChild<QPushButton*>("btnChange")->isEnabled());
    // If the reply is already there, wait() would look for a second signal and fail, so the count
    // is checked first.
    QVERIFY(planner.size() == 1 || planner.wait(kReplyLimitMs));
    QVERIFY(!list(page, "listWidget_2")->isHidden());
    QVERIFY(!page.findChild<QLabel*>("label_3")->isHidden());
    const QList<TrialRoomItem*> plannerCards = cards(page, "listWidget_2");
    QCOMPARE(plannerCards.size(), 1);
    // The demo school's study planner of every student.
    QCOMPARE(plannerCards.first()->getInfo().value("room_no").toString(), QString("P200"));
    // A QListWidget lays out a row by the item's size hint, not by the widget placed on it, so the
    // item has to carry the card's size.
    QCOMPARE(list(page, "listWidget_2")->item(0)->sizeHint(), QSize(350, 180));
}

void TestTrialPage::cardsShowStatusSeparatorAndPlainText() {
    logInAs("teacher1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    QJsonArray list = staff({1, 2, 1, 3, 1});
    QJsonObject first = list.at(0).toObject();
    // A QLabel left on Qt::AutoText would render such text as markup, so the name and the
    // description both carry some.
    first["admin_name"] = "<b>A&B</b>";
    first["admin_desc"] = "<a href='http://x'>link</a>";
    // toObject() returned a copy, so the changed entry has to be written back.
    list[0] = first;
    QVERIFY(answerWith(kSupportList, list));
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getSupportList);
    page.getList();
    QVERIFY(reply.wait(kReplyLimitMs));
    const QList<TrialRoomItem*> shown = cards(page);
    QCOMPARE(shown.size(), 5);
    // The reply 1, 2, 1, 3, 1 is shown as staff 0, 2, 4, then 3, then 1.
    const QList<int> statuses{1, 1, 1, 3, 2};
    for (int i = 0; i < shown.size(); ++i) {
        TrialRoomItem* card = shown.at(i);
        QCOMPARE(card->getInfo().value("admin_status").toInt(), statuses.at(i));
        // A room can be joined only at status 1, so cards 3 and 4 have a disabled button.
        QCOMPARE(card->findChild<QPushButton*>("pushButton")->isEnabled(), statuses.at(i) == 1);
        // The separator is missing on the first card of each group of three, here cards 0 and 3.
        QCOMPARE(card->findChild<QWidget*>("line")->isHidden(), i % 3 == 0);
    }
    QCOMPARE(shown.at(4)->findChild<QLabel*>("labelOnline")->text(), QString("<font color='#e13000'>Busy</font>"));
    // Status 3 keeps whatever the card showed before (a new card: the form's text).
    QCOMPARE(shown.at(3)->findChild<QLabel*>("labelOnline")->text(), QStringLiteral("在线"));
    auto* name = shown.at(0)->findChild<QLabel*>("labelName");
    // The label may hold a shortened text, so the full one is compared.
    QCOMPARE(ElidedLabelText::fullText(name), QString("<b>A&B</b>"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(shown.at(0)->findChild<QLabel*>("labelDescription")->textFormat(), Qt::PlainText);
    QVERIFY(!shown.at(0)->findChild<QLabel*>("labelDescription")->openExternalLinks());
}

void TestTrialPage::joinReachesTheServer() {
    logInAs("teacher1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    // The on-line entry comes second in the reply but first on the page, so the first card is room
    // T101.
    QVERIFY(load(page, {2, 1}));
    TrialRoomItem* online = cards(page).first();
    QCOMPARE(online->getInfo().value("room_no").toString(), QString("T101"));
    // The journal keeps counting over the tests, so only the increase is checked.
    const int joins = server().journalCount(kJoin);
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::supportJoinResult);
    // Entering the classroom starts with the pre-class check, which the test ends at once.
    ClassroomCheckCloser closer;
    QTest::mouseClick(online->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    QVERIFY(result.wait(kReplyLimitMs));
    // The check may come up after the join result, so the event loop is kept running until the
    // closer has counted it.
    QTRY_COMPARE_WITH_TIMEOUT(closer.checks, 1, kReplyLimitMs);
    QCOMPARE(server().journalCount(kJoin), joins + 1);
    QCOMPARE(server().lastParams(kJoin).value("room_no").toString(), QString("T101"));
    // An empty first argument means success; a failed join carries the error text there.
    QCOMPARE(result.first().first().toString(), QString());
    QVERIFY(ApiWrapper::instance()->isSupportRoom());
}

void TestTrialPage::failedJoinChangesNothing() {
    logInAs("teacher1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    QVERIFY(load(page, {1, 1}));
    // The server answers the join with an error whose text must reach both the signal and the tip.
    QVERIFY(server().webFault(QJsonObject{{"call", kJoin}, {"mode", "status"}, {"status", 1}, {"error", "busy"}}));
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::supportJoinResult);
    QTest::mouseClick(cards(page).at(1)->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    QVERIFY(result.wait(kReplyLimitMs));
    QCOMPARE(result.first().first().toString(), QString("busy"));
    QCOMPARE(list(page)->count(), 2);
    QCOMPARE(cards(page).at(1)->getInfo().value("room_no").toString(), QString("T101"));
    // The pre-class check must not have opened, as it does after a successful join.
    for (QWidget* window : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<COvDevDetectionWidget*>(window));
    // Not silence: the user reads why.
    auto* tip = page.findChild<MessageTip*>("requestFailedTip");
    QVERIFY(tip);
    // The page itself is never shown in this test, so isVisible() would be false even for a shown
    // tip; isHidden() looks at the tip's own state.
    QVERIFY(!tip->isHidden());
    QCOMPARE(tip->tipText(), QString("busy"));
}

void TestTrialPage::failedListKeepsTheCardsAndSaysSo() {
    logInAs("student1");
    TrialClassWidget page;
    OvGui::instance()->followTrialPage(&page);
    page.show();
    QVERIFY(load(page, {1, 1}));
    // Set only after the first load, which would otherwise use up the single refusal.
    QVERIFY(server().webFault(QJsonObject{{"call", kSupportList}, {"mode", "refuse"}, {"count", 1}}));
    // A failed request is reported by a signal of its own, so waiting for getSupportList would not
    // do.
    QSignalSpy failed(ApiWrapper::instance(), &ApiWrapper::supportListFailed);
    page.getList();
    QVERIFY(failed.wait(kReplyLimitMs));
    QCOMPARE(cards(page).size(), 2);
    auto* tip = page.findChild<MessageTip*>("requestFailedTip");
    QVERIFY(tip);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->tipText(), RequestFailedTip::networkText());
}

int runTrialPageTests(int argc, char** argv) {
    TestTrialPage tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_trialpage.moc"
