// The classroom's view-switch and media tool bars with their hover labels, and the open-page list
// with its rows and current-page label: real widgets offscreen, the role taken from the web API
// client's log-in record.
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "room/ppt/currentmediawidget.h"
#include "room/ppt/pptlist.h"
#include "room/ppt/pptname.h"
#include "room/toolbar/CtrToolbar.h"
#include "room/toolbar/ctrtoolbartooltip.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/toolbar/mediatoolbartooltip.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

namespace {

// The role strings logInAsRole takes. A test that needs the student's view logs in with kStudent
// before it builds the widget, or, for a text looked up on hover, before it sends the event.
const QString kTeacher = "1";
const QString kStudent = "2";

// Enter or Leave as the platform sends it to a button under the pointer; true when consumed.
bool hover(QWidget* button, QEvent::Type type) {
    QEvent event(type);
    // sendEvent delivers at once and not through the event queue, so a caller may check the tip on
    // its very next line.
    return QApplication::sendEvent(button, &event);
}

// Counts the events that get past the filters installed before it.
class EventRecorder : public QObject {
public:
    // Types are kept instead of event pointers, because the events sent here live on their
    // sender's stack and are gone once the call returns.
    QList<QEvent::Type> seen;
    bool eventFilter(QObject*, QEvent* event) override {
        seen << event->type();
        // False lets the event go on to the button, so recording changes nothing about its
        // delivery.
        return false;
    }
};

// The widget serves as the page's identity: the list's signals hand the same pointer back, and the
// tests compare it by address.
MediaInfo page(const QString& id, const QString& title, QWidget* widget) {
    MediaInfo info;
    info.setId(id);
    info.setTitle(title);
    info.setWidget(widget);
    return info;
}

QStringList titlesOf(const PptList& list) {
    QStringList titles;
    for (PptName* row : list.rows()) titles << row->getTitle();
    return titles;
}

}  // namespace

class RoomBarsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function and again before each data row, so a case that
    // logs in as a student can't pass that role on to the next one.
    void init() { logInAsRole(kTeacher); }

    // The bars' pictures: single pictures, or strips of three states cut by the style sheets.
    void pictures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const char* name : {"full", "exitfull", "btnmin", "btnclose"})
            QTest::newRow(name) << QString(":/btn/btn/%1.png").arg(name) << QSize(18, 18);
        QTest::newRow("question") << ":/btn/btn/question.png" << QSize(17, 17);
        for (const char* view : {"write", "stuwrite", "chat", "Chat", "media"}) {
            for (const char* state : {"nor", "hover", "click"}) {
                // Keeps a row only when "chat" and "nor" come together or are both absent. "chat"
                // thus gives chat_nor alone, while "write", "stuwrite", "Chat" and "media" give
                // hover and click: nine pictures. The comparison is case-sensitive, so "Chat"
                // counts as a different view from "chat".
                if ((QString(view) == "chat") != (QString(state) == "nor")) continue;
                const QString name = QString("%1_%2").arg(view, state);
                QTest::newRow(qPrintable(name)) << QString(":/btn/btn/%1.png").arg(name) << QSize(70, 30);
            }
        }
        // The width covers three states side by side: 3 * 46 = 138 px by 46 px for a tool, and 27
        // px by 9 px for the close strip below.
        for (const char* tool : {"tool", "Video", "Share", "Srcent", "PPT", "Transfer", "Lock", "flower", "Record"})
            QTest::newRow(tool) << QString(":/btn/btn/icon_%1.png").arg(tool) << QSize(3 * 46, 46);
        QTest::newRow("close") << ":/btn/btn/btn_tool_close.png" << QSize(3 * 9, 9);
        QTest::newRow("arrow down") << ":/btn/btn/arrow_down.png" << QSize(52, 29);
        QTest::newRow("arrow right") << ":/btn/btn/arrow_right.png" << QSize(56, 23);
    }
    void pictures() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // Built before the picture is loaded and kept alive during the check; nothing is called on
        // it. A path that can't be loaded gives a null pixmap of size 0x0, which fails the
        // comparison.
        CtrToolbar registersTheResources;
        QCOMPARE(QPixmap(path).size(), size);
    }

    void viewBarIsExclusiveAndReportsOnlyClicks() {
        CtrToolbar bar;
        QSignalSpy clicked(&bar, &CtrToolbar::onDealBtnClicked);
        bar.button(CtrToolbar::BTN_WRITE)->click();
        // A second click on the button that is already checked must still report, so the signal
        // follows clicks and not changes of state.
        bar.button(CtrToolbar::BTN_WRITE)->click();
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(1).at(0).toInt(), 1);
        QVERIFY(bar.button(CtrToolbar::BTN_WRITE)->isChecked());
        // Checking a button from code moves the exclusive check away from BTN_WRITE but must leave
        // the count of reports at 2.
        bar.button(CtrToolbar::BTN_MEDIA)->setChecked(true);
        QCOMPARE(clicked.count(), 2);
        QVERIFY(!bar.button(CtrToolbar::BTN_WRITE)->isChecked());
        // Four buttons of 70 px in a row make 280 px; the valid ids are 0 to 3, so id 4 below gets
        // a null pointer.
        QCOMPARE(bar.size(), QSize(280, 30));
        QVERIFY(!bar.button(static_cast<CtrToolbar::ENUM_TOOLBAR_CTL>(4)));
    }

    // The tip over button k, moving from button to button; the multimedia hover signal after it shows.
    void viewBarTipFollowsThePointer() {
        CtrToolbar bar;
        bar.move(200, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QPointer<CtrToolbarToolTip> tip = bar.toolTip();
        QVERIFY(tip->isWindow());
        QCOMPARE(tip->size(), QSize(52, 29));
        bool tipShownAtHover = false;
        // Notes whether the tip was already up at the moment of the signal. The flag starts false,
        // so the check after the loop also fails if the signal never comes.
        connect(&bar, &CtrToolbar::sig_mouseHoverMeida, this, [&] { tipShownAtHover = tip->isVisible(); });
        QAbstractButton* first = bar.button(CtrToolbar::BTN_PPT);
        const QPoint row = first->mapToGlobal(first->pos());
        const QStringList texts = {"讲台", "课桌", "互动", "多媒体"};
        for (int k = 0; k < 4; ++k) {
            QAbstractButton* button = bar.button(static_cast<CtrToolbar::ENUM_TOOLBAR_CTL>(k));
            QVERIFY(hover(button, QEvent::Enter));
            QVERIFY(tip->isVisible());
            // The buttons stand 70 px apart, and 9 px centres the 52 px tip over one: (70 - 52) /
            // 2. For k = 3 the tip starts 219 px right of the first. Being 29 px high, it ends 1
            // px above the row.
            QCOMPARE(tip->pos(), row + QPoint(70 * k + 9, -30));
            QCOMPARE(tip->toolTipContent(), texts[k]);
            QVERIFY(hover(button, QEvent::Leave));
            QVERIFY(!tip->isVisible());
        }
        QVERIFY(tipShownAtHover);
    }

    // Enter and Leave stop at the bar's filter; other events go on to the buttons.
    void buttonsNeverSeeEnterOrLeave() {
        CtrToolbar viewBar;
        MediaToolBar mediaBar;
        const QList<QPair<QWidget*, QAbstractButton*>> watched = {{&viewBar, viewBar.button(CtrToolbar::BTN_CHAT)},
                                                                  {&mediaBar, mediaBar.button(MediaToolBar::BTN_PPT)}};
        for (const auto& [bar, button] : watched) {
            EventRecorder recorder;
            // The bar's filter is asked first, as in the product, with the recorder behind it.
            button->removeEventFilter(bar);
            // Qt asks the filter installed last first. The recorder therefore has to go in before
            // the bar's filter is put back; the other way round it would see Enter and Leave
            // before the bar could stop them.
            button->installEventFilter(&recorder);
            button->installEventFilter(bar);
            hover(button, QEvent::Enter);
            hover(button, QEvent::Leave);
            // The control event: it has to arrive, so an empty record can't pass merely because
            // the recorder was never asked.
            QEvent other(QEvent::User);
            QApplication::sendEvent(button, &other);
            QCOMPARE(recorder.seen, QList<QEvent::Type>{QEvent::User});
            button->removeEventFilter(&recorder);
        }
    }

    void mediaBarByRole_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QList<int>>("shown");
        // The expected ids of the buttons not hidden. Id 8 is in neither list although the loop
        // visits it, so that button must be hidden for both roles.
        QTest::addColumn<QSize>("size");
        QTest::newRow("student") << kStudent << QList<int>{0, 3, 5} << QSize(46, 196);
        QTest::newRow("teacher") << kTeacher << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << QSize(46, 380);
    }
    void mediaBarByRole() {
        QFETCH(QString, role);
        QFETCH(QList<int>, shown);
        QFETCH(QSize, size);
        // The log-in comes before the bar is built, as its size and buttons are checked straight
        // after construction.
        logInAsRole(role);
        MediaToolBar bar;
        QCOMPARE(bar.size(), size);
        QList<int> visible;
        for (int id = 0; id <= 8; ++id) {
            // isHidden() and not isVisible(): the bar itself is never shown, so isVisible() would
            // be false for every button.
            if (!bar.button(static_cast<MediaToolBar::ENUM_MEDIA_HORIZONTALLY>(id))->isHidden()) visible << id;
        }
        QCOMPARE(visible, shown);
        QVERIFY(bar.findChild<QWidget*>("btnClose")->isHidden());
    }

    void mediaBarClicksAndChecks() {
        MediaToolBar bar;
        QSignalSpy clicked(&bar, &MediaToolBar::onDealMediaBtnClicked);
        QList<int> checked;
        for (int id = 0; id <= 8; ++id) {
            QAbstractButton* button = bar.button(static_cast<MediaToolBar::ENUM_MEDIA_HORIZONTALLY>(id));
            // click() works on a hidden button as long as it is enabled, so the loop covers id 8
            // as well.
            button->click();
            // Once per press, the checkable lock too (it reports its change of state, not the click).
            QCOMPARE(clicked.count(), id + 1);
            QCOMPARE(clicked.last().at(0).toInt(), id);
            if (button->isChecked()) checked << id;
        }
        // Of the nine buttons only id 6 keeps a check after its click; the next click on the lock
        // takes the check off again.
        QCOMPARE(checked, QList<int>{6});
        bar.button(MediaToolBar::BTN_LOCK)->click();
        QVERIFY(!bar.button(MediaToolBar::BTN_LOCK)->isChecked());
        // A state the classroom shows is not a press.
        const int presses = clicked.count();
        bar.setChecked(MediaToolBar::BTN_LOCK, true);
        QVERIFY(bar.button(MediaToolBar::BTN_LOCK)->isChecked());
        QCOMPARE(clicked.count(), presses);
    }

    void mediaBarIdsOutsideTheRange() {
        MediaToolBar bar;
        // The nearest values on either side of the valid ids 0 to 8. The lookup must give null,
        // and the call to disable must touch no button, which the loop below checks through the
        // enabled state and the "x" tool tip.
        for (int id : {-1, 9}) {
            const auto outside = static_cast<MediaToolBar::ENUM_MEDIA_HORIZONTALLY>(id);
            QVERIFY(!bar.button(outside));
            bar.setToolBtnEnable(outside, false, "x");
        }
        for (QAbstractButton* button : bar.findChildren<QAbstractButton*>()) {
            QVERIFY(button->isEnabled());
            QVERIFY(button->toolTip().isEmpty());
        }
        // The counterpart with a valid id, showing that the same call does reach its button and
        // can be undone.
        bar.setToolBtnEnable(MediaToolBar::BTN_SHARE, false, "");
        QVERIFY(!bar.button(MediaToolBar::BTN_SHARE)->isEnabled());
        bar.setToolBtnEnable(MediaToolBar::BTN_SHARE, true, "");
        QVERIFY(bar.button(MediaToolBar::BTN_SHARE)->isEnabled());
    }

    // Left of the bar, 11 px below the button's top; id 3's text by the role at hover time; the tip
    // goes with its bar.
    void mediaBarTip() {
        // On the heap so that the test can delete the bar while the QPointer to its tip is still
        // watching.
        auto* bar = new MediaToolBar;
        bar->move(500, 100);
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QPointer<MediaToolBarToolTip> tip = bar->toolTip();
        QCOMPARE(tip->size(), QSize(56, 23));
        QAbstractButton* screenshot = bar->button(MediaToolBar::BTN_SCREENSHOT);
        QVERIFY(hover(screenshot, QEvent::Enter));
        // The offset of -56 is the tip's width, which puts its right edge against the bar.
        QCOMPARE(tip->pos(), bar->mapToGlobal(screenshot->pos()) + QPoint(-56, 23));
        // QRect::right() is left + width - 1, hence the + 1 to get the edge itself.
        QCOMPARE(tip->geometry().right() + 1, bar->geometry().left());
        // The 23 above is taken from the button's position in its parent but mapped through the
        // bar; this line measures from the button's real top. Both hold only if that parent lies
        // 23 - 11 = 12 px below the bar's top.
        QCOMPARE(tip->y(), screenshot->mapToGlobal(QPoint(0, 0)).y() + 11);
        QCOMPARE(tip->toolTipContent(), QString("截屏"));
        QVERIFY(hover(screenshot, QEvent::Leave));
        QVERIFY(!tip->isVisible());
        // The role changes while the bar exists, so a text fixed at construction would fail here.
        logInAsRole(kStudent);
        hover(screenshot, QEvent::Enter);
        QCOMPARE(tip->toolTipContent(), QString("速记"));
        delete bar;
        // Retried and not checked once, so the tip may also go through a later pass of the event
        // loop.
        QTRY_VERIFY(tip.isNull());
    }

    void pageListHeightsAndOrder() {
        PptList list;
        QWidget a, b, c;
        QSignalSpy placed(&list, &PptList::sig_setPos);
        // The height is 20 px plus 26 px for each row: 20 when empty, 46 for one row, 72 for two
        // and 98 for three.
        QCOMPARE(list.height(), 20);
        list.setData({});
        QCOMPARE(list.height(), 20);
        // Each setData reports a placement, even one with no pages, which is why the three calls
        // end at a count of 3.
        QCOMPARE(placed.count(), 1);
        QVERIFY(list.rows().isEmpty());
        list.setData({page("d2", "Doc 2", &c), page("d1", "Doc 1", &b), page("whiteBoard", "White Board", &a)});
        QCOMPARE(list.height(), 98);
        QCOMPARE(titlesOf(list), (QStringList{"Doc 2", "Doc 1", "White Board"}));
        // New data replaces the rows and adds nothing to the old ones; the order stays the one
        // given.
        list.setData({page("d1", "Doc 1", &b), page("whiteBoard", "White Board", &a)});
        QCOMPARE(list.height(), 72);
        QCOMPARE(titlesOf(list), (QStringList{"Doc 1", "White Board"}));
        QCOMPARE(placed.count(), 3);
    }

    void rowClickAndClose() {
        PptList list;
        QWidget board, doc;
        list.setData({page("d1", "Doc 1", &doc), page("whiteBoard", "White Board", &board)});
        QSignalSpy shown(&list, &PptList::sig_showPPt);
        QTest::mouseClick(list.rows().at(0), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).value<QWidget*>(), &doc);
        QCOMPARE(shown.at(0).at(1).toString(), QString("d1"));
        QCOMPARE(shown.at(0).at(2).toString(), QString("Doc 1"));

        // The row is out and the height down before either signal; the row goes after its click.
        QPointer<PptName> row = list.rows().at(0);
        QStringList heard;
        // Row count and height are read inside the handler, so the string holds the list's state
        // at the moment of the signal and not after the click has finished.
        connect(&list, &PptList::sig_RemoveData, this, [&](QWidget* removed) {
            heard << QString("removed %1 rows %2 height %3")
                         .arg(removed == &doc)
                         .arg(list.rows().size())
                         .arg(list.height());
        });
        connect(&list, &PptList::sig_setPos, this, [&] { heard << "placed"; });
        row->findChild<QAbstractButton*>("ButtonClose")->click();
        QCOMPARE(heard, (QStringList{"removed 1 rows 1 height 46", "placed"}));
        // The close click is sent by a button inside this row, so the row must outlive that call;
        // it goes only when the event loop runs.
        QVERIFY(row);
        QTRY_VERIFY(row.isNull());

        QWidget unknown;
        // A widget the list doesn't hold removes no row, sends neither signal and leaves the
        // height alone.
        list.deleteListItem(&unknown);
        QCOMPARE(heard.size(), 2);
        QCOMPARE(list.height(), 46);
    }

    // Which rows and labels offer a close button: never the whiteboard, never for a student.
    void closeButtons_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("closable");
        QTest::newRow("teacher, document") << kTeacher << "Doc 1" << true;
        QTest::newRow("teacher, whiteboard") << kTeacher << "White Board" << false;
        QTest::newRow("student, document") << kStudent << "Doc 1" << false;
        QTest::newRow("student, whiteboard") << kStudent << "White Board" << false;
    }
    void closeButtons() {
        QFETCH(QString, role);
        QFETCH(QString, title);
        QFETCH(bool, closable);
        logInAsRole(role);
        PptName row;
        // The id is "x" in every case, so it is the title that marks the whiteboard here.
        row.setName(title, nullptr, "x");
        QCOMPARE(!row.findChild<QWidget*>("ButtonClose")->isHidden(), closable);
        CurrentMediaWidget label;
        // The label is reused from page to page. Naming it for the whiteboard first shows that a
        // close button hidden for that page comes back for a teacher's document.
        label.setName("White Board", nullptr, "whiteBoard");
        label.setName(title, nullptr, "x");
        QCOMPARE(!label.findChild<QWidget*>("btn_close")->isHidden(), closable);
    }

    void currentPageLabel() {
        CurrentMediaWidget label;
        QCOMPARE(label.size(), QSize(80, 20));
        QWidget doc;
        label.setName("Doc 1", &doc, "d1");
        QCOMPARE(label.findChild<QAbstractButton*>("btn_name")->text(), QString("Doc 1"));
        QSignalSpy name(&label, &CurrentMediaWidget::sig_clickName);
        QSignalSpy close(&label, &CurrentMediaWidget::sig_clickClose);
        label.findChild<QAbstractButton*>("btn_name")->click();
        // A click on the label itself, near the right edge of its 80 px, counts as a click on the
        // name, which makes two with the button's.
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(75, 2));
        label.findChild<QAbstractButton*>("btn_close")->click();
        QCOMPARE(name.count(), 2);
        for (const QVariantList& heard : name) {
            QCOMPARE(heard.at(0).toString(), QString("d1"));
            QCOMPARE(heard.at(1).value<QWidget*>(), &doc);
        }
        QCOMPARE(close.count(), 1);
        // Closing reports the page's title, whereas a click on the name reports its id; both carry
        // the widget second.
        QCOMPARE(close.at(0).at(0).toString(), QString("Doc 1"));
        QCOMPARE(close.at(0).at(1).value<QWidget*>(), &doc);
    }
};

ZV_QTEST_MAIN(RoomBarsTest)
#include "tst_roombars.moc"
