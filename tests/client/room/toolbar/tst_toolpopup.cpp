// The drawing palette's popup and its choosers: real widgets offscreen.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include "choosers.h"
#include "clienttestmain.h"
#include "common/widgetresources.h"
#include "room/toolbar/covpenitem.h"
#include "room/toolbar/covtoolbarpopup.h"
#include "room/toolbar/covtoolpopupcolor.h"
#include "room/toolbar/covtoolpopupfont.h"
#include "room/toolbar/covtoolpopuppen.h"
#include "room/toolbar/zvcoloritem.h"

namespace {

// Upper limit for polling; a condition met sooner ends the wait at once.
constexpr int kWaitMs = 5000;

}  // namespace

// Each case that needs a popup builds a fresh one, so no selection carries over. The host is
// declared before the popup for a reason: locals die in reverse order, so the popup leaves its
// parent first and is not deleted a second time by it.
class ToolPopupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { zvInitWidgetResources(); }
    void cleanup() {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // The palette's pictures: tool sprites of a plain and a highlighted 46x60 frame, strips of three.
    void pictures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        for (const char* tool : {"pen", "text", "line", "circle", "earse", "clear"})
            QTest::newRow(tool) << QString(":/btn/btn/tool_%1.png").arg(tool) << QSize(92, 60);
        // Three frames side by side: 27 is 3 x 9 here, and 102 is 3 x 34 for the colour square.
        QTest::newRow("close") << ":/btn/btn/btn_tool_close.png" << QSize(27, 9);
        QTest::newRow("colour") << ":/btn/btn/col.png" << QSize(102, 34);
    }
    void pictures() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // A picture that cannot be loaded has size 0x0 and fails here too.
        QCOMPARE(QImage(path).size(), size);
    }

    void colourResource() {
        QFile file(":/files/colorlist");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // 3 bytes of byte order mark, 16 colours of 7 characters, 15 commas and a newline: 3 + 112
        // + 15 + 1 = 131.
        QCOMPARE(bytes.size(), 131);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF#ffff00,#ffba00,"));
        QVERIFY(bytes.endsWith(",#444444,#000000\n"));
        QCOMPARE(bytes.count(','), 15);
    }

    // The getters answer with defaults although no colour square is selected, so a caller gets
    // usable values before the first set.
    void popupBeforeAnySet() {
        QWidget host;
        COvToolBarPopup popup(&host);
        QCOMPARE(popup.getPenWidth(), 1);
        QCOMPARE(popup.getFontWidth(), 14);
        QCOMPARE(popup.getColor(), QString("#000000"));
        QVERIFY(selectedRows(popup.colorGrid()).isEmpty());
    }

    void colourSquares_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("last colour") << "#000000" << QList<int>{15};
        // Colours are matched by their text, case included: the capitals select no square, though
        // the colour is the same as in the next row.
        QTest::newRow("first colour in capitals") << "#FFFF00" << QList<int>{};
        QTest::newRow("first colour") << "#ffff00" << QList<int>{0};
    }
    void colourSquares() {
        QFETCH(QString, name);
        QFETCH(QList<int>, selected);
        QWidget host;
        COvToolBarPopup popup(&host);
        popup.showPopup(COvToolBarPopup::POPUP_PEN);
        popup.setColor(name);
        QCOMPARE(selectedRows(popup.colorGrid()), selected);
        // Without a selected square the getter falls back to black.
        QCOMPARE(popup.getColor(), selected.isEmpty() ? QString("#000000") : name);

        QListWidget* grid = listOf(popup.colorGrid());
        QCOMPARE(grid->count(), 16);
        // The sixteenth square is the bottom right one of four rows of four.
        const QRect last = grid->visualItemRect(grid->item(15));
        const QRect first = grid->visualItemRect(grid->item(0));
        // With four to a row, item 15 shares its column with item 3 and its row with item 12.
        QCOMPARE(last.center().x(), grid->visualItemRect(grid->item(3)).center().x());
        QCOMPARE(last.center().y(), grid->visualItemRect(grid->item(12)).center().y());
        QVERIFY(last.left() > first.left() && last.top() > first.top());
        auto* square = qobject_cast<ZvColorItem*>(grid->itemWidget(grid->item(0)));
        QVERIFY(square);
        // Yellow is #ffff00, the file's first entry, so the byte order mark in front of it has not
        // spoilt the colour.
        QCOMPARE(square->color(), QColor(Qt::yellow));
    }

    // 7, 12 and "red" have no row of their own, and such a value leaves the earlier choice
    // standing. "red" is the same colour as #ff0000, but again the text decides.
    void valueWithoutRowKeepsSelection() {
        QWidget host;
        COvToolBarPopup popup(&host);
        popup.setPenWidth(3);
        popup.setPenWidth(7);
        QCOMPARE(popup.getPenWidth(), 3);
        popup.setFontWidth(30);
        popup.setFontWidth(12);
        QCOMPARE(popup.getFontWidth(), 30);
        QCOMPARE(selectedRows(popup.fontList()), QList<int>{2});
        popup.setColor("#ff0000");
        popup.setColor("red");
        QCOMPARE(popup.getColor(), QString("#ff0000"));
    }

    // The second showPopup() comes while the popup is still open and has to swap the lists in
    // place. The width stays 184 for both types, the figure the palette's placement on the left
    // side depends on.
    void popupTypes() {
        QWidget host;
        COvToolBarPopup popup(&host);
        QVERIFY(popup.windowFlags() & Qt::Popup);
        popup.showPopup(COvToolBarPopup::POPUP_FONT);
        QVERIFY(popup.fontList()->isVisible());
        QVERIFY(!popup.penList()->isVisible());
        QCOMPARE(popup.width(), 184);
        popup.showPopup(COvToolBarPopup::POPUP_PEN);
        QCOMPARE(popup.width(), 184);
        QVERIFY(popup.penList()->isVisible());
        QVERIFY(!popup.fontList()->isVisible());
        QVERIFY(popup.colorGrid()->isVisible());
        // QRect::right() is x + width - 1, so this means the grid ends flush with the popup's
        // edge.
        QCOMPARE(popup.colorGrid()->geometry().right(), popup.width() - 1);
        QVERIFY(popup.colorGrid()->x() >= popup.penList()->geometry().right());
    }

    // Choosing the row that is already selected must signal again, which a signal for changed
    // selections alone would not do. The counts are cumulative, one for each click, and the popup
    // stays open after a choice.
    void clickingTheSelectedRowAgain() {
        QWidget host;
        COvToolBarPopup popup(&host);
        popup.showPopup(COvToolBarPopup::POPUP_PEN);
        QSignalSpy changed(&popup, &COvToolBarPopup::selectionChanged);
        clickRow(popup.penList(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(popup.getPenWidth(), 2);
        clickRow(popup.penList(), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(popup.getPenWidth(), 2);
        clickRow(popup.colorGrid(), 3);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(popup.getColor(), QString("#ff0000"));
        QVERIFY(popup.isVisible());
    }

    // Row index 3 stands for width 4, and the label, the height of the bar and the item's data
    // must agree on it.
    void widthRowFour() {
        QWidget host;
        COvToolBarPopup popup(&host);
        popup.showPopup(COvToolBarPopup::POPUP_PEN);
        QListWidget* list = listOf(popup.penList());
        auto* row = qobject_cast<COvPenItem*>(list->itemWidget(list->item(3)));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel*>("labNum")->text(), QString("4"));
        QLabel* bar = row->findChild<QLabel*>("labLine");
        // The bar may get its final size only once events have been handled, so the size is polled
        // instead of read once. The height of 4 is the pen width; 66 is the bar's length.
        QTRY_COMPARE_WITH_TIMEOUT(bar->size(), QSize(66, 4), kWaitMs);
        QCOMPARE(list->item(3)->data(Qt::UserRole).toInt(), 4);
    }
};

ZV_QTEST_MAIN(ToolPopupTest)
#include "tst_toolpopup.moc"
