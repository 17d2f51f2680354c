// What a video view shows, without the widget: the latest-frame hand-over from another thread, and
// conversions only for a new frame or a new size. Base library, so it runs in the sanitizer passes.
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "clienttestmain.h"
#include "solidframe.h"
#include "widgets/videoframesink.h"

class VideoFrameSinkTest : public QObject {
    Q_OBJECT
private slots:
    void tenFramesFromAWorkerGiveOneDrawnNineDropped();
    void conversionsOnlyForNewFramesAndSizes();
    void stillReplacesAWaitingFrame();
    void pictureIsScaledAndInColour_data();
    void pictureIsScaledAndInColour();
    void oddWidthShowsTheWholeFrameInPlace();
    void videoRect_data();
    void videoRect();
};

void VideoFrameSinkTest::tenFramesFromAWorkerGiveOneDrawnNineDropped() {
    std::atomic<int> wakes{0};
    VideoFrameSink sink([&wakes] { ++wakes; });
    std::thread worker([&sink] {
        for (int i = 0; i < 10; ++i) sink.put(SolidFrame::frame(64, 36, i < 9 ? SolidFrame::kRed : SolidFrame::kBlue));
    });
    worker.join();
    QCOMPARE(wakes.load(), 1);
    QVERIFY(sink.takeNewest());
    QVERIFY(!sink.takeNewest());
    QCOMPARE(sink.drawn(), std::uint64_t(1));
    QCOMPARE(sink.dropped(), std::uint64_t(9));
    // The one drawn is the newest.
    QVERIFY(SolidFrame::near(sink.picture(QSize(64, 36)).pixelColor(10, 10), Qt::blue));
    // Drawn, the mailbox is empty again: the next frame wakes the reader.
    sink.put(SolidFrame::frame(64, 36, SolidFrame::kRed));
    QCOMPARE(wakes.load(), 2);
}

void VideoFrameSinkTest::conversionsOnlyForNewFramesAndSizes() {
    VideoFrameSink sink;
    QVERIFY(sink.picture(QSize(64, 36)).isNull());
    QCOMPARE(sink.conversions(), std::uint64_t(0));
    sink.put(SolidFrame::frame(64, 36, SolidFrame::kRed));
    sink.takeNewest();
    sink.picture(QSize(64, 36));
    QCOMPARE(sink.conversions(), std::uint64_t(1));
    // A repaint without a new frame converts nothing.
    sink.picture(QSize(64, 36));
    QCOMPARE(sink.conversions(), std::uint64_t(1));
    // A resize converts once, from the kept frame.
    QCOMPARE(sink.picture(QSize(128, 72)).size(), QSize(128, 72));
    sink.picture(QSize(128, 72));
    QCOMPARE(sink.conversions(), std::uint64_t(2));
    // No new frame waiting: the last stays.
    QVERIFY(!sink.takeNewest());
    QCOMPARE(sink.sourceSize(), QSize(64, 36));
}

void VideoFrameSinkTest::stillReplacesAWaitingFrame() {
    VideoFrameSink sink;
    sink.put(SolidFrame::frame(64, 36, SolidFrame::kRed));
    QImage still(32, 32, QImage::Format_RGB32);
    still.fill(Qt::green);
    sink.setStill(still);
    QVERIFY(!sink.takeNewest());
    QCOMPARE(sink.dropped(), std::uint64_t(1));
    QCOMPARE(sink.sourceSize(), QSize(32, 32));
    QCOMPARE(sink.picture(QSize(16, 16)).pixelColor(8, 8), QColor(Qt::green));
    // An invalid frame changes nothing.
    QVERIFY(!sink.put(VideoFrame()));
    QCOMPARE(sink.sourceSize(), QSize(32, 32));
}

void VideoFrameSinkTest::pictureIsScaledAndInColour_data() {
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("own size, red") << QSize(640, 360) << QSize(640, 360) << QColor(Qt::red);
    QTest::newRow("up, green") << QSize(320, 180) << QSize(800, 450) << QColor(0, 255, 0);
    QTest::newRow("down, blue") << QSize(1280, 720) << QSize(238, 133) << QColor(Qt::blue);
    QTest::newRow("odd frame, white") << QSize(5, 3) << QSize(9, 7) << QColor(Qt::white);
}

void VideoFrameSinkTest::pictureIsScaledAndInColour() {
    QFETCH(QSize, frameSize);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    const SolidFrame::Yuv yuv = colour == Qt::red     ? SolidFrame::kRed
                                : colour == Qt::white ? SolidFrame::kWhite
                                : colour == Qt::blue  ? SolidFrame::kBlue
                                                      : SolidFrame::kGreen;
    VideoFrameSink sink;
    sink.put(SolidFrame::frame(frameSize.width(), frameSize.height(), yuv));
    sink.takeNewest();
    const QImage picture = sink.picture(size);
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    for (const QPoint& at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)})
        QVERIFY2(SolidFrame::near(picture.pixelColor(at), colour), qPrintable(picture.pixelColor(at).name()));
}

// An odd width is converted one pixel wider (the converter's cheaper path) and cut to the width asked:
// the picture still holds the whole frame, each half of it where it belongs.
void VideoFrameSinkTest::oddWidthShowsTheWholeFrameInPlace() {
    const int width = 640;
    const int height = 360;
    QByteArray data = SolidFrame::bytes(width, height, SolidFrame::kRed);
    const SolidFrame::Yuv blue = SolidFrame::kBlue;
    const int luma = width * height;
    for (int row = 0; row < height; ++row) std::fill_n(data.begin() + row * width + width / 2, width / 2, char(blue.y));
    for (int row = 0; row < height / 2; ++row) {
        const int at = row * width / 2 + width / 4;
        std::fill_n(data.begin() + luma + at, width / 4, char(blue.u));
        std::fill_n(data.begin() + luma + luma / 4 + at, width / 4, char(blue.v));
    }
    for (const QSize& size : {QSize(1209, 680), QSize(1210, 680), QSize(237, 133)}) {
        VideoFrameSink sink;
        sink.put(VideoFrame(data, width, height));
        sink.takeNewest();
        const QImage picture = sink.picture(size);
        QCOMPARE(picture.size(), size);
        const int row = size.height() / 2;
        QVERIFY(SolidFrame::near(picture.pixelColor(0, row), Qt::red));
        QVERIFY(SolidFrame::near(picture.pixelColor(size.width() - 1, row), Qt::blue));
        int firstBlue = 0;
        while (firstBlue < size.width() && picture.pixelColor(firstBlue, row).blue() < 128) ++firstBlue;
        QVERIFY2(qAbs(firstBlue - size.width() / 2) <= 2, qPrintable(QString::number(firstBlue)));
    }
}

void VideoFrameSinkTest::videoRect_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("wide in 4:3: bars above and below")
        << QSize(640, 360) << QSize(800, 600) << true << QRect(0, 75, 800, 450);
    QTest::newRow("4:3 in wide: bars left and right")
        << QSize(640, 480) << QSize(800, 300) << true << QRect(200, 0, 400, 300);
    QTest::newRow("stretched") << QSize(640, 360) << QSize(800, 600) << false << QRect(0, 0, 800, 600);
    QTest::newRow("no source: the whole area") << QSize() << QSize(800, 600) << true << QRect(0, 0, 800, 600);
}

void VideoFrameSinkTest::videoRect() {
    QFETCH(QSize, source);
    QFETCH(QSize, area);
    QFETCH(bool, keepAspect);
    QFETCH(QRect, rect);
    QCOMPARE(VideoFrameSink::videoRect(source, area, keepAspect), rect);
}

ZV_QTEST_GUILESS_MAIN(VideoFrameSinkTest)
#include "tst_videoframesink.moc"
