// The drawing tool palette: real widgets offscreen with the client's translation, the role taken from
// a demo account signed on at the local web services.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "choosers.h"
#include "clienttestmain.h"
#include "common/actionlog.h"
#include "common/widgetresources.h"
#include "localwebserver.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/covtoolbarpopup.h"
#include "room/toolbar/covtoolpopupcolor.h"
#include "room/toolbar/covtoolpopupfont.h"
#include "room/toolbar/covtoolpopuppen.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"
#include "zvlog/zvlog.h"

namespace {

const QColor kBlack("#000000");

// QFont equality takes in family and size, so an expected record built here matches only a font of
// this family set to this very pixel size.
QFont textFont(int pixelSize) {
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(pixelSize);
    return font;
}

// Records are compared as whole maps, so a key too many fails a case just as a wrong value does.
// The colour goes in as a QColor, not as its name.
QVariantMap drawing(const QString& type, int width, const QColor& color) {
    return {{"type", type}, {"width", width}, {"color", color}};
}

// Answers the next modal question from a single-shot timer: OK or cancel.
void answerQuestion(bool confirm) {
    // Has to be queued before the click that raises the question: that click does not return until
    // the dialog closes, so the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [confirm] {
        QWidget* dialog = QApplication::activeModalWidget();
        // With no dialog open when the timer fires the answer is spent, and a question raised
        // later would wait unanswered.
        if (!dialog) return;
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? "buttonOK" : "buttonClose"), Qt::LeftButton);
    });
}

// A palette in a classroom-sized host, with every emission and the palette's visibility at that
// moment.
struct PaletteHost {
    QWidget host;
    // A child of host and deleted with it; this pointer owns nothing.
    COvToolBarFloatDlg* palette;
    QList<QPair<int, QVariantMap>> emitted;
    QList<bool> visibleWhenEmitted;

    // The palette is not shown itself but appears with its host. Recording is connected before
    // that, so an emission made on showing would be caught too.
    PaletteHost() {
        host.resize(1280, 720);
        palette = new COvToolBarFloatDlg(&host);
        palette->move(1100, 180);
        // Both lists grow together, so one index gives an emission and the visibility that went
        // with it. With the palette as context the connection ends when the palette dies.
        QObject::connect(palette, &COvToolBarFloatDlg::itemCliked, palette, [this](int id, QVariantMap data) {
            emitted << qMakePair(id, data);
            visibleWhenEmitted << palette->isVisible();
        });
        host.show();
    }

    // One step of a case: a tool button, a question answered, a width chosen in the popup, or the
    // palette shown again from outside.
    void act(const QString& step) {
        // The numbers are the ids the palette emits. A step name without an entry here reads as 0
        // and would click the pen, so a new tool step needs its own entry.
        const QMap<QString, int> tools{{"pen", 0},    {"text", 1},  {"line", 2}, {"circ", 9},
                                       {"eraser", 6}, {"close", 8}, {"clear", 7}};
        if (step == "clear yes" || step == "clear no") {
            answerQuestion(step == "clear yes");
            palette->button(COvToolBarFloatDlg::TOOL_CLEAR)->click();
        } else if (step.startsWith("width ")) {
            // The pen popup is opened directly, whatever tool is in use, which lets a case choose
            // a width while the eraser is active. Rows count from 0 and widths from 1: "width 3"
            // clicks row 2.
            palette->popup()->showPopup(COvToolBarPopup::POPUP_PEN);
            clickRow(palette->popup()->penList(), step.mid(6).toInt() - 1);
        } else if (step == "show") {
            palette->show();
        } else {
            palette->button(tools.value(step))->click();
        }
    }
};

}  // namespace

class ToolPaletteTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer m_server;
    // A member because installTranslator() takes no ownership: the translator has to outlive every
    // case that reads a text.
    QTranslator m_translator;

    // QVERIFY2 leaves only this helper when the sign-on fails; the failure is recorded under the
    // account's name, but a caller's next statement still runs.
    void signOn(const QString& account, const QString& password) {
        QVERIFY2(signOnAndLogIn(*ApiWrapper::instance(), account, password), qPrintable(account));
    }

private slots:
    void initTestCase() {
        zvInitWidgetResources();
        QVERIFY(m_translator.load(":/translations/ovclient"));
        // Installed before the first palette is built, so texts set at construction are already
        // translated. roles() compares the tooltips and the title literally.
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
        QVERIFY(startWebServicesForProgram(m_server));
        // The button log writes into the client's log folder, which the client's start-up makes.
        QVERIFY(QDir().mkpath(ZvLog::clientLogFolder()));
    }
    // Every case but the student's acts as the teacher; a sign-on costs a password check, so only
    // a change of role signs on again.
    void init() {
        // Qt runs this before each data row. The student row of roles() leaves the student signed
        // on, and the next row or case gets the teacher back here.
        if (!ApiWrapper::instance()->isLoginAsTeacher()) signOn("teacher1", "orvaneTeach1");
    }
    // Also runs after a case that failed halfway, so an open popup does not keep grabbing the
    // input of the next case.
    void cleanup() {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // Width 1 is row 0 and black is the last of the sixteen colours, row 15. The single emission
    // shows that opening the popup and marking its starting rows send nothing of their own.
    void freshPaletteOpensThePenPopup() {
        PaletteHost h;
        h.act("pen");
        COvToolBarPopup* popup = h.palette->popup();
        QVERIFY(popup->isVisible());
        QVERIFY(popup->penList()->isVisible());
        QCOMPARE(selectedRows(popup->penList()), QList<int>{0});
        QCOMPARE(selectedRows(popup->colorGrid()), QList<int>{15});
        QCOMPARE(h.emitted.size(), 1);
        QCOMPARE(h.emitted.at(0).first, 0);
        QCOMPARE(h.emitted.at(0).second, drawing("pen", 1, kBlack));

        h.act("text");
        QVERIFY(popup->fontList()->isVisible());
        QCOMPARE(selectedRows(popup->fontList()), QList<int>{0});
    }

    // Each case is a list of steps; the last step's emission is checked (an id of -1: nothing emitted).
    void events_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariantMap>("record");
        // The font counterpart of drawing(): text carries a font where the other tools carry a
        // width. 14 is the size of the popup's first font row.
        const QVariantMap textRecord{{"type", "text"}, {"color", kBlack}, {"font", textFont(14)}};
        QTest::newRow("pen") << QStringList{"pen"} << 0 << drawing("pen", 1, kBlack);
        QTest::newRow("width chosen") << QStringList{"pen", "width 3"} << 0 << drawing("pen", 3, kBlack);
        // Widths are kept per tool: the 3 chosen for the pen leaves the line at 1, and the next
        // row finds the 3 again on returning to the pen.
        QTest::newRow("line keeps its own width")
            << QStringList{"pen", "width 3", "line"} << 2 << drawing("line", 1, kBlack);
        QTest::newRow("pen again") << QStringList{"pen", "width 3", "line", "pen"} << 0 << drawing("pen", 3, kBlack);
        QTest::newRow("circle") << QStringList{"circ"} << 9 << drawing("circ", 1, kBlack);
        QTest::newRow("text") << QStringList{"text"} << 1 << textRecord;
        // Nothing of the pen's width or colour is carried over into the eraser's record.
        QTest::newRow("eraser after pen") << QStringList{"pen", "eraser"} << 6 << QVariantMap{{"type", "eraser"}};
        // A confirmed clear sends the current tool's record with only the type replaced. A
        // declined one still emits id 7, but with the line's record unchanged, or with an empty
        // map when no tool was chosen.
        QTest::newRow("clear confirmed") << QStringList{"line", "clear yes"} << 7 << drawing("clear", 1, kBlack);
        QTest::newRow("clear declined") << QStringList{"line", "clear no"} << 7 << drawing("line", 1, kBlack);
        QTest::newRow("clear, no tool") << QStringList{"clear yes"} << 7 << QVariantMap{{"type", "clear"}};
        QTest::newRow("clear declined, no tool") << QStringList{"clear no"} << 7 << QVariantMap{};
        QTest::newRow("close, no tool") << QStringList{"close"} << 8 << QVariantMap{{"type", "close"}};
        // Closing follows the same pattern as a confirmed clear: text's colour and font stay, the
        // type becomes "close".
        QTest::newRow("close with text") << QStringList{"text", "close"} << 8
                                         << QVariantMap{{"type", "close"}, {"color", kBlack}, {"font", textFont(14)}};
        QTest::newRow("shown again") << QStringList{"pen", "close", "show"} << -1 << QVariantMap{};
        // The eraser has no width, so a choice made in the popup meanwhile is not sent.
        QTest::newRow("popup choice with the eraser") << QStringList{"pen", "eraser", "width 2"} << -1 << QVariantMap{};
    }
    void events() {
        QFETCH(QStringList, steps);
        QFETCH(int, id);
        QFETCH(QVariantMap, record);
        PaletteHost h;
        // Ends up as the count before the last step, so earlier emissions do not matter. For pen,
        // width 3, line it is 2 and the total must be 3; for pen, close, show both are 2.
        int before = 0;
        for (const QString& step : steps) {
            before = h.emitted.size();
            h.act(step);
        }
        if (id < 0) {
            QCOMPARE(h.emitted.size(), before);
            return;
        }
        QCOMPARE(h.emitted.size(), before + 1);
        QCOMPARE(h.emitted.last().first, id);
        const QVariantMap sent = h.emitted.last().second;
        QCOMPARE(sent, record);
        // Where QVariant equality converts between types, a colour sent as its name could pass the
        // comparison above, so the stored type is checked as well.
        if (sent.contains("color")) QCOMPARE(sent.value("color").userType(), int(QMetaType::QColor));
        if (sent.contains("font")) QCOMPARE(sent.value("font").userType(), int(QMetaType::QFont));
    }

    // A receiver of the close emission must already find the palette hidden. The line stays
    // checked through hiding and showing, and the declined clear at the end proves its record
    // survived too. The count of 2 is line and close: showing adds none.
    void closeHidesBeforeItTells() {
        PaletteHost h;
        h.act("line");
        h.act("close");
        QCOMPARE(h.emitted.last().first, 8);
        QCOMPARE(h.visibleWhenEmitted.last(), false);
        QVERIFY(h.palette->isHidden());
        QVERIFY(h.palette->button(COvToolBarFloatDlg::TOOL_LINE)->isChecked());
        h.act("show");
        QCOMPARE(h.emitted.size(), 2);
        h.act("clear no");
        QCOMPARE(h.emitted.last().second, drawing("line", 1, kBlack));
        QVERIFY(h.palette->button(COvToolBarFloatDlg::TOOL_LINE)->isChecked());
    }

    // The classroom, and the palette with it, may go while the clear question is open: nothing is sent.
    void paletteGoneWhileAsking() {
        // On the heap because it is deleted in the middle of the click below, from within the
        // question's event loop.
        auto* h = new PaletteHost;
        QPointer<COvToolBarFloatDlg> palette = h->palette;
        QTimer::singleShot(0, [h] {
            delete h;
            // If the dialog went with the host there is nothing left to accept. If it is still
            // open, accepting it lets the palette's click handler resume with a yes after the
            // palette is gone.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
        });
        int emitted = 0;
        // Counted in a local of the case, since the host's own lists are deleted with it.
        connect(palette, &COvToolBarFloatDlg::itemCliked, this, [&emitted] { ++emitted; });
        palette->button(COvToolBarFloatDlg::TOOL_CLEAR)->click();
        QVERIFY(!palette);
        QCOMPARE(emitted, 0);
    }

    void roles_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("tools");
        // Six tools of 60 pixels take 360 of the 380; the student's five take 300 of 320. The
        // student has no eraser, id 6.
        QTest::newRow("teacher") << "teacher1"
                                 << "orvaneTeach1" << QSize(46, 380) << QList<int>{0, 1, 2, 9, 6, 7};
        QTest::newRow("student") << "student1"
                                 << "orvaneLearn1" << QSize(46, 320) << QList<int>{0, 1, 2, 9, 7};
    }
    void roles() {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QSize, size);
        QFETCH(QList<int>, tools);
        if (ApiWrapper::instance()->isLoginAsTeacher() != (account == "teacher1")) signOn(account, password);
        PaletteHost h;
        QCOMPARE(h.palette->size(), size);
        const QRect inside(QPoint(0, 0), size);
        QList<int> shown;
        // The order here has to match the order in the rows' lists. Id 5 is in neither list, so
        // the comparison fails if that button is ever visible.
        for (int id : {0, 1, 2, 5, 9, 6, 7}) {
            QAbstractButton* button = h.palette->button(id);
            if (!button->isVisibleTo(h.palette)) continue;
            shown << id;
            QCOMPARE(button->size(), QSize(46, 60));
            QVERIFY(inside.contains(QRect(button->mapTo(h.palette, QPoint(0, 0)), button->size())));
        }
        QCOMPARE(shown, tools);

        const QMap<int, QString> tips{{0, "画笔"}, {1, "文字"}, {2, "画线"}, {9, "画圆"}, {6, "橡皮擦"}, {7, "清屏"}};
        const QMap<int, int> logIds{{0, 23}, {1, 24}, {2, 25}, {6, 26}, {7, 27}, {9, 28}};
        for (int id : tools) {
            QAbstractButton* button = h.palette->button(id);
            QCOMPARE(button->toolTip(), tips.value(id));
            // Declined, yet the log entry is still expected: the click is logged whatever the
            // answer.
            if (id == COvToolBarFloatDlg::TOOL_CLEAR) answerQuestion(false);
            button->click();
            QFile log(ActionLog::instance()->logFilePath());
            QVERIFY(log.open(QIODevice::ReadOnly));
            // The log ends in a newline, so split() leaves an empty last element and the newest
            // entry is the one before it: "a\nb\n" gives a, b and an empty one, and size 3 - 2
            // picks b.
            const QList<QByteArray> lines = log.readAll().split('\n');
            QVERIFY(lines.size() >= 2);
            QVERIFY2(lines.at(lines.size() - 2).endsWith(QByteArray::number(logIds.value(id))),
                     lines.at(lines.size() - 2).constData());
        }
        QCOMPARE(h.palette->findChild<QLabel*>("labelTitle")->text(), QString::fromUtf8("工具"));
    }

    void popupPlacement_data() {
        QTest::addColumn<int>("offset");  // palette x minus half the screen's available width
        QTest::addColumn<bool>("right");
        // The boundary itself still counts as right; one pixel further the popup changes sides.
        QTest::newRow("at half the width") << 0 << true;
        QTest::newRow("left half") << -300 << true;
        QTest::newRow("beyond half the width") << 1 << false;
    }
    void popupPlacement() {
        QFETCH(int, offset);
        QFETCH(bool, right);
        const int half = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
        PaletteHost h;
        // Wide enough that the palette lies inside the host at each of the offsets.
        h.host.resize(2 * half + 400, 720);
        h.palette->move(half + offset, 100);
        h.palette->show();
        QCOMPARE(h.palette->checkWidgetPos(), right);
        for (int id : {0, 9}) {
            QAbstractButton* button = h.palette->button(id);
            button->click();
            const QPoint corner = button->mapToGlobal(QPoint(0, 0));
            // 184 is the popup's width and 2 the gap. A 46 pixel button at x 640 puts the popup at
            // 688 on the right; one at 641 puts it at 455 on the left. Tools 0 and 9 sit at
            // different heights, so the popup must follow the button pressed.
            const int x = right ? corner.x() + button->width() + 2 : corner.x() - 184 - 2;
            QCOMPARE(h.palette->popup()->pos(), QPoint(x, corner.y()));
        }
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, ToolPaletteTest>(argc, argv); }

#include "tst_toolpalette.moc"
