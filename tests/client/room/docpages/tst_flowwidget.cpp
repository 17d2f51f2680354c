// The flow layout's line breaking and the flow widget's grid and selection, offscreen.
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "room/ppt/flowlayout.h"
#include "room/ppt/flowwidget.h"
#include "room/ppt/flowwidgetitem.h"
#include "room/ppt/listwidget.h"

namespace {

// A widget of a fixed size hint.
QWidget* box(int width, int height = 30) {
    auto* widget = new QWidget;
    // A plain QWidget has no size hint of its own. Equal minimum and maximum sizes make the layout
    // item report exactly this size.
    widget->setFixedSize(width, height);
    return widget;
}

}  // namespace

// Each test builds its own layout or grid and shares no state with the others, so their order does
// not matter.
class TestFlowWidget : public QObject {
    Q_OBJECT
private slots:
    void lineBreaking_data();
    void lineBreaking();
    void heightWithoutItemsIsTheMargins();
    void sameSpacingsLayNothingOut();
    void gridWidth_data();
    void gridWidth();
    void oneSelectionAtMost();
    void deletingTheSelectedWidgetClearsTheSelection();
    void insertKeepsTheOrder();
    void clicksReachTheWidget();
    void listKeepsItsOrder();
};

void TestFlowWidget::lineBreaking_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<QPoint>>("positions");
    // The line is 350 wide with gaps of 10. Three boxes end at 320; a fourth would end at 430, so
    // it starts the next line at 30 + 10 = 40.
    QTest::newRow("three on the first line")
        << QList<int>{100, 100, 100, 100} << QList<QPoint>{{0, 0}, {110, 0}, {220, 0}, {0, 40}};
    // A box wider than the line gets a line to itself, and the box after it starts another.
    QTest::newRow("a wide item alone") << QList<int>{100, 500, 100} << QList<QPoint>{{0, 0}, {0, 40}, {0, 80}};
    // A box that is too wide at the very start stays at the top; no empty line is left above it.
    QTest::newRow("a wide first item") << QList<int>{500, 100} << QList<QPoint>{{0, 0}, {0, 40}};
}

void TestFlowWidget::lineBreaking() {
    QFETCH(QList<int>, widths);
    QFETCH(QList<QPoint>, positions);
    QWidget host;
    auto* layout = new FlowLayout(0, 10, 10);
    host.setLayout(layout);
    QList<QWidget*> items;
    for (int width : widths) {
        items << box(width);
        layout->addWidget(items.last());
    }
    // Setting the geometry directly places the boxes at once, without showing the host.
    layout->setGeometry(QRect(0, 0, 350, 400));
    for (int i = 0; i < items.size(); ++i) QCOMPARE(items.at(i)->pos(), positions.at(i));
    // heightForWidth() must agree with the real placement: the last line's top plus the box
    // height, so 40 + 30 = 70 in the first row.
    QCOMPARE(layout->heightForWidth(350), positions.last().y() + 30);
}

void TestFlowWidget::heightWithoutItemsIsTheMargins() {
    FlowLayout layout(-1, 5, 5);
    layout.setContentsMargins(3, 7, 3, 11);
    QVERIFY(layout.hasHeightForWidth());
    // Just the top and bottom margins count, 7 + 11 = 18; the spacing of 5 adds nothing when there
    // are no items.
    QCOMPARE(layout.heightForWidth(300), 18);
    QCOMPARE(layout.expandingDirections(), Qt::Orientations());
}

void TestFlowWidget::sameSpacingsLayNothingOut() {
    QWidget host;
    auto* layout = new FlowLayout(0, 4, 6);
    host.setLayout(layout);
    layout->addWidget(box(50));
    layout->addWidget(box(50));
    layout->setGeometry(QRect(0, 0, 300, 100));
    const int runs = layout->layoutRuns();
    // Unchanged spacings must not cost a layout run; the counter shows this where positions could
    // not.
    layout->setSpacings(4, 6);
    QCOMPARE(layout->layoutRuns(), runs);
    layout->setSpacings(20, 6);
    QCOMPARE(layout->layoutRuns(), runs + 1);
    // The new gap is in effect straight away: the first box's 50 plus 20.
    QCOMPARE(layout->itemAt(1)->geometry().x(), 70);
    QCOMPARE(layout->horizontalSpacing(), 20);
}

void TestFlowWidget::gridWidth_data() {
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QSize>("itemSize");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("secondRowStartsAt");
    // The row count is the number of cells in one row, and 0 puts all of them in a single row. The
    // contents are one pixel wider than the cells and gaps: 4 * 140 + 1 = 561. A last column of -1
    // means there is no second row.
    QTest::newRow("4 per row of 140") << 4 << QSize(140, 170) << 0 << 6 << 561 << 4;
    QTest::newRow("all in one row of 80") << 0 << QSize(80, 80) << 6 << 3 << 3 * 80 + 2 * 6 + 1 << -1;
}

void TestFlowWidget::gridWidth() {
    QFETCH(int, rowCount);
    QFETCH(QSize, itemSize);
    QFETCH(int, spacing);
    QFETCH(int, cells);
    QFETCH(int, width);
    QFETCH(int, secondRowStartsAt);
    FlowWidget grid;
    grid.resize(900, 600);
    grid.setSpacings(spacing, spacing);
    grid.setMargins(0, 0, 0, 0);
    grid.setRowCount(rowCount);
    grid.setItemSize(itemSize.width(), itemSize.height());
    for (int i = 0; i < cells; ++i) grid.addWidget(new QWidget, true);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.contents()->width(), width);
    QTRY_COMPARE(grid.cellAt(cells - 1)->size(), itemSize);
    for (int i = 1; i < cells; ++i) {
        const bool newRow = i == secondRowStartsAt;
        // Cells from secondRowStartsAt onwards must lie below the first cell and the earlier ones
        // must not: with 4 per row, cells 4 and 5 do. With -1 no cell may.
        QCOMPARE(grid.cellAt(i)->y() > grid.cellAt(0)->y(), newRow || (secondRowStartsAt > 0 && i > secondRowStartsAt));
    }
}

void TestFlowWidget::oneSelectionAtMost() {
    FlowWidget grid;
    grid.setItemSize(60, 60);
    auto* first = new QWidget;
    auto* fixed = new QWidget;
    auto* second = new QWidget;
    grid.addWidget(first, true);
    grid.addWidget(fixed, false);
    grid.addWidget(second, true);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.selectedWidget(), nullptr);
    QTest::mouseClick(grid.cellAt(0), Qt::LeftButton);
    QCOMPARE(grid.selectedWidget(), first);
    // Never a cell that is not selectable, by click or by call.
    QTest::mouseClick(grid.cellAt(1), Qt::LeftButton);
    // The refusal is in the cell itself, so code cannot select it either, and the earlier
    // selection stays.
    grid.cellAt(1)->setSelected(true);
    QVERIFY(!grid.cellAt(1)->isSelected());
    QCOMPARE(grid.selectedWidget(), first);
    QTest::mouseClick(grid.cellAt(2), Qt::LeftButton);
    QCOMPARE(grid.selectedWidget(), second);
    // Selecting one cell has to deselect the previous one.
    QVERIFY(!grid.cellAt(0)->isSelected());
    // A press never deselects.
    QTest::mouseClick(grid.cellAt(2), Qt::LeftButton);
    QVERIFY(grid.cellAt(2)->isSelected());
}

void TestFlowWidget::deletingTheSelectedWidgetClearsTheSelection() {
    FlowWidget grid;
    auto* first = new QWidget;
    auto* second = new QWidget;
    grid.addWidget(first, true);
    grid.addWidget(second, true);
    // The QPointer turns null when the cell is destroyed, which lets the test watch for the
    // deletion without touching a dead object.
    QPointer<FlowWidgetItem> cell = grid.cellAt(1);
    cell->setSelected(true);
    QCOMPARE(grid.selectedWidget(), second);
    grid.removeWidget(second);
    // The selection is cleared within removeWidget(), while the cell itself may go later through
    // the event loop, hence the polling below.
    QCOMPARE(grid.selectedWidget(), nullptr);
    QCOMPARE(grid.widgetCount(), 1);
    QTRY_VERIFY(cell.isNull());
    // An index past the end does nothing, and widgetAt() answers null for one.
    grid.removeAt(5);
    grid.removeAt(0);
    QCOMPARE(grid.widgetCount(), 0);
    QCOMPARE(grid.widgetAt(0), nullptr);
}

void TestFlowWidget::insertKeepsTheOrder() {
    FlowWidget grid;
    QList<QWidget*> widgets;
    for (int i = 0; i < 3; ++i) {
        widgets << new QWidget;
        grid.addWidget(widgets.last(), true);
    }
    auto* inserted = new QWidget;
    grid.insertWidget(1, inserted, false);
    QCOMPARE(grid.widgetCount(), 4);
    const QList<QWidget*> expected{widgets[0], inserted, widgets[1], widgets[2]};
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(grid.widgetAt(i), expected.at(i));
    // Whether a cell can be selected moves along with it: the new cell at 1 is not selectable, and
    // the one pushed from 1 to 2 still is.
    QVERIFY(!grid.cellAt(1)->isSelectable());
    QVERIFY(grid.cellAt(2)->isSelectable());
}

void TestFlowWidget::clicksReachTheWidget() {
    FlowWidget grid;
    auto* widget = new QWidget;
    // The widget is added as not selectable: clicks are still reported, but for the left button
    // only.
    grid.addWidget(widget, false);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy clicked(&grid, &FlowWidget::widgetClicked);
    QTest::mouseClick(grid.cellAt(0), Qt::LeftButton);
    QTest::mouseClick(grid.cellAt(0), Qt::RightButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().value<QWidget*>(), widget);
}

void TestFlowWidget::listKeepsItsOrder() {
    ListWidget list;
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    list.addWidget(a);
    list.addWidget(c);
    list.insertWidget(1, b);
    // Inserting a widget that is already in the list does not move it, so b stays at 1.
    list.insertWidget(0, b);  // already there: nothing
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.indexOf(b), 1);
    QCOMPARE(list.flowLayout()->itemAt(0)->widget(), a);
    QCOMPARE(list.flowLayout()->itemAt(1)->widget(), b);
    QCOMPARE(list.flowLayout()->itemAt(2)->widget(), c);
    list.removeWidget(b);
    QCOMPARE(list.indexOf(b), -1);
    QCOMPARE(list.flowLayout()->count(), 2);
    // removeWidget() takes the widget out of the list without deleting it, so that is left to the
    // caller.
    delete b;
}

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, TestFlowWidget>(argc, argv); }

#include "tst_flowwidget.moc"
