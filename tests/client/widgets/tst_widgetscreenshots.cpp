// Screenshots of the common widgets on a real X display (run under Xvfb), saved as PNGs for review.
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "clienttestmain.h"
#include "common/confirmdialog.h"
#include "common/jtcmessagebox.h"
#include "common/messagetip.h"
#include "common/mtoolbutton.h"
#include "screenshotsupport.h"
#include "widgets/basetitlebar.h"

namespace {

// A title bar as the client's windows build one: icon, title, minimise, maximise and close.
class DemoTitleBar : public BaseTitleBar {
public:
    // The labels and buttons are made with the bar as parent, so Qt deletes them with it. The same
    // bar holds the layout, which places them left to right, with a stretch that pushes the
    // buttons to the right edge.
    explicit DemoTitleBar(QWidget* parent) : BaseTitleBar(parent) {
        // The style sheet below selects the background by this object name; without the name the
        // rule would match nothing and the check for the bar's dark colour would fail.
        setObjectName("DemoTitleBar");
        setFixedHeight(40);
        setStyleSheet("#DemoTitleBar { background-color: #1f2a3a; } QLabel { color: white; font-size: 14px; }");
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 8, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(this);
        auto* title = new QLabel(this);
        layout->addWidget(icon);
        layout->addWidget(title);
        layout->addStretch();
        addIconLabel(icon);
        addTitleLabel(title);
        setIcon(QPixmap(":/image/log2.png").scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        setTitle(QStringLiteral("Orvane classroom"));

        // The null entry stands for the close button, whose picture comes from a resource; the two
        // named kinds are drawn by windowButtonSprite().
        const char* sprites[] = {"min", "max", nullptr};
        int id = MinimizeButton;
        for (const char* kind : sprites) {
            auto* b = new MToolButton(this);
            b->setPixmap(kind ? windowButtonSprite(QString::fromLatin1(kind)) : QPixmap(":/image/jtc_main_close.png"),
                         3);
            layout->addWidget(b);
            addButton(b, kind ? id : CloseButton);
            // The first round uses MinimizeButton and the second MaximizeButton. The third has a
            // null kind and passes CloseButton, so the value left here no longer matters.
            id = MaximizeButton;
        }
    }

private:
    // Draws three cells side by side, each 23 pixels wide and 21 high, with the same shape in a
    // different colour: 3 * 23 gives the sprite's width of 69.
    static QPixmap windowButtonSprite(const QString& kind) {
        QPixmap sprite(69, 21);
        // A new QPixmap holds undefined pixels, so it is cleared before the painter starts.
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colors[] = {QColor("#c5cbd3"), QColor("#ffffff"), QColor("#8a93a0")};
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(colors[i], 1.6));
            // A 10 by 10 square centred in its cell: the left edges are 6.5, 29.5 and 52.5, and
            // 6.5 + 5 is 11.5, half of 23. Vertically 5.5 + 5 is 10.5, half of 21.
            const QRectF cell(i * 23 + 6.5, 5.5, 10, 10);
            if (kind == "min")
                p.drawLine(QPointF(cell.left(), cell.center().y() + 2), QPointF(cell.right(), cell.center().y() + 2));
            else
                p.drawRect(cell);
        }
        return sprite;
    }
};

}  // namespace

class TestWidgetScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void saveScreenshots();
};

// A failure here makes QtTest skip the screenshots, so no picture is taken on another platform
// plugin such as offscreen.
void TestWidgetScreenshots::initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

// Takes the widgets one after another: show, wait for exposure, capture, check, save, hide. Hiding
// keeps a finished window from covering the next one. A failed check returns at once, so the
// pictures after it are not written.
void TestWidgetScreenshots::saveScreenshots() {
    const QDir dir(screenshotOutputDir());

    // Message box with both buttons.
    JtcMessageBox box;
    box.setTitle(QStringLiteral("Warm prompt"));
    box.setText(
        QStringLiteral("Failed to get the update status! Please check your network. Click retry to try again."));
    box.setButton(JtcMessageBox::FirstButton, QStringLiteral("retry"), true);
    box.setButton(JtcMessageBox::SecondButton, QStringLiteral("Cancel"), true);
    box.move(40, 40);
    box.show();
    // show() only asks the X server for the window; a capture before exposure could miss its
    // content.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage boxShot = screenshot(&box);
    QCOMPARE(boxShot.size(), QSize(600, 400));
    QVERIFY(hasColorNear(boxShot, QColor("#2f80ed"), 20));  // title band
    QVERIFY(hasColorNear(boxShot, QColor("#27ae60"), 20));  // first button
    QVERIFY(boxShot.save(dir.filePath("jtcmessagebox.png")));
    box.hide();

    // A tip centred in a classroom-like window.
    QWidget host;
    host.setObjectName("host");
    host.setStyleSheet("#host { background-color: #e9edf2; }");
    host.setAttribute(Qt::WA_StyledBackground);
    host.setGeometry(40, 40, 520, 180);
    // Declared after host, so it is destroyed first and has left its parent by the time host
    // deletes its remaining children.
    MessageTip tip(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    tip.showTextCenterIn(&host, QStringLiteral("The teacher has locked the screen"), -1);
    const QImage tipShot = screenshot(&host);
    QVERIFY(hasColorNear(tipShot, QColor(38, 41, 46), 25));  // the dark strip
    QVERIFY(tipShot.save(dir.filePath("messagetip.png")));
    host.hide();

    // A title bar on its window.
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(40, 40, 560, 140);
    window.setObjectName("window");
    window.setStyleSheet("#window { background-color: #f4f6f9; }");
    auto* bar = new DemoTitleBar(&window);
    // The window has no layout, so the bar is placed by hand: the window's full width and the
    // bar's own fixed height of 40.
    bar->setGeometry(0, 0, 560, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage barShot = screenshot(&window);
    QVERIFY(hasColorNear(barShot, QColor("#1f2a3a"), 10));
    // Keeps only the top 40 of the window's 140 rows, which is the bar without the empty area
    // below it.
    QVERIFY(barShot.copy(0, 0, 560, 40).save(dir.filePath("basetitlebar.png")));
    window.hide();

    // The confirmation strip (translucent: drawn by itself, no compositor on the test display).
    ConfirmDialog confirm;
    confirm.setText(QStringLiteral("Are you sure to clear all?"));
    confirm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&confirm));
    // Runs the event loop a little longer after exposure, so that pending paint and layout events
    // are handled before the grab.
    QTest::qWait(100);
    QVERIFY(confirm.grab().save(dir.filePath("confirmdialog.png")));
    confirm.hide();

    qInfo("screenshots in %s", qPrintable(dir.absolutePath()));
}

ZV_QTEST_MAIN(TestWidgetScreenshots)
#include "tst_widgetscreenshots.moc"
