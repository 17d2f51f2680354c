// What a video view shows, without the widget: the latest-frame hand-over from another thread, and
// conversions only for a new frame or a new size. Base library, so it runs in the sanitizer passes.
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "clienttestmain.h"
#include "solidframe.h"
#include "widgets/videoframesink.h"

extern "C" {
#include <libswscale/swscale.h>
}

class VideoFrameSinkTest : public QObject {
    Q_OBJECT
private slots:
    void tenFramesFromAWorkerGiveOneDrawnNineDropped();
    void conversionsOnlyForNewFramesAndSizes();
    void stillReplacesAWaitingFrame();
    void pictureIsScaledAndInColour_data();
    void pictureIsScaledAndInColour();
    void oddWidthShowsTheWholeFrameInPlace();
    void enlargedPictureIsTheOnePassOne_data();
    void enlargedPictureIsTheOnePassOne();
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

void VideoFrameSinkTest::enlargedPictureIsTheOnePassOne_data() {
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("size");
    QTest::newRow("twice the frame") << QSize(640, 360) << QSize(1280, 720);
    QTest::newRow("odd sides") << QSize(640, 360) << QSize(1209, 681);
    QTest::newRow("small frame") << QSize(320, 180) << QSize(800, 450);
}

// A picture larger than the frame is made in two steps (scaled in I420, then converted): it must look
// as the one-pass conversion to RGB of the same size does, on a frame of edges, gradients and colours.
void VideoFrameSinkTest::enlargedPictureIsTheOnePassOne() {
    QFETCH(QSize, frameSize);
    QFETCH(QSize, size);
    const int width = frameSize.width();
    const int height = frameSize.height();
    QByteArray data(int(VideoFrame::requiredSize(width, height)), '\0');
    auto* const luma = reinterpret_cast<uchar*>(data.data());
    uchar* const u = luma + width * height;
    uchar* const v = u + width * height / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[y * width + x] = uchar((x / 16 + y / 16) % 2 ? 40 + x % 160 : 200 - y % 150);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            u[y * width / 2 + x] = uchar(16 + (x * 224) / (width / 2));
            v[y * width / 2 + x] = uchar(x / 8 % 2 ? 60 : 200 - y % 100);
        }
    VideoFrameSink sink;
    sink.put(VideoFrame(data, width, height));
    sink.takeNewest();
    const QImage picture = sink.picture(size);
    QCOMPARE(picture.size(), size);

    // The one pass, at even sides as the converter scales any picture larger than the frame (an odd
    // side one pixel more, left out).
    const QSize even((size.width() + 1) & ~1, (size.height() + 1) & ~1);
    QImage onePass(even, QImage::Format_RGB32);
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_YUV420P, even.width(), even.height(),
                                         AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    QVERIFY(context);
    const uint8_t* const planes[4] = {luma, u, v, nullptr};
    const int strides[4] = {width, width / 2, width / 2, 0};
    uint8_t* const out[4] = {onePass.bits(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(onePass.bytesPerLine()), 0, 0, 0};
    sws_scale(context, planes, strides, 0, height, out, outStrides);
    sws_freeContext(context);

    qint64 sum = 0, far = 0, count = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = onePass.pixel(x, y);
            for (const int difference :
                 {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))}) {
                sum += difference;
                far += difference > 8;
                ++count;
            }
        }
    const double mean = double(sum) / count;
    // Less than a level apart on average (the chroma is filtered a little differently), and more than
    // 8 levels only here and there along the sharpest edges.
    QVERIFY2(mean < 1.5, qPrintable(QString::number(mean)));
    QVERIFY2(far * 200 < count, qPrintable(QString("%1 of %2").arg(far).arg(count)));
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
