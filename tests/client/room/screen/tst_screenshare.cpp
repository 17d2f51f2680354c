// The screen share on a real X display: the countdown before the share, the frame over the classroom
// screen's available area, the bar on that area's top, its clock, the close button and the preview
// view's frames.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "room/screen/screenbar.h"
#include "room/screen/screencapture.h"
#include "room/screen/screentimeout.h"
#include "room/screen/zvscreenmovewidget.h"
#include "room/screen/zvscreentoolwidget.h"
#include "wapper/videoframe.h"
#include "widgets/videowidget.h"

namespace {

// Periods no test waits out: the test ticks by hand.
ScreenCapture::Timings manualTicks() {
    // One hour each (3,600,000 ms), so both timers can be armed and clockRunning() can report
    // true, yet the texts change only when a test calls onTimeout() itself.
    ScreenCapture::Timings timings;
    timings.countdown.tickMs = 3600 * 1000;
    timings.clock.clockMs = 3600 * 1000;
    return timings;
}

// Where the 400 x 40 bar belongs: centred on the area's width, its top on the area's top. The
// division rounds down: for an area at x 100 of width 1001, (1001 - 400) / 2 = 300, so the bar
// starts at x 400.
QRect barAt(const QRect& area) { return QRect(area.left() + (area.width() - 400) / 2, area.top(), 400, 40); }

// A grey I420 picture.
VideoFrame greyFrame(int width, int height) {
    // One value fills all three planes: 128 is middle brightness in the luma plane and neutral in
    // both chroma planes, which is why the picture has no tint.
    return VideoFrame(QByteArray(int(VideoFrame::requiredSize(width, height)), char(128)), width, height);
}

// Ranges instead of one exact colour. The alpha bound makes a clear pixel fail, and the green
// bound makes black and the red of frameShowsTheScreenBelow() fail, so a miss can't pass for a
// bracket.
bool isBracketGreen(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.alpha() > 200 && c.green() > 200 && c.red() < 60 && c.blue() < 90;
}

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests share no members: each builds its own capture, bar or frame,
// drives it through public calls, signals or button clicks, and reads the outcome from signal
// spies and widget state.
class TestScreenShare : public QObject {
    Q_OBJECT

private slots:
    void builtHidden() {
        ScreenCapture capture(nullptr, manualTicks());
        QVERIFY(capture.frame()->isHidden());
        QVERIFY(capture.bar()->isHidden());
        QVERIFY(capture.previewView()->isHidden());
        QVERIFY(!capture.needPreview());
        QCOMPARE(capture.previewView()->size(), QSize(166, 114));
        QCOMPARE(capture.bar()->size(), QSize(400, 40));
        QVERIFY(!capture.bar()->clockRunning());
        auto* preview = capture.bar()->findChild<QPushButton*>("pushButtonPreview");
        QVERIFY(preview && preview->isHidden() && preview->isCheckable());
        const Qt::WindowFlags onTop = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        // Comparing the masked flags with the whole mask requires all of the bits; a plain QVERIFY
        // of the masked value would pass with just one of them set.
        QCOMPARE(capture.bar()->windowFlags() & onTop, onTop);
        QCOMPARE(capture.frame()->windowFlags() & onTop, onTop);
        QVERIFY(capture.frame()->windowFlags() & Qt::WindowTransparentForInput);
        QVERIFY(capture.previewView()->windowFlags() & Qt::FramelessWindowHint);
        // A QPixmap of a missing resource is null rather than an error, so a picture left out of
        // the resources would otherwise go unnoticed. The message names the picture that failed.
        for (const char* picture : {"screen_bar.png", "screen_bar_preview.png", "screen_bar_unpreview.png",
                                    "screen_bar_close.png", "screen_timeout.png", "sreen_iocn.png"})
            QVERIFY2(!QPixmap(QString(":/img/img/") + picture).isNull(), picture);
    }

    // The countdown shows 3, 2, 1; only its third tick shares the classroom screen's available area.
    void countdownThenShare() {
        QWidget room;
        room.setGeometry(200, 150, 400, 300);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        // Read while the classroom is still on display, since prepareCapture() minimizes it.
        const QRect area = room.screen()->availableGeometry();

        ScreenCapture capture(&room, manualTicks());
        QSignalSpy ready(&capture, &ScreenCapture::captureReady);
        QSignalSpy rect(&capture, &ScreenCapture::rectChanged);
        QSignalSpy quit(&capture, &ScreenCapture::quitCapture);
        capture.prepareCapture();
        QVERIFY(room.windowState() & Qt::WindowMinimized);

        // A QPointer because the countdown is deleted during the test: it turns null at that
        // moment, which the test waits for below, where a raw pointer would dangle.
        const QPointer<ScreenTimeout> countdown = capture.countdown();
        QVERIFY(countdown);
        QVERIFY(countdown->isVisible());
        QCOMPARE(countdown->timeText(), QString("3"));
        // The countdown is centred on the full screen geometry, while the share itself covers the
        // available area; the two differ where a panel takes up part of the screen.
        QCOMPARE(countdown->geometry().center(), room.screen()->geometry().center());
        // Each call stands for one second: the text goes from 3 to 2 to 1, and the countdown is
        // still visible with nothing announced. The third call further down takes it to 0 and
        // starts the share.
        countdown->onTimeout();
        QCOMPARE(countdown->timeText(), QString("2"));
        countdown->onTimeout();
        QCOMPARE(countdown->timeText(), QString("1"));
        QVERIFY(countdown->isVisible());
        QCOMPARE(ready.count(), 0);
        QVERIFY(capture.frame()->isHidden());

        countdown->onTimeout();
        QVERIFY(countdown->isHidden());
        // The hidden countdown can still be read here because no events have been processed since
        // the tick; the QTRY_VERIFY below runs the event loop in which its deletion takes effect.
        QCOMPARE(countdown->timeText(), QString("0"));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toRect(), area);
        QTRY_VERIFY(countdown.isNull());
        QVERIFY(!capture.countdown());

        QVERIFY(capture.frame()->isVisible());
        QCOMPARE(capture.frame()->geometry(), area);
        // The number of reports is left open, as placing the frame may take more than one step.
        // What counts is that the last one carries the final area.
        QVERIFY(rect.count() >= 1);
        QCOMPARE(rect.last().at(0).toRect(), area);
        QVERIFY(capture.bar()->isVisible());
        QCOMPARE(capture.bar()->geometry(), barAt(area));
        QVERIFY(capture.bar()->clockRunning());
        QCOMPARE(capture.bar()->timeText(), QString("00:00:00"));
        QVERIFY(capture.previewView()->isHidden());
        QCOMPARE(quit.count(), 0);
    }

    void barOnTheAreasTop_data() {
        QTest::addColumn<QRect>("area");
        // By barAt() the rows put the bar at x 440 (880 / 2), x 300 (100 + 400 / 2) and x 400 (100
        // + 601 / 2, rounded down). The last two also start at y 50, so a bar placed from the
        // screen's origin instead of the area's would fail.
        QTest::newRow("whole screen") << QRect(0, 0, 1280, 1024);
        QTest::newRow("area at 100, 50") << QRect(100, 50, 800, 600);
        QTest::newRow("odd width") << QRect(100, 50, 1001, 300);
    }
    void barOnTheAreasTop() {
        QFETCH(QRect, area);
        // shareArea() works without a classroom widget and skips the countdown, so the geometry
        // can be checked as soon as it returns.
        ScreenCapture capture(nullptr, manualTicks());
        QSignalSpy ready(&capture, &ScreenCapture::captureReady);
        capture.shareArea(area);
        QCOMPARE(capture.bar()->geometry(), barAt(area));
        QCOMPARE(capture.frame()->geometry(), area);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toRect(), area);
    }

    // Two-pixel green lines of 60 pixels along both sides of every corner, nothing else painted.
    void frameBrackets_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << QSize(200, 150);
        QTest::newRow("screen") << QSize(1280, 1024);
    }
    void frameBrackets() {
        QFETCH(QSize, size);
        ZvScreenMoveWidget frame;
        frame.resize(size);
        const QImage image = frame.grab().toImage();
        // The last column and row, since pixels count from 0: 199 and 149 for the 200 x 150 frame.
        const int r = size.width() - 1;
        const int b = size.height() - 1;
        struct Probe {
            QPoint inside;
            QPoint beyond;
        };
        // Two probes per corner, one for each side. A point 60 pixels along must be green and one
        // 70 along must not, which pins the line's length to within ten pixels. At 200 x 150 the
        // top right corner is probed at x 139 (199 - 60) and x 129 (199 - 70).
        const Probe probes[] = {
            {{60, 1}, {70, 1}},         {{1, 60}, {1, 70}}, {{60, b}, {70, b}},         {{1, b - 60}, {1, b - 70}},
            {{r - 60, 1}, {r - 70, 1}}, {{r, 60}, {r, 70}}, {{r - 60, b}, {r - 70, b}}, {{r, b - 60}, {r, b - 70}},
        };
        for (const Probe& probe : probes) {
            QVERIFY2(isBracketGreen(image, probe.inside.x(), probe.inside.y()),
                     qPrintable(QString("no bracket at %1,%2").arg(probe.inside.x()).arg(probe.inside.y())));
            QVERIFY2(!isBracketGreen(image, probe.beyond.x(), probe.beyond.y()),
                     qPrintable(QString("bracket too long at %1,%2").arg(probe.beyond.x()).arg(probe.beyond.y())));
        }
        // The frame was rendered by grab() without being shown, so a clear centre here is about
        // its painting; how it looks on a display is checked in the next test.
        QVERIFY(image.pixelColor(size.width() / 2, size.height() / 2).alpha() == 0);
    }

    // The frame is shaped to its brackets: on a display without a compositing manager (this one), where
    // a translucent window's clear pixels show black, the windows below still show through it.
    void frameShowsTheScreenBelow() {
        const QColor red(200, 40, 40);
        const QRect area(100, 100, 400, 300);
        QWidget below(nullptr, Qt::FramelessWindowHint);
        QPalette palette = below.palette();
        palette.setColor(QPalette::Window, red);
        below.setPalette(palette);
        below.setAutoFillBackground(true);
        below.setGeometry(area);
        below.show();
        // The lower window has to be up before the frame is shown, so that the frame comes out on
        // top of it.
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        ZvScreenMoveWidget frame;
        frame.setGeometry(area);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Window 0 is the whole desktop, so this reads what the display really shows at that
        // point, other windows included. The picture is a single pixel, hence the 0, 0 in the
        // checks.
        const auto onScreen = [](const QPoint& at) {
            return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        };
        // The frame is up, on top of the window below...
        QTRY_VERIFY(isBracketGreen(onScreen(area.topLeft() + QPoint(30, 1)), 0, 0));
        // ...and inside it that window shows, not black.
        QTRY_COMPARE(onScreen(area.center()).pixelColor(0, 0), red);
        // Also on the frame's top edge, but at 80 pixels, past the end of the 60 pixel line:
        // between the brackets the edge lets the window below through as well.
        QTRY_COMPARE(onScreen(area.topLeft() + QPoint(80, 1)).pixelColor(0, 0), red);
    }

    void elapsedText_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00:00";
        QTest::newRow("9") << 9 << "00:00:09";
        QTest::newRow("600") << 600 << "00:10:00";
        // One hour, one minute and one second, so a mix-up of the fields would show. The rows
        // after it cross from 9 to 10 hours, and 360000 seconds are 100 hours, where the hour
        // field grows to three digits instead of wrapping.
        QTest::newRow("3661") << 3661 << "01:01:01";
        QTest::newRow("35999") << 35999 << "09:59:59";
        QTest::newRow("36000") << 36000 << "10:00:00";
        QTest::newRow("360000") << 360000 << "100:00:00";
    }
    void elapsedText() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(ScreenBar::elapsedText(seconds), text);
    }

    // Ticks count from the last start; a stop shows zero and stops the clock.
    void clockCountsFromStart() {
        ScreenBar bar(nullptr, {3600 * 1000});
        bar.startCapture();
        for (int i = 0; i < 9; ++i) bar.onTimeout();
        QCOMPARE(bar.timeText(), QString("00:00:09"));
        bar.stopCapture();
        QCOMPARE(bar.timeText(), QString("00:00:00"));
        QVERIFY(!bar.clockRunning());
        // The second run has to begin at zero: one tick then gives 00:00:01, where a count carried
        // over from the nine ticks would give 00:00:10.
        bar.startCapture();
        QVERIFY(bar.clockRunning());
        bar.onTimeout();
        QCOMPARE(bar.timeText(), QString("00:00:01"));

        // The tool strip keeps a clock of its own and takes its period as a plain number. Its 600
        // ticks by hand are ten minutes.
        ZvScreenToolWidget strip(nullptr, 3600 * 1000);
        QCOMPARE(strip.size(), QSize(240, 30));
        strip.startCapture();
        QCOMPARE(strip.timeText(), QString("00:00:00"));
        for (int i = 0; i < 600; ++i) strip.onTimeout();
        QCOMPARE(strip.timeText(), QString("00:10:00"));
    }

    // The clock's own timer at a short period.
    void clockTicks() {
        ScreenBar bar(nullptr, {20});
        bar.startCapture();
        // Comparing as text works because the fields are padded to a fixed width, so the order of
        // the strings is the order of the times. At 20 ms a tick several may pass between two
        // looks, hence at least 3 and not exactly 3.
        QTRY_VERIFY_WITH_TIMEOUT(bar.timeText() >= QString("00:00:03"), 30000);
    }

    void closeEndsTheShare() {
        QWidget room;
        room.setGeometry(100, 100, 300, 200);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        // A second window takes the activation first. Without it the classroom could be active all
        // along, and the last check would prove nothing about the close button.
        QWidget other;
        other.setGeometry(600, 100, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        ScreenCapture capture(&room, manualTicks());
        QSignalSpy quit(&capture, &ScreenCapture::quitCapture);
        capture.shareArea(QRect(0, 0, 1280, 1024));
        // Shown by hand because sharing leaves the preview hidden; otherwise the check that
        // closing hides it would hold anyway. The five ticks serve the reset of the clock in the
        // same way.
        capture.previewView()->show();
        for (int i = 0; i < 5; ++i) capture.bar()->onTimeout();
        QCOMPARE(capture.bar()->timeText(), QString("00:00:05"));

        auto* close = capture.bar()->findChild<QPushButton*>("pushButtonClose");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(quit.count(), 1);
        QVERIFY(capture.frame()->isHidden());
        QVERIFY(capture.bar()->isHidden());
        QVERIFY(capture.previewView()->isHidden());
        QCOMPARE(capture.bar()->timeText(), QString("00:00:00"));
        QVERIFY(!capture.bar()->clockRunning());
        // Activation goes through the window manager and arrives later, so this one is waited for,
        // while the checks above hold as soon as the click returns.
        QTRY_COMPARE(QApplication::activeWindow(), &room);
    }

    void noClassroomEndsAtOnce() {
        ScreenCapture capture(nullptr, manualTicks());
        QSignalSpy quit(&capture, &ScreenCapture::quitCapture);
        QSignalSpy ready(&capture, &ScreenCapture::captureReady);
        // With no classroom there is no screen to choose, so the call reports quitCapture before
        // it returns, creates no countdown and announces no area.
        capture.prepareCapture();
        QCOMPARE(quit.count(), 1);
        QVERIFY(!capture.countdown());
        QCOMPARE(ready.count(), 0);
    }

    // Frames reach the preview view only while it is shown; showing and hiding it moves the bar's
    // toggle.
    void previewFrames() {
        ScreenCapture capture(nullptr, manualTicks());
        QSignalSpy request(&capture, &ScreenCapture::previewRequest);
        VideoWidget* view = capture.previewView();
        capture.onVideoFrame(greyFrame(64, 36));
        capture.onVideoFrame(greyFrame(64, 36));
        // Gives any queued delivery or repaint its chance, so that the zeros below mean the frames
        // were held back before the view and are not merely late. They don't count as dropped
        // either.
        QCoreApplication::processEvents();
        QCOMPARE(view->framesDrawn(), 0u);
        QCOMPARE(view->framesDropped(), 0u);
        QCOMPARE(view->conversions(), 0u);

        // Emitted on the bar's behalf, in place of a click on its toggle. The view then has to be
        // exposed before a frame is sent, since a window that isn't on display gets no paint.
        emit capture.bar()->startPreview(true);
        QVERIFY(capture.needPreview());
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(request.count(), 1);
        QCOMPARE(request.at(0).at(0).toBool(), true);
        QVERIFY(capture.bar()->previewChecked());
        capture.onVideoFrame(greyFrame(64, 36));
        QTRY_VERIFY_WITH_TIMEOUT(view->framesDrawn() >= 1u, 30000);

        // The other direction: hiding the view itself must release the bar's toggle and withdraw
        // the request, leaving one request for true and one for false.
        view->hide();
        QCOMPARE(request.count(), 2);
        QCOMPARE(request.at(1).at(0).toBool(), false);
        QVERIFY(!capture.bar()->previewChecked());
        QVERIFY(!capture.needPreview());
    }

    // At the product's period: the share starts about three seconds after the countdown began.
    void countdownRealtime() {
        QWidget room;
        room.resize(300, 200);
        room.show();
        QVERIFY(QTest::qWaitForWindowExposed(&room));
        ScreenCapture capture(&room);
        QSignalSpy ready(&capture, &ScreenCapture::captureReady);
        QElapsedTimer clock;
        // Started before prepareCapture(), so the measured time can't come out shorter than the
        // countdown itself.
        clock.start();
        capture.prepareCapture();
        QCOMPARE(ready.count(), 0);  // returned at once
        QVERIFY(ready.wait(30000));
        // Three ticks of a coarse timer, each of which may come up to 5 % early.
        QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(capture.bar()->timeText(), QString("00:00:00"));
    }

    // At the product's period: the bar's first tick comes about a second after the start.
    void clockRealtime() {
        ScreenBar bar;
        QElapsedTimer clock;
        clock.start();
        bar.startCapture();
        // The text stays at 00:00:01 for about a second, long enough for the repeated checks to
        // catch it.
        QTRY_COMPARE_WITH_TIMEOUT(bar.timeText(), QString("00:00:01"), 30000);
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    }
};

}  // namespace

// The class is declared in a .cpp file with Q_OBJECT, so its generated meta-object code has to be
// included here, after the class.
ZV_QTEST_MAIN(TestScreenShare)
#include "tst_screenshare.moc"
