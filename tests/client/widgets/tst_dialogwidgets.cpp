/*
 * Operates the client's small dialog parts as a user would and checks what they show, emit and
 * return: title bars, message and confirm boxes, the darkening mask and the tips. A call that
 * blocks in a modal loop needs its answer arranged first, so the test hands whenModalShown a
 * callback, which notes how the box looks and then clicks or presses a key; the results are
 * checked once the call has returned. The mask and an installed translator belong to the whole
 * process, so cleanup removes them after each test and then flushes deferred deletions.
 */
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <set>

#include "clienttestmain.h"
#include "common/confirmdialog.h"
#include "common/dialogtitlebar.h"
#include "common/jtcdialogbase.h"
#include "common/jtcmessagebox.h"
#include "common/maskwidget.h"
#include "common/messagetip.h"
#include "common/mtoolbutton.h"
#include "messagetipgroup.h"
#include "modalwait.h"
#include "widgets/basetitlebar.h"

namespace {

// What a message box showed when it came up.
struct BoxLook {
    // Plain copies, because a box made inside showMessage() need not exist any more when the
    // checks run.
    QString title;
    QString windowTitle;
    QString info;
    bool wordWrap = false;
    bool btn1Visible = false;
    bool btn2Visible = false;
    QString btn1Text;
    QString btn2Text;
    // Both rectangles are in the coordinates of the box, whatever widget the buttons are laid out
    // in.
    QRect btn1;
    QRect btn2;
    int boxWidth = 0;
    Qt::WindowFlags flags;
};

// Call it while the box is on screen, since isVisible() is false for every child of a box that is
// not shown. The children are found by object name and used unchecked, so renaming one in the form
// crashes the test here.
BoxLook lookAt(QWidget* box) {
    BoxLook look;
    look.windowTitle = box->windowTitle();
    look.title = box->findChild<QLabel*>("title")->text();
    auto* info = box->findChild<QLabel*>("info");
    look.info = info->text();
    look.wordWrap = info->wordWrap();
    auto* b1 = box->findChild<QToolButton*>("btn_1");
    auto* b2 = box->findChild<QToolButton*>("btn_2");
    look.btn1Visible = b1->isVisible();
    look.btn2Visible = b2->isVisible();
    look.btn1Text = b1->text();
    look.btn2Text = b2->text();
    // A button's own position is relative to its direct parent; mapTo() turns it into a position
    // in the box, which can be compared with the box's width.
    look.btn1 = QRect(b1->mapTo(box, QPoint(0, 0)), b1->size());
    look.btn2 = QRect(b2->mapTo(box, QPoint(0, 0)), b2->size());
    look.boxWidth = box->width();
    look.flags = box->windowFlags();
    return look;
}

// Stands in for a loaded catalogue: a few known texts in their contexts.
class TestTranslator : public QTranslator {
public:
    // Looks a text up by context and source together, so "Dialog" is known for two of the classes
    // separately. The null string for anything else tells Qt that there is no translation, and the
    // source text is then used.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
        const QString key = QString::fromUtf8(context) + '|' + QString::fromUtf8(source);
        if (key == "JtcMessageBox|OK") return QStringLiteral("确定");
        if (key == "JtcMessageBox|Cancel") return QStringLiteral("取消");
        if (key == "JtcMessageBox|Dialog") return QStringLiteral("对话框");
        if (key == "ConfirmDialog|Dialog") return QStringLiteral("对话框");
        if (key == "MessageTip|Form") return QStringLiteral("表单");
        return QString();
    }
    // The base class calls itself empty when no catalogue file is loaded, which would make
    // installTranslator() report failure.
    bool isEmpty() const override { return false; }
};

// A title bar with five buttons: id 0 closes, 1 minimises, 2 maximises, 3 restores, and 4 has no
// action of its own. It notes each question put to the filter and answers true for the ids in
// swallowed.
class TestTitleBar : public BaseTitleBar {
public:
    explicit TestTitleBar(QWidget* parent) : BaseTitleBar(parent) {
        for (int id = 0; id <= 4; ++id) {
            auto* b = new QPushButton(QString::number(id), this);
            b->setGeometry(id * 30, 0, 28, 28);
            addButton(b, id);
        }
    }
    std::set<int> swallowed;
    QList<QPair<QWidget*, int>> filterCalls;

protected:
    // Returning true stops both the button's action and its signals; false lets the click take its
    // course.
    bool buttonFilter(QWidget* window, int id) override {
        filterCalls.append({window, id});
        return swallowed.count(id) > 0;
    }
};

// processEvents() alone does not carry out every deleteLater(), as Qt holds those back for the
// event loop they belong to. Sending the deferred deletions by hand, for all objects, makes sure
// the widgets are gone.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Searches the children of every window and does not ask MaskWidget, so a mask left behind on
// another window is counted even when currentMask() no longer points to it.
int countMasks() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->findChildren<MaskWidget*>().size();
    return n;
}

}  // namespace

class TestDialogWidgets : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleBarButtonsActOnTheWindow();
    void titleBarCloseEmitsCloseWidgetThenButtonClicked();
    void titleBarFilterSuppressesActionAndSignal();
    void titleBarLabels();
    void dialogTitleBarParts_data();
    void dialogTitleBarParts();

    void messageBoxSetUp();
    void messageBoxOneButton_data();
    void messageBoxOneButton();
    void messageBoxTwoButtons_data();
    void messageBoxTwoButtons();
    void messageBoxWithoutButtonsClosesByEscape();
    void messageBoxTextsGoThroughTranslation();
    void messageBoxWithParentStaysAWindow();

    void maskTwoCreatesLeaveOneMask();
    void maskDarkensTheWindowByHalf();
    void maskGoesWithItsWindow();
    void maskCreateSkipsHiddenAndToolWindows();

    void tipWithoutTimeoutStaysAndTimedTipHidesOnce();
    void tipIsCentredInItsParent();

    void confirmDialogResults_data();
    void confirmDialogResults();
    void confirmDialogWithParentStaysAWindow();

    void tipGroupHoldsOneTip();
    void dialogBaseClosesByItsButton();

private:
    // Null except while a test has a translator installed. It is a member so that cleanup() can
    // take it out even when a failed check leaves the test early.
    TestTranslator* m_translator = nullptr;
};

void TestDialogWidgets::init() { flushDeletes(); }

void TestDialogWidgets::cleanup() {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    // A mask left over would be found by the next test, which may expect none. The flush comes
    // last to catch whatever these steps put up for later deletion.
    MaskWidget::maskRemove();
    flushDeletes();
}

// ---- BaseTitleBar ------------------------------------------------------------------------------

void TestDialogWidgets::titleBarButtonsActOnTheWindow() {
    QWidget window;
    window.resize(300, 200);
    // Owned by the window, which deletes it at the end of the test.
    auto* bar = new TestTitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(bar, &BaseTitleBar::buttonClicked);
    QSignalSpy closed(bar, &BaseTitleBar::closeWidget);

    QTest::mouseClick(bar->button(BaseTitleBar::MaximizeButton), Qt::LeftButton);
    // A window's state may change only after the platform has answered, so it is waited for and
    // not checked at once.
    QTRY_VERIFY(window.isMaximized());
    QTest::mouseClick(bar->button(BaseTitleBar::RestoreButton), Qt::LeftButton);
    QTRY_VERIFY(!window.isMaximized());
    QTest::mouseClick(bar->button(BaseTitleBar::MinimizeButton), Qt::LeftButton);
    QTRY_VERIFY(window.isMinimized());
    // Brings the window back from the minimised state before the next click.
    window.showNormal();
    // An id without action only reports the click.
    QTest::mouseClick(bar->button(4), Qt::LeftButton);

    // One signal for each click, carrying the button's id, in the order clicked: maximise 2,
    // restore 3, minimise 1 and the plain button 4.
    QCOMPARE(clicked.count(), 4);
    QCOMPARE(clicked.at(0).at(0).toInt(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 3);
    QCOMPARE(clicked.at(2).at(0).toInt(), 1);
    QCOMPARE(clicked.at(3).at(0).toInt(), 4);
    QCOMPARE(closed.count(), 0);
    QVERIFY(window.isVisible());
    // The filter is asked on every click, also for the id without an action, and is given the
    // window the bar sits in.
    QCOMPARE(bar->filterCalls.size(), 4);
    QCOMPARE(bar->filterCalls.first().first, &window);
}

void TestDialogWidgets::titleBarCloseEmitsCloseWidgetThenButtonClicked() {
    QWidget window;
    auto* bar = new TestTitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both handlers write into one list, which shows the order between two signals; two separate
    // spies could not.
    QStringList order;
    connect(bar, &BaseTitleBar::closeWidget, [&] { order << "closeWidget"; });
    connect(bar, &BaseTitleBar::buttonClicked, [&](int id) { order << QStringLiteral("buttonClicked %1").arg(id); });

    QTest::mouseClick(bar->button(BaseTitleBar::CloseButton), Qt::LeftButton);
    // The window closes within the click itself, so no waiting is needed.
    QVERIFY(!window.isVisible());
    QCOMPARE(order, QStringList({"closeWidget", "buttonClicked 0"}));
}

void TestDialogWidgets::titleBarFilterSuppressesActionAndSignal() {
    QWidget window;
    auto* bar = new TestTitleBar(&window);
    // Swallows close and maximise, one button that would emit closeWidget and one that would
    // change the window's state.
    bar->swallowed = {0, 2};
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(bar, &BaseTitleBar::buttonClicked);
    QSignalSpy closed(bar, &BaseTitleBar::closeWidget);

    QTest::mouseClick(bar->button(0), Qt::LeftButton);
    QTest::mouseClick(bar->button(2), Qt::LeftButton);
    // Gives a maximise that went through in spite of the filter the chance to show.
    QCoreApplication::processEvents();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMaximized());
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(closed.count(), 0);

    QTest::mouseClick(bar->button(1), Qt::LeftButton);  // not swallowed
    QCOMPARE(clicked.count(), 1);
}

void TestDialogWidgets::titleBarLabels() {
    QWidget window;
    auto* bar = new TestTitleBar(&window);

    // Without labels: the title still names the window, the icon is ignored.
    bar->setTitle("Lesson");
    QCOMPARE(window.windowTitle(), QStringLiteral("Lesson"));
    bar->setIcon(QPixmap(16, 16));
    bar->setIconVisible(false);

    auto* title = new QLabel(bar);
    auto* icon = new QLabel(bar);
    bar->addTitleLabel(title);
    bar->addIconLabel(icon);
    bar->setTitle("Room 7");
    QCOMPARE(title->text(), QStringLiteral("Room 7"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Room 7"));

    QPixmap picture(24, 18);
    picture.fill(Qt::red);
    bar->setIcon(picture);
    // The label takes the picture's size, and as its minimum too, so that a layout cannot squeeze
    // it.
    QCOMPARE(icon->size(), QSize(24, 18));
    QCOMPARE(icon->minimumSize(), QSize(24, 18));
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());

    // isVisible() is true only inside a shown window, so the window has to be up before the icon's
    // visibility can be checked both ways.
    window.show();
    bar->setIconVisible(false);
    QVERIFY(icon->isHidden());
    bar->setIconVisible(true);
    QVERIFY(icon->isVisible());

    QVERIFY(bar->button(3));
    // An unknown id gives a null pointer, so callers must check before using the button.
    QVERIFY(!bar->button(9));
    bar->setButtonVisible(3, false);
    QVERIFY(bar->button(3)->isHidden());
    bar->setButtonVisible(9, false);  // no such button: nothing
}

// ---- makeDialogTitleBar ------------------------------------------------------------------------

void TestDialogWidgets::dialogTitleBarParts_data() {
    QTest::addColumn<bool>("centred");
    // Carried as a plain int and cast back to TitleBarButtons in the test.
    QTest::addColumn<int>("buttons");
    // The strip's widgets from left to right, with the buttons' sizes.
    QTest::addColumn<QStringList>("row");
    // Minimise comes before close in this list, and its length tells which buttons must exist:
    // none for 0, close alone for 1, both for 2.
    QTest::addColumn<QList<QSize>>("buttonSizes");
    QTest::newRow("title only, left") << false << int(TitleBarButtons::None) << QStringList{"labelTitle"}
                                      << QList<QSize>{};
    QTest::newRow("sprite close, centred")
        << true << int(TitleBarButtons::SpriteClose) << QStringList{"labelTitle", "pushButtonClose"}
        << QList<QSize>{QSize(21, 21)};
    QTest::newRow("room close") << false << int(TitleBarButtons::RoomClose)
                                << QStringList{"labelTitle", "pushButtonClose"} << QList<QSize>{QSize(31, 40)};
    QTest::newRow("room minimise and close")
        << false << int(TitleBarButtons::RoomMinimiseAndClose)
        << QStringList{"labelTitle", "pushButtonMin", "pushButtonClose"} << QList<QSize>{QSize(31, 40), QSize(31, 40)};
}

// The strip holds the title and the buttons asked for, in order and under their names; a window's own
// parts go in beside them; a centred title sits in the middle of the space the buttons leave.
void TestDialogWidgets::dialogTitleBarParts() {
    QFETCH(bool, centred);
    QFETCH(int, buttons);
    QFETCH(QStringList, row);
    QFETCH(QList<QSize>, buttonSizes);
    QWidget window;
    window.resize(600, 40);
    DialogTitleBarStyle style;
    style.centred = centred;
    style.buttons = TitleBarButtons(buttons);
    const DialogTitleBar bar = makeDialogTitleBar(&window, "Title", style);
    // The window has no layout, so the strip is given its full width by hand. With margins and
    // spacing at 0 the positions below can be worked out exactly.
    bar.bar->setGeometry(0, 0, 600, 40);
    bar.row->setContentsMargins(0, 0, 0, 0);
    bar.row->setSpacing(0);
    auto* own = new QLabel("own", bar.bar);
    own->setObjectName("own");
    bar.row->insertWidget(bar.row->indexOf(bar.title) + 1, own);
    // The expected row gets the extra label too, for example labelTitle, own, pushButtonMin,
    // pushButtonClose.
    row.insert(1, "own");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(bar.bar->objectName(), QString("widgetTitle"));
    QCOMPARE(bar.title->text(), QString("Title"));
    QStringList shown;
    // Spacers in the row have no widget and are passed over, so only the order of real widgets is
    // compared.
    for (int i = 0; i < bar.row->count(); ++i)
        if (QWidget* widget = bar.row->itemAt(i)->widget()) shown << widget->objectName();
    QCOMPARE(shown, row);
    QCOMPARE(bar.close != nullptr, !buttonSizes.isEmpty());
    QCOMPARE(bar.minimise != nullptr, buttonSizes.size() == 2);
    QList<QSize> sizes;
    for (QPushButton* button : {bar.minimise, bar.close})
        if (button) sizes << button->size();
    QCOMPARE(sizes, buttonSizes);
    // QRect::right() is the last column inside, so a button flush with the end of a 600 px strip
    // has 599.
    if (bar.close) QCOMPARE(bar.close->geometry().right(), 599);
    if (centred) {
        // The 21 px close button starts at 579, so the title and the label beside it, taken as one
        // block, must have their middle within 2 px of 289. The close button is used unchecked: a
        // centred row without one would crash here.
        const int space = bar.close->geometry().left();
        const int middle = (bar.title->geometry().left() + own->geometry().right()) / 2;
        QVERIFY2(qAbs(middle - space / 2) <= 2, qPrintable(QString("%1 of %2").arg(middle).arg(space)));
    } else {
        QCOMPARE(bar.title->geometry().left(), 0);
    }
}

// ---- JtcMessageBox -----------------------------------------------------------------------------

void TestDialogWidgets::messageBoxSetUp() {
    JtcMessageBox box;
    QCOMPARE(box.objectName(), QStringLiteral("JtcMessageBox"));
    QCOMPARE(box.minimumSize(), QSize(600, 400));
    // Equal minimum and maximum sizes mean that the box cannot be resized.
    QCOMPARE(box.maximumSize(), QSize(600, 400));
    // The result before any button is pressed, and the same value that Escape leaves.
    QCOMPARE(box.execResult(), 1);
    QVERIFY(!box.windowIcon().isNull());  // the client's pictures are linked in
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(box.windowFlags() & Qt::WindowStaysOnTopHint);
    // The box is not shown here, so isVisible() would be false for any button. isHidden() tells
    // whether the button itself is switched off.
    QVERIFY(box.findChild<QToolButton*>("btn_1")->isHidden());
    QVERIFY(box.findChild<QToolButton*>("btn_2")->isHidden());
    QVERIFY(box.findChild<QLabel*>("info")->wordWrap());

    box.setTitle("Heading");
    box.setText("Body");
    QCOMPARE(box.windowTitle(), QStringLiteral("Heading"));
    QCOMPARE(box.findChild<QLabel*>("title")->text(), QStringLiteral("Heading"));
    QCOMPARE(box.findChild<QLabel*>("info")->text(), QStringLiteral("Body"));

    // Other ids change no button.
    box.setButton(3, "x", true);
    QVERIFY(box.findChild<QToolButton*>("btn_1")->isHidden());
    QVERIFY(box.findChild<QToolButton*>("btn_2")->isHidden());
}

// The flags choose the buttons: 2 for the first, 4 for the second, 6 for both, 0 for none. The
// answer is the value of the button pressed, or 1 when the box is closed by Escape.
void TestDialogWidgets::messageBoxOneButton_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("pressButton");  // else Escape
    QTest::addColumn<int>("result");

    QTest::newRow("flags 2, button") << 2 << true << 2;
    QTest::newRow("flags 2, Escape") << 2 << false << 1;
}

void TestDialogWidgets::messageBoxOneButton() {
    QFETCH(int, flags);
    QFETCH(bool, pressButton);
    QFETCH(int, result);

    BoxLook look;
    // Must be arranged before showMessage(), which does not return until the box has been closed.
    whenModalShown([&](QWidget* box) {
        // Noted before the click or key, which closes the box and hides its buttons.
        look = lookAt(box);
        if (pressButton)
            QTest::mouseClick(box->findChild<QToolButton*>("btn_1"), Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    const int answer = JtcMessageBox::showMessage("Notice", "Please choose a file under 30M", flags, "OK", "Cancel");

    QCOMPARE(answer, result);
    QCOMPARE(look.windowTitle, QStringLiteral("Notice"));
    QCOMPARE(look.title, QStringLiteral("Notice"));
    QCOMPARE(look.info, QStringLiteral("Please choose a file under 30M"));
    QVERIFY(look.wordWrap);
    QVERIFY(look.btn1Visible);
    QVERIFY(!look.btn2Visible);
    QCOMPARE(look.btn1Text, QStringLiteral("OK"));
    QCOMPARE(look.btn1.size(), QSize(270, 50));
    // One button stands centred.
    QVERIFY2(qAbs(look.btn1.center().x() - look.boxWidth / 2) <= 1, qPrintable(QString::number(look.btn1.x())));
}

void TestDialogWidgets::messageBoxTwoButtons_data() {
    QTest::addColumn<QString>("press");  // btn_1, btn_2 or Escape
    QTest::addColumn<int>("result");

    QTest::newRow("second button") << "btn_2" << 4;
    QTest::newRow("first button") << "btn_1" << 2;
    QTest::newRow("Escape") << "Escape" << 1;
}

void TestDialogWidgets::messageBoxTwoButtons() {
    QFETCH(QString, press);
    QFETCH(int, result);

    BoxLook look;
    // In this callback press is either the word Escape or the object name of the button to click.
    whenModalShown([&](QWidget* box) {
        look = lookAt(box);
        if (press == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<QToolButton*>(press), Qt::LeftButton);
    });
    const int answer =
        JtcMessageBox::showMessage("Warm prompt", "Failed to get the update status!", 6, "retry", "Cancel");

    QCOMPARE(answer, result);
    QVERIFY(look.btn1Visible);
    QVERIFY(look.btn2Visible);
    QCOMPARE(look.btn1Text, QStringLiteral("retry"));
    QCOMPARE(look.btn2Text, QStringLiteral("Cancel"));
    // Side by side, the pair centred, neither cut off.
    QCOMPARE(look.btn2.size(), QSize(270, 50));
    QVERIFY(look.btn1.right() < look.btn2.left());
    QCOMPARE(look.btn1.top(), look.btn2.top());
    const int leftSpace = look.btn1.left();
    // The last column of the box is boxWidth - 1. In a box 600 px wide, two buttons of 270 px
    // leave 60 px for the gap and both margins, and the margins must be equal to within a pixel.
    const int rightSpace = look.boxWidth - 1 - look.btn2.right();
    QVERIFY2(qAbs(leftSpace - rightSpace) <= 1, qPrintable(QStringLiteral("%1 %2").arg(leftSpace).arg(rightSpace)));
}

void TestDialogWidgets::messageBoxWithoutButtonsClosesByEscape() {
    BoxLook look;
    whenModalShown([&](QWidget* box) {
        look = lookAt(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Escape is the only way out of a box without buttons, and its answer is 1 here too.
    QCOMPARE(JtcMessageBox::showMessage("t", "no buttons", 0, "OK", "Cancel"), 1);
    QVERIFY(!look.btn1Visible);
    QVERIFY(!look.btn2Visible);

    // Only the second button.
    whenModalShown([&](QWidget* box) {
        look = lookAt(box);
        QTest::mouseClick(box->findChild<QToolButton*>("btn_2"), Qt::LeftButton);
    });
    QCOMPARE(JtcMessageBox::showMessage("t", "second only", 4, "OK", "Cancel"), 4);
    QVERIFY(!look.btn1Visible);
    QVERIFY(look.btn2Visible);
    // The hidden first button must give up its place in the layout, or the second would stand off
    // centre.
    QVERIFY(qAbs(look.btn2.center().x() - look.boxWidth / 2) <= 1);
}

void TestDialogWidgets::messageBoxTextsGoThroughTranslation() {
    m_translator = new TestTranslator;
    // Installed before any box is built, as the form's texts are translated while the box is being
    // set up.
    QCoreApplication::installTranslator(m_translator);

    {
        JtcMessageBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("对话框"));  // the form's own text
    }

    BoxLook look;
    whenModalShown([&](QWidget* box) {
        look = lookAt(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // The buttons are passed by their source texts, and the box looks them up in its own context:
    // "OK" is found under "JtcMessageBox|OK".
    JtcMessageBox::showMessage("提示", "请选择小于30M的文件", 6, "OK", "Cancel");
    QCOMPARE(look.btn1Text, QStringLiteral("确定"));
    QCOMPARE(look.btn2Text, QStringLiteral("取消"));

    // Texts translated already by the caller pass unchanged.
    whenModalShown([&](QWidget* box) {
        look = lookAt(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    JtcMessageBox::showMessage("t", "x", 2, QStringLiteral("确定"), "Cancel");
    QCOMPARE(look.btn1Text, QStringLiteral("确定"));

    // The same word from another class has its own entry, here "ConfirmDialog|Dialog", so each
    // form must be translated under its own class name.
    ConfirmDialog confirm;
    QCOMPARE(confirm.windowTitle(), QStringLiteral("对话框"));
    MessageTip tip;
    QCOMPARE(tip.windowTitle(), QStringLiteral("表单"));
}

void TestDialogWidgets::messageBoxWithParentStaysAWindow() {
    QWidget parent;
    parent.resize(700, 500);
    parent.show();
    // In Qt a widget with a parent is drawn inside it unless its flags make it a window. Setting
    // the frameless flag without a window type would turn the box into part of its parent.
    JtcMessageBox box(&parent);
    QVERIFY(box.isWindow());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);

    whenModalShown([&](QWidget* modal) { QTest::mouseClick(modal->findChild<QToolButton*>("btn_1"), Qt::LeftButton); });
    // Both buttons start out hidden, so the one to be clicked has to be switched on before exec().
    box.setButton(JtcMessageBox::FirstButton, "OK", true);
    box.exec();
    QCOMPARE(box.execResult(), 2);
}

// ---- MaskWidget --------------------------------------------------------------------------------

void TestDialogWidgets::maskTwoCreatesLeaveOneMask() {
    // Two windows are masked one after the other: the second call must remove the first window's
    // mask, since only one mask exists at a time.
    QWidget first;
    first.setGeometry(50, 60, 300, 200);
    QWidget second;
    second.setGeometry(120, 90, 400, 250);
    first.show();
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));

    MaskWidget::maskRemove();  // none yet: nothing happens
    QVERIFY(!MaskWidget::currentMask());

    MaskWidget::maskCreate(&first);
    MaskWidget::maskCreate(&second);
    QCOMPARE(countMasks(), 1);
    MaskWidget* mask = MaskWidget::currentMask();
    QVERIFY(mask);
    QCOMPARE(mask->parentWidget(), &second);
    // A child painted over the window, not a window of its own: no compositor is needed for it to
    // stay translucent.
    QVERIFY(!mask->isWindow());
    QCOMPARE(mask->geometry(), second.rect());
    QVERIFY(mask->isVisible());
    // The mask has to follow its window; a mask of the old size would leave the new edges bright.
    // It is compared with no event loop run in between.
    second.resize(500, 300);
    QCOMPARE(mask->geometry(), second.rect());

    MaskWidget::maskRemove();
    QVERIFY(!MaskWidget::currentMask());
    QCOMPARE(countMasks(), 0);
    MaskWidget::maskRemove();
}

void TestDialogWidgets::maskDarkensTheWindowByHalf() {
    QWidget window;
    window.setGeometry(50, 60, 200, 120);
    // A white background painted by the window itself gives a known starting value: black at half
    // opacity over 255 leaves about 127 in each channel. The 2 steps of tolerance allow for
    // rounding.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MaskWidget::maskCreate(&window);
    // The window's picture shows through, half dark (black at half opacity), not solid black.
    const QColor pixel = window.grab().toImage().pixelColor(100, 60);
    QVERIFY2(qAbs(pixel.red() - 127) <= 2 && qAbs(pixel.green() - 127) <= 2 && qAbs(pixel.blue() - 127) <= 2,
             qPrintable(pixel.name()));
    MaskWidget::maskRemove();
}

void TestDialogWidgets::maskGoesWithItsWindow() {
    // On the heap, so that the window can be deleted in the middle of the test while its mask is
    // still up.
    auto* window = new QWidget;
    window->setGeometry(10, 10, 200, 150);
    window->show();
    MaskWidget::maskCreate(window);
    QVERIFY(MaskWidget::currentMask());

    delete window;  // takes the mask with it
    // The mask dies as a child of the window without maskRemove() being called, so the stored
    // pointer must clear itself, or the next call would use a deleted object.
    QVERIFY(!MaskWidget::currentMask());
    QCOMPARE(countMasks(), 0);
    MaskWidget::maskRemove();         // nothing dangling to delete
    MaskWidget::maskCreate(nullptr);  // no window: no mask
    QVERIFY(!MaskWidget::currentMask());
}

void TestDialogWidgets::maskCreateSkipsHiddenAndToolWindows() {
    // Four windows that do not qualify: one never shown, and three shown ones of the tool, splash
    // screen and sub-window types.
    QWidget hidden;
    hidden.resize(100, 100);
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    QWidget splash(nullptr, Qt::SplashScreen);
    splash.show();
    QWidget sub(nullptr, Qt::SubWindow);
    sub.show();

    // Without an argument the function picks a window itself. None of these four is suitable, so
    // no mask appears.
    MaskWidget::maskCreate();
    QVERIFY(!MaskWidget::currentMask());

    QWidget normal;
    normal.setGeometry(30, 40, 250, 180);
    normal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&normal));
    MaskWidget::maskCreate();
    QVERIFY(MaskWidget::currentMask());
    // The ordinary window is chosen although the other three are on screen as well.
    QCOMPARE(MaskWidget::currentMask()->parentWidget(), &normal);
    QCOMPARE(MaskWidget::currentMask()->geometry(), normal.rect());

    // Again: the old mask is replaced, not covered.
    MaskWidget::maskCreate();
    QCOMPARE(countMasks(), 1);
    QCOMPARE(MaskWidget::currentMask()->parentWidget(), &normal);
}

// ---- MessageTip --------------------------------------------------------------------------------

void TestDialogWidgets::tipWithoutTimeoutStaysAndTimedTipHidesOnce() {
    QWidget host;
    host.resize(640, 480);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    MessageTip staying(&host);
    MessageTip timed(&host);
    // Shown twice below, first with a time limit and then without one, to check that the second
    // call cancels the first one's timer.
    MessageTip reused(&host);
    QSignalSpy stayingClosed(&staying, &MessageTip::aboutToBeClose);
    QSignalSpy timedClosed(&timed, &MessageTip::aboutToBeClose);

    QElapsedTimer clock;
    qint64 timedClosedAtMs = -1;
    connect(&timed, &MessageTip::aboutToBeClose, &host, [&] {
        // Keeps the first closing only, so a second signal cannot overwrite the time that is
        // checked.
        if (timedClosedAtMs < 0) timedClosedAtMs = clock.elapsed();
    });
    // Started before the tips are shown, so the measured time cannot be shorter than the tip's own
    // timer.
    clock.start();
    // A time of -1 means that the tip stays until it is closed.
    staying.showTextCenterIn(&host, "Teacher locked the screen", -1);
    timed.showTextCenterIn(&host, "Network is poor", 3000);
    // A notice that is to stay must not be hidden by the timer of the notice before it.
    reused.showTextCenterIn(&host, "first", 3000);
    reused.showTextCenterIn(&host, "second", -1);
    QVERIFY(staying.isVisible() && timed.isVisible() && reused.isVisible());

    // Hidden by its own timer and not before it: the moment it closed is checked, not its state
    // after a fixed wait (which a loaded machine may stretch past the timer). Qt's coarse timers
    // may fire up to 5 % early.
    QTRY_VERIFY_WITH_TIMEOUT(!timed.isVisible(), 10000);
    QVERIFY2(timedClosedAtMs >= 2850, qPrintable(QString::number(timedClosedAtMs)));
    QCOMPARE(timedClosed.count(), 1);
    // Long enough for a second closing signal to arrive, and for the old timer of the reused tip,
    // started just after that of the timed one, to run out if it were still active.
    QTest::qWait(200);
    QCOMPARE(timedClosed.count(), 1);
    QVERIFY(staying.isVisible());
    QVERIFY(reused.isVisible());
    QCOMPARE(stayingClosed.count(), 0);

    // The close button ends the one that stays.
    QTest::mouseClick(staying.findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
    QVERIFY(!staying.isVisible());
    QCOMPARE(stayingClosed.count(), 1);

    // Hidden tips are kept for the next notice.
    timed.showTextCenterIn(&host, "again", -1);
    QVERIFY(timed.isVisible());
    QCOMPARE(timed.tipText(), QStringLiteral("again"));
}

void TestDialogWidgets::tipIsCentredInItsParent() {
    QWidget host;
    // Odd sizes bring out the rounding: the middle is 640 / 2 = 320 across and 480 / 2 = 240 down.
    // A tip 200 px wide would stand at x = 320 - 100 = 220, and its height of 46 gives y = 240 -
    // 23 = 217.
    host.resize(641, 481);
    MessageTip tip(&host);
    QCOMPARE(tip.objectName(), QStringLiteral("MessageTip"));
    QCOMPARE(tip.height(), 46);
    tip.showTextCenterIn(&host, "centred", 0);
    // x = (w - 1) / 2 - tw / 2, y = (h - 1) / 2 - th / 2
    QCOMPARE(tip.pos(), QPoint(640 / 2 - tip.width() / 2, 480 / 2 - 46 / 2));
    QCOMPARE(tip.findChild<QLabel*>("labelTip")->text(), QStringLiteral("centred"));

    tip.setCloseButtonVisible(false);
    QVERIFY(tip.findChild<QPushButton*>("buttonClose")->isHidden());
    tip.showTextCenterIn(nullptr, "no widget", 10);  // ignored
    QCOMPARE(tip.tipText(), QStringLiteral("centred"));
    // Time 0 hides at the next turn of the event loop.
    QTRY_VERIFY(!tip.isVisible());
}

// ---- ConfirmDialog -----------------------------------------------------------------------------

void TestDialogWidgets::confirmDialogResults_data() {
    // Either the word Escape or the object name of the button to click.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");

    // Escape and the close button give the same answer, 0, so a caller cannot tell them apart;
    // only OK gives 1.
    QTest::newRow("Escape") << "Escape" << 0;
    QTest::newRow("OK") << "buttonOK" << 1;
    QTest::newRow("cancel") << "buttonClose" << 0;
}

void TestDialogWidgets::confirmDialogResults() {
    QFETCH(QString, action);
    QFETCH(int, result);

    QString shownText;
    Qt::WindowFlags flags;
    whenModalShown([&](QWidget* dialog) {
        shownText = dialog->findChild<QLabel*>("labelTip")->text();
        flags = dialog->windowFlags();
        if (action == "Escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(action), Qt::LeftButton);
    });
    QCOMPARE(ConfirmDialog::showText("Are you sure to clear all?", nullptr), result);
    QCOMPARE(shownText, QStringLiteral("Are you sure to clear all?"));
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
}

void TestDialogWidgets::confirmDialogWithParentStaysAWindow() {
    QWidget parent;
    parent.resize(500, 300);
    parent.show();
    bool wasWindow = false;
    whenModalShown([&](QWidget* dialog) {
        // Noted while the dialog is up: it has the parent it was given and is still a window of
        // its own.
        wasWindow = dialog->isWindow() && dialog->parentWidget() == &parent;
        QTest::mouseClick(dialog->findChild<QPushButton*>("buttonOK"), Qt::LeftButton);
    });
    QCOMPARE(ConfirmDialog::showText("Sure?", &parent), 1);
    QVERIFY(wasWindow);

    ConfirmDialog dialog;
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.height(), 46);
}

// ---- Unused members of the group ---------------------------------------------------------------

void TestDialogWidgets::tipGroupHoldsOneTip() {
    MessageTipGroup* group = MessageTipGroup::instance();
    QCOMPARE(group, MessageTipGroup::instance());
    QCOMPARE(group->spacing(), 10);
    group->setParentWidget(nullptr);
    // With no parent widget set there is nowhere to show a tip, so nothing is made and the caller
    // gets a null pointer.
    QVERIFY(!group->addTip("dropped", 1000));

    QWidget host;
    host.resize(800, 600);
    host.show();
    group->setParentWidget(&host);
    MessageTip* first = group->addTip("first", 5000);
    QVERIFY(first);
    // Turns null as soon as the tip is deleted. The plain pointer must not be used after the next
    // addTip(), which deletes the old tip directly and not at a later turn of the event loop.
    QPointer<MessageTip> firstGuard = first;
    MessageTip* second = group->addTip(QRect(100, 50, 600, 400), "a notice that stays", -1);
    QVERIFY(firstGuard.isNull());  // the oldest is replaced
    QCOMPARE(group->tips().size(), 1);
    QCOMPARE(second->width(), 460);
    QCOMPARE(second->parentWidget(), &host);
    // Centred across the rectangle and flush with its top: 100 + (600 - 460) / 2 = 170, and y =
    // 50.
    QCOMPARE(second->pos(), QPoint(100 + (600 - 460) / 2, 50));

    QTest::mouseClick(second->findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
    // Closing a tip takes it off the group's list at once.
    QCOMPARE(group->tips().size(), 0);
    flushDeletes();
    // The group outlives this test while host does not, so it must not keep host as its parent
    // widget.
    group->setParentWidget(nullptr);
}

void TestDialogWidgets::dialogBaseClosesByItsButton() {
    JtcDialogBase dialog;
    QCOMPARE(dialog.size(), QSize(580, 343));  // from its background picture
    auto* close = dialog.findChild<MToolButton*>("closeBtn");
    QVERIFY(close);
    QCOMPARE(close->size(), QSize(23, 21));
    QVERIFY(dialog.findChild<QLabel*>("title"));

    // The click is made from inside the modal loop that exec() starts below.
    whenModalShown([&](QWidget*) { QTest::mouseClick(close, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));

    // Emitting the dialog's own signal closes it just as the button does. This is also the second
    // exec() on one object, so the dialog can be used again after closing.
    whenModalShown([&](QWidget*) { emit dialog.closeDialog(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

ZV_QTEST_MAIN(TestDialogWidgets)
#include "tst_dialogwidgets.moc"
