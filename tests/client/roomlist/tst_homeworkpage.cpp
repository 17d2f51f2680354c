// The homework page against the local web services: filters by role, the empty state, marking a
// task and the pages it opens.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "clienttestmain.h"
#include "common/elidedlabeltext.h"
#include "common/messagetip.h"
#include "common/requestfailedtip.h"
#include "localwebserver.h"
#include "roomlist/homeworkitem.h"
#include "roomlist/pagehomework.h"
#include "roomlisttests.h"
#include "wapper/apiwrapper.h"

namespace {

// The same string names a call when a fault is set for it and when its last parameters are read
// back, so both uses must agree.
const char* const kList = "vudad_paper_task/lists";
const char* const kEdit = "vudad_paper_task/edit";

// Without an id the title doubles as the task id: task("open", 0, 0) has task_id "open". Tests
// that match or compare ids pass their own, such as "9001".
QJsonObject task(const QString& title, int status, int overdue, int level = 7, const QString& id = QString()) {
    return QJsonObject{{"task_id", id.isEmpty() ? title : id},
                       {"task_title", title},
                       {"add_time", 1551744000},
                       {"tag_name", "Math"},
                       {"task_status", status},
                       {"is_timeount", overdue},
                       {"level_id", level}};
}

// One task of each kind: not answered, answered, marked, overdue and not answered, overdue and marked.
QJsonArray mixedTasks() {
    // load() returns these titles in this order, and the expected lists in filtersByRole_data are
    // picked from them. A title, status or flag changed here changes those lists too.
    return QJsonArray{task("open", 0, 0), task("answered", 1, 0), task("marked", 2, 0), task("late open", 0, 1),
                      task("late marked", 2, 1)};
}

}  // namespace

class TestHomeworkPage : public QObject {
    Q_OBJECT
private slots:
    // Tests compare exact numbers of caught links, so links from an earlier test must not be
    // counted again.
    void init() { m_links.links.clear(); }
    // QtTest calls this after a failed test as well, so a fault set halfway through a test does
    // not reach the next one.
    void cleanup() { server().clearWebFaults(); }

    void filtersByRole_data();
    void filtersByRole();
    void emptyResultShowsTheOverlay();
    void failedListChangesNothing();
    void teacherMarksATask();
    void failedMarkReenablesTheButton();
    void otherTaskIdIsIgnored();
    void rowTexts();
    void studentLinksCarryTheTaskIdWhole();

private:
    LinkCatcher m_links;
    // Loads the page with `tasks` and the given filter checked; the shown rows' titles.
    static QStringList load(PageHomeWork& page, const QJsonArray& tasks, const char* filter = "pushButtonAll");
    // The pointers are borrowed: the rows belong to the page's list widget.
    static QList<HomeworkItem*> rows(PageHomeWork& page);
};

// Sets the list reply, clicks the filter button and reads the rows once the reply is in. A failure
// comes back as a single marker title, because QVERIFY cannot be used in a function that returns a
// value.
QStringList TestHomeworkPage::load(PageHomeWork& page, const QJsonArray& tasks, const char* filter) {
    if (!answerWith(kList, tasks)) return {"<fault not set>"};
    // The spy has to exist before the click, or a quick reply could be missed.
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getHomeworkList);
    QTest::mouseClick(page.findChild<QPushButton*>(filter), Qt::LeftButton);
    if (!reply.wait(kReplyLimitMs)) return {"<no reply>"};
    QStringList titles;
    // The label may show a shortened title, so the whole one is asked from ElidedLabelText instead
    // of the label's own text.
    for (HomeworkItem* row : rows(page)) titles << ElidedLabelText::fullText(row->findChild<QLabel*>("labelTitle"));
    return titles;
}

QList<HomeworkItem*> TestHomeworkPage::rows(PageHomeWork& page) {
    QList<HomeworkItem*> out;
    auto* list = page.findChild<QListWidget*>("listWidget");
    // Walking the items by index keeps the order on screen, which the compared title lists rely
    // on.
    for (int i = 0; i < list->count(); ++i) out << qobject_cast<HomeworkItem*>(list->itemWidget(list->item(i)));
    return out;
}

void TestHomeworkPage::filtersByRole_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"open", "answered", "marked", "late open", "late marked"};
    QTest::newRow("student all") << "student1"
                                 << "pushButtonAll" << all;
    // Unfinished means status 0, whether overdue or not. Finished takes both 1 and 2.
    QTest::newRow("student unfinished") << "student1"
                                        << "pushButtonUnfinished" << QStringList{"open", "late open"};
    QTest::newRow("student finished") << "student1"
                                      << "pushButtonFinished" << QStringList{"answered", "marked", "late marked"};
    // Overdue goes by the flag alone, so "late open" is also listed as unfinished and "late
    // marked" as finished.
    QTest::newRow("student overdue") << "student1"
                                     << "pushButtonOverdue" << QStringList{"late open", "late marked"};
    QTest::newRow("teacher all") << "teacher1"
                                 << "pushButtonAll" << all;
    // For a teacher an unanswered task is neither unchecked nor checked: "open" and "late open"
    // appear only under the filter for all.
    QTest::newRow("teacher unchecked") << "teacher1"
                                       << "pushButtonUncheck" << QStringList{"answered"};
    QTest::newRow("teacher checked") << "teacher1"
                                     << "pushButtonChecked" << QStringList{"marked", "late marked"};
}

void TestHomeworkPage::filtersByRole() {
    QFETCH(QString, account);
    QFETCH(QString, filter);
    // The login comes before the page is built, because the buttons for the role are checked right
    // after construction, before any list is loaded.
    logInAs(account);
    PageHomeWork page;
    const bool teacher = account == "teacher1";
    for (const char* name :
         {"pushButtonUnfinished", "pushButtonFinished", "pushButtonOverdue", "line1", "line2", "line3"}) {
        // The page is never shown here, so isVisible() would be false for every child. isHidden()
        // tells only what was hidden on purpose.
        QCOMPARE(page.findChild<QWidget*>(name)->isHidden(), teacher);
    }
    for (const char* name : {"pushButtonUncheck", "pushButtonChecked", "line4"}) {
        QCOMPARE(page.findChild<QWidget*>(name)->isHidden(), !teacher);
    }
    // The text behind qPrintable lives until the end of this statement, which is long enough for
    // load() to find the button by name.
    QTEST(load(page, mixedTasks(), qPrintable(filter)), "shown");
    // Every filter click asks again, for every task.
    QCOMPARE(server().lastParams(kList).value("limit").toString(), QString("0"));
}

void TestHomeworkPage::emptyResultShowsTheOverlay() {
    logInAs("student1");
    PageHomeWork page;
    page.resize(926, 434);
    // The overlay's visibility and size are checked below, and both mean something only in a
    // window that is really shown.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The reply does hold a task, but a marked one, so it is the filter that leaves the list empty
    // and not the server.
    QCOMPARE(load(page, QJsonArray{task("marked", 2, 0)}, "pushButtonUnfinished"), QStringList());
    auto* list = page.findChild<QListWidget*>("listWidget");
    QWidget* empty = nullptr;
    for (QWidget* child : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The list has other direct child widgets, such as its viewport, so the overlay is picked
        // by class name.
        if (child->inherits("NoHomeworkWidget")) empty = child;
    }
    QVERIFY(empty);
    QVERIFY(empty->isVisible());
    // Equal size and position (0, 0) together mean that the overlay covers the whole list.
    QCOMPARE(empty->size(), list->size());
    QCOMPARE(empty->pos(), QPoint(0, 0));
    QCOMPARE(empty->findChild<QLabel*>("label_2")->text(), QStringLiteral("暂无作业"));
    QVERIFY(!empty->findChild<QLabel*>("label")->pixmap()->isNull());

    // Once there are rows again, the overlay must go or it would lie over them.
    QCOMPARE(load(page, mixedTasks(), "pushButtonAll").size(), 5);
    QVERIFY(!empty->isVisible());
}

void TestHomeworkPage::failedListChangesNothing() {
    logInAs("student1");
    PageHomeWork page;
    // The page is filled first, so that there are rows the failed request could wrongly remove.
    QCOMPARE(load(page, mixedTasks()).size(), 5);
    QVERIFY(server().webFault(QJsonObject{{"call", kList}, {"mode", "refuse"}, {"count", 1}}));
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getHomeworkList);
    // load() would click a filter and set a good reply, so the page is asked directly and the
    // refused call is the one it makes.
    page.select();
    QVERIFY(reply.wait(kReplyLimitMs));
    QCOMPARE(reply.first().first().toBool(), false);
    QCOMPARE(rows(page).size(), 5);
    // ... and says that the list could not be had.
    auto* tip = page.findChild<MessageTip*>("requestFailedTip");
    QVERIFY(tip);
    QVERIFY(!tip->isHidden());
    QCOMPARE(tip->tipText(), RequestFailedTip::networkText());
}

void TestHomeworkPage::teacherMarksATask() {
    logInAs("teacher1");
    PageHomeWork page;
    // The demo school's tasks of teacher1's students, as the server has them.
    QSignalSpy reply(ApiWrapper::instance(), &ApiWrapper::getHomeworkList);
    QTest::mouseClick(page.findChild<QPushButton*>("pushButtonUncheck"), Qt::LeftButton);
    QVERIFY(reply.wait(kReplyLimitMs));
    const QList<HomeworkItem*> unmarked = rows(page);
    // Guards first() below, which needs a list with at least one row.
    QVERIFY(!unmarked.isEmpty());
    HomeworkItem* row = unmarked.first();
    auto* button = row->findChild<QPushButton*>("pushButton");
    QCOMPARE(button->text(), QString("Check"));
    QCOMPARE(row->findChild<QLabel*>("labelStatus")->text(), QString("unchecked"));

    QSignalSpy changed(ApiWrapper::instance(), &ApiWrapper::homeworkStatusChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    // While the mark is on its way the button is disabled, and no page is opened before the server
    // has confirmed.
    QVERIFY(!button->isEnabled());
    QVERIFY(m_links.links.isEmpty());
    QVERIFY(changed.wait(kReplyLimitMs));
    QCOMPARE(changed.first().at(0).toBool(), true);
    // The id is taken from the signal and then looked for in the request and in the link, so the
    // test does not depend on which demo task comes first.
    const QString taskId = changed.first().at(1).toString();
    QCOMPARE(server().lastParams(kEdit).value("task_id").toString(), taskId);
    // Status 2 is what mixedTasks() uses for a marked task.
    QCOMPARE(server().lastParams(kEdit).value("task_status").toString(), QString("2"));
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QString("View"));
    QCOMPARE(row->findChild<QLabel*>("labelStatus")->text(), QString("checked"));
    QCOMPARE(m_links.links.size(), 1);
    const QUrl marking = m_links.targets().first();
    QCOMPARE(marking.path(), QString("/user.php"));
    const QUrlQuery query(marking);
    QCOMPARE(query.queryItemValue("nav"), QString("teacher-jiexi"));
    // The query value is percent-encoded in the link, so it is fully decoded before it is compared
    // with the plain id.
    QCOMPARE(query.queryItemValue("task_id", QUrl::FullyDecoded), taskId);
    QCOMPARE(query.queryItemValue("session_clean"), QString("1"));
}

void TestHomeworkPage::failedMarkReenablesTheButton() {
    logInAs("teacher1");
    PageHomeWork page;
    QCOMPARE(load(page, QJsonArray{task("answered", 1, 0, 7, "9001")}), QStringList{"answered"});
    // The server answers, but with an error status. The row has to return to its state before the
    // click, and no marking page may open.
    QVERIFY(server().webFault(QJsonObject{{"call", kEdit}, {"mode", "status"}, {"status", 1}, {"error", "no"}}));
    HomeworkItem* row = rows(page).first();
    auto* button = row->findChild<QPushButton*>("pushButton");
    QSignalSpy changed(ApiWrapper::instance(), &ApiWrapper::homeworkStatusChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(changed.wait(kReplyLimitMs));
    QCOMPARE(changed.first().at(0).toBool(), false);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QString("Check"));
    QCOMPARE(row->findChild<QLabel*>("labelStatus")->text(), QString("unchecked"));
    QVERIFY(m_links.links.isEmpty());
}

void TestHomeworkPage::otherTaskIdIsIgnored() {
    logInAs("teacher1");
    PageHomeWork page;
    QCOMPARE(load(page, QJsonArray{task("answered", 1, 0, 7, "9001")}).size(), 1);
    HomeworkItem* row = rows(page).first();
    auto* button = row->findChild<QPushButton*>("pushButton");
    // Puts the row into the state of a mark under way. Had it taken the result for 9002 as its
    // own, the button would be enabled again, read "View" and a link would be opened.
    button->setEnabled(false);
    // The signal comes from one shared object and reaches every row, so a row has to compare the
    // id with its own, here 9001.
    emit ApiWrapper::instance()->homeworkStatusChanged(true, "9002");
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->text(), QString("Check"));
    QVERIFY(m_links.links.isEmpty());
}

void TestHomeworkPage::rowTexts() {
    logInAs("teacher1");
    PageHomeWork page;
    // Midnight in local time is the edge of the day: read in a zone further west, the same second
    // would fall on 4 March.
    const qint64 midnight = QDateTime(QDate(2019, 3, 5), QTime(0, 0)).toSecsSinceEpoch();
    // The title holds markup, an ampersand and a placeholder. It must come out unchanged, neither
    // rendered as rich text nor filled in by QString::arg().
    QJsonObject dated = task("<b>A&B %2</b>", 0, 0, 9);
    dated["add_time"] = midnight;
    dated["tag_name"] = "<i>Math</i>";
    QJsonObject odd = task("odd", 4, 0, 13);
    QCOMPARE(load(page, QJsonArray{dated, odd}).size(), 2);
    HomeworkItem* row = rows(page).at(0);
    // The month has no leading zero while the day has two digits.
    QCOMPARE(row->findChild<QLabel*>("labelDate")->text(), QString("2019-3-05"));
    QCOMPARE(ElidedLabelText::fullText(row->findChild<QLabel*>("labelTitle")), QString("<b>A&B %2</b>"));
    QCOMPARE(row->findChild<QLabel*>("labelTitle")->textFormat(), Qt::PlainText);
    QCOMPARE(row->findChild<QLabel*>("labelSubject")->textFormat(), Qt::PlainText);
    // Unknown stage: the form's text; a teacher cannot act on an unanswered task.
    QCOMPARE(row->findChild<QLabel*>("labelGrade")->text(), QStringLiteral("高中"));
    QCOMPARE(row->findChild<QPushButton*>("pushButton")->text(), QString("View"));
    QVERIFY(!row->findChild<QPushButton*>("pushButton")->isEnabled());
    // Unknown status: the form's texts.
    HomeworkItem* oddRow = rows(page).at(1);
    QCOMPARE(oddRow->findChild<QLabel*>("labelGrade")->text(), QString("elementary"));
    QCOMPARE(oddRow->findChild<QLabel*>("labelStatus")->text(), QStringLiteral("待解答"));
    QCOMPARE(oddRow->findChild<QPushButton*>("pushButton")->text(), QStringLiteral("现在解答"));
}

void TestHomeworkPage::studentLinksCarryTheTaskIdWhole() {
    logInAs("student1");
    PageHomeWork page;
    // Put into a link unencoded, "&nav=x" would start a second parameter, "#" would begin the
    // fragment and "+" could be read as a space.
    const QString id = "7&nav=x#y+z";
    // Both tasks share the id and differ only in status, so the status alone decides between the
    // answer page and the solution page.
    QCOMPARE(load(page, QJsonArray{task("open", 0, 0, 7, id), task("marked", 2, 0, 7, id)}).size(), 2);
    QTest::mouseClick(rows(page).at(0)->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    QTest::mouseClick(rows(page).at(1)->findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    QTest::mouseClick(page.findChild<QPushButton*>("pushButtonOp"), Qt::LeftButton);
    const QList<QUrl> targets = m_links.targets();
    // The links are caught in the order of the clicks: open task, marked task, then the page's own
    // button.
    QCOMPARE(targets.size(), 3);
    const QUrlQuery answer(targets.at(0));
    QCOMPARE(answer.queryItemValue("nav"), QString("student-answerwork"));
    QCOMPARE(answer.queryItemValue("task_id", QUrl::FullyDecoded), id);
    // A second "nav" would mean that part of the id had leaked into the query.
    QCOMPARE(answer.allQueryItemValues("nav").size(), 1);
    const QUrlQuery solution(targets.at(1));
    QCOMPARE(solution.queryItemValue("nav"), QString("student-jiexi"));
    QCOMPARE(solution.queryItemValue("task_id", QUrl::FullyDecoded), id);
    QCOMPARE(solution.queryItemValue("task", QUrl::FullyDecoded), id);
    QCOMPARE(QUrlQuery(targets.at(2)).queryItemValue("nav"), QString("student-tiku"));
    QCOMPARE(targets.at(2).host(), QUrl(server().apiUrl()).host());
}

// A plain function instead of main(), so that the program's main() can run this class along with
// others.
int runHomeworkPageTests(int argc, char** argv) {
    TestHomeworkPage tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_homeworkpage.moc"
