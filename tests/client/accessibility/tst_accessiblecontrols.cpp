// The home pages' rows, the classroom's bars, title bars and dialogs as a screen reader finds them,
// offscreen: every enabled control on view has a name and an action (a table of windows); the
// document's page buttons are buttons whose action turns the page.
#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

#include "accessiblecontrols.h"
#include "clienttestmain.h"
#include "common/accessiblebuttons.h"
#include "common/confirmdialog.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/jtcmessagebox.h"
#include "mainroomwidget.h"
#include "room/chat/OvChatMainWidget.h"
#include "room/ppt/coursefiledialog.h"
#include "room/ppt/covpptmainwidget.h"
#include "room/ppt/currentmediawidget.h"
#include "room/screen/screenbar.h"
#include "room/titlebar.h"
#include "room/toolbar/CtrToolbar.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/toolbar/micspeakerwidget.h"
#include "room/toolbar/recorderbar.h"
#include "roomlist/covcourseitem.h"
#include "roomlist/datelistwidget.h"
#include "roomlist/lessonclock.h"
#include "roomlist/stufacewidget.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"
#include "widgets/mainroomtitlebar.h"

using WindowMaker = std::function<QWidget*()>;
// QFETCH and addColumn carry a column's value through Qt's metatype system, which has to know the
// type; the macro has to stand at global scope, so the alias is declared outside the anonymous
// namespace.
Q_DECLARE_METATYPE(WindowMaker)

namespace {

// An upper bound only: the QTRY macros go on as soon as their condition holds, so a passing run
// does not wait this long.
constexpr int kWaitMs = 20000;
// The fixed time handed to LessonClock; lesson() counts its start times from the same value, so a
// row's state does not depend on when the test runs.
const QDateTime kNow(QDate(2026, 5, 2), QTime(14, 0, 0));

// `startOffset` is in seconds from kNow, negative for a lesson already begun: -60 gives 13:59 to
// 14:44, 7200 gives 16:00 to 16:45, as the end lies 2700 s (45 minutes) after the start.
QVariantMap lesson(qint64 startOffset) {
    const qint64 start = kNow.toSecsSinceEpoch() + startOffset;
    return QVariantMap{{"order_id", "5001"},        {"oct_id", "1001"},
                       {"teacher_id", "7"},         {"start_time", start},
                       {"end_time", start + 2700},  {"cat_name", "Junior One"},
                       {"tag_name", "Math"},        {"course_name", "Fractions"},
                       {"teacher_name", "Li Ming"}, {"student_name", "Wang Fang"},
                       {"tt_name", "45"},           {"is_act", "1"},
                       {"is_upload", "1"}};
}

// A group of the lessons list with one row, as the home page shows it.
QWidget* lessonGroup(qint64 startOffset) {
    // Made without a parent, so the caller owns the group; both tests that use it put it in a
    // unique_ptr.
    auto* group = new DateListWidget(QDate());
    auto* row = new COvCourseItem;
    row->setInfo(lesson(startOffset), 0, true);
    group->addWidget(row, QSize(1000, 80));
    group->setExpand(true);
    return group;
}

// Depth first, a node before its children, so the first match in tree order wins. Name and role
// must both match exactly; state is not looked at, so a disabled or hidden node is found too. Null
// when nothing matches.
QAccessibleInterface* findNode(QAccessibleInterface* node, const QString& name, QAccessible::Role role) {
    if (!node) return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name) return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = findNode(node->child(i), name, role)) return found;
    }
    return nullptr;
}

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// runs on to its next check. The first action name is taken as the node's default one.
void press(QAccessibleInterface* node) {
    QVERIFY(node && node->actionInterface());
    const QStringList names = node->actionInterface()->actionNames();
    QVERIFY(!names.isEmpty());
    node->actionInterface()->doAction(names.first());
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before and
// cleanupTestCase after them all. The tests share the lesson clock and the ApiWrapper instance, so
// each test whose window depends on the user logs in for itself.
class AccessibleControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        AccessibleButtons::install();
        LessonClock::setNowForTesting(kNow);
    }
    void cleanupTestCase() { LessonClock::setNowForTesting(QDateTime()); }

    // Qt Test builds the whole table before the first row runs, so a row holds a function that
    // makes its window, not the window: a widget made here would come before its row's login.
    void namedAndActionable_data() {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<WindowMaker>("make");
        // Home pages.
        QTest::newRow("lesson row, teacher, joinable") << "1" << WindowMaker([] { return lessonGroup(-60); });
        QTest::newRow("lesson row, student, later") << "2" << WindowMaker([] { return lessonGroup(7200); });
        QTest::newRow("home title bar") << "1" << WindowMaker([] { return new MainRoomTitleBar; });
        QTest::newRow("home page, teacher") << "1" << WindowMaker([] { return new MainRoomWidget; });
        QTest::newRow("home page, student") << "2" << WindowMaker([] { return new MainRoomWidget; });
        // The classroom's bars and title bar.
        QTest::newRow("classroom title bar") << "1" << WindowMaker([] { return new TitleBar; });
        QTest::newRow("control bar") << "1" << WindowMaker([] { return new CtrToolbar; });
        QTest::newRow("media bar, teacher") << "1" << WindowMaker([] { return new MediaToolBar; });
        QTest::newRow("media bar, student") << "2" << WindowMaker([] { return new MediaToolBar; });
        QTest::newRow("classroom title bar, student") << "2" << WindowMaker([] { return new TitleBar; });
        QTest::newRow("microphone and speaker") << "1" << WindowMaker([] { return new MicSpeakerWidget; });
        QTest::newRow("recorder bar") << "1" << WindowMaker([] { return new RecorderBar; });
        QTest::newRow("drawing palette") << "1" << WindowMaker([] { return new COvToolBarFloatDlg; });
        QTest::newRow("screen share bar") << "1" << WindowMaker([] { return new ScreenBar; });
        QTest::newRow("open documents") << "1" << WindowMaker([] { return new CurrentMediaWidget; });
        QTest::newRow("chat") << "1" << WindowMaker([] { return new COvChatMainWidget; });
        QTest::newRow("student's face") << "2" << WindowMaker([] { return new StuFaceWidget; });
        // Page 2 of 3, with a page on either side. On the last page the next arrow is disabled,
        // and the walk passes over disabled controls, so its name and action would go unchecked.
        QTest::newRow("page strip") << "1" << WindowMaker([] {
            auto* strip = new COvPPTMainWidget;
            strip->setPageNumber(3);
            strip->setCurrentIndex(2);
            return strip;
        });
        // Dialogs.
        QTest::newRow("courseware dialog") << "1" << WindowMaker([] { return new CourseFileDialog(nullptr, false); });
        QTest::newRow("confirm dialog") << "1" << WindowMaker([] { return new ConfirmDialog; });
        QTest::newRow("message box") << "1" << WindowMaker([] { return new JtcMessageBox; });
        QTest::newRow("evaluation") << "1" << WindowMaker([] { return new JtcEvaluateDialog; });
        QTest::newRow("evaluation prompt") << "1" << WindowMaker([] { return new JtcEvaTipDialog; });
    }
    void namedAndActionable() {
        QFETCH(QString, userType);
        QFETCH(WindowMaker, make);
        // The instance outlives a row, so each row logs in with its own user type, and does so
        // before make() builds the window.
        logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", userType}, {"user_session", "s"}});
        std::unique_ptr<QWidget> window(make());
        // The larger of the two in each dimension: a hint of 300x400 gives 1280x400.
        window->resize(window->sizeHint().expandedTo(QSize(1280, 200)));
        // The walk skips invisible nodes with everything below them; a window never shown would
        // yield an empty list and pass unexamined.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QStringList unusable = AccessibleControls::unusable(window.get());
        QVERIFY2(unusable.isEmpty(), qPrintable(unusable.join('\n')));
    }

    // The lesson row's join button is in the tree under its row and joins by its action.
    void lessonRowJoinsByAction() {
        logInForTests(*ApiWrapper::instance(), QJsonObject{{"user_type", "1"}, {"user_session", "s"}});
        std::unique_ptr<QWidget> group(lessonGroup(-60));
        group->resize(1280, 200);
        group->show();
        QVERIFY(QTest::qWaitForWindowExposed(group.get()));
        auto* row = group->findChild<COvCourseItem*>();
        // The spy records only what is emitted after it is made, so it comes before the press.
        QSignalSpy joined(row, &COvCourseItem::beginClass);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(group->findChild<QListWidget*>());
        QCOMPARE(list->childCount(), 1);
        QAccessibleInterface* item = list->child(0);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QVERIFY2(item->text(QAccessible::Name).contains("Fractions"), qPrintable(item->text(QAccessible::Name)));
        // Searched from the row's item, not from the list, so a match proves that the button hangs
        // under its row. The name comes from the button itself, which keeps the test free of its
        // wording.
        QAccessibleInterface* join =
            findNode(item, row->findChild<QPushButton*>("btnJoin")->text(), QAccessible::Button);
        QVERIFY(join);
        press(join);
        // The wait runs the event loop, so the signal may also arrive after doAction has returned.
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, kWaitMs);
    }

    // The page strip's arrows are buttons to a reader, and two presses in a row turn two pages.
    void pageButtonsTurnPages() {
        COvPPTMainWidget strip;
        strip.setPageNumber(3);
        strip.setCurrentIndex(1);
        // Stands in for the strip's user: the page asked for becomes the current one. Connected
        // before the spy, so it runs first, and the strip has already moved when the spy's count
        // goes up.
        connect(&strip, &COvPPTMainWidget::goPage, &strip, &COvPPTMainWidget::setCurrentIndex);
        QSignalSpy asked(&strip, &COvPPTMainWidget::goPage);
        strip.resize(800, 110);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&strip);
        QAccessibleInterface* next = findNode(root, "Next page", QAccessible::Button);
        QVERIFY2(next, "the next-page arrow is no button");
        // A checkable button would be read out as a toggle with a state, not as a plain button.
        QVERIFY(!next->state().checkable);
        press(next);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, kWaitMs);
        // The same interface is pressed again without a new search, so it has to stay usable
        // across a page turn.
        press(next);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 2, kWaitMs);
        // From page 1 the presses ask for 2, then 3. That is the last of three pages, so the next
        // arrow must now be disabled; going back from there asks for 2.
        QCOMPARE(asked.at(0).at(0).toInt(), 2);
        QCOMPARE(asked.at(1).at(0).toInt(), 3);
        QVERIFY(next->state().disabled);
        QAccessibleInterface* previous = findNode(root, "Previous page", QAccessible::Button);
        QVERIFY(previous);
        press(previous);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 3, kWaitMs);
        QCOMPARE(asked.at(2).at(0).toInt(), 2);
    }
};

ZV_QTEST_MAIN(AccessibleControlsTest)
#include "tst_accessiblecontrols.moc"
