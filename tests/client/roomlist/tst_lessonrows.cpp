// The date groups and the upcoming-lesson row, offscreen, with the row's clock fixed.
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/elidedlabeltext.h"
#include "roomlist/covcourseitem.h"
#include "roomlist/dategroupwidget.h"
#include "roomlist/datelistwidget.h"
#include "roomlist/lessonclock.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

namespace {

// Every lesson offset is counted from this instant, and init() gives the same value to the row's
// clock, so the tests can probe limits to the exact second whatever the real time is. It is local
// time, as are the hh:mm texts compared in joinWindow().
const QDateTime kNow(QDate(2026, 5, 2), QTime(14, 0, 0));

// A log-in record with a session, as the lesson rows read it.
void signedInAs(const QString& userType) {
    // The user type decides which side of a lesson the row shows: with "2" the tests expect the
    // teacher's name in labelName, with "1" the student's.
    logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", userType}, {"user_session", "s"}});
}

// Both arguments are in seconds and a negative offset lies in the past. lesson(31 * 60) runs from
// 14:31 to 15:16, as the default length of 2700 is 45 minutes. The keys is_act, is_upload and
// tt_name are left out on purpose, so a test that depends on one inserts it itself.
QVariantMap lesson(qint64 startOffset, qint64 length = 2700) {
    const qint64 start = kNow.toSecsSinceEpoch() + startOffset;
    return QVariantMap{{"order_id", "5001"},         {"oct_id", "1001"},           {"teacher_id", "7"},
                       {"start_time", start},        {"end_time", start + length}, {"cat_name", "Junior One"},
                       {"tag_name", "Math"},         {"course_name", "Fractions"}, {"teacher_name", "Li Ming"},
                       {"student_name", "Wang Fang"}};
}

// Finds a child by object name and widget class together, and gives null if either differs.
// Renaming a widget in the row's form therefore breaks these tests at run time, not at compile
// time.
template <typename T>
T* part(QWidget* row, const char* name) {
    return row->findChild<T*>(name);
}

int rowsOf(DateListWidget* group) { return group->findChild<QListWidget*>()->count(); }

}  // namespace

// Qt Test runs each private slot as a test, apart from the reserved init() and cleanupTestCase()
// and the _data slots, which feed the test of the same name. The first four tests drive
// DateGroupWidget with plain widgets as rows; the others fill a COvCourseItem through setInfo()
// and read its child widgets or spy on its signals. The log-in and the clock are shared by the
// whole process, so the log-in must be right before setInfo() is called.
class TestLessonRows : public QObject {
    Q_OBJECT
private slots:
    void init();
    // The fixed time is set through a static call and outlives each test, so a null QDateTime
    // replaces it once all tests have run.
    void cleanupTestCase() { LessonClock::setNowForTesting(QDateTime()); }

    void groupsInArrivalOrder();
    void nullDateRowsShareOneGroupWithoutHeader();
    void expandingAnUnknownDateCreatesNothing();
    void clearDeletesTheRows();

    void joinWindow_data();
    void joinWindow();
    void notStartedButtonStillJoins();
    void lengthPicture_data();
    void lengthPicture();
    void teacherCoursewareGate_data();
    void teacherCoursewareGate();
    void studentFreeRow();
    void studentRowHidesTeacherControls();
    void uploadStoresTheLessonFirst();
};

// Runs before every test and every data row, so a test that signs in as "1" cannot leave that
// log-in to the next one.
void TestLessonRows::init() {
    LessonClock::setNowForTesting(kNow);
    signedInAs("2");
}

// Groups keep the order in which their dates first arrive and are not sorted: May 2, May 1, May 2
// gives the groups May 2, May 1. The third row joins the existing May 2 group, hence the counts 2
// and 1.
void TestLessonRows::groupsInArrivalOrder() {
    DateGroupWidget groups;
    const QDate may1(2026, 5, 1), may2(2026, 5, 2);
    for (const QDate& date : {may2, may1, may2}) groups.addWidget(date, new QWidget, QSize(1000, 80));
    QCOMPARE(groups.dates(), QList<QDate>({may2, may1}));
    QCOMPARE(rowsOf(groups.group(may2)), 2);
    QCOMPARE(rowsOf(groups.group(may1)), 1);
}

void TestLessonRows::nullDateRowsShareOneGroupWithoutHeader() {
    DateGroupWidget groups;
    for (int i = 0; i < 3; ++i) groups.addWidget(QDate(), new QWidget, QSize(1000, 80));
    QCOMPARE(groups.dates(), QList<QDate>({QDate()}));
    QCOMPARE(rowsOf(groups.group(QDate())), 3);
    // isHidden() reports an explicit hide. The group is never shown here, so isVisible() would be
    // false even for a header that was not hidden.
    QVERIFY(groups.group(QDate())->findChild<QWidget*>("widgetDate")->isHidden());
}

void TestLessonRows::expandingAnUnknownDateCreatesNothing() {
    DateGroupWidget groups;
    groups.setExpand(QDate(2026, 5, 2), true);
    groups.setExpand(QDate(), true);
    QVERIFY(groups.dates().isEmpty());
    // Looks for child widgets as well as dates, so a group that was built but not listed would
    // also fail.
    QVERIFY(groups.findChildren<DateListWidget*>().isEmpty());
}

// A QPointer turns null when its object is destroyed. The checks follow clear() with no event loop
// in between, so the rows must be deleted at once; deleteLater() would fail here. The last add
// shows that the container can be used again, even with a date it held before.
void TestLessonRows::clearDeletesTheRows() {
    DateGroupWidget groups;
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    groups.addWidget(QDate(2026, 5, 2), first, QSize(1000, 80));
    groups.addWidget(QDate(), second, QSize(1000, 80));
    groups.clear();
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
    QVERIFY(groups.dates().isEmpty());
    groups.addWidget(QDate(2026, 5, 2), new QWidget, QSize(1000, 80));
    QCOMPARE(groups.dates().size(), 1);
}

// Both ends of the window are inclusive. A start 1800 seconds ahead is inside and 1860 is outside;
// with a length of 2700, an offset of -2700 ends exactly now and is inside, while -2701 ended one
// second ago and is outside.
void TestLessonRows::joinWindow_data() {
    QTest::addColumn<qint64>("startOffset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("inside");
    QTest::newRow("starts in 29 min") << qint64(29 * 60) << qint64(2700) << true;
    QTest::newRow("starts in 30 min") << qint64(30 * 60) << qint64(2700) << true;
    QTest::newRow("starts in 31 min") << qint64(31 * 60) << qint64(2700) << false;
    QTest::newRow("ends now") << qint64(-2700) << qint64(2700) << true;
    QTest::newRow("ended a second ago") << qint64(-2701) << qint64(2700) << false;
}

void TestLessonRows::joinWindow() {
    QFETCH(qint64, startOffset);
    QFETCH(qint64, length);
    QFETCH(bool, inside);
    COvCourseItem row;
    row.setInfo(lesson(startOffset, length), 0, true);
    const QString colour = inside ? "#23dd76" : "#000000";
    for (const char* name : {"labelCourseName", "labelName", "labelTime"}) {
        QVERIFY2(part<QLabel>(&row, name)->styleSheet().contains(colour), name);
    }
    QCOMPARE(!part<QLabel>(&row, "labelPoint")->isHidden(), inside);
    auto* join = part<QPushButton>(&row, "btnJoin");
    QCOMPARE(join->toolTip(), inside ? QString() : QString("This course has not yet started"));
    QCOMPARE(join->styleSheet().contains("#aaaaaa"), !inside);
    // Outside the window the button only looks inactive, through its grey style and tooltip. It
    // must stay enabled so that a click still gets through, which notStartedButtonStillJoins()
    // relies on.
    QVERIFY(join->isEnabled());
    QVERIFY(part<QPushButton>(&row, "btnOrder")->isHidden());
    const QDateTime start = QDateTime::fromSecsSinceEpoch(kNow.toSecsSinceEpoch() + startOffset);
    QCOMPARE(part<QLabel>(&row, "labelTime")->text(),
             start.toString("hh:mm") + "-" + start.addSecs(length).toString("hh:mm"));
    // The category and tag are joined inside the brackets with no space between them.
    QCOMPARE(ElidedLabelText::fullText(part<QLabel>(&row, "labelCourseName")), QString("[Junior OneMath]Fractions"));
    QCOMPARE(ElidedLabelText::fullText(part<QLabel>(&row, "labelName")), QString("Li Ming"));
}

void TestLessonRows::notStartedButtonStillJoins() {
    COvCourseItem row;
    const QVariantMap order = lesson(31 * 60);
    row.setInfo(order, 0, true);
    QSignalSpy begin(&row, &COvCourseItem::beginClass);
    QTest::mouseClick(part<QPushButton>(&row, "btnJoin"), Qt::LeftButton);
    QCOMPARE(begin.size(), 1);
    // The signal must carry the whole lesson map as it was given to setInfo().
    QCOMPARE(begin.at(0).at(0).toMap(), order);
}

void TestLessonRows::lengthPicture_data() {
    QTest::addColumn<QString>("ttName");
    QTest::addColumn<QString>("picture");
    QTest::newRow("60") << "60"
                        << ":/image/class_60.jpg";
    QTest::newRow("45") << "45"
                        << ":/image/class_45.jpg";
    QTest::newRow("40") << "40"
                        << ":/image/class_40.jpg";
    QTest::newRow("30") << "30" << QString();
    // A null ttName means the key is not inserted at all, whereas "30" is a value present without
    // a picture. Both must hide the button.
    QTest::newRow("missing") << QString() << QString();
}

void TestLessonRows::lengthPicture() {
    QFETCH(QString, ttName);
    QFETCH(QString, picture);
    signedInAs("1");
    QVariantMap order = lesson(3600);
    if (!ttName.isNull()) order.insert("tt_name", ttName);
    COvCourseItem row;
    row.setInfo(order, 0, true);
    auto* length = part<QPushButton>(&row, "pushButton");
    QCOMPARE(length->isHidden(), picture.isEmpty());
    if (!picture.isEmpty()) {
        QVERIFY2(length->styleSheet().contains(picture), qPrintable(length->styleSheet()));
        // A style sheet can name a resource that does not exist, so loading the picture proves
        // that it is really built in.
        QVERIFY(!QPixmap(picture).isNull());
    }
    QCOMPARE(ElidedLabelText::fullText(part<QLabel>(&row, "labelName")), QString("Wang Fang"));
}

// Only is_act "1" brings in the upload button and the gate; "2" behaves like "0" even with
// is_upload "1". With the gate on, a missing is_upload counts the same as "0".
void TestLessonRows::teacherCoursewareGate_data() {
    QTest::addColumn<QString>("isAct");
    QTest::addColumn<QString>("isUpload");
    QTest::addColumn<bool>("uploadShown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("doubleClickJoins");
    QTest::newRow("takes courseware, none yet") << "1"
                                                << "0" << true << false << "Please upload the courseware" << false;
    QTest::newRow("takes courseware, no mark")
        << "1" << QString() << true << false << "Please upload the courseware" << false;
    QTest::newRow("courseware uploaded") << "1"
                                         << "1" << true << true << "Entering classroom" << true;
    QTest::newRow("takes no courseware") << "0"
                                         << "0" << false << true << "Join Class" << true;
    QTest::newRow("other mark") << "2"
                                << "1" << false << true << "Join Class" << true;
}

void TestLessonRows::teacherCoursewareGate() {
    QFETCH(QString, isAct);
    QFETCH(QString, isUpload);
    signedInAs("1");
    QVariantMap order = lesson(3600);
    order.insert("is_act", isAct);
    if (!isUpload.isNull()) order.insert("is_upload", isUpload);
    COvCourseItem row;
    row.setInfo(order, 0, true);
    QTEST(!part<QPushButton>(&row, "pushButtonUpload")->isHidden(), "uploadShown");
    auto* join = part<QPushButton>(&row, "btnJoin");
    QTEST(join->isEnabled(), "enabled");
    QTEST(join->text(), "text");
    QSignalSpy begin(&row, &COvCourseItem::beginClass);
    QTest::mouseDClick(&row, Qt::LeftButton);
    QTEST(begin.size() == 1, "doubleClickJoins");
    QTest::mouseDClick(&row, Qt::RightButton);
    // Where the left double-click has joined, the count is already 1, so a signal from the right
    // button would make it 2 and fail.
    QVERIFY(begin.size() <= 1);
}

// The false passed to setInfo() selects the free row: the time and the join button give way to
// btnOrder. The lesson began three days ago, yet a double-click still emits beginClass, so the
// time window does not hold it back.
void TestLessonRows::studentFreeRow() {
    COvCourseItem row;
    const QVariantMap order = lesson(-3 * 86400);
    row.setInfo(order, 0, false);
    QVERIFY(part<QLabel>(&row, "labelTime")->isHidden());
    QVERIFY(part<QPushButton>(&row, "btnJoin")->isHidden());
    QVERIFY(part<QLabel>(&row, "labelPoint")->isHidden());
    auto* orderButton = part<QPushButton>(&row, "btnOrder");
    QVERIFY(!orderButton->isHidden());
    QVERIFY(part<QLabel>(&row, "labelName")->styleSheet().contains("#000000"));
    QSignalSpy begin(&row, &COvCourseItem::beginClass);
    QSignalSpy booked(&row, &COvCourseItem::orderClass);
    QTest::mouseDClick(&row, Qt::LeftButton);
    QCOMPARE(begin.size(), 1);
    QTest::mouseClick(orderButton, Qt::LeftButton);
    QCOMPARE(booked.size(), 1);
    // The order id comes first, then the teacher id.
    QCOMPARE(booked.at(0), QVariantList({"5001", "7"}));
}

// The lesson carries the very values that give a teacher the upload button, the gate and the
// length picture, so their absence here is due to the user type alone.
void TestLessonRows::studentRowHidesTeacherControls() {
    QVariantMap order = lesson(3600);
    order.insert("is_act", "1");
    order.insert("tt_name", "60");
    COvCourseItem row;
    row.setInfo(order, 0, true);
    QVERIFY(part<QPushButton>(&row, "pushButtonUpload")->isHidden());
    QVERIFY(part<QPushButton>(&row, "pushButton")->isHidden());
    QCOMPARE(part<QPushButton>(&row, "btnJoin")->text(), QString("Join Class"));
    // The courseware gate is a teacher's: a student's double-click joins.
    QSignalSpy begin(&row, &COvCourseItem::beginClass);
    QTest::mouseDClick(&row, Qt::LeftButton);
    QCOMPARE(begin.size(), 1);
}

void TestLessonRows::uploadStoresTheLessonFirst() {
    signedInAs("1");
    QVariantMap order = lesson(3600);
    order.insert("is_act", "1");
    // A number here, unlike the string in lesson(), yet it must be stored as the text "1002". It
    // also differs from the "0" set beforehand, so a match can only come from this row.
    order.insert("oct_id", 1002);
    ApiWrapper::instance()->setTempOctId("0");
    COvCourseItem row;
    row.setInfo(order, 0, true);
    QString storedWhenAsked;
    // The slot runs while the signal is being emitted, so it records what was stored at that
    // moment. Storing the id after the signal would leave "0" here, and no signal at all would
    // leave the string empty.
    connect(&row, &COvCourseItem::showUpload, this,
            [&storedWhenAsked]() { storedWhenAsked = ApiWrapper::instance()->tempOctId(); });
    QTest::mouseClick(part<QPushButton>(&row, "pushButtonUpload"), Qt::LeftButton);
    QCOMPARE(storedWhenAsked, QString("1002"));
}

// The tests create widgets and load a QPixmap, so they need a QApplication and not just a core
// application.
int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestLessonRows>(argc, argv); }

#include "tst_lessonrows.moc"
