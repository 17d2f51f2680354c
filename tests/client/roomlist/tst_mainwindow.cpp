// The main window offscreen against the local web services: its pages by role, the order summary,
// the trial button, settings navigation, the title bar's close and a new log-in in the same process.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>

#include "clienttestmain.h"
#include "localwebserver.h"
#include "mainroomwidget.h"
#include "ovgui.h"
#include "roomlist/finishordermodel.h"
#include "roomlist/pagecourseware.h"
#include "roomlisttests.h"
#include "settings/jtcdeiveselectwidget.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"
#include "widgets/mainroomtitlebar.h"

namespace {

// One path for both uses: the canned reply set with answerWith and the "call" that webFault makes
// fail.
const char* const kOrderList = "client/order_list";

// Object names of the page buttons, in a list so that checks can loop over them. A page button
// left out here is not looked at by noPageButtonChecked or by the teacher's test.
const char* const kPageButtons[] = {"pushButtonLive", "pushButtonCourseware", "pushButtonRecord", "pushButtonHomework",
                                    "pushButtonTrail"};

// Lets Qt parse the HTML, then reads it back with tags dropped, entities decoded and line breaks
// as '\n'. The tests can then take a label's text apart by line with section().
QString plainText(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

}  // namespace

// The tests share one process, so the local server, ApiWrapper and FinishOrderModel carry state
// from one to the next. Most tests therefore log in first, build a window of their own for that
// role, and compare server journal counts with a count taken beforehand rather than with fixed
// totals.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    // A failed QVERIFY returns from the test at once, so the faults are cleared here and not at
    // the end of the tests that set them.
    void cleanup() { server().clearWebFaults(); }

    void studentHasNoCoursewareAndAsksForHistoryOnce();
    void teacherHasFiveButtonsAndAsksForHistoryOnce();
    void supportTrialButtonJoinsWithoutRoomNumber();
    void trialButtonWaitsForTheRealTimerTick();
    void settingsNavigation();
    void initMainRoomShowsLessonsUnchecked();
    void summaryTexts_data();
    void summaryTexts();
    void failedOrderListKeepsTheSummary();
    void summaryNameShowsAsTyped();
    void userLinksOpenTheConfiguredSites();
    void newLogInRebuildsForTheNewUser();
    // Last: it runs the application's loop to its quit.
    void titleCloseSendsStopThenQuits();

private:
    // The window's order summary after one order-list reply.
    static QString summaryAfterReply(MainRoomWidget& window);
    // Searches all levels below the window by object name and type, and gives null when nothing
    // matches.
    template <typename T>
    static T* child(QWidget& window, const char* name) {
        return window.findChild<T*>(name);
    }
    // A page button (pages may hold buttons of the same names).
    static QPushButton* button(QWidget& window, const char* name) {
        // The search starts at the button bar, not at the window, so a button of the same name
        // inside a page cannot be found instead.
        return child<QWidget>(window, "widgetButtonsBg")->findChild<QPushButton*>(name);
    }
    static QWidget* currentPage(QWidget& window) {
        return child<QStackedWidget>(window, "stackedWidget")->currentWidget();
    }
    static bool noPageButtonChecked(QWidget& window);
    // The finished-lessons page asks for the history on its first show only.
    static void checkHistoryAskedOnce(MainRoomWidget& window);

    // Installing a translator does not hand over its ownership, so it has to live as long as the
    // tests that need it.
    QTranslator m_translator;
};

void TestMainWindow::initTestCase() {
    // A failure here makes Qt Test skip the test functions, which compare Chinese texts and would
    // fail one by one without the translations.
    QVERIFY(m_translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestMainWindow::cleanupTestCase() { QCoreApplication::removeTranslator(&m_translator); }

// Runs before each test function and each data row. The model is a single shared object, so
// lessons loaded by one test would otherwise still be counted in the next.
void TestMainWindow::init() {
    server().clearWebFaults();
    FinishOrderModel::instance()->reset();
}

bool TestMainWindow::noPageButtonChecked(QWidget& window) {
    for (const char* name : kPageButtons) {
        if (button(window, name)->isChecked()) return false;
    }
    return true;
}

QString TestMainWindow::summaryAfterReply(MainRoomWidget& window) {
    // The spy is set up before the request, so the reply cannot slip past it.
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::orderListReady);
    window.getOrderList();
    // QVERIFY cannot be used in a function that returns a value. The odd text stands for a missing
    // reply instead and makes the caller's comparison fail with a readable message.
    if (!reply.wait(kReplyLimitMs)) return "<no reply>";
    return child<QLabel>(window, "labelCourse")->text();
}

void TestMainWindow::studentHasNoCoursewareAndAsksForHistoryOnce() {
    logInAs("student1");
    MainRoomWidget window;
    // The window is never shown here, so isVisible() would be false for each button. isHidden()
    // tells whether the button itself was hidden.
    QVERIFY(button(window, "pushButtonCourseware")->isHidden());
    auto* stack = child<QStackedWidget>(window, "stackedWidget");
    // indexOf gives -1 both for a page taken out of the stack and for one that does not exist, so
    // the test does not depend on which of the two the window does.
    QCOMPARE(stack->indexOf(child<PageCourseware>(window, "pageCourseware")), -1);
    QCOMPARE(stack->count(), 6);

    checkHistoryAskedOnce(window);
}

// Opens the finished lessons, waits for the load, leaves for the live page and comes back. The
// journal may grow by one on the first visit and not at all on the second. Called for a student
// and for a teacher, as both must behave alike.
void TestMainWindow::checkHistoryAskedOnce(MainRoomWidget& window) {
    const int before = server().journalCount(kHistory);
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    QTest::mouseClick(button(window, "pushButtonRecord"), Qt::LeftButton);
    QCOMPARE(currentPage(window)->objectName(), QString("pageRecord"));
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(server().journalCount(kHistory), before + 1);
    // Asked of the class, not of the window: the flag is shared by the windows of the process.
    QVERIFY(MainRoomWidget::finishedLessonsAsked());
    // The demo school has finished lessons of both demo users.
    QVERIFY(FinishOrderModel::instance()->size() > 0);
    // Made after the first load has ended, so a count of 0 speaks of the second visit alone.
    QSignalSpy began(FinishOrderModel::instance(), &FinishOrderModel::beginSelect);
    QTest::mouseClick(button(window, "pushButtonLive"), Qt::LeftButton);
    QTest::mouseClick(button(window, "pushButtonRecord"), Qt::LeftButton);
    QCOMPARE(began.size(), 0);
    QCOMPARE(server().journalCount(kHistory), before + 1);
}

void TestMainWindow::teacherHasFiveButtonsAndAsksForHistoryOnce() {
    logInAs("teacher1");
    // Counted before the window is built, because the courseware page already asks for its list
    // while it is being built.
    const int lists = server().journalCount("zuva_courseware/lists");
    MainRoomWidget window;
    for (const char* name : kPageButtons) QVERIFY2(!button(window, name)->isHidden(), name);
    // The student's six pages and the courseware page.
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->count(), 7);
    // A teacher's finished lessons load as a student's do.
    checkHistoryAskedOnce(window);
    auto* courseware = child<PageCourseware>(window, "pageCourseware");
    QTest::mouseClick(button(window, "pushButtonCourseware"), Qt::LeftButton);
    // The page asks for its list three times when built and once more on its button.
    QTRY_COMPARE_WITH_TIMEOUT(server().journalCount("zuva_courseware/lists"), lists + 4, kReplyLimitMs);
    QCOMPARE(currentPage(window), static_cast<QWidget*>(courseware));
}

void TestMainWindow::supportTrialButtonJoinsWithoutRoomNumber() {
    logInAs("support1");
    QVERIFY(ApiWrapper::instance()->isSupportRole());
    MainRoomWidget window;
    // As OvGui follows the window it makes.
    OvGui::instance()->followMainWindow(&window);
    // Leaves a known page open, so that a change of page by the trial button would be noticed.
    QTest::mouseClick(button(window, "pushButtonHomework"), Qt::LeftButton);
    const int joins = server().journalCount(kJoin);
    QSignalSpy result(ApiWrapper::instance(), &ApiWrapper::supportJoinResult);
    // Has to exist before the click: its count must reach 1 once the join has been answered.
    ClassroomCheckCloser closer;
    QTest::mouseClick(button(window, "pushButtonTrail"), Qt::LeftButton);
    // For support the button becomes checked but the homework page stays, whereas a teacher's
    // click opens pageTrail.
    QVERIFY(button(window, "pushButtonTrail")->isChecked());
    QCOMPARE(currentPage(window)->objectName(), QString("pageHomework"));
    QVERIFY(result.wait(kReplyLimitMs));
    QCOMPARE(server().journalCount(kJoin), joins + 1);
    // Support joins without choosing a room, so the parameter must be absent, not just empty.
    QVERIFY(!server().lastParams(kJoin).contains("room_no"));
    QTRY_COMPARE_WITH_TIMEOUT(closer.checks, 1, kReplyLimitMs);
}

void TestMainWindow::trialButtonWaitsForTheRealTimerTick() {
    logInAs("teacher1");
    MainRoomWidget window;
    auto* trial = button(window, "pushButtonTrail");
    QElapsedTimer clock;
    // Started before the click, so the measured time cannot come out shorter than the button's
    // real pause.
    clock.start();
    QTest::mouseClick(trial, Qt::LeftButton);
    QVERIFY(!trial->isEnabled());
    QCOMPARE(currentPage(window)->objectName(), QString("pageTrail"));
    QTRY_VERIFY_WITH_TIMEOUT(trial->isEnabled(), kReplyLimitMs);
    // Qt's default coarse timers may fire up to 5% early, which is 50 ms of 1000.
    QVERIFY2(clock.elapsed() >= MainRoomWidget::kTrialButtonIntervalMs - 50,
             qPrintable(QString::number(clock.elapsed())));
    // The check above follows the constant whatever its value, so the value itself is pinned here.
    QCOMPARE(MainRoomWidget::kTrialButtonIntervalMs, 1000);
}

void TestMainWindow::settingsNavigation() {
    logInAs("teacher1");
    MainRoomWidget window;
    // Checks a page button first; otherwise the later test for "none checked" would have nothing
    // to clear.
    QTest::mouseClick(button(window, "pushButtonHomework"), Qt::LeftButton);
    QVERIFY(button(window, "pushButtonHomework")->isChecked());
    // Emits the title bar's signal directly, so the test covers the window's reaction and not the
    // bar's own button.
    emit child<MainRoomTitleBar>(window, "widgetTitle")->sendJtcDeiveSelectWidget();
    QCOMPARE(currentPage(window)->objectName(), QString("pageDeiveSelectWidget"));
    QVERIFY(noPageButtonChecked(window));
    // Searched within the current page, which is looked up anew for each click because the click
    // before has changed it.
    QTest::mouseClick(child<QPushButton>(*currentPage(window), "pushButton_advPtion"), Qt::LeftButton);
    QCOMPARE(currentPage(window)->objectName(), QString("pageHighDeiveSelectWidget"));
    QTest::mouseClick(child<QPushButton>(*currentPage(window), "pushButton_sys"), Qt::LeftButton);
    QCOMPARE(currentPage(window)->objectName(), QString("pageDeiveSelectWidget"));
    QVERIFY(noPageButtonChecked(window));
}

void TestMainWindow::initMainRoomShowsLessonsUnchecked() {
    logInAs("teacher1");
    MainRoomWidget window;
    auto* settings = child<JtcDeiveSelectWidget>(window, "pageDeiveSelectWidget");
    // Moves away from the lessons page, so that InitMainRoom has a page to go back from and a
    // checked button to clear.
    QTest::mouseClick(button(window, "pushButtonTrail"), Qt::LeftButton);
    const int closed = settings->closeDeviceCount();
    window.InitMainRoom();
    window.show();
    // The checks wait until the window is on screen, so they also cover what showing it does to
    // the page and the buttons.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(currentPage(window)->objectName(), QString("pageLive"));
    QVERIFY(noPageButtonChecked(window));
    // Going back to the lessons closes the devices of the settings page exactly once, even though
    // that page was not open.
    QCOMPARE(settings->closeDeviceCount(), closed + 1);
}

void TestMainWindow::summaryTexts_data() {
    QTest::addColumn<QString>("account");
    // The fields of the order-list reply. Counts are given both as text ("12") and as a number
    // (3), and both kinds must be read.
    QTest::addColumn<QJsonObject>("counts");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("link");
    // A teacher's sentence uses order_oct_tt_num (12) and order_student_num (3). The 9 is there to
    // show that free_total_tt_num stays out of it.
    QTest::newRow("teacher") << "teacher1"
                             << QJsonObject{{"order_oct_tt_num", "12"},
                                            {"order_student_num", 3},
                                            {"free_total_tt_num", "9"}}
                             << QStringLiteral("您有12 课时被3位学生预约。") << QStringLiteral("【去发布】");
    // A student's sentence uses order_oct_tt_num (4) and free_total_tt_num (9), and leaves out the
    // 3.
    QTest::newRow("student") << "student1"
                             << QJsonObject{{"order_oct_tt_num", "4"},
                                            {"order_student_num", 3},
                                            {"free_total_tt_num", "9"}}
                             << QStringLiteral("您已完成4 课时，剩余9课时。") << QStringLiteral("【去预约】");
    // Missing counts must read as 0, not as blanks.
    QTest::newRow("absent counts") << "student1" << QJsonObject{{"order_order", QJsonObject()}}
                                   << QStringLiteral("您已完成0 课时，剩余0课时。") << QStringLiteral("【去预约】");
}

void TestMainWindow::summaryTexts() {
    QFETCH(QString, account);
    QFETCH(QJsonObject, counts);
    logInAs(account);
    MainRoomWidget window;
    QVERIFY(answerWith(kOrderList, counts));
    const QString text = plainText(summaryAfterReply(window));
    const QString name = ApiWrapper::instance()->loginName();
    QVERIFY(!name.isEmpty());
    // The summary has three lines: the name, the sentence and the link. section() counts from 0,
    // so the sentence is field 1 and the link field 2.
    QVERIFY2(text.startsWith(name + "\n"), qPrintable(text));
    // Rich text shows the blanks after the first count as one.
    QTEST(text.section('\n', 1, 1).simplified(), "sentence");
    QTEST(text.section('\n', 2, 2), "link");
}

void TestMainWindow::failedOrderListKeepsTheSummary() {
    logInAs("teacher1");
    MainRoomWidget window;
    const QString first = summaryAfterReply(window);
    // Proves that the first text is a real summary with its link and not the "<no reply>" text,
    // which would make the comparison below worthless.
    QVERIFY(first.contains("href='#'"));
    QVERIFY(server().webFault(QJsonObject{{"call", kOrderList}, {"mode", "status"}, {"status", 1}, {"error", "busy"}}));
    // The signal must come for a refused call too; without it the helper returns "<no reply>" and
    // the comparison fails.
    QCOMPARE(summaryAfterReply(window), first);
}

void TestMainWindow::summaryNameShowsAsTyped() {
    QJsonObject reply = roomList().teacher1;
    // Each part is a trap: the tags and the ampersand must be escaped to survive as text, and "%2"
    // must not be taken for a placeholder when the counts are filled in with arg().
    const QString name = "<b>A&B %2</b>";
    reply["teacher_name"] = name;
    // Logs in with the changed copy of the teacher's reply, which logInAs could not supply.
    logInForTests(*ApiWrapper::instance(), reply);
    QCOMPARE(ApiWrapper::instance()->loginName(), name);
    MainRoomWidget window;
    QVERIFY(answerWith(kOrderList, QJsonObject{{"order_oct_tt_num", "5"}, {"order_student_num", "6"}}));
    const QString text = plainText(summaryAfterReply(window));
    QVERIFY2(text.startsWith(name + "\n"), qPrintable(text));
    // The 6 in its own place shows that the "%2" of the name did not swallow it.
    QCOMPARE(text.section('\n', 1, 1).simplified(), QStringLiteral("您有5 课时被6位学生预约。"));
}

void TestMainWindow::userLinksOpenTheConfiguredSites() {
    logInAs("teacher1");
    MainRoomWidget window;
    auto* center = child<QLabel>(window, "labelMycenter");
    auto* master = child<QLabel>(window, "labelOpenclass");
    auto* official = child<QLabel>(window, "labelOfficial");
    QVERIFY(center->isHidden());
    QVERIFY(!master->isHidden() && !official->isHidden());
    for (QLabel* label : {center, master, official}) QVERIFY(label->openExternalLinks());
    // The summary's link is no address to open: it goes to onCoursePublishLink, so the label must
    // not hand it to the browser itself.
    QVERIFY(!child<QLabel>(window, "labelCourse")->openExternalLinks());
    QVERIFY(official->text().contains(server().apiUrl() + "/index.php?city=bj"));
    QVERIFY(center->text().contains(server().apiUrl() + "/open-course.php"));
    QCOMPARE(plainText(master->text()), QStringLiteral("· 大师课"));

    // The summary's link opens the timetable through sign-on.
    LinkCatcher links;
    // "#" is the href that the summary carries.
    window.onCoursePublishLink("#");
    const QList<QUrl> targets = links.targets();
    QCOMPARE(targets.size(), 1);
    // FullyEncoded keeps the Chinese value in percent form, so the address is compared exactly as
    // it would be sent.
    QCOMPARE(targets.first().toString(QUrl::FullyEncoded),
             server().apiUrl() + "/user.php?nav=%E6%88%91%E7%9A%84%E8%AF%BE%E8%A1%A8&session_clean=1");
}

void TestMainWindow::titleCloseSendsStopThenQuits() {
    logInAs("teacher1");
    MainRoomWidget window;
    const int events = server().journalCount("events");
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QElapsedTimer clock;
    clock.start();
    // The quit has to come from a timer: a quit called right here, before exec() runs, would have
    // no effect and the loop below would not end.
    emit child<MainRoomTitleBar>(window, "widgetTitle")->closeWidget();
    // The application's own loop, which the quit ends (and which leaves the quit behind it, so the
    // later waits of the program still run).
    QCoreApplication::exec();
    QCOMPARE(quitting.size(), 1);
    // The 5 ms are again the 5% by which a coarse timer may be early, here of 100 ms.
    QVERIFY2(clock.elapsed() >= MainRoomWidget::kQuitDelayMs - 5, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(MainRoomWidget::kQuitDelayMs, 100);
    // The report may reach the server only after the loop has ended, so the wait runs events again
    // until the journal grows.
    QVERIFY(QTest::qWaitFor([&] { return server().journalCount("events") > events; }, kReplyLimitMs));
    const QJsonArray reports = server().get("/admin/web/reports?kind=event").value("reports").toArray();
    QVERIFY(!reports.isEmpty());
    // Earlier tests in the process may have left event reports, so the newest one is read.
    const QJsonObject stop = reports.last().toObject().value("et").toObject();
    QCOMPARE(stop.value("event").toString(), QString("stop"));
    // The time is sent as text in milliseconds since the epoch and must lie within a minute of
    // now.
    QVERIFY(qAbs(stop.value("etts").toString().toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);
}

void TestMainWindow::newLogInRebuildsForTheNewUser() {
    logInAs("teacher1");
    MainRoomWidget window;
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->count(), 7);
    QVERIFY(!child<QWidget>(window, "pushButtonUncheck")->isHidden());
    // Something of the teacher's is in the model.
    QVERIFY(answerWith(kHistory, QJsonArray{QJsonObject{{"oct_id", "1"}, {"end_time_id", 1700000000}}}));
    QSignalSpy ended(FinishOrderModel::instance(), &FinishOrderModel::endSelect);
    FinishOrderModel::instance()->select();
    QVERIFY(ended.wait(kReplyLimitMs));
    QCOMPARE(FinishOrderModel::instance()->size(), 1);

    // InitMainRoom drops the old user's lessons and clears the shared flag before anyone else logs
    // in, so the next user neither sees them nor misses a first load.
    window.InitMainRoom();
    QCOMPARE(FinishOrderModel::instance()->size(), 0);
    QVERIFY(!MainRoomWidget::finishedLessonsAsked());
    logInAs("student1");
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::orderListReady);
    window.getOrderList();
    // Checked before waiting for the reply: getOrderList fits buttons and pages to the new role at
    // once, and only the summary text waits for the server.
    QVERIFY(button(window, "pushButtonCourseware")->isHidden());
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->indexOf(child<QWidget>(window, "pageCourseware")), -1);
    QVERIFY(child<QWidget>(window, "pushButtonUncheck")->isHidden());
    QVERIFY(!child<QWidget>(window, "pushButtonOverdue")->isHidden());
    QVERIFY(reply.wait(kReplyLimitMs));
    QVERIFY(plainText(child<QLabel>(window, "labelCourse")->text()).startsWith(ApiWrapper::instance()->loginName()));

    // And back to a teacher: the courseware page returns in its place.
    window.InitMainRoom();
    logInAs("teacher1");
    window.getOrderList();
    QVERIFY(!button(window, "pushButtonCourseware")->isHidden());
    // Index 2 and not 6: the page goes back to its old place instead of to the end of the seven.
    QCOMPARE(child<QStackedWidget>(window, "stackedWidget")->indexOf(child<QWidget>(window, "pageCourseware")), 2);
}

int runMainWindowTests(int argc, char** argv) {
    TestMainWindow tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_mainwindow.moc"
