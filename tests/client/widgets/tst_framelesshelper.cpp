#include <QMouseEvent>
#include <QPointer>
#include <QtTest>

#include "clienttestmain.h"
#include "common/fwframelesshelper.h"
#include "common/fwframelesshelper_p.h"

namespace {

// A window that takes its own mouse presses, as the client's dialogs do.
class TestWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
};

const QRect kStart(100, 100, 300, 200);
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 100;

// Mouse moves as the window system delivers them: local and screen position, buttons held.
void moveTo(QWidget* w, const QPoint& global, Qt::MouseButtons buttons) {
    const QPoint local = w->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QCoreApplication::processEvents();
}

// The cursor the helper put on the window, or none (for a window, unsetting keeps WA_SetCursor).
bool hasResizeCursor(QWidget* w) {
    switch (w->cursor().shape()) {
        case Qt::SizeFDiagCursor:
        case Qt::SizeBDiagCursor:
        case Qt::SizeHorCursor:
        case Qt::SizeVerCursor:
            return true;
        default:
            return false;
    }
}

void hoverAt(QWidget* w, const QPoint& local) {
    QHoverEvent hover(QEvent::HoverMove, local, local);
    QApplication::sendEvent(w, &hover);
}

// Press at a point of the window, drag by `delta` on screen, release there.
void drag(QWidget* w, const QPoint& localPress, const QPoint& delta) {
    const QPoint global = w->mapToGlobal(localPress);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, localPress);
    moveTo(w, global + delta, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->mapFromGlobal(global + delta));
    QCoreApplication::processEvents();
}

}  // namespace

class TestFramelessHelper : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void zonesOfThePointer_data();
    void zonesOfThePointer();
    void registrationMakesTheWindowFrameless();
    void pressFiveInsideResizesSixInsideMoves();
    void resizeFromEveryEdge_data();
    void resizeFromEveryEdge();
    void cornerDraggedPastTheOtherSideChangesNothing();
    void minimumSizeIsKept();
    void cursorShapesOverTheBand_data();
    void cursorShapesOverTheBand();
    void maximisedWindowShowsNoResizeCursor();
    void switchedOffHelperDoesNothing();
    void borderWidthIgnoresNegativeValues();
    void registeringTwiceAndRemovingUnknownWidgets();
    void removeFromRestoresTheWidget();
    void destroyedWidgetIsForgotten();
    void childWidgetMovesInsideItsParent();
    void rubberBandCarriesTheDragUntilRelease();

private:
    void showWindow();

    TestWindow* m_window = nullptr;
    FwFramelessHelper* m_helper = nullptr;
};

void TestFramelessHelper::init() {
    m_window = new TestWindow;
    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_window->setGeometry(kStart);
    m_helper = new FwFramelessHelper(m_window);
    m_helper->activateOn(m_window);
    showWindow();
}

void TestFramelessHelper::cleanup() {
    delete m_window;  // takes the helper with it
    m_window = nullptr;
    m_helper = nullptr;
}

void TestFramelessHelper::showWindow() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_COMPARE(m_window->geometry(), kStart);
}

void TestFramelessHelper::zonesOfThePointer_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QString>("zones");  // l r t b and corners tl bl tr br, "-" for none

    // Frame (10,20) 100x50: L=10, R=109, T=20, B=69; band 5 and one pixel beyond right/bottom.
    QTest::newRow("inside") << QPoint(50, 40) << "-";
    QTest::newRow("left outer") << QPoint(10, 40) << "l";
    QTest::newRow("left inner") << QPoint(15, 40) << "l";
    QTest::newRow("left just off") << QPoint(16, 40) << "-";
    QTest::newRow("left beyond frame") << QPoint(9, 40) << "-";
    QTest::newRow("right inner") << QPoint(105, 40) << "r";
    QTest::newRow("right just off") << QPoint(104, 40) << "-";
    QTest::newRow("right one beyond") << QPoint(110, 40) << "r";
    QTest::newRow("top") << QPoint(50, 25) << "t";
    QTest::newRow("bottom one beyond") << QPoint(50, 70) << "b";
    QTest::newRow("bottom inner") << QPoint(50, 65) << "b";
    QTest::newRow("top-left") << QPoint(12, 22) << "l t tl";
    QTest::newRow("bottom-right") << QPoint(108, 68) << "r b br";
    QTest::newRow("top-right") << QPoint(108, 22) << "r t tr";
    QTest::newRow("bottom-left") << QPoint(12, 68) << "l b bl";
    // The test ignores the other coordinate.
    QTest::newRow("far above, left band") << QPoint(12, -500) << "l";
}

void TestFramelessHelper::zonesOfThePointer() {
    QFETCH(QPoint, pos);
    QFETCH(QString, zones);

    FwCursorPosCalculator calc;
    calc.recalculate(pos, QRect(10, 20, 100, 50));
    QStringList got;
    if (calc.mIsOnLeftEdge) got << "l";
    if (calc.mIsOnRightEdge) got << "r";
    if (calc.mIsOnTopEdge) got << "t";
    if (calc.mIsOnBottomEdge) got << "b";
    if (calc.mIsOnTopLeftEdge) got << "tl";
    if (calc.mIsOnBottomLeftEdge) got << "bl";
    if (calc.mIsOnTopRightEdge) got << "tr";
    if (calc.mIsOnBottomRightEdge) got << "br";
    QCOMPARE(got.isEmpty() ? QStringLiteral("-") : got.join(' '), zones);
    QCOMPARE(calc.mIsOnEdges, zones != "-");

    calc.reset();
    QVERIFY(!calc.mIsOnEdges && !calc.mIsOnLeftEdge && !calc.mIsOnBottomRightEdge);
}

void TestFramelessHelper::registrationMakesTheWindowFrameless() {
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_window->hasMouseTracking());
    QVERIFY(m_window->testAttribute(Qt::WA_Hover));
    QVERIFY(m_window->isVisible());  // shown again after the flag change
    QVERIFY(m_helper->isWidgetMovable());
    QVERIFY(m_helper->isWidgetResizable());
    QVERIFY(m_helper->isGlobal());
    QVERIFY(!m_helper->isUsingRubberBandOnMove());
    QVERIFY(!m_helper->isUsingRubberBandOnResisze());
    QCOMPARE(m_helper->borderWidth(), 5);

    // A window registered while hidden stays hidden.
    QWidget hidden;
    FwFramelessHelper helper;
    helper.activateOn(&hidden);
    QVERIFY(hidden.isHidden());
}

void TestFramelessHelper::pressFiveInsideResizesSixInsideMoves() {
    // 5 px inside the left side: in the band, the left side goes to the pointer (105 - 20).
    drag(m_window, QPoint(5, 100), QPoint(-20, 7));
    QTRY_COMPARE(m_window->geometry(), QRect(85, 100, 315, 200));

    // 6 px inside: outside the band, the whole window moves.
    drag(m_window, QPoint(6, 100), QPoint(30, 15));
    QTRY_COMPARE(m_window->geometry(), QRect(115, 115, 315, 200));
}

void TestFramelessHelper::resizeFromEveryEdge_data() {
    QTest::addColumn<QPoint>("press");  // local
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QString>("sides");  // the sides that go to the pointer: l r t b

    QTest::newRow("left") << QPoint(3, 100) << QPoint(-10, 30) << "l";
    QTest::newRow("right") << QPoint(298, 100) << QPoint(10, 30) << "r";
    QTest::newRow("top") << QPoint(150, 2) << QPoint(40, -10) << "t";
    QTest::newRow("bottom") << QPoint(150, 198) << QPoint(-40, 10) << "b";
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(-10, -20) << "lt";
    QTest::newRow("bottom-left") << QPoint(2, 198) << QPoint(-10, 20) << "lb";
    QTest::newRow("top-right") << QPoint(298, 2) << QPoint(10, -20) << "rt";
    QTest::newRow("bottom-right") << QPoint(298, 198) << QPoint(10, 20) << "rb";
}

void TestFramelessHelper::resizeFromEveryEdge() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QString, sides);

    // A moved side goes to the pointer's screen position; the other sides stay.
    const QPoint pointer = m_window->mapToGlobal(press) + delta;
    QRect want = kStart;
    if (sides.contains('l')) want.setLeft(pointer.x());
    if (sides.contains('r')) want.setRight(pointer.x());
    if (sides.contains('t')) want.setTop(pointer.y());
    if (sides.contains('b')) want.setBottom(pointer.y());

    drag(m_window, press, delta);
    QTRY_COMPARE(m_window->geometry(), want);
}

void TestFramelessHelper::cornerDraggedPastTheOtherSideChangesNothing() {
    const QPoint pressLocal(1, 1);
    const QPoint pressGlobal = m_window->mapToGlobal(pressLocal);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, pressLocal);

    // Past the right side (and below the bottom): nothing changes.
    moveTo(m_window, QPoint(kStart.right() + 50, kStart.bottom() + 50), Qt::LeftButton);
    QCOMPARE(m_window->geometry(), kStart);

    // Back inside: left and top follow the pointer together.
    moveTo(m_window, pressGlobal + QPoint(-15, -25), Qt::LeftButton);
    QTRY_COMPARE(m_window->geometry(), QRect(QPoint(pressGlobal.x() - 15, pressGlobal.y() - 25), kStart.bottomRight()));
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier,
                        m_window->mapFromGlobal(pressGlobal + QPoint(-15, -25)));
}

void TestFramelessHelper::minimumSizeIsKept() {
    // Shrinking by the left side below the minimum width: the left side stays where it started.
    drag(m_window, QPoint(2, 100), QPoint(150, 0));
    QCOMPARE(m_window->geometry(), kStart);

    // By the right side: the right side stays.
    drag(m_window, QPoint(298, 100), QPoint(-150, 0));
    QCOMPARE(m_window->geometry(), kStart);

    // By the bottom below the minimum height.
    drag(m_window, QPoint(150, 198), QPoint(0, -150));
    QCOMPARE(m_window->geometry(), kStart);

    // One pixel below the minimum is refused, exactly the minimum is allowed.
    const int pointerX = m_window->mapToGlobal(QPoint(2, 0)).x();
    const int leftForMinimum = kStart.right() + 1 - kMinimumWidth;
    drag(m_window, QPoint(2, 100), QPoint(leftForMinimum + 1 - pointerX, 0));
    QCOMPARE(m_window->geometry(), kStart);
    drag(m_window, QPoint(2, 100), QPoint(leftForMinimum - pointerX, 0));
    QTRY_COMPARE(m_window->geometry(), QRect(leftForMinimum, kStart.top(), kMinimumWidth, kStart.height()));
}

void TestFramelessHelper::cursorShapesOverTheBand_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("shape");  // -1: no cursor set

    QTest::newRow("top-left") << QPoint(2, 2) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(297, 197) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left") << QPoint(2, 197) << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right") << QPoint(297, 2) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(3, 100) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(297, 100) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(150, 4) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(150, 197) << int(Qt::SizeVerCursor);
    QTest::newRow("inside") << QPoint(150, 100) << -1;
}

void TestFramelessHelper::cursorShapesOverTheBand() {
    QFETCH(QPoint, pos);
    QFETCH(int, shape);

    moveTo(m_window, m_window->mapToGlobal(pos), Qt::NoButton);
    if (shape < 0) {
        QVERIFY(!hasResizeCursor(m_window));
    } else {
        QCOMPARE(int(m_window->cursor().shape()), shape);
    }

    // Hover moves update the cursor the same way; moving inside clears it; leaving unsets it.
    hoverAt(m_window, QPoint(3, 100));
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);
    hoverAt(m_window, QPoint(150, 100));
    QVERIFY(!hasResizeCursor(m_window));
    hoverAt(m_window, QPoint(150, 197));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_window, &leave);
    QVERIFY(!hasResizeCursor(m_window));
}

void TestFramelessHelper::maximisedWindowShowsNoResizeCursor() {
    moveTo(m_window, m_window->mapToGlobal(QPoint(2, 100)), Qt::NoButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);

    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    // The cursor set before is cleared, and none is set over the edges.
    moveTo(m_window, m_window->mapToGlobal(QPoint(2, 100)), Qt::NoButton);
    QVERIFY(!hasResizeCursor(m_window));
    hoverAt(m_window, QPoint(1, 1));
    QVERIFY(!hasResizeCursor(m_window));

    m_window->showFullScreen();
    QTRY_VERIFY(m_window->isFullScreen());
    moveTo(m_window, m_window->mapToGlobal(QPoint(1, 50)), Qt::NoButton);
    QVERIFY(!hasResizeCursor(m_window));
}

void TestFramelessHelper::switchedOffHelperDoesNothing() {
    m_helper->setWidgetMovable(false);
    m_helper->setWidgetResizable(false);
    drag(m_window, QPoint(150, 100), QPoint(40, 40));
    drag(m_window, QPoint(2, 100), QPoint(-40, 0));
    QCOMPARE(m_window->geometry(), kStart);
    moveTo(m_window, m_window->mapToGlobal(QPoint(2, 100)), Qt::NoButton);
    QVERIFY(!hasResizeCursor(m_window));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);

    // Moving off, resizing on (message box, confirmation): edges resize, the inside does not move.
    m_helper->setWidgetResizable(true);
    drag(m_window, QPoint(150, 100), QPoint(40, 40));
    QCOMPARE(m_window->geometry(), kStart);
    drag(m_window, QPoint(298, 100), QPoint(12, 0));  // right side to 398 + 12
    QTRY_COMPARE(m_window->width(), 311);
}

void TestFramelessHelper::borderWidthIgnoresNegativeValues() {
    m_helper->setBorderWidth(-1);
    QCOMPARE(m_helper->borderWidth(), 5);
    QCOMPARE(FwCursorPosCalculator::mBorderWidth, 5);

    // The band is process-wide: another helper sees the change.
    FwFramelessHelper other;
    m_helper->setBorderWidth(10);
    QCOMPARE(other.borderWidth(), 10);
    drag(m_window, QPoint(9, 100), QPoint(-10, 0));  // inside the wider band: left side to 99
    QTRY_COMPARE(m_window->width(), 301);
    m_helper->setBorderWidth(0);
    QCOMPARE(m_helper->borderWidth(), 0);
    m_helper->setBorderWidth(5);
}

void TestFramelessHelper::registeringTwiceAndRemovingUnknownWidgets() {
    drag(m_window, QPoint(2, 100), QPoint(-10, 0));  // left side to 92
    QTRY_COMPARE(m_window->width(), 308);

    // Registering again keeps the first record (and its saved flags); events are handled once.
    m_helper->activateOn(m_window);
    const QRect before = m_window->geometry();
    drag(m_window, QPoint(150, 100), QPoint(10, 0));
    QTRY_COMPARE(m_window->geometry(), before.translated(10, 0));

    QWidget stranger;
    const Qt::WindowFlags flags = stranger.windowFlags();
    m_helper->removeFrom(&stranger);
    m_helper->removeFrom(nullptr);
    QCOMPARE(stranger.windowFlags(), flags);
}

void TestFramelessHelper::removeFromRestoresTheWidget() {
    auto* window = new TestWindow;
    window->setWindowFlags(Qt::Window);
    window->setGeometry(kStart);
    const Qt::WindowFlags original = window->windowFlags();
    FwFramelessHelper helper;
    helper.activateOn(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);

    helper.removeFrom(window);
    QCOMPARE(window->windowFlags(), original);
    QVERIFY(!window->hasMouseTracking());
    QVERIFY(!window->testAttribute(Qt::WA_Hover));
    QVERIFY(window->isVisible());

    // No longer watched: a drag does not move it.
    const QRect before = window->geometry();
    drag(window, QPoint(150, 100), QPoint(30, 30));
    QCOMPARE(window->geometry(), before);
    delete window;
}

void TestFramelessHelper::destroyedWidgetIsForgotten() {
    // The helper outlives the widget it watches: its destruction must not touch the dead widget.
    auto* helper = new FwFramelessHelper;
    auto* window = new TestWindow;
    helper->activateOn(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    delete window;
    helper->setWidgetMovable(false);
    delete helper;

    // And the usual ownership: helper as the window's child, deleted with it.
    auto* owned = new TestWindow;
    QPointer<FwFramelessHelper> child = new FwFramelessHelper(owned);
    child->activateOn(owned);
    delete owned;
    QVERIFY(child.isNull());
}

void TestFramelessHelper::childWidgetMovesInsideItsParent() {
    auto* child = new TestWindow(m_window);
    child->setGeometry(50, 40, 80, 60);
    child->setMinimumSize(20, 20);
    child->show();
    FwFramelessHelper helper;
    helper.setIsGlobal(false);
    helper.activateOn(child);
    QVERIFY(!helper.isGlobal());
    QVERIFY(child->isVisible());

    drag(child, QPoint(40, 30), QPoint(15, 5));
    QTRY_COMPARE(child->geometry(), QRect(65, 45, 80, 60));

    // Its right edge in parent coordinates.
    drag(child, QPoint(78, 30), QPoint(10, 0));
    QTRY_COMPARE(child->geometry(), QRect(65, 45, 78 + 10 + 1, 60));
    helper.removeFrom(child);
}

void TestFramelessHelper::rubberBandCarriesTheDragUntilRelease() {
    m_helper->useRubberBandOnMove(true);
    QVERIFY(m_helper->isUsingRubberBandOnMove());

    // Moving: the window stays while the band follows, and jumps to the band on release.
    const QPoint press(150, 100);
    const QPoint global = m_window->mapToGlobal(press);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, press);
    moveTo(m_window, global + QPoint(25, 35), Qt::LeftButton);
    QCOMPARE(m_window->geometry(), kStart);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, m_window->mapFromGlobal(global + QPoint(25, 35)));
    QTRY_COMPARE(m_window->geometry(), kStart.translated(25, 35));

    // Resizing with the band: the same, for the right side.
    m_helper->useRubberBandOnMove(false);
    m_helper->useRubberBandOnResize(true);
    const QRect start = m_window->geometry();
    const QPoint edge = m_window->mapToGlobal(QPoint(298, 100));
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(298, 100));
    moveTo(m_window, edge + QPoint(20, 0), Qt::LeftButton);
    QCOMPARE(m_window->geometry(), start);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, m_window->mapFromGlobal(edge + QPoint(20, 0)));
    QTRY_COMPARE(m_window->geometry(), QRect(start.topLeft(), QPoint(edge.x() + 20, start.bottom())));

    // Both off: the band goes, drags act on the window directly again.
    m_helper->useRubberBandOnResize(false);
    drag(m_window, QPoint(150, 100), QPoint(-5, -5));
    QTRY_COMPARE(m_window->pos(), start.topLeft() - QPoint(5, 5));
}

ZV_QTEST_MAIN(TestFramelessHelper)
#include "tst_framelesshelper.moc"
