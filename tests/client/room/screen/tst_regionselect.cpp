// The region-select dialog on a real X display: its geometry's hit tests, moves and placement
// thresholds, selection by mouse, moves by mouse and arrow keys against the screen's edges, Escape, the
// double-click that copies the bright selection, and its confirm strip and desktop tile.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "room/screen/screenimg.h"
#include "room/screen/screenjudge.h"
#include "room/screen/zvdesktopitem.h"
#include "room/screen/zvtoolbutton.h"

namespace {

// The last column and row of a 1280 by 1024 screen, counted from 0. The dialog tests need a
// display of just this size, which escapeBeforeSelection checks through the dialog's own size.
constexpr int kMaxX = 1279;
constexpr int kMaxY = 1023;

// Builds the geometry without a dialog. The corners go in as QRect's inclusive ones, so
// QPoint(300, 200) as bottom right is a point on the selection's border and not one past it.
// Without a mouse argument the pointer counts as being at (0, 0).
screenjudge judgeOver(const QRect& rect, QPoint mouse = {}) {
    screenjudge judge(kMaxX, kMaxY, mouse);
    judge.setstartPoint(rect.topLeft());
    judge.setendPoint(rect.bottomRight());
    return judge;
}

// A mouse event with the buttons held, as the window system sends it.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held) {
    // The handlers may read the local or the global position, so both are given and must agree.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    // Delivery is synchronous: the widget has handled the event when this returns, so callers can
    // compare the selection straight away without waiting.
    QApplication::sendEvent(widget, &event);
}

// A press, one move with the button held and the release.
void drag(QWidget* widget, QPoint from, QPoint to) {
    // Qt's convention for the two button arguments: a press already counts its button as held, a
    // move names no button of its own, and a release no longer lists the button it lets go.
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A window of one colour, shown once the X server has its pixels.
bool showPlain(QWidget* window, const QColor& colour, const QRect& geometry) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(geometry);
    window->show();
    // Being exposed does not yet mean that the colour can be read back from the screen, so the
    // wait below polls the real pixel too.
    if (!QTest::qWaitForWindowExposed(window)) return false;
    const QPoint centre = geometry.center();
    return QTest::qWaitFor(
        [&] {
            // Window 0 stands for the whole screen, so this reads what is displayed at the
            // window's centre, including anything lying over it, and not what the widget would
            // paint.
            const QImage pixel = window->screen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
            return !pixel.isNull() && pixel.pixelColor(0, 0) == colour;
        },
        30000);
}

// The corners are in the dialog's coordinates, the same ones the mouse events use.
QRect selectionOf(const screenImg& dialog) { return dialog.geometryJudge().getdrawRect(); }

// Each test keeps its dialogs and windows on its own stack, so they are gone before the next test
// puts up a dialog that covers the screen.
class TestRegionSelect : public QObject {
    Q_OBJECT

private slots:
    void dragCodes_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("code");
        QTest::newRow("right edge") << QPoint(300, 150) << 0;
        QTest::newRow("left edge") << QPoint(100, 150) << 1;
        QTest::newRow("bottom edge") << QPoint(200, 200) << 2;
        QTest::newRow("top edge") << QPoint(200, 100) << 3;
        // A corner lies on two edges at once, and the corner's code wins: (300, 200) is on the
        // right edge (0) and the bottom edge (2), yet gives 4.
        QTest::newRow("south-east") << QPoint(300, 200) << 4;
        QTest::newRow("north-east") << QPoint(300, 100) << 5;
        QTest::newRow("south-west") << QPoint(100, 200) << 6;
        QTest::newRow("north-west") << QPoint(100, 100) << 7;
        // The corner match is exact: one pixel below the north-east corner is plain right edge
        // again.
        QTest::newRow("right edge next to a corner") << QPoint(300, 101) << 0;
    }
    void dragCodes() {
        QFETCH(QPoint, point);
        QFETCH(int, code);
        // Given from the bottom-right: the rectangle is normalised.
        screenjudge judge(kMaxX, kMaxY, {});
        judge.setstartPoint({300, 200});
        judge.setendPoint({100, 100});
        QCOMPARE(judge.getdrawRect(), QRect(QPoint(100, 100), QPoint(300, 200)));
        // Width and height are differences of the corners, 300 - 100 = 200, one less than
        // QRect::width() gives for the same inclusive corners.
        QCOMPARE(judge.getdrawWidth(), 200);
        QCOMPARE(judge.getdrawHeight(), 100);
        // The border and the inside exclude each other, so a press is either a resize or a move.
        QVERIFY(judge.isIndragLine(point));
        QVERIFY(!judge.isIndrawArea(point));
        QCOMPARE(judge.getdragJudge(point), code);
    }

    void insideAndOutside() {
        const screenjudge judge = judgeOver(QRect(QPoint(100, 100), QPoint(300, 200)));
        // The inside starts one pixel in from the border, and one pixel outside the border is
        // neither line nor area.
        QVERIFY(judge.isIndrawArea({101, 101}));
        QVERIFY(!judge.isIndragLine({101, 101}));
        QVERIFY(!judge.isIndrawArea({301, 150}));
        QVERIFY(!judge.isIndragLine({301, 150}));
        // The handle of a side sits at its middle: north is x = (100 + 300) / 2 = 200 on the top
        // row.
        QCOMPARE(judge.getNorthPoint(), QPoint(200, 100));
        QCOMPARE(judge.getWestPoint(), QPoint(100, 150));
        QCOMPARE(judge.getEastSouthPoint(), QPoint(300, 200));
        // With no points set the rectangle is QRect's null rectangle, whose right and bottom are
        // -1.
        QCOMPARE(screenjudge().getdrawRect(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    }

    void moves_data() {
        QTest::addColumn<QRect>("from");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("to");
        const QRect r(QPoint(10, 10), QPoint(110, 60));
        QTest::newRow("inside") << r << QPoint(5, 7) << QRect(QPoint(15, 17), QPoint(115, 67));
        // Only the side that meets the screen's edge is held: left would be 10 - 20 = -10 and
        // becomes 0, while right stays at 110 and does not follow to 90. The width grows from 100
        // to 110.
        QTest::newRow("past the left edge stretches") << r << QPoint(-20, 0) << QRect(QPoint(0, 10), QPoint(110, 60));
        QTest::newRow("past the top edge stretches") << r << QPoint(0, -20) << QRect(QPoint(10, 0), QPoint(110, 60));
        // The mirror case: right would be 110 + 1200 = 1310 and stops at 1279, with left staying
        // at 10.
        QTest::newRow("past the right edge") << r << QPoint(1200, 0) << QRect(QPoint(10, 10), QPoint(kMaxX, 60));
        QTest::newRow("past the bottom edge") << r << QPoint(0, 1000) << QRect(QPoint(10, 10), QPoint(110, kMaxY));
    }
    void moves() {
        QFETCH(QRect, from);
        QFETCH(QPoint, delta);
        QFETCH(QRect, to);
        screenjudge judge = judgeOver(from);
        judge.Move(delta);
        QCOMPARE(judge.getdrawRect(), to);
        // The stored width must follow the stretched rectangle, not keep the value from before the
        // move.
        QCOMPARE(judge.getdrawWidth(), to.right() - to.left());
    }

    void thresholds_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("mouse");
        QTest::addColumn<int>("info");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("zoom");
        // The mouse limits are 150 pixels from the last column and row, here 1129 and 873. The
        // rows put the pointer just before, on and just past them.
        const int x = kMaxX - 150;
        const int y = kMaxY - 150;
        auto rect = [](int top, int bottom) { return QRect(QPoint(100, top), QPoint(200, bottom)); };
        // Three independent answers share each row. Info turns from 1 to 0 between top 31 and 30.
        // Button is 2 while the bottom is at most 983; at 984 it depends on the top, 3 for 30 and
        // 8 for 29. Zoom is 0 before both mouse limits and 3 past both.
        QTest::newRow("top 31, room below") << rect(31, kMaxY - 40) << QPoint(x - 1, y - 1) << 1 << 2 << 0;
        QTest::newRow("top 30") << rect(30, kMaxY - 40) << QPoint(x - 1, y) << 0 << 2 << 1;
        QTest::newRow("top 30, no room below") << rect(30, kMaxY - 39) << QPoint(x + 1, y + 1) << 0 << 3 << 3;
        // On one mouse limit and past the other gives 2; this row and the next try it both ways
        // round.
        QTest::newRow("top 29, no room below") << rect(29, kMaxY - 39) << QPoint(x, y + 1) << 0 << 8 << 2;
        QTest::newRow("top 29, room below") << rect(29, kMaxY - 40) << QPoint(x + 1, y) << 0 << 2 << 2;
    }
    void thresholds() {
        QFETCH(QRect, rect);
        QFETCH(QPoint, mouse);
        QFETCH(int, info);
        QFETCH(int, button);
        QFETCH(int, zoom);
        const screenjudge judge = judgeOver(rect, mouse);
        QCOMPARE(judge.getinfoJudge(), info);
        QCOMPARE(judge.getbuttonJudge(), button);
        QCOMPARE(judge.getzoomJudge(), zoom);
    }

    void escapeBeforeSelection() {
        screenImg dialog;
        // No test calls show(): constructing the dialog is enough to put it on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(1280, 1024));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Rejected is 0, which is also a fresh dialog's result, so it is the hiding that shows the
        // key was taken.
        QVERIFY(dialog.isHidden());
    }

    // The picture is the screen darkened to 60 %; the selection shows it bright.
    void darkenedScreen() {
        QWidget red;
        // The window has to be displayed before the dialog is constructed, since the dialog covers
        // the whole screen and its picture must contain the colour.
        QVERIFY(showPlain(&red, QColor(200, 40, 100), QRect(0, 0, 400, 400)));
        screenImg dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // 60 % of (200, 40, 100) is (120, 24, 60). The colour text below still reports the
        // undarkened value.
        QCOMPARE(dialog.darkImage().pixelColor(200, 200), QColor(120, 24, 60));
        QCOMPARE(dialog.colourText({200, 200}), QString("RGB(200,40,100)"));
    }

    void selectMoveAndNudge() {
        screenImg dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        drag(&dialog, {50, 40}, {250, 140});
        QVERIFY(dialog.selectionMade());
        QCOMPARE(selectionOf(dialog), QRect(QPoint(50, 40), QPoint(250, 140)));
        QVERIFY(dialog.confirmStrip()->isVisible());
        // The strip is 176 wide and ends at the selection's right side, two pixels under its
        // bottom: 250 - 176 = 74 and 140 + 2 = 142.
        QCOMPARE(dialog.confirmStrip()->pos(), QPoint(250 - 176, 142));

        // A press on the right edge drags it.
        drag(&dialog, {250, 90}, {300, 95});
        // The pointer also went down by 5, but an edge drag changes only its own side.
        QCOMPARE(selectionOf(dialog), QRect(QPoint(50, 40), QPoint(300, 140)));
        // A corner drag.
        drag(&dialog, {300, 140}, {320, 150});
        QCOMPARE(selectionOf(dialog), QRect(QPoint(50, 40), QPoint(320, 150)));

        // Moved against the left edge it stretches to 0; the left arrow then does nothing.
        drag(&dialog, {150, 90}, {50, 90});
        QCOMPARE(selectionOf(dialog), QRect(QPoint(0, 40), QPoint(320, 150)));
        QTest::keyClick(&dialog, Qt::Key_Left);
        QCOMPARE(selectionOf(dialog), QRect(QPoint(0, 40), QPoint(320, 150)));
        QTest::keyClick(&dialog, Qt::Key_Right);
        QTest::keyClick(&dialog, Qt::Key_Down);
        // Each arrow press moves the whole selection by one pixel, so both corners shift and the
        // size stays.
        QCOMPARE(selectionOf(dialog), QRect(QPoint(1, 41), QPoint(321, 151)));
        QTest::keyClick(&dialog, Qt::Key_Up);
        QCOMPARE(selectionOf(dialog), QRect(QPoint(1, 40), QPoint(321, 150)));

        // Against the right edge its right side stops at the last column.
        drag(&dialog, {100, 90}, {2000, 90});
        QCOMPARE(selectionOf(dialog), QRect(QPoint(1, 40), QPoint(kMaxX, 150)));
        QTest::keyClick(&dialog, Qt::Key_Right);
        QCOMPARE(selectionOf(dialog), QRect(QPoint(1, 40), QPoint(kMaxX, 150)));
        QTest::keyClick(&dialog, Qt::Key_Left);
        // The arrow moves both sides, so the selection leaves the right edge: 1 becomes 0 and 1279
        // becomes 1278.
        QCOMPARE(selectionOf(dialog), QRect(QPoint(0, 40), QPoint(kMaxX - 1, 150)));
        QVERIFY(dialog.isVisible());
    }

    void doubleClickCopiesTheBrightSelection() {
        QWidget blue;
        QVERIFY(showPlain(&blue, QColor(30, 90, 220), QRect(100, 100, 300, 300)));
        screenImg dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        drag(&dialog, {120, 130}, {220, 190});
        // The double-click has to fall inside the selection, which lies wholly within the blue
        // window.
        sendMouse(&dialog, QEvent::MouseButtonDblClick, {150, 150}, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QImage copied = QApplication::clipboard()->image();
        // The copy includes both border lines: 220 - 120 + 1 = 101 by 190 - 130 + 1 = 61. A copy
        // of the darkened picture would have the right size but show (18, 54, 132).
        QCOMPARE(copied.size(), QSize(101, 61));
        for (const QPoint& p : {QPoint(0, 0), QPoint(50, 30), QPoint(100, 60)})
            QCOMPARE(copied.pixelColor(p), QColor(30, 90, 220));
    }

    void confirmStripAnswers() {
        screenImg dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Bottom 1000 is below the 983 limit and top 10 is under 30, the case with button code 8
        // in the thresholds test.
        drag(&dialog, {300, 10}, {500, 1000});
        // No room below nor above: inside the top-right corner.
        QCOMPARE(dialog.confirmStrip()->pos(), QPoint(500 - 176, 12));
        ZvToolButton* strip = dialog.confirmStrip();
        QCOMPARE(strip->size(), QSize(176, 32));
        QCOMPARE(strip->cancelButton()->objectName(), QString("captureShareCancel"));
        QCOMPARE(strip->shareButton()->objectName(), QString("captureShareButton"));
        QTest::mouseClick(strip->shareButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The first dialog has already ended with its answer, so cancelling needs a new one.
        screenImg second;
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        drag(&second, {300, 300}, {500, 400});
        QTest::mouseClick(second.confirmStrip()->cancelButton(), Qt::LeftButton);
        QCOMPARE(second.result(), int(QDialog::Rejected));
    }

    void desktopTile() {
        ZvDesktopItem item;
        QLabel* title = item.titleLabel();
        QCOMPARE(title->objectName(), QString("desktopLabel"));
        QCOMPARE(title->width(), 274 - 10);
        const QString longTitle = QString("A window with a long title ").repeated(10);
        item.setTitleText(longTitle);
        // The text is cut to the label's width and ends in an ellipsis character, while the tool
        // tip keeps the full title.
        QVERIFY(title->text().endsWith(QChar(0x2026)));
        QVERIFY(title->text().size() < longTitle.size());
        QCOMPARE(title->toolTip(), longTitle);
        item.setTitleText("Desktop 1");
        QCOMPARE(title->text(), QString("Desktop 1"));

        const QSize black = item.pictureLabel()->pixmap()->size();
        QCOMPARE(black, QSize(140, 88));
        item.setPixmap(QPixmap());
        QCOMPARE(item.pictureLabel()->pixmap()->size(), black);
        QPixmap shot(32, 20);
        shot.fill(Qt::red);
        item.setPixmap(shot);
        // A picture smaller than the tile's area keeps its own size and is not scaled up.
        QCOMPARE(item.pictureLabel()->pixmap()->size(), QSize(32, 20));
    }
};

}  // namespace

ZV_QTEST_MAIN(TestRegionSelect)
#include "tst_regionselect.moc"
