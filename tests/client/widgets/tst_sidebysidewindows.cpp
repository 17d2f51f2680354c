// Two clients on one desktop: with a profile folder, windows open in the profile's half of the screen,
// window titles end with the logged-in account, and a minimised window keeps that name for screen
// readers (its icon text).
#include <QAccessible>
#include <QDialog>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/sidebysidewindows.h"

class TestSideBySideWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_profile.isValid());
        setProfileFolder(m_profile.path());
        MOption::instance()->setOption("left", "screen_area", "display");
        SideBySideWindows::install([] { return QStringLiteral("teacher1"); });
    }

    void titleAndIconTextNameTheAccount() {
        QWidget window;
        window.setWindowTitle(QString::fromUtf8("启澜课堂"));
        const QString named = QString::fromUtf8("启澜课堂 — teacher1");
        QCOMPARE(window.windowTitle(), named);
        QCOMPARE(window.windowIconText(), named);
        // A later title is followed too.
        window.setWindowTitle(QString::fromUtf8("设备检测"));
        QCOMPARE(window.windowIconText(), QString::fromUtf8("设备检测 — teacher1"));
    }

    void minimisedWindowKeepsItsName() {
        QWidget window;
        window.setWindowTitle(QString::fromUtf8("启澜课堂"));
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        QVERIFY(window.isMinimized());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromUtf8("启澜课堂 — teacher1"));
    }

    // The teacher's login dialog lay in the left half before it was shown, had no position of its
    // own, and centred itself on the whole screen, half over the student's.
    void windowsOpenInTheProfilesHalf() {
        const QRect left = SideBySideWindows::area(QGuiApplication::primaryScreen()->availableGeometry(), "left");
        QDialog unplaced;
        unplaced.resize(left.width() / 2, left.height() / 2);
        // Inside the half but at a place no code chose, as X11 without a window manager reports it.
        unplaced.move(left.topLeft() + QPoint(10, 10));
        unplaced.setAttribute(Qt::WA_Moved, false);
        unplaced.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unplaced));
        QVERIFY2(left.contains(unplaced.frameGeometry()),
                 qPrintable(QString("%1,%2").arg(unplaced.x()).arg(unplaced.y())));
        // A window its code put inside the half stays where it was put.
        QWidget placed;
        placed.setGeometry(left.left() + 5, left.top() + 5, 100, 80);
        placed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placed));
        QCOMPARE(placed.geometry().topLeft(), QPoint(left.left() + 5, left.top() + 5));
    }

    // A window wider than its half stays on the screen: the right half's lies over the left half
    // rather than past the screen's edge.
    void aWindowWiderThanItsHalfStaysOnTheScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The student's client: a filter installed later sees a window first and places it.
        MOption::instance()->setOption("right", "screen_area", "display");
        SideBySideWindows::install([] { return QStringLiteral("student1"); });
        QWidget wide;
        wide.resize(screen.width() * 2 / 3, screen.height() / 2);
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        QVERIFY2(screen.contains(wide.frameGeometry()), qPrintable(QString::number(wide.x())));
        QVERIFY(wide.frameGeometry().right() >= SideBySideWindows::area(screen, "right").left());
    }

private:
    QTemporaryDir m_profile;
};

ZV_QTEST_MAIN(TestSideBySideWindows)
#include "tst_sidebysidewindows.moc"
