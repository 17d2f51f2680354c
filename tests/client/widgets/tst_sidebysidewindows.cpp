// Two clients on one desktop: with a profile folder, window titles end with the logged-in account, and
// a minimised window keeps that name for screen readers (its icon text).
#include <QAccessible>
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

private:
    QTemporaryDir m_profile;
};

ZV_QTEST_MAIN(TestSideBySideWindows)
#include "tst_sidebysidewindows.moc"
