// The screen list on a real X display (Xvfb, 2880 x 1800) with Qt's scale factor 2: device pixels.
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "clienttestmain.h"
#include "zvobs/monitorinfo.h"

class TestMonitors : public QObject {
    Q_OBJECT

private slots:
    void aScaledScreenIsListedInDevicePixelsMainScreenFirst() {
        QScreen* main = QGuiApplication::primaryScreen();
        QVERIFY(main);
        QCOMPARE(main->devicePixelRatio(), 2.0);
        QCOMPARE(main->geometry().size(), QSize(1440, 900));

        std::vector<MonitorInfo> monitors(3);  // filled before: cleared
        GetMonitors(monitors);
        QCOMPARE(monitors.size(), static_cast<size_t>(QGuiApplication::screens().size()));
        QVERIFY(!monitors.empty());
        const MonitorInfo& first = monitors.front();
        QCOMPARE(first.left, main->geometry().x());
        QCOMPARE(first.top, main->geometry().y());
        QCOMPARE(first.width, 2880u);
        QCOMPARE(first.height, 1800u);
    }
};

ZV_QTEST_MAIN(TestMonitors)
#include "tst_monitors.moc"
