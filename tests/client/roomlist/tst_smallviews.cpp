// The small views of the home pages: the order record view, the date group and the trial-lesson hint.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "clienttestmain.h"
#include "roomlist/datelistwidget.h"
#include "roomlist/experienceclassdlg.h"
#include "roomlist/orderinfo.h"
#include "roomlisttests.h"

// Tests three small views, each built alone without the main window or a log-in. The order record
// is checked through its getters. The date group and the hint are driven by clicks, keys or direct
// calls, and their inner widgets are found by object name, so renaming one in a form breaks the
// tests. The two countdown tests share expectHintCountsDown and differ in the length of a tick.
class TestSmallViews : public QObject {
    Q_OBJECT
private slots:
    void orderInfoReadsTextOrNothing_data();
    void orderInfoReadsTextOrNothing();
    void orderInfoKeepsItsOwnCopy();

    void dateGroupStartsFoldedAndToggles();
    void dateGroupFitsRowsAndIgnoresNullSizes();
    void dateGroupWithoutDateHidesItsHeader();
    void dateGroupRowClickNamesItsWidget();
    void dateGroupHeaderShowsTheTranslatedDate();

    void hintCountsDownAtItsTick();
    void hintCountsDownRealtime();
    void hintEscapeHidesButTheCountdownGoesOn();
    void hintEmptyNameShowsTheColonAlone();

private:
    void expectHintCountsDown(const ExperienceClassDlg::Timings& timings);
};

void TestSmallViews::orderInfoReadsTextOrNothing_data() {
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("oct");
    QTest::addColumn<QString>("order");
    // Absent keys must read as empty texts.
    QTest::newRow("empty record") << QVariantMap() << ""
                                  << ""
                                  << "";
    QTest::newRow("texts") << QVariantMap{{"course_name", "Fractions"}, {"oct_id", "1001"}, {"order_id", "5001"}}
                           << "Fractions"
                           << "1001"
                           << "5001";
    // The JSON reader hands numbers over as doubles.
    QTest::newRow("numbers") << QVariantMap{{"oct_id", 1001.0}, {"order_id", 5001.0}, {"teacher_name", "Li"}} << ""
                             << "1001"
                             << "5001";
}

void TestSmallViews::orderInfoReadsTextOrNothing() {
    QFETCH(QVariantMap, record);
    const OrderInfo info(record);
    QTEST(info.courseName(), "course");
    QTEST(info.octId(), "oct");
    QTEST(info.orderId(), "order");
}

void TestSmallViews::orderInfoKeepsItsOwnCopy() {
    QVariantMap record{{"course_name", "Fractions"}};
    const OrderInfo info(record);
    OrderInfo copy = info;
    // Changes the source map after info and copy were made from it. If either shared the map or
    // each other's data, info would turn into "Changed" as well.
    record["course_name"] = "Changed";
    copy = OrderInfo(record);
    QCOMPARE(info.courseName(), QString("Fractions"));
    QCOMPARE(copy.courseName(), QString("Changed"));
}

void TestSmallViews::dateGroupStartsFoldedAndToggles() {
    DateListWidget group(QDate(2019, 3, 5));
    auto* header = group.findChild<QPushButton*>("pushButton");
    auto* list = group.findChild<QListWidget*>("listWidget");
    QVERIFY(header && list);
    QVERIFY(!header->isChecked());
    QVERIFY(list->isHidden());
    // Folded, the group is just its 21 px header, and equal minimum and maximum heights keep a
    // layout from stretching it.
    QCOMPARE(group.height(), 21);
    QCOMPARE(group.minimumHeight(), 21);
    QCOMPARE(group.maximumHeight(), 21);

    QTest::mouseClick(header, Qt::LeftButton);
    QVERIFY(!list->isHidden());
    // Unfolded, the group's height is the header, the list and the layout's spacing between them.
    QCOMPARE(group.height(), 21 + list->height() + group.layout()->spacing());
    QTest::mouseClick(header, Qt::LeftButton);
    QVERIFY(list->isHidden());
    QCOMPARE(group.height(), 21);

    group.setExpand(true);
    const int unfolded = group.height();
    // Made after the first setExpand, so it records just the repeated call, which must change
    // neither the button nor the height.
    QSignalSpy toggled(header, &QPushButton::toggled);
    group.setExpand(true);
    QCOMPARE(toggled.size(), 0);
    QCOMPARE(group.height(), unfolded);
}

void TestSmallViews::dateGroupFitsRowsAndIgnoresNullSizes() {
    DateListWidget group(QDate(2019, 3, 5));
    auto* list = group.findChild<QListWidget*>("listWidget");
    group.setExpand(true);
    // A width of 0 does not make a size null, so these rows count: three of 80 px are 240, and the
    // list is one pixel taller.
    for (int i = 0; i < 3; ++i) group.addWidget(new QLabel("row"), QSize(0, 80));
    QCOMPARE(list->height(), 241);
    const int fitted = group.height();
    QCOMPARE(fitted, 21 + 241 + group.layout()->spacing());

    // QSize(0, 0) and the default QSize(), which is (-1, -1), still add a row, so the count rises
    // to 5, but they leave the height at 241.
    group.addWidget(new QLabel("cut off"), QSize(0, 0));
    group.addWidget(new QLabel("no size"), QSize());
    QCOMPARE(list->count(), 5);
    QCOMPARE(list->height(), 241);
    QCOMPARE(group.height(), fitted);
    // Row 3 is the "cut off" one: it keeps its widget although it adds no height.
    QVERIFY(list->itemWidget(list->item(3)));
}

void TestSmallViews::dateGroupWithoutDateHidesItsHeader() {
    // Braces are needed: with round brackets this line would declare a function.
    DateListWidget group{QDate()};
    QVERIFY(group.findChild<QWidget*>("widgetDate")->isHidden());
    QCOMPARE(group.height(), 21);
    group.addWidget(new QLabel("row"), QSize(0, 80));
    // Adding a row does not unfold the group. With the header hidden there is nothing to click, so
    // setExpand is the way to open it.
    QVERIFY(group.findChild<QListWidget*>("listWidget")->isHidden());
    group.setExpand(true);
    QVERIFY(!group.findChild<QListWidget*>("listWidget")->isHidden());
}

void TestSmallViews::dateGroupRowClickNamesItsWidget() {
    DateListWidget group(QDate(2019, 3, 5));
    group.setExpand(true);
    auto* first = new QLabel("first");
    auto* second = new QLabel("second");
    group.addWidget(first, QSize(0, 40));
    group.addWidget(second, QSize(0, 40));
    group.resize(300, group.height());
    // The rows need a real layout on screen before their rectangles can be clicked.
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    QSignalSpy clicked(&group, &DateListWidget::clicked);
    QSignalSpy doubleClicked(&group, &DateListWidget::doubleClicked);
    auto* list = group.findChild<QListWidget*>("listWidget");
    // Item views take mouse events on their viewport, and visualItemRect is in the viewport's
    // coordinates too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().value<QWidget*>(), static_cast<QWidget*>(second));
    // A double click follows a press on the same row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(clicked.last().first().value<QWidget*>(), static_cast<QWidget*>(first));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(doubleClicked.size(), 1);
    QCOMPARE(doubleClicked.first().first().value<QWidget*>(), static_cast<QWidget*>(first));
    // An item the group did not add names nothing.
    clicked.clear();
    // Giving the list as parent puts the item into it and makes the list its owner, but no widget
    // is set for it.
    group.onClicked(new QListWidgetItem(list));
    QCOMPARE(clicked.size(), 0);
}

void TestSmallViews::dateGroupHeaderShowsTheTranslatedDate() {
    QTranslator translator;
    QVERIFY(translator.load(":/translations/ovclient"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    DateListWidget group(QDate(2019, 3, 5));
    // The header's text was set while the group was built, so it stays for the check below.
    // Removing the translator before the checks also means that a failing one cannot leave it
    // installed.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(group.findChild<QPushButton*>("pushButton")->text(), QStringLiteral("2019年03月05日"));
    QVERIFY(group.findChild<QLabel*>("labelDate")->isHidden());
}

// Runs one whole countdown and records what a user would see: the numbers in order, the count of
// ticks and the time to the end signal.
void TestSmallViews::expectHintCountsDown(const ExperienceClassDlg::Timings& timings) {
    ExperienceClassDlg hint(timings, nullptr);
    auto* seconds = hint.findChild<QLabel*>("labelTime");
    QStringList shown;
    QTimer watcher;
    // Looks about 50 times per tick, every 4 ms for a 200 ms tick, so no number is missed. The
    // lower bound keeps very short ticks from giving an interval of 0, which would fire without
    // pause.
    watcher.setInterval(qMax(1, timings.tickMs / 50));
    connect(&watcher, &QTimer::timeout, [&] {
        // Adds a text only when it differs from the last one, which turns the many looks into a
        // plain sequence.
        if (hint.isVisible() && (shown.isEmpty() || shown.last() != seconds->text())) shown << seconds->text();
    });
    watcher.start();
    int ticks = 0;
    // Finds the hint's own timer by type. The watcher has no parent, so it cannot be found by
    // mistake.
    QTimer* countdown = hint.findChild<QTimer*>();
    connect(countdown, &QTimer::timeout, [&] { ++ticks; });
    QSignalSpy ended(&hint, &ExperienceClassDlg::timeout);
    QElapsedTimer clock;
    qint64 elapsed = -1;
    // Takes the time inside the signal, not after the wait has returned.
    connect(&hint, &ExperienceClassDlg::timeout, [&] { elapsed = clock.elapsed(); });
    clock.start();
    hint.start();
    // Nothing waits: the countdown runs after start() has returned.
    QVERIFY(hint.isVisible());
    QCOMPARE(ended.size(), 0);
    // A generous limit: 7 seconds for the 200 ms tick, whose countdown takes about one.
    QVERIFY(ended.wait(10 * timings.tickMs + 5000));
    QCOMPARE(ticks, 5);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!hint.isVisible());
    // Allows 2% less than five ticks: 980 ms for a 200 ms tick, 4900 ms for a full second.
    QVERIFY2(elapsed >= 5 * timings.tickMs * 98 / 100, qPrintable(QString::number(elapsed)));
    // No "0" appears: the fifth tick ends the countdown and hides the hint.
    QCOMPARE(shown, (QStringList{"5", "4", "3", "2", "1"}));
}

void TestSmallViews::hintCountsDownAtItsTick() {
    ExperienceClassDlg::Timings timings;
    timings.tickMs = 200;
    expectHintCountsDown(timings);
}

void TestSmallViews::hintCountsDownRealtime() {
    // Pins the defaults, since the other countdown tests set their own tick.
    QCOMPARE(ExperienceClassDlg::Timings().tickMs, 1000);
    QCOMPARE(ExperienceClassDlg::Timings().countdownSeconds, 5);
    expectHintCountsDown(ExperienceClassDlg::Timings());
}

void TestSmallViews::hintEscapeHidesButTheCountdownGoesOn() {
    ExperienceClassDlg::Timings timings;
    timings.tickMs = 50;
    ExperienceClassDlg hint(timings, nullptr);
    int ticks = 0;
    connect(hint.findChild<QTimer*>(), &QTimer::timeout, [&] { ++ticks; });
    QSignalSpy ended(&hint, &ExperienceClassDlg::timeout);
    hint.start();
    QVERIFY(hint.isVisible());
    // Sent right after start(), so the five ticks counted below show that hiding the hint neither
    // stops nor shortens the countdown.
    QTest::keyClick(&hint, Qt::Key_Escape);
    QVERIFY(!hint.isVisible());
    QVERIFY(ended.wait(5000));
    QCOMPARE(ticks, 5);
}

void TestSmallViews::hintEmptyNameShowsTheColonAlone() {
    ExperienceClassDlg hint;
    hint.setName("");
    // The full-width colon is added to the name, so an empty name leaves it alone.
    QCOMPARE(hint.findChild<QLabel*>("labelName")->text(), QStringLiteral("："));
    QCOMPARE(hint.findChild<QLabel*>("label")->text(), QStringLiteral("尊敬的"));
    hint.setName("<b>A&B</b>");
    QCOMPARE(hint.findChild<QLabel*>("labelName")->text(), QStringLiteral("<b>A&B</b>："));
    // A label guesses the format by default and would show this name in bold without its tags; the
    // plain format keeps it as typed.
    QCOMPARE(hint.findChild<QLabel*>("labelName")->textFormat(), Qt::PlainText);
    QVERIFY(hint.findChild<QTextEdit*>("textEdit")->toPlainText().contains(QStringLiteral("祝您成功！")));
    QCOMPARE(hint.size(), QSize(600, 400));
}

int runSmallViewTests(int argc, char** argv) {
    TestSmallViews tests;
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_smallviews.moc"
