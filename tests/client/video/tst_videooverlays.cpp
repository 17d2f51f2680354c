// New frames of a video view with widgets over it: the widgets are not painted for a frame alone,
// a widget that changes is, and what the window shows is what Qt draws of it all.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <map>

#include "room/video/videowidgetview.h"
#include "solidframe.h"
#include "widgets/overlaypictures.h"
#include "widgets/videowidget.h"

namespace {

// Counts the paint events of every widget it watches.
class PaintCounter : public QObject {
public:
    std::map<QObject*, int> paints;
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int total() const {
        int sum = 0;
        for (const auto& entry : paints) sum += entry.second;
        return sum;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

// What the window shows: its backing store as the offscreen platform keeps it.
QImage onScreen(QWidget& window) {
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// What Qt draws of the whole window now.
QImage drawnByQt(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The largest difference of one colour channel between two pictures of the same size.
// A widget's picture is drawn over the video as one layer: where its text lies on its own translucent
// background, the two blends round differently from Qt's one after the other (a few levels at the
// glyphs' edges).
constexpr int kRounding = 6;
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = qMax(largest, qAbs(qRed(lineA[x]) - qRed(lineB[x])));
            largest = qMax(largest, qAbs(qGreen(lineA[x]) - qGreen(lineB[x])));
            largest = qMax(largest, qAbs(qBlue(lineA[x]) - qBlue(lineB[x])));
        }
    }
    return largest;
}

const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);

// A window filled by a video view, with a title-like bar, a button and a label over the video.
struct Classroomish {
    QWidget window;
    VideoWidget* view;
    QWidget* bar;
    QLabel* title;
    QPushButton* button;
    QLabel* inView;

    Classroomish() {
        window.resize(320, 180);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VideoWidget(&window);
        view->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
        layout->addWidget(view);
        bar = new QWidget(&window);
        bar->setObjectName("bar");
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet("QWidget#bar{background-color:rgba(0,0,0,130);border-radius:8px}");
        bar->setGeometry(10, 10, 300, 40);
        title = new QLabel("Lesson 3: fractions", bar);
        title->setStyleSheet("color:#ffffff;font-size:14px");
        title->setGeometry(10, 5, 200, 30);
        button = new QPushButton("Leave", &window);
        button->setGeometry(220, 130, 80, 30);
        inView = new QLabel("Teacher", view);
        inView->setStyleSheet("background:rgba(255,255,255,90);color:#202020");
        inView->setGeometry(10, 140, 90, 24);
    }
    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Hands a frame in and waits until it is on the screen (its colour at a free spot).
    bool frame(QColor colour, VideoWidget* into = nullptr, QPoint at = QPoint(160, 90)) {
        VideoWidget* target = into ? into : view;
        const std::uint64_t drawn = target->framesDrawn();
        target->putFrame(SolidFrame::frame(64, 36, colour == kRed ? SolidFrame::kRed : SolidFrame::kBlue));
        return QTest::qWaitFor(
            [&] { return target->framesDrawn() > drawn && SolidFrame::near(onScreen(window).pixelColor(at), colour); });
    }
};

}  // namespace

class TestVideoOverlays : public QObject {
    Q_OBJECT

private slots:
    void aFrameAlonePaintsNoWidgetOverIt() {
        Classroomish room;
        QVERIFY(room.show());
        QVERIFY(room.frame(kRed));
        PaintCounter counter;
        for (QWidget* overlay : {room.bar, static_cast<QWidget*>(room.button), static_cast<QWidget*>(room.inView)})
            counter.watch(overlay);
        for (int i = 0; i < 6; ++i) QVERIFY(room.frame(i % 2 ? kRed : kBlue));
        QCOMPARE(counter.total(), 0);
        // What shows is what Qt draws: the video with the widgets over it.
        QVERIFY(room.frame(kBlue));
        const int difference = largestDifference(onScreen(room.window), drawnByQt(room.window));
        QVERIFY2(difference <= kRounding, qPrintable(QString::number(difference)));
    }

    void aWidgetThatChangesIsPainted() {
        Classroomish room;
        QVERIFY(room.show());
        QVERIFY(room.frame(kRed));
        QVERIFY(room.frame(kBlue));
        PaintCounter counter;
        counter.watch(room.bar);
        room.title->setText("Lesson 4: decimals");
        QTRY_VERIFY(counter.paints[room.title] >= 1);
        // The next frames show the new text, the title painted once more at most for its picture.
        for (int i = 0; i < 4; ++i) QVERIFY(room.frame(i % 2 ? kBlue : kRed));
        QVERIFY2(counter.paints[room.title] <= 2, qPrintable(QString::number(counter.paints[room.title])));
        const int painted = counter.total();
        for (int i = 0; i < 4; ++i) QVERIFY(room.frame(i % 2 ? kBlue : kRed));
        QCOMPARE(counter.total(), painted);
        // (Qt's drawing of the window paints every widget.)
        const int difference = largestDifference(onScreen(room.window), drawnByQt(room.window));
        QVERIFY2(difference <= kRounding, qPrintable(QString::number(difference)));
    }

    // A floating view over the main one: its own frames show, and the main view's frames keep them.
    void aViewInsideAWidgetOverTheVideo() {
        Classroomish room;
        auto* floating = new QWidget(&room.window);
        floating->setGeometry(200, 60, 100, 60);
        auto* inner = new VideoWidget(floating);
        inner->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
        inner->setGeometry(0, 0, 100, 60);
        QVERIFY(room.show());
        QVERIFY(room.frame(kRed));
        const QPoint middleOfInner(250, 90);
        QVERIFY(room.frame(kBlue, inner, middleOfInner));
        QVERIFY(room.frame(kRed, inner, middleOfInner));
        // Neither view's frames paint the floating window or the view in it.
        PaintCounter counter;
        counter.watch(floating);
        QVERIFY(room.frame(kBlue));
        QVERIFY(SolidFrame::near(onScreen(room.window).pixelColor(middleOfInner), kRed));
        QVERIFY(room.frame(kBlue, inner, middleOfInner));
        QVERIFY(room.frame(kRed));
        QVERIFY(SolidFrame::near(onScreen(room.window).pixelColor(middleOfInner), kBlue));
        QCOMPARE(counter.total(), 0);
        const int difference = largestDifference(onScreen(room.window), drawnByQt(room.window));
        QVERIFY2(difference <= kRounding, qPrintable(QString::number(difference)));
    }

    // A camera page: its drawing layer lies over the whole picture.
    void aCameraPageWithItsDrawingLayer() {
        QWidget window;
        window.resize(320, 180);
        auto* page = new VideoWidgetView(&window);
        page->setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
        page->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto frame = [&](const QColor& colour) {
            const std::uint64_t drawn = page->framesDrawn();
            page->putFrame(SolidFrame::frame(64, 36, colour == kRed ? SolidFrame::kRed : SolidFrame::kBlue));
            return QTest::qWaitFor([&] {
                return page->framesDrawn() > drawn && SolidFrame::near(onScreen(window).pixelColor(160, 90), colour);
            });
        };
        QVERIFY(frame(kRed));
        QVERIFY(frame(kBlue));
        PaintCounter counter;
        for (QWidget* child : page->findChildren<QWidget*>())
            if (!child->inherits("VideoRenderer")) counter.watch(child);
        for (int i = 0; i < 6; ++i) QVERIFY(frame(i % 2 ? kRed : kBlue));
        QCOMPARE(counter.total(), 0);
    }

    // Hidden widgets are not drawn, and one shown again is drawn as it now is.
    void hiddenAndShownAgain() {
        Classroomish room;
        QVERIFY(room.show());
        QVERIFY(room.frame(kRed));
        QVERIFY(room.frame(kBlue));
        room.bar->hide();
        QVERIFY(room.frame(kRed));
        QVERIFY(room.frame(kBlue));
        QVERIFY(SolidFrame::near(onScreen(room.window).pixelColor(20, 20), kBlue));
        room.title->setText("Back");
        room.bar->show();
        QVERIFY(room.frame(kRed));
        QVERIFY(room.frame(kBlue));
        QVERIFY(OverlayPictures::picturesMade(&room.window) > 0);
        const int difference = largestDifference(onScreen(room.window), drawnByQt(room.window));
        QVERIFY2(difference <= kRounding, qPrintable(QString::number(difference)));
    }
};

QTEST_MAIN(TestVideoOverlays)
#include "tst_videooverlays.moc"
