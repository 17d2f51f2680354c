// The upcoming- and finished-lesson pages, offscreen, against the local web services: constructed order-list replies,
// the demo school's lessons, joins handed to the GUI controller, browser links through sign-on, the finished-lesson
// rows with their playback lists and the page's paging.
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <optional>

#include "clienttestmain.h"
#include "common/autoheighttextedit.h"
#include "common/desktopbrowser.h"
#include "common/elidedlabeltext.h"
#include "common/httpdownloader.h"
#include "common/maskwidget.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/requestfailedtip.h"
#include "common/serverconfig.h"
#include "common/zvuseravatar.h"
#include "detection/covdevdetectionwidget.h"
#include "localwebserver.h"
#include "mainroomwidget.h"
#include "ovgui.h"
#include "room/ppt/coursefiledialog.h"
#include "room/toolbar/notetext.h"
#include "room/toolbar/notewidget.h"
#include "roomlist/covcourseitem.h"
#include "roomlist/covrecorditem.h"
#include "roomlist/dategroupwidget.h"
#include "roomlist/datelistwidget.h"
#include "roomlist/experienceclassdlg.h"
#include "roomlist/finishordermodel.h"
#include "roomlist/pagelivelist.h"
#include "roomlist/pagerecordlist.h"
#include "roomlist/videoplaywidget.h"
#include "urlcatcher.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

namespace {

// Generous bounds for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;
// Short enough for the silent-server case, long for a loaded sanitizer pass.
const int kTransferTimeoutMs = 2000;
// The tests' expected addresses start with this. The .test domain is reserved and has no real
// host; only the local sign-on page that names the address is fetched.
const char kWebSite[] = "https://site.orvane.test/";

// Watches, while it lives, for the pre-class check and the trial-lesson notice that a join opens and
// ends the check at once, so a test sees what the join led to.
class JoinWatcher : public QObject {
    Q_OBJECT
public:
    // The windows are found by polling every 20 ms, so the counters move only while an event loop
    // runs. Tests read them after QTRY or qWait.
    JoinWatcher() {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &JoinWatcher::look);
        m_timer.start();
    }
    // Counts openings: a check is hidden in the same pass that counts it, so the next poll does
    // not count it again.
    int checks = 0;
    int notices = 0;
    // Taken at the moment a check is seen, because the test itself gets control only later. A
    // further check overwrites it.
    bool classRoomDuringCheck = false;

private:
    void look() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* notice = qobject_cast<ExperienceClassDlg*>(window)) {
                // A notice stays open over many polls: without the list, one second on screen
                // would count as about 50 notices at 20 ms each. The stored pointers are only
                // compared, never followed.
                if (notice->isVisible() && !m_seenNotices.contains(notice)) {
                    m_seenNotices.append(notice);
                    ++notices;
                }
            }
            auto* check = qobject_cast<COvDevDetectionWidget*>(window);
            if (check && check->isVisible()) {
                ++checks;
                // Read before the check is stopped, since ending the check may change what the
                // controller shows.
                classRoomDuringCheck = OvGui::instance()->classRoomWidget() != nullptr;
                check->stopCheck();
                check->hide();
            }
        }
    }
    QTimer m_timer;
    QList<QObject*> m_seenNotices;
};

// Builds an order record as the web service sends it, with times in seconds since the epoch.
// order("1001", start) gets order_id "5001" and, at 45 minutes, an end 2700 seconds after the
// start.
QVariantMap order(const QString& id, const QDateTime& start, int minutes = 45) {
    return QVariantMap{{"order_id", QString::number(id.toInt() + 4000)},
                       {"oct_id", id},
                       {"start_time", start.toSecsSinceEpoch()},
                       {"end_time", start.addSecs(minutes * 60).toSecsSinceEpoch()},
                       {"course_name", "Lesson " + id}};
}

// The order records of a group's rows, top to bottom.
QStringList rowIds(DateGroupWidget* groups, const QDate& date) {
    QStringList ids;
    DateListWidget* group = groups->group(date);
    // A day without a group gives an empty list, so a missing group shows up as a failed
    // comparison and not as a crash.
    if (!group) return ids;
    auto* list = group->findChild<QListWidget*>();
    for (int i = 0; i < list->count(); ++i) {
        auto* row = qobject_cast<COvCourseItem*>(list->itemWidget(list->item(i)));
        // A row of another class is listed as "?", which matches no expected id but keeps its
        // place in the list.
        ids.append(row ? row->info().value("oct_id").toString() : QString("?"));
    }
    return ids;
}

QStringList idsOf(const QList<COvCourseItem*>& rows) {
    QStringList ids;
    for (COvCourseItem* row : rows) ids.append(row->info().value("oct_id").toString());
    // Sorted as text, so callers compare which lessons are listed and not their order, which
    // follows the start times.
    ids.sort();
    return ids;
}

// The page's row of that lesson once the order list has arrived; null when it is not listed.
COvCourseItem* loadedRow(PageLiveList& page, const QString& octId) {
    // The spy is created before the request so that the reply cannot slip past it.
    QSignalSpy ready(ApiWrapper::instance(), &ApiWrapper::orderListReady);
    page.getOrderList();
    if (!ready.wait(kReplyLimitMs)) return nullptr;
    // Only the booked rows are searched. A student's free lesson is not found this way, while a
    // teacher's is, because it is listed among the booked ones.
    for (COvCourseItem* row : page.orderedRows()) {
        if (row->info().value("oct_id").toString() == octId) return row;
    }
    return nullptr;
}

// Hands the page an order-list reply: the booked lessons as one list under "order_order" and, unless left out, the
// free lessons as "free_order".
void listOrders(PageLiveList& page, const QVariantList& booked,
                const std::optional<QVariantList>& free = std::nullopt) {
    // The inner key "x" has no meaning of its own: the page gathers the lists under all the keys,
    // as the test with "a" to "d" shows.
    QVariantMap reply{{"order_order", QVariantMap{{"x", booked}}}};
    if (free) reply.insert("free_order", *free);
    page.onGetOrderList(QString(), reply);
}

// Works for both pages under test, since each has a stack of this object name.
QWidget* currentPage(QWidget* page) { return page->findChild<QStackedWidget*>("stackedWidget")->currentWidget(); }

QString currentPageName(QWidget* page) { return currentPage(page)->objectName(); }

// The "more" button's pictures at short frames.
PageRecordList::Timings shortLoadingFrames() {
    PageRecordList::Timings timings;
    // A tenth of the default 200 ms, so that all three pictures turn up quickly.
    timings.loadingFrameMs = 20;
    return timings;
}

}  // namespace

// One server and one ApiWrapper serve all tests. initTestCase() starts the server once, init()
// sets the client's options and the finished-lesson model back before each test, and cleanup()
// removes the faults a test has set.
class TestLessonPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Upcoming lessons from constructed replies.
    void bookedListsOfOneDayShareAGroup();
    void halfPastMidnightIsThatDay();
    void startTimeAsNumberOrText();
    void teachersFreeLessonsFollowTheBookedOnes();
    void noFreeLessonsShowTheEmptyState();
    void errorKeepsTheRowsAndSaysSo_data();
    void errorKeepsTheRowsAndSaysSo();
    void missingListsAddNothing();

    // Upcoming lessons from the local web service.
    void refreshIsDisabledWhileLoading();
    void todaysLessonsAreListed_data();
    void todaysLessonsAreListed();
    void joinEntersTheClassRoom();
    void refusedJoinOnlyReenablesThePage_data();
    void refusedJoinOnlyReenablesThePage();
    void joinResultNobodyAskedForIsIgnored();
    void trialNoticeShowsOncePerRun();
    void kickOffDuringTheTrialNoticeEntersNoRoom();
    void emptyStateLinksToTheWebSite_data();
    void emptyStateLinksToTheWebSite();

    // Stand-ins the rows and pages open.
    void noteViewListsTheNoteTexts();
    void courseFileDialogListsTheSharedFiles();

    // Finished-lesson rows.
    void rowWaitsForItsOwnPlaybackList();
    void lateResultChangesNoRow();
    void silentPlaybackListHoldsNothingUp();
    void teacherRowsHaveNoFileOrReportButton();
    void rowsWithOnePictureBothShowIt();
    void videoButtonOpensTheReplayWindow();
    void reportButtonOpensTheStudyReport();

    // Finished-lesson page.
    void emptyPageShowsTheEmptyPicture();
    void rowsOnlyForNewEntries();
    void moreButtonWhileAPageLoads();
    void loadingPicturesCycleAtTheFrameRate();
    void loadingPicturesCycleRealtime();
    void noteOpensAndReturns();
    void rowsBuiltWhileANoteIsOpenShowTheList();

private:
    void signIn(const QString& account, const QString& password);
    void signInAs(const QString& userType);
    // The address a captured sign-on link leads to, as the sign-on service shows it.
    QString linkTarget(const QUrl& link);
    QVariantMap finishedEntry(const QString& octId);
    void expectLoadingPicturesCycle(const PageRecordList::Timings& timings);

    // Its journal of calls grows over the whole run, so tests compare counts with one taken just
    // before the action.
    LocalWebServer m_server;
    UrlCatcher m_catcher;
    // Fetches the sign-on pages apart from ApiWrapper, so these requests do not pass through the
    // client under test.
    QNetworkAccessManager m_pages;
};

void TestLessonPages::initTestCase() {
    ApiWrapper::Timings timings;
    // Set before any request is made. silentPlaybackListHoldsNothingUp() relies on this limit to
    // end a request that is never answered.
    timings.transferTimeoutMs = kTransferTimeoutMs;
    QVERIFY(ApiWrapper::configure(timings));
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    DesktopBrowser::install();
}

void TestLessonPages::cleanupTestCase() { m_server.stop(); }

void TestLessonPages::init() {
    m_server.configureClient();
    // Written after configureClient(), so this address holds whatever that call sets.
    MOption::instance()->setOption(kWebSite, ServerConfig::kWebSiteUrl, ServerConfig::kGroup);
    // Tests expect exactly one caught address, so earlier ones must go.
    m_catcher.urls.clear();
    // The model is a singleton and would otherwise carry one test's lessons into the next.
    FinishOrderModel::instance()->reset();
}

void TestLessonPages::cleanup() { m_server.clearWebFaults(); }

// A real login at the local server, for tests that need the demo school's data. A failed check is
// recorded, but it returns only from this helper and not from the calling test.
void TestLessonPages::signIn(const QString& account, const QString& password) {
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::loginResult);
    ApiWrapper::instance()->clientLogin(account, password);
    QVERIFY(result.wait(kReplyLimitMs));
    QVERIFY2(result.first().first().toBool(), qPrintable(result.first().value(1).toString()));
}

// Sets up a login from a constructed reply, without an account. Type "1" is a teacher and "2" a
// student; this decides how the pages treat free lessons.
void TestLessonPages::signInAs(const QString& userType) {
    logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", userType}, {"user_session", "constructed"}});
}

// Follows a caught link to the local sign-on service and returns the page as text. The text is
// HTML, so callers search it for the escaped form of an address.
QString TestLessonPages::linkTarget(const QUrl& link) {
    QNetworkReply* reply = m_pages.get(QNetworkRequest(link));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that is already finished emits nothing more, and waiting for it would run into the
    // limit. The empty text returned on a time-out makes the caller's search fail.
    if (!reply->isFinished() && !finished.wait(kReplyLimitMs)) return QString();
    const QString page = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return page;
}

// Fetches the history and turns the lesson with this id into the map that COvRecordItem::setInfo()
// takes: other key names, and QDateTime values in place of seconds. The map is empty when no reply
// comes or the lesson is not in it.
QVariantMap TestLessonPages::finishedEntry(const QString& octId) {
    QSignalSpy pages(ApiWrapper::instance(), &ApiWrapper::getFinishOrderList);
    ApiWrapper::instance()->callClientFinishOrder();
    if (!pages.wait(kReplyLimitMs)) return QVariantMap();
    for (const QVariant& lesson : pages.first().at(1).toList()) {
        const QVariantMap map = lesson.toMap();
        if (map.value("oct_id").toString() != octId) continue;
        return QVariantMap{{"octId", map.value("oct_id")},
                           {"start", QDateTime::fromSecsSinceEpoch(map.value("start_time_id").toLongLong())},
                           {"end", QDateTime::fromSecsSinceEpoch(map.value("end_time_id").toLongLong())},
                           {"user", map.value("teacher_name")},
                           {"name", map.value("course_name")},
                           {"pic", map.value("teacher_pic")},
                           {"isNote", map.value("is_note").toBool()},
                           {"isReport", map.value("is_report").toBool()},
                           {"isCourseware", map.value("is_courseware").toBool()}};
    }
    return QVariantMap();
}

// ---- Upcoming lessons from constructed replies ----

void TestLessonPages::bookedListsOfOneDayShareAGroup() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate day(2026, 5, 2);
    // Two lists hold a lesson of the same day, the later lesson first, and two hold nothing: one
    // null, one empty. Only the lessons may leave a trace.
    const QVariantMap lists{{"order_order", QVariantMap{{"a", QVariantList{order("1", QDateTime(day, QTime(16, 0)))}},
                                                        {"b", QVariantList{order("2", QDateTime(day, QTime(9, 0)))}},
                                                        {"c", QVariant()},
                                                        {"d", QVariantList()}}}};
    // The reply is handed straight to the page's slot, so no request and no waiting is involved.
    page.onGetOrderList(QString(), lists);
    auto* groups = page.findChild<DateGroupWidget*>("pageOrdered");
    QCOMPARE(groups->dates(), QList<QDate>({day}));
    // Sorted by start: "2" at 9:00 comes before "1" at 16:00, although its list was read later.
    QCOMPARE(rowIds(groups, day), QStringList({"2", "1"}));
    QCOMPARE(currentPageName(&page), QString("pageOrdered"));
    // The checked button means that the day's group is unfolded.
    QVERIFY(groups->group(day)->findChild<QPushButton*>("pushButton")->isChecked());
    auto* list = groups->group(day)->findChild<QListWidget*>();
    QCOMPARE(list->item(0)->sizeHint(), QSize(1000, 80));
}

void TestLessonPages::halfPastMidnightIsThatDay() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate day(2026, 5, 3);
    // Half past midnight is close to the edge of the day: east of Greenwich, reading the time as
    // UTC would put the lesson on 2 May.
    listOrders(page, {order("1", QDateTime(day, QTime(0, 30)))});
    QCOMPARE(page.findChild<DateGroupWidget*>("pageOrdered")->dates(), QList<QDate>({day}));
}

void TestLessonPages::startTimeAsNumberOrText() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate day(2026, 5, 4);
    QVariantMap asText = order("1", QDateTime(day, QTime(18, 0)));
    // One record carries the seconds as text and the other as a number. Both have to give the same
    // day and sort together, 8:00 before 18:00.
    asText.insert("start_time", QString::number(asText.value("start_time").toLongLong()));
    const QVariantMap asNumber = order("2", QDateTime(day, QTime(8, 0)));
    listOrders(page, {asText, asNumber});
    auto* groups = page.findChild<DateGroupWidget*>("pageOrdered");
    // A text that was not understood would count as 0 and open a second group in 1970.
    QCOMPARE(groups->dates(), QList<QDate>({day}));
    QCOMPARE(rowIds(groups, day), QStringList({"2", "1"}));
}

void TestLessonPages::teachersFreeLessonsFollowTheBookedOnes() {
    signInAs("1");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate may2(2026, 5, 2), may3(2026, 5, 3);
    listOrders(page, {order("1", QDateTime(may3, QTime(9, 0)))},
               QVariantList{order("2", QDateTime(may2, QTime(9, 0))), order("3", QDateTime(may3, QTime(20, 0))),
                            order("4", QDateTime(may3, QTime(7, 0)))});
    auto* groups = page.findChild<DateGroupWidget*>("pageOrdered");
    // Groups stand in the order in which their first lesson is added: 3 May comes first through
    // the booked lesson, although the free lesson of 2 May is earlier.
    QCOMPARE(groups->dates(), QList<QDate>({may3, may2}));
    // Booked and free lessons are sorted separately. "1" at 9:00 is booked and stays in front; the
    // free ones follow as "4" at 7:00 and "3" at 20:00.
    QCOMPARE(rowIds(groups, may3), QStringList({"1", "4", "3"}));
    QCOMPARE(rowIds(groups, may2), QStringList({"2"}));
    QVERIFY(page.freeRows().isEmpty());
    // A teacher's free rows are booked rows: they show their time and the join button.
    QVERIFY(!page.orderedRows().first()->findChild<QPushButton*>("btnJoin")->isHidden());
    page.findChild<QToolButton*>("btnNoOrder")->click();
    // Since a teacher's free lessons are all among the booked ones, the other tab has nothing left
    // but the empty state.
    QCOMPARE(currentPageName(&page), QString("pageNoCourse"));
}

void TestLessonPages::noFreeLessonsShowTheEmptyState() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate day(2026, 5, 2);
    // The reply has a free list, but an empty one. The booked lessons still decide which page is
    // shown first.
    listOrders(page, {order("1", QDateTime(day, QTime(9, 0)))}, QVariantList());
    QCOMPARE(currentPageName(&page), QString("pageOrdered"));
    page.findChild<QToolButton*>("btnNoOrder")->click();
    QCOMPARE(currentPageName(&page), QString("pageNoCourse"));
    page.findChild<QToolButton*>("btnOrdered")->click();
    QCOMPARE(currentPageName(&page), QString("pageOrdered"));

    // A student's free lessons: one group without a date on "NoOrder".
    page.onGetOrderList(QString(), QVariantMap{{"free_order", QVariantList{order("5", QDateTime(day, QTime(9, 0))),
                                                                           order("6", QDateTime(day, QTime(8, 0)))}}});
    // This reply holds no booked lessons at all, so the tab is chosen by hand before its page is
    // checked.
    page.findChild<QToolButton*>("btnNoOrder")->click();
    QCOMPARE(currentPageName(&page), QString("pageNoOrder"));
    // The group without a date is found under a null QDate. Its rows are sorted by time as well:
    // "6" at 8:00, then "5" at 9:00.
    QCOMPARE(rowIds(page.findChild<DateGroupWidget*>("pageNoOrder"), QDate()), QStringList({"6", "5"}));
}

void TestLessonPages::errorKeepsTheRowsAndSaysSo_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("notice");
    // "necode" is the error text for a failed connection and is replaced by a readable notice. Any
    // text from the server is shown as it is.
    QTest::newRow("network") << "necode" << RequestFailedTip::networkText();
    QTest::newRow("server's text") << "service paused"
                                   << "service paused";
}

void TestLessonPages::errorKeepsTheRowsAndSaysSo() {
    QFETCH(QString, error);
    QFETCH(QString, notice);
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    const QDate day(2026, 5, 2);
    listOrders(page, {order("1", QDateTime(day, QTime(9, 0)))}, QVariantList{order("2", QDateTime(day, QTime(9, 0)))});
    QCOMPARE(page.orderedRows().size(), 1);
    // The pointer turns null if the row is deleted, so rows that were thrown away and built anew
    // are noticed even when their number is the same.
    QPointer<COvCourseItem> row = page.orderedRows().first();
    // Starts a real load, so that the refresh button is disabled and the error has something to
    // undo. No event loop runs from here to the end of the test, so that request's own reply
    // cannot interfere.
    page.getOrderList();
    page.onGetOrderList(error, QVariant());
    // A failed request is no empty school: the rows stay, the refresh works again, the user is told.
    QVERIFY(!row.isNull());
    QCOMPARE(page.orderedRows().size(), 1);
    QCOMPARE(page.freeRows().size(), 1);
    QCOMPARE(currentPageName(&page), QString("pageOrdered"));
    QVERIFY(page.findChild<QPushButton*>("btnRefresh")->isEnabled());
    auto* tip = page.findChild<MessageTip*>("requestFailedTip");
    QVERIFY(tip);
    // The page is not shown, so the tip is asked whether it is hidden and not whether it is
    // visible.
    QVERIFY(!tip->isHidden());
    QCOMPARE(tip->tipText(), notice);
}

void TestLessonPages::missingListsAddNothing() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    // Text where a map belongs and a number where a list belongs: QVariant converts both to empty
    // containers, so the page ends up in the empty state.
    page.onGetOrderList(QString(), QVariantMap{{"order_order", "not a map"}, {"free_order", 7}});
    QVERIFY(page.orderedRows().isEmpty());
    QVERIFY(page.freeRows().isEmpty());
    QCOMPARE(currentPageName(&page), QString("pageNoCourse"));
}

// ---- Upcoming lessons from the local web service ----

void TestLessonPages::refreshIsDisabledWhileLoading() {
    signIn("student1", "orvaneLearn1");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    // The delay keeps the reply away long enough for the loading state to be looked at.
    QVERIFY(m_server.webFault(QJsonObject{{"call", "client/order_list"}, {"mode", "delay"}, {"delay_ms", 300}}));
    QSignalSpy ready(ApiWrapper::instance(), &ApiWrapper::orderListReady);
    page.getOrderList();
    // The loading state is set within getOrderList() itself, so it can be checked before any event
    // is processed.
    QVERIFY(page.isLoading());
    QVERIFY(!page.findChild<QPushButton*>("btnRefresh")->isEnabled());
    QCOMPARE(currentPageName(&page), QString("pageLoadCourse"));
    QVERIFY(!page.findChild<QPushButton*>("pushButton_class")->isHidden());
    QVERIFY(ready.wait(kReplyLimitMs));
    QVERIFY(!page.isLoading());
    QVERIFY(page.findChild<QPushButton*>("btnRefresh")->isEnabled());
    QCOMPARE(currentPageName(&page), QString("pageOrdered"));
}

void TestLessonPages::todaysLessonsAreListed_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("ordered");
    QTest::addColumn<QStringList>("free");
    // Lesson 1007 is free: the student gets it in the separate list, while its teacher in the last
    // row gets it among the ordered ones.
    QTest::newRow("student") << "student1"
                             << "orvaneLearn1" << QStringList({"1001", "1003"}) << QStringList({"1007"});
    QTest::newRow("teacher") << "teacher1"
                             << "orvaneTeach1" << QStringList({"1001", "1002"}) << QStringList();
    QTest::newRow("teacher with a free lesson") << "teacher2"
                                                << "orvaneTeach2" << QStringList({"1003", "1007"}) << QStringList();
}

void TestLessonPages::todaysLessonsAreListed() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    signIn(account, password);
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    QSignalSpy ready(ApiWrapper::instance(), &ApiWrapper::orderListReady);
    page.getOrderList();
    QVERIFY(ready.wait(kReplyLimitMs));
    QTEST(idsOf(page.orderedRows()), "ordered");
    QTEST(idsOf(page.freeRows()), "free");
    // The running lesson is the first group: the day it began, ten minutes before the server's start
    // (yesterday just after midnight).
    auto* groups = page.findChild<DateGroupWidget*>("pageOrdered");
    // Guards first() in the next check.
    QVERIFY(!groups->dates().isEmpty());
    // The 15 minutes leave 5 to spare beyond the lesson's ten. With a server started at 00:04 the
    // lesson began at 23:54; at 00:05 the bound is 23:50, also yesterday, so the check holds.
    QVERIFY(groups->dates().first() >= QDateTime::currentDateTime().addSecs(-15 * 60).date());

    // select() asks again without the loading page.
    page.select();
    // The page is not in its loading state although a request is under way. The same spy then
    // waits for the second reply.
    QVERIFY(!page.isLoading());
    QVERIFY(ready.wait(kReplyLimitMs));
    QTEST(idsOf(page.orderedRows()), "ordered");
}

void TestLessonPages::joinEntersTheClassRoom() {
    signIn("student1", "orvaneLearn1");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    COvCourseItem* running = loadedRow(page, "1001");
    QVERIFY(running);
    // Earlier tests may have joined too, so only the difference counts.
    const int joinsBefore = m_server.journalCount("room/join");
    JoinWatcher watcher;
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    // A double click on the row starts the join. The page stays disabled until the result is in,
    // so a second join cannot be started meanwhile.
    QTest::mouseDClick(running, Qt::LeftButton);
    QVERIFY(!page.isEnabled());
    // The controller holds the order as soon as the join starts, before the server has answered.
    QCOMPARE(OvGui::instance()->currentOrder, running->info());
    QVERIFY(joined.wait(kReplyLimitMs));
    // An empty error text means that the join succeeded.
    QCOMPARE(joined.first().first().toString(), QString());
    QVERIFY(page.isEnabled());
    QCOMPARE(m_server.journalCount("room/join"), joinsBefore + 1);
    const QJsonObject params = m_server.lastParams("room/join");
    QCOMPARE(params.value("order_id").toString(), QString("5001"));
    QCOMPARE(params.value("oct_id").toString(), QString("1001"));
    // The check may open after the result signal, and the watcher sees it only on its next poll,
    // hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.checks, 1, kReplyLimitMs);
    // The class room already exists when the pre-class check opens, not only after it.
    QVERIFY(watcher.classRoomDuringCheck);
    QCOMPARE(watcher.notices, 0);
    QCOMPARE(ApiWrapper::instance()->octId(), QString("1001"));
}

void TestLessonPages::refusedJoinOnlyReenablesThePage_data() {
    QTest::addColumn<QJsonObject>("fault");
    // The three rows fail at different levels: a proper answer with an error, no connection, and
    // an answer that cannot be parsed. All must end in an error text.
    QTest::newRow("refused by the server") << QJsonObject{{"mode", "status"}, {"error", "lesson ended"}};
    QTest::newRow("network error") << QJsonObject{{"mode", "refuse"}};
    QTest::newRow("not JSON") << QJsonObject{{"mode", "notjson"}};
}

void TestLessonPages::refusedJoinOnlyReenablesThePage() {
    QFETCH(QJsonObject, fault);
    // Each row describes only the kind of fault. The call is added here, so the login before it is
    // not affected.
    fault.insert("call", "room/join");
    signIn("student1", "orvaneLearn1");
    QVERIFY(m_server.webFault(fault));
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    JoinWatcher watcher;
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    // A constructed order is enough, because the refused join never gets as far as using the
    // lesson.
    page.onBeginClass(order("1001", QDateTime::currentDateTime()));
    QVERIFY(!page.isEnabled());
    QVERIFY(joined.wait(kReplyLimitMs));
    QVERIFY(!joined.first().first().toString().isEmpty());
    QVERIFY(page.isEnabled());
    // Time for about five polls of the watcher, so a check opened by mistake would be counted.
    QTest::qWait(100);
    QCOMPARE(watcher.checks, 0);
}

void TestLessonPages::joinResultNobodyAskedForIsIgnored() {
    signInAs("2");
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    JoinWatcher watcher;
    // The result reports success, but this page has started no join. Acting on it would open a
    // class room nobody asked for.
    emit ApiWrapper::instance()->roomJoinResult(QString(), QJsonObject());
    QTest::qWait(100);
    QCOMPARE(watcher.checks, 0);
    QVERIFY(page.isEnabled());
}

void TestLessonPages::trialNoticeShowsOncePerRun() {
    // The notice counts down at short ticks (the real pace: TestSmallViews::hintCountsDownRealtime).
    PageLiveList::setTrialNoticeShownForTesting(false);
    // A teacher account is needed: lesson 1003 is this teacher's trial lesson.
    signIn("teacher2", "orvaneTeach2");
    PageLiveList::Timings timings;
    timings.trialNotice.tickMs = 100;
    PageLiveList page(timings, nullptr);
    OvGui::instance()->followLessonPage(&page);
    COvCourseItem* trial = loadedRow(page, "1003");
    QVERIFY(trial);
    // The notice depends on the lesson's data. Checking both fields first makes changed demo data
    // fail here and not as a missing notice.
    QCOMPARE(trial->info().value("is_act").toString(), QString("1"));
    QCOMPARE(trial->info().value("is_upload").toString(), QString("1"));
    JoinWatcher watcher;
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    QElapsedTimer clock;
    clock.start();
    page.onBeginClass(trial->info());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.checks, 1, kReplyLimitMs);
    QCOMPARE(watcher.notices, 1);
    // The check opens only after the countdown. The bound is one tick short of the full count,
    // which leaves room for timer inaccuracy: a count of n at 100 ms must take at least (n - 1) *
    // 100 ms.
    QVERIFY2(clock.elapsed() >= (ExperienceClassDlg::kCountdownSeconds - 1) * timings.trialNotice.tickMs,
             qPrintable(QString::number(clock.elapsed())));
    // The second join finds the notice already shown in this run and goes straight to the check:
    // checks rise to 2 while notices stay at 1.
    page.onBeginClass(trial->info());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.checks, 2, kReplyLimitMs);
    QCOMPARE(watcher.notices, 1);
    QCOMPARE(joined.size(), 2);
}

void TestLessonPages::kickOffDuringTheTrialNoticeEntersNoRoom() {
    // The flag lasts for the whole run, so it is put back here; otherwise no notice would appear
    // after the test before this one.
    PageLiveList::setTrialNoticeShownForTesting(false);
    signIn("teacher2", "orvaneTeach2");
    PageLiveList::Timings timings;
    timings.trialNotice.tickMs = 50;
    PageLiveList page(timings, nullptr);
    OvGui::instance()->followLessonPage(&page);
    COvCourseItem* trial = loadedRow(page, "1003");
    QVERIFY(trial);
    JoinWatcher watcher;
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    page.onBeginClass(trial->info());
    QVERIFY(joined.wait(kReplyLimitMs));
    // The join's handler has returned with the notice still counting down.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.notices, 1, kReplyLimitMs);
    // The server has accepted the join, yet the class room is not created while the notice is
    // counting.
    QVERIFY(OvGui::instance()->classRoomWidget() == nullptr);
    // Plays the part of the kick-off: the waiting entry has to be dropped.
    emit OvGui::instance()->quitUi();
    // Three times the full countdown. An entry that was only postponed would have happened by then
    // and shown up as a check or a class room.
    QTest::qWait(ExperienceClassDlg::kCountdownSeconds * timings.trialNotice.tickMs * 3);
    QCOMPARE(watcher.checks, 0);
    QVERIFY(OvGui::instance()->classRoomWidget() == nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A closed notice may still exist as an object, so visibility is tested and not presence.
        QVERIFY(!(qobject_cast<ExperienceClassDlg*>(window) && window->isVisible()));
        // The dimming mask must go with the notice, or it would stay over the window.
        for (MaskWidget* mask : window->findChildren<MaskWidget*>()) QVERIFY(!mask->isVisible());
    }
}

void TestLessonPages::emptyStateLinksToTheWebSite_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address");
    QTest::newRow("teacher") << "teacher1"
                             << "orvaneTeach1"
                             << "Go Web"
                             << "https://site.orvane.test/user.php";
    QTest::newRow("student") << "student1"
                             << "orvaneLearn1"
                             << "Order"
                             << "https://site.orvane.test/"
                                "user.php?nav=%E6%88%91%E7%9A%84%E8%AF%BE%E8%A1%A8";
}

void TestLessonPages::emptyStateLinksToTheWebSite() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, address);
    signIn(account, password);
    PageLiveList page;
    OvGui::instance()->followLessonPage(&page);
    auto* go = page.findChild<QPushButton*>("pushButtonGo");
    QTEST(go->text(), "text");
    go->click();
    QCOMPARE(m_catcher.urls.size(), 1);
    // The browser is not sent to the web site directly but to the local sign-on service, with the
    // login in the query.
    QVERIFY(m_catcher.urls.first().toString().startsWith(m_server.apiUrl() + "/auth.php?auth="));
    const QString target = linkTarget(m_catcher.urls.first());
    // The page is HTML, where an ampersand is written as an entity, so the address is escaped the
    // same way before the search.
    QVERIFY2(target.contains(address.toHtmlEscaped()), qPrintable(target));
    // The configured address is https, and the link must not fall back to plain http.
    QVERIFY2(!target.contains("http://site.orvane.test"), qPrintable(target));
}

// ---- Stand-ins ----

void TestLessonPages::noteViewListsTheNoteTexts() {
    signIn("student1", "orvaneLearn1");
    NoteWidget note;
    QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
    note.setNote("1004");
    QVERIFY(details.wait(kReplyLimitMs));
    QStringList expected;
    // The expected texts are read from the very reply the view received, cut into blocks by
    // NoteText. The test thus holds for whatever notes the demo lesson has.
    for (const QVariant& entry : details.first().at(2).toList()) {
        for (const NoteText::Block& block : NoteText::read(entry.toMap().value("note_content").toString()))
            expected.append(block.text);
    }
    // Without this, two empty lists would compare as equal and the test would show nothing.
    QVERIFY(!expected.isEmpty());
    QStringList shown;
    for (AutoHeightTextEdit* text : note.findChildren<AutoHeightTextEdit*>()) shown.append(text->toPlainText());
    // Compares number, content and order, since findChildren() returns the text fields in the
    // order of the child list.
    QCOMPARE(shown, expected);
    // An answer for another class is not this view's.
    emit ApiWrapper::instance()->noteDetails(
        "1006", QVariantMap(),
        QVariantList{QVariantMap{{"note_content", NoteText::writeBlock("x", "http://h/x.jpg")}}});
    // The foreign answer carries one block, so taking it would change the number of text fields.
    QCOMPARE(note.findChildren<AutoHeightTextEdit*>().size(), expected.size());
}

void TestLessonPages::courseFileDialogListsTheSharedFiles() {
    signIn("student1", "orvaneLearn1");
    CourseFileDialog dialog(nullptr, true);
    // Created before setOctId(), which sends the request for this kind of dialog.
    QSignalSpy files(ApiWrapper::instance(), &ApiWrapper::getFileShareList);
    dialog.setOctId("1004");
    dialog.HideUploadButton();
    QVERIFY(files.wait(kReplyLimitMs));
    // One item for each shared file in the reply. The next check makes sure that the reply was not
    // empty.
    QCOMPARE(dialog.items().size(), files.first().at(1).toList().size());
    QVERIFY(!dialog.items().isEmpty());
    QVERIFY(dialog.findChild<QPushButton*>("pushButton_upload")->isHidden());
    QVERIFY(!dialog.findChild<QPushButton*>("pushButton")->isEnabled());

    // The classroom dialog asks for the room's list and shared files as it is built.
    const int before = m_server.journalCount("client/file_lists");
    CourseFileDialog classroomDialog(nullptr, false);
    // Waits for the request made by the constructor to reach the server's journal before the count
    // is taken as the new starting point.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("client/file_lists"), before + 1, kReplyLimitMs);
    const int asked = m_server.journalCount("client/file_lists");
    classroomDialog.setOctId("1004");
    // Gives a request sent by mistake time to reach the journal. In the classroom dialog
    // setOctId() must not ask again.
    QTest::qWait(50);
    QCOMPARE(m_server.journalCount("client/file_lists"), asked);
}

// ---- Finished-lesson rows ----

void TestLessonPages::rowWaitsForItsOwnPlaybackList() {
    signIn("student1", "orvaneLearn1");
    const QVariantMap recorded = finishedEntry("1004");
    QVERIFY(!recorded.isEmpty());
    // The running lesson has no recordings.
    QVariantMap unrecorded = recorded;
    // Only the lesson id differs, so any difference between the two rows comes from their playback
    // lists.
    unrecorded.insert("octId", "1001");
    // Both rows ask before either answer is in; each takes only its own.
    QSignalSpy answered(ApiWrapper::instance(), &ApiWrapper::OssVideoListReady);
    COvRecordItem first;
    first.setInfo(recorded);
    COvRecordItem second;
    second.setInfo(unrecorded);
    // Two answers are awaited, because with one the other row would not yet have its final state.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, kReplyLimitMs);
    // The video button appears only when the row's list has entries; lesson 1004 has two
    // recordings.
    QVERIFY(!first.findChild<QPushButton*>("pushButtonVideo")->isHidden());
    QCOMPARE(first.playbackList().size(), 2);
    QVERIFY(second.findChild<QPushButton*>("pushButtonVideo")->isHidden());
    QVERIFY(second.playbackList().isEmpty());
    const QDateTime start = recorded.value("start").toDateTime();
    QCOMPARE(first.findChild<QLabel*>("labelTime")->text(),
             start.toString("hh:mm") + "-" + recorded.value("end").toDateTime().toString("hh:mm"));
    QCOMPARE(ElidedLabelText::fullText(first.findChild<QLabel*>("labelName")), QString("Li Ming"));
    for (const char* name : {"pushButtonNote", "pushButtonFile", "pushButtonReport"}) {
        QVERIFY2(!first.findChild<QPushButton*>(name)->isHidden(), name);
    }
    QSignalSpy note(&first, &COvRecordItem::openNote);
    first.findChild<QPushButton*>("pushButtonNote")->click();
    QCOMPARE(note.size(), 1);
    // The signal carries the lesson's id, which the page needs to load the right note.
    QCOMPARE(note.first().first().toString(), QString("1004"));
}

void TestLessonPages::lateResultChangesNoRow() {
    signIn("student1", "orvaneLearn1");
    QVariantMap unrecorded = finishedEntry("1004");
    unrecorded.insert("octId", "1001");
    COvRecordItem row;
    row.setInfo(unrecorded);
    // The signal holds an error text and a list but no lesson id, so a row cannot tell whose list
    // it is. A row must take its recordings from its own request and leave this one alone.
    emit ApiWrapper::instance()->OssVideoListReady(QString(), QJsonArray{QJsonObject{{"playback_url", "x"}}});
    QVERIFY(row.findChild<QPushButton*>("pushButtonVideo")->isHidden());
    QVERIFY(row.playbackList().isEmpty());
}

void TestLessonPages::silentPlaybackListHoldsNothingUp() {
    signIn("student1", "orvaneLearn1");
    const QVariantMap recorded = finishedEntry("1004");
    // The server accepts the request and never answers. The entry was fetched beforehand, so only
    // the row's own request meets the fault.
    QVERIFY(m_server.webFault(QJsonObject{{"call", "zuva_client_playback/lists"}, {"mode", "silence"}}));
    QSignalSpy answered(ApiWrapper::instance(), &ApiWrapper::OssVideoListReady);
    COvRecordItem row;
    QElapsedTimer clock;
    clock.start();
    row.setInfo(recorded);
    // The row is filled in at once; the list ends with the transfer time-out.
    QVERIFY2(clock.elapsed() < kTransferTimeoutMs / 2, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(answered.wait(kReplyLimitMs));
    // The time-out arrives as an ordinary result with an error, so nothing waits forever and the
    // video button stays hidden.
    QCOMPARE(answered.at(0).at(0).toString(), QString("error"));
    QVERIFY(row.findChild<QPushButton*>("pushButtonVideo")->isHidden());
}

void TestLessonPages::teacherRowsHaveNoFileOrReportButton() {
    signIn("teacher1", "orvaneTeach1");
    QVariantMap entry = finishedEntry("1004");
    // The entry does have a report and course files, so the hidden buttons below can only come
    // from the teacher's role.
    QVERIFY(entry.value("isReport").toBool());
    QVERIFY(entry.value("isCourseware").toBool());
    COvRecordItem row;
    row.setInfo(entry);
    QVERIFY(!row.findChild<QPushButton*>("pushButtonNote")->isHidden());
    QVERIFY(row.findChild<QPushButton*>("pushButtonFile")->isHidden());
    QVERIFY(row.findChild<QPushButton*>("pushButtonReport")->isHidden());
    // The note button, unlike the other two, follows the entry for a teacher too.
    entry.insert("isNote", false);
    COvRecordItem withoutNote;
    withoutNote.setInfo(entry);
    QVERIFY(withoutNote.findChild<QPushButton*>("pushButtonNote")->isHidden());
}

void TestLessonPages::rowsWithOnePictureBothShowIt() {
    signIn("student1", "orvaneLearn1");
    const QVariantMap first = finishedEntry("1004");
    const QVariantMap second = finishedEntry("1006");
    // The test needs two lessons with one picture address; these two checks make sure that the
    // demo data still offers that.
    QCOMPARE(first.value("pic"), second.value("pic"));
    QVERIFY(!first.value("pic").toString().isEmpty());
    // With the picture still in the cache there might be no download to wait for.
    QFile::remove(HttpDownloader::cacheFilePath(first.value("pic").toString()));
    COvRecordItem a, b;
    // grab() draws the avatar without showing it. The empty avatar of one row serves as reference
    // for both.
    const QImage before = a.findChild<ZvUserAvatar*>()->grab().toImage();
    QSignalSpy downloaded(HttpDownloader::instance(), &HttpDownloader::finished);
    a.setInfo(first);
    // Asks for the same address right after the first row did, before that download can be
    // handled. Neither row may be left without its picture.
    b.setInfo(second);
    QTRY_VERIFY_WITH_TIMEOUT(!downloaded.isEmpty(), kReplyLimitMs);
    // Polled, because an avatar may be redrawn some time after the signal.
    QTRY_VERIFY_WITH_TIMEOUT(a.findChild<ZvUserAvatar*>()->grab().toImage() != before, kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(b.findChild<ZvUserAvatar*>()->grab().toImage() != before, kReplyLimitMs);
    // Another download of the program does not touch the rows.
    const QImage shown = a.findChild<ZvUserAvatar*>()->grab().toImage();
    // The signal is shared by all downloads, so a row has to compare the address before it takes
    // the data.
    emit HttpDownloader::instance()->finished(QByteArray("not a picture"), "http://127.0.0.1:1/other.png");
    QCOMPARE(a.findChild<ZvUserAvatar*>()->grab().toImage(), shown);
}

void TestLessonPages::videoButtonOpensTheReplayWindow() {
    signIn("student1", "orvaneLearn1");
    COvRecordItem row;
    // As the record page hands its rows' requests on.
    connect(&row, &COvRecordItem::replayRequested, OvGui::instance(), &OvGui::showReplay);
    row.setInfo(finishedEntry("1004"));
    // The button comes up only after the playback list has arrived, and clicking a hidden button
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!row.findChild<QPushButton*>("pushButtonVideo")->isHidden(), kReplyLimitMs);
    // The second round presses the button when the replay window already exists and its last list
    // request has failed. It must be filled again with both recordings.
    for (int press = 0; press < 2; ++press) {
        row.findChild<QPushButton*>("pushButtonVideo")->click();
        VideoPlayWidget* replay = OvGui::instance()->videoPlayWidget();
        QVERIFY(replay);
        QVERIFY(replay->isVisible());
        QCOMPARE(replay->playbackUrls().size(), 2);
        // The main window need not exist in this program, so it is checked only when there is one.
        if (QWidget* mainWindow = OvGui::instance()->mainRoomWidget()) {
            QVERIFY(!mainWindow->isVisible());
        }
        // Hands the window a failed list, so that the next press does not start from the good
        // state of the first.
        replay->onOssVideoList("necode", QJsonArray());
    }
    // The window belongs to the controller and outlives this test, so it is hidden for the tests
    // that follow.
    OvGui::instance()->videoPlayWidget()->hide();
}

void TestLessonPages::reportButtonOpensTheStudyReport() {
    signIn("student1", "orvaneLearn1");
    COvRecordItem row;
    row.setInfo(finishedEntry("1004"));
    row.findChild<QPushButton*>("pushButtonReport")->click();
    QCOMPARE(m_catcher.urls.size(), 1);
    // As with the other links, the browser gets the sign-on address, and the report's address is
    // read from the page behind it.
    const QString target = linkTarget(m_catcher.urls.first());
    const QString address = QString(
        "https://site.orvane.test/"
        "user.php?nav=%E5%AD%A6%E6%83%85%E6%8A%A5%E5%91%8A&oct_id=1004");
    QVERIFY2(target.contains(address.toHtmlEscaped()), qPrintable(target));
}

// ---- Finished-lesson page ----

void TestLessonPages::emptyPageShowsTheEmptyPicture() {
    signInAs("2");
    PageRecordList page;
    OvGui::instance()->followRecordPage(&page);
    QCOMPARE(currentPageName(&page), QString("pageNone"));
    page.updateRecordList();
    // Updating from a model without lessons must not switch to an empty list.
    QCOMPARE(currentPageName(&page), QString("pageNone"));
    // A page without entries changes nothing but the button.
    QVERIFY(m_server.webFault(QJsonObject{
        {"call", "client/history"}, {"mode", "status"}, {"status", 0}, {"data", QJsonArray()}, {"count", 1}}));
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    FinishOrderModel::instance()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(currentPageName(&page), QString("pageNone"));
    page.onOpenNote("1004");
    QCOMPARE(currentPageName(&page), QString("pageNoteX"));
    page.findChild<QPushButton*>("btnReturn")->click();
    // The return button goes to the empty picture here and not to the list, because there are no
    // rows to return to.
    QCOMPARE(currentPageName(&page), QString("pageNone"));
}

void TestLessonPages::rowsOnlyForNewEntries() {
    signIn("student1", "orvaneLearn1");
    PageRecordList page;
    OvGui::instance()->followRecordPage(&page);
    const QDate day = QDate::currentDate().addDays(-10);
    // The hour counts from midnight of the day and may pass 24: 24 + 8 = 32 gives one more day and
    // 8:00.
    auto entry = [day](const QString& id, int hour) {
        const QDateTime start(day.addDays(hour / 24), QTime(hour % 24, 0));
        return QJsonObject{{"oct_id", id},
                           {"start_time_id", start.toSecsSinceEpoch()},
                           {"end_time_id", start.addSecs(2700).toSecsSinceEpoch()},
                           {"teacher_name", "T"},
                           {"course_name", "C" + id},
                           {"teacher_pic", ""}};
    };
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    // Sets the lessons of the next history reply only. The count of 1 lets the following request
    // get another answer.
    auto historyPage = [&](const QJsonArray& lessons) {
        return m_server.webFault(QJsonObject{
            {"call", "client/history"}, {"mode", "status"}, {"status", 0}, {"data", lessons}, {"count", 1}});
    };
    QVERIFY(historyPage({entry("11", 18), entry("12", 9)}));
    FinishOrderModel::instance()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(page.rowCount(), 2);
    QCOMPARE(currentPageName(&page), QString("pageList"));
    // The second reply has a single lesson on the next day. It must be added to the rows already
    // there and not replace them.
    QVERIFY(historyPage({entry("13", 24 + 8)}));
    page.findChild<QPushButton*>("pushButtonMore")->click();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(page.rowCount(), 3);
    DateGroupWidget* groups = page.listWidget();
    QCOMPARE(groups->dates(), QList<QDate>({day, day.addDays(1)}));
    // Three row objects, not five: the first two were kept and only the new lesson got a row.
    QCOMPARE(page.findChildren<COvRecordItem*>().size(), 3);
    for (const QDate& date : groups->dates()) {
        DateListWidget* group = groups->group(date);
        // Both day groups are unfolded, also the one that came with the later page.
        QVERIFY(group->findChild<QPushButton*>("pushButton")->isChecked());
        auto* list = group->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) QCOMPARE(list->item(i)->sizeHint(), QSize(1000, 80));
    }
    QCOMPARE(groups->group(day)->findChild<QListWidget*>()->count(), 2);
    // A change that brings nothing new builds nothing.
    page.onListChanged();
    // Calling the handler again without new lessons must leave the three rows as the only ones.
    QCOMPARE(page.findChildren<COvRecordItem*>().size(), 3);
}

void TestLessonPages::moreButtonWhileAPageLoads() {
    signIn("student1", "orvaneLearn1");
    PageRecordList page(shortLoadingFrames(), nullptr);
    OvGui::instance()->followRecordPage(&page);
    auto* more = page.findChild<QPushButton*>("pushButtonMore");
    // Long enough for three 20 ms frames to be seen on a loaded machine, where the test's polls come
    // late: with 300 ms the answer could end the loading before the third.
    QVERIFY(m_server.webFault(QJsonObject{{"call", "client/history"}, {"mode", "delay"}, {"delay_ms", 1500}}));
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    FinishOrderModel::instance()->select();
    // The button is disabled within select() itself, so a second page cannot be asked for while
    // one is loading.
    QVERIFY(!more->isEnabled());
    QCOMPARE(more->text(), QString("Loading"));
    QSet<int> frames;
    // The comma expression records the current picture on each poll and then tests whether three
    // different ones were seen. A set is enough because the order is checked elsewhere.
    QTRY_VERIFY_WITH_TIMEOUT((frames.insert(page.frame()), frames.size() == 3), kReplyLimitMs);
    QVERIFY(ended.wait(kReplyLimitMs));
    QVERIFY(more->isEnabled());
    QCOMPARE(more->text(), QString("More"));
    // When the loading ends, the button goes back to picture 1, whichever one was showing.
    QCOMPARE(page.frame(), 1);
    QCOMPARE(page.rowCount(), 2);
    QCOMPARE(currentPageName(&page), QString("pageList"));

    // The next page starts from the last lesson received; the demo student has no older ones.
    const int asked = m_server.journalCount("client/history");
    // One click, one request. The max_time parameter is how the next page is asked for.
    more->click();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(m_server.journalCount("client/history"), asked + 1);
    QVERIFY(m_server.lastParams("client/history").contains("max_time"));
    // An answer without older lessons leaves the rows as they are.
    QCOMPARE(page.rowCount(), 2);
}

// Checks order and pace of the pictures for the given frame time. The server's answer is held back
// in proportion, so the same steps work for the short frames and for the real ones.
void TestLessonPages::expectLoadingPicturesCycle(const PageRecordList::Timings& timings) {
    signIn("student1", "orvaneLearn1");
    PageRecordList page(timings, nullptr);
    OvGui::instance()->followRecordPage(&page);
    const int frameMs = timings.loadingFrameMs;
    // The delay is 7.5 frames, 450 ms at 60 and 1500 ms at 200. The three changes need about 3
    // frames, so the answer comes well after them.
    QVERIFY(
        m_server.webFault(QJsonObject{{"call", "client/history"}, {"mode", "delay"}, {"delay_ms", frameMs * 15 / 2}}));
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    QElapsedTimer clock;
    clock.start();
    FinishOrderModel::instance()->select();
    // The first picture is there as soon as the loading starts, so it is entered with time 0
    // before the first wait.
    QList<int> seen{page.frame()};
    QList<qint64> at{0};
    // Ends with the fourth entry. If the loading ends first or the pictures stand still, it stops
    // as well, and the comparison below shows what was seen.
    while (seen.size() < 4 && ended.isEmpty() && clock.elapsed() < kReplyLimitMs) {
        // Polls about 40 times per frame, 5 ms at 200. At 60 the division gives 1, and qMax keeps
        // still shorter frames from giving 0.
        QTest::qWait(qMax(1, frameMs / 40));
        if (page.frame() != seen.last()) {
            seen.append(page.frame());
            // The time of the last entry is compared with a lower bound only: 162 ms for frames of
            // 60, 540 ms for frames of 200.
            at.append(clock.elapsed());
        }
    }
    // After the third picture the first comes again, so four entries show one full round.
    QCOMPARE(seen, QList<int>({1, 2, 3, 1}));
    // Three steps of a frame each; a coarse timer may fire up to 5 % early, so the bound leaves room.
    QVERIFY2(at.last() >= 3 * frameMs * 9 / 10, qPrintable(QString::number(at.last())));
    // Waits for the held-back answer, so that it cannot reach the shared model during the next
    // test.
    QVERIFY(ended.wait(kReplyLimitMs));
}

void TestLessonPages::loadingPicturesCycleAtTheFrameRate() {
    PageRecordList::Timings timings;
    timings.loadingFrameMs = 60;
    expectLoadingPicturesCycle(timings);
}

void TestLessonPages::loadingPicturesCycleRealtime() {
    // Pins the default, so the run below really measures the pace a user sees.
    QCOMPARE(PageRecordList::Timings().loadingFrameMs, 200);
    expectLoadingPicturesCycle(PageRecordList::Timings());
}

void TestLessonPages::noteOpensAndReturns() {
    signIn("student1", "orvaneLearn1");
    PageRecordList page;
    OvGui::instance()->followRecordPage(&page);
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    FinishOrderModel::instance()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    // Created before the click, which sends the request for the note.
    QSignalSpy details(ApiWrapper::instance(), &ApiWrapper::noteDetails);
    COvRecordItem* row = nullptr;
    for (COvRecordItem* candidate : page.findChildren<COvRecordItem*>()) {
        if (candidate->octId() == "1004") row = candidate;
    }
    QVERIFY(row);
    row->findChild<QPushButton*>("pushButtonNote")->click();
    // The page switches at once; the note's content follows with the reply.
    QCOMPARE(currentPageName(&page), QString("pageNoteX"));
    QVERIFY(details.wait(kReplyLimitMs));
    QCOMPARE(details.first().first().toString(), QString("1004"));
    // The stack's page is named pageNoteX, while pageNote is the note view inside it.
    QVERIFY(!page.findChild<NoteWidget*>("pageNote")->findChildren<AutoHeightTextEdit*>().isEmpty());
    page.findChild<QPushButton*>("btnReturn")->click();
    QCOMPARE(currentPageName(&page), QString("pageList"));
}

void TestLessonPages::rowsBuiltWhileANoteIsOpenShowTheList() {
    signIn("student1", "orvaneLearn1");
    PageRecordList page;
    OvGui::instance()->followRecordPage(&page);
    // The note is opened while the page has no rows yet, so the first lessons arrive behind it.
    page.onOpenNote("1004");
    QCOMPARE(currentPageName(&page), QString("pageNoteX"));
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    FinishOrderModel::instance()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    // The arriving rows bring the list to the front, even though a note was being shown.
    QCOMPARE(currentPageName(&page), QString("pageList"));
}

// The pages are widgets, so the program needs a QApplication and not just a core application.
int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestLessonPages>(argc, argv); }

#include "tst_lessonpages.moc"
