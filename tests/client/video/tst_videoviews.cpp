// The video view, the room page registry, the camera pages' tool choices, the thumbnail and the
// floating windows' dragging: real widgets offscreen, pictures read back with grab().
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>
#include <thread>

#include "clienttestmain.h"
#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"
#include "room/video/roompagebase.h"
#include "room/video/videohoverwidget.h"
#include "room/video/videowidgetthumb.h"
#include "room/video/videowidgetview.h"
#include "roomlist/stufacewidget.h"
#include "roomlist/videointeractionrighttopwidget.h"
#include "solidframe.h"
#include "wapper/signalopbase.h"
#include "widgets/videowidget.h"

// Checks widgets by feeding them solid-colour frames, tool requests and mouse events, then
// comparing pixels, counters, signals and geometry. Frames handed to a view are drawn later from
// the event loop, so the tests wait on framesDrawn() or a signal before they read a result. The
// registry and view tables carry std::function values in their rows, which is why these types are
// declared to Qt's meta-type system; the test body fetches the function and runs it. The page
// registry is static and outlives a single test, so init() empties it to let rows count entries
// from zero.
Q_DECLARE_METATYPE(std::function<void()>)
Q_DECLARE_METATYPE(std::function<void(VideoWidget&)>)

namespace {

// The least that can be registered: the QWidget half is the pointer a lookup returns, the
// RoomPageBase half holds the id. It overrides nothing, so calls on it show the base class's own
// behaviour.
class Page : public QWidget, public RoomPageBase {};

// The classroom window as far as the floating windows see it: it counts the presses that reach it.
class Room : public QWidget {
public:
    // Read directly by the tests to tell whether a child let a press through.
    int presses = 0;

protected:
    // Qt passes a mouse press that a child ignores on to its parent, so a count here means the
    // child did not keep the event. The base handler is not called, and the event stays accepted
    // and stops here.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Each call renders the widget and its children afresh, so it also triggers whatever work a
// repaint needs.
QColor pixel(QWidget& widget, const QPoint& at) { return widget.grab().toImage().pixelColor(at); }

// Delivers a mouse event straight to the target, without the window system's hit testing or mouse
// grab. The button is the one that caused the event (none for a move); the buttons are those held
// down after it.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
               const QPoint& global) {
    // The local position is worked out at sending time. Once a window has moved 20 px to the
    // right, the same global point lies 20 px further left inside it, as with a real pointer.
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // Synchronous: the handlers have run when this returns, so callers can check positions at
    // once, and the event may live on the stack.
    QApplication::sendEvent(target, &event);
}

// Goes through QPixmap because the cursor's picture is also read back from a pixmap; QImage
// equality takes the pixel format into account as well as the pixels.
QImage cursorPicture(const QString& path) { return QPixmap(path).toImage(); }

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with _data fills
// the table for the slot of the same name.
class VideoViewsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initAllSignalOps(); }
    // Runs before each data row, not just once per test function. Rows that expect exactly one
    // entry depend on it.
    void init() { RoomPageBase::idWidgetHash.clear(); }

    void registry_data();
    void registry();

    void view_data();
    void view();
    void resizeEmitsTheVideoRect();
    void framesFromAWorkerThread();

    void cameraPageTools_data();
    void cameraPageTools();
    void drawingViewCoversTheVideo();

    void thumbnail();
    void floatingWindowDrag_data();
    void floatingWindowDrag();
};

// ---- registry ----

void VideoViewsTest::registry_data() {
    // A row holds a complete check rather than input and expected values, since the sequences of
    // calls differ from row to row.
    QTest::addColumn<std::function<void()>>("check");
    QTest::newRow("null before setPageId, the page after") << std::function<void()>([] {
        Page page;
        QVERIFY(RoomPageBase::pageWidget("view2") == nullptr);
        QVERIFY(page.pageId().isEmpty());
        // The second argument is the widget offered for lookup under the id; a plain page passes
        // itself.
        page.setPageId("view2", &page);
        QCOMPARE(RoomPageBase::pageWidget("view2"), &page);
        QCOMPARE(page.pageId(), QString("view2"));
    });
    QTest::newRow("re-registering moves the entry") << std::function<void()>([] {
        Page page;
        page.setPageId("a", &page);
        page.setPageId("b", &page);
        QVERIFY(RoomPageBase::pageWidget("a") == nullptr);
        QCOMPARE(RoomPageBase::pageWidget("b"), &page);
    });
    QTest::newRow("the same id twice keeps one entry") << std::function<void()>([] {
        Page page;
        page.setPageId("a", &page);
        page.setPageId("a", &page);
        QCOMPARE(RoomPageBase::idWidgetHash.size(), 1);
        QCOMPARE(RoomPageBase::pageWidget("a"), &page);
    });
    QTest::newRow("letter case differs: nothing found") << std::function<void()>([] {
        Page page;
        page.setPageId("view2", &page);
        QVERIFY(RoomPageBase::pageWidget("View2") == nullptr);
    });
    QTest::newRow("P then Q under one id: Q, also after P is gone") << std::function<void()>([] {
        Page q;
        {
            // P lives only in this inner scope, so its destructor runs while Q already holds the
            // id. Removing the entry by id alone would take Q out of the registry.
            Page p;
            p.setPageId("VideoWidgetPage", &p);
            q.setPageId("VideoWidgetPage", &q);
            QCOMPARE(RoomPageBase::pageWidget("VideoWidgetPage"), &q);
        }
        QCOMPARE(RoomPageBase::pageWidget("VideoWidgetPage"), &q);
        // P moving on instead of going leaves Q too.
        Page p2;
        // The same ownership rule on the other path out, a change of id: Q takes "x" over from p2,
        // and p2's move to "y" must leave "x" alone because it no longer points to p2.
        p2.setPageId("x", &p2);
        q.setPageId("x", &q);
        p2.setPageId("y", &p2);
        QCOMPARE(RoomPageBase::pageWidget("x"), &q);
    });
    QTest::newRow("a page never registered leaves the registry alone") << std::function<void()>([] {
        Page named;
        named.setPageId("", &named);
        { Page never; }
        QCOMPARE(RoomPageBase::idWidgetHash.size(), 1);
        QCOMPARE(RoomPageBase::pageWidget(""), &named);
    });
    QTest::newRow("the base processDraw does nothing") << std::function<void()>([] {
        Page page;
        page.setPageId("view1", &page);
        // A complete pen request, so that the unchanged id, registry and drawEnable() below are
        // not due to a missing field.
        page.processDraw({{"type", "pen"}, {"width", 3}, {"color", QColor(Qt::red)}});
        QCOMPARE(page.pageId(), QString("view1"));
        QCOMPARE(RoomPageBase::idWidgetHash.size(), 1);
        QVERIFY(!page.drawEnable());
    });
}

// A failed check returns only from the row's function; nothing follows the call here, so no
// further step runs on a broken state.
void VideoViewsTest::registry() {
    QFETCH(std::function<void()>, check);
    check();
}

// ---- video view ----

void VideoViewsTest::view_data() {
    // Each row drives a fresh 800 x 600 view with a blue background and names the colours expected
    // above the video rectangle (0, 30) and in the middle (400, 300).
    QTest::addColumn<std::function<void(VideoWidget&)>>("drive");
    // The value of framesDrawn() expected at the end; 0 marks the rows whose input is refused.
    QTest::addColumn<int>("drawn");
    QTest::addColumn<QColor>("top");
    // Read at (20, 300): half-way down the view, but near its left edge.
    QTest::addColumn<QColor>("middle");
    const QColor blue(Qt::blue), red(Qt::red), green(0, 255, 0), cover("#202020");
    using Drive = std::function<void(VideoWidget&)>;
    // The width limits the scale: 800 / 640 = 1.25, so the picture is 360 * 1.25 = 450 high and
    // starts at (600 - 450) / 2 = 75. Row 30 is therefore background and row 300 picture.
    QTest::newRow("640x360 keeps its proportions: background above")
        << Drive([](VideoWidget& v) { v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed)); }) << 1 << blue
        << red;
    QTest::newRow("stretched over the view") << Drive([](VideoWidget& v) {
        v.setOutAspectRatioMode(VideoWidget::RendererAspectRatio);
        v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
    }) << 1 << red << red;
    // I420 needs width * height * 3 / 2 bytes: 230400 of luma and twice 57600 of chroma make
    // 345600. No size is set here, so the view takes a raw buffer as 640x360 by default.
    QTest::newRow("raw buffer of 345600 bytes")
        << Drive([](VideoWidget& v) { v.setYuv420pData(SolidFrame::bytes(640, 360, SolidFrame::kGreen)); }) << 1 << blue
        << green;
    // The expected message is announced before the call that logs it; Qt Test fails the row if it
    // does not come. The short buffer must not count as a drawn frame either.
    QTest::newRow("raw buffer one byte short: nothing, a log line") << Drive([](VideoWidget& v) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("raw video buffer of 345599 bytes dropped"));
        v.setYuv420pData(SolidFrame::bytes(640, 360, SolidFrame::kGreen).chopped(1));
    }) << 0 << blue << blue;
    // A zero side makes the full-size buffer unusable, so it is refused although its length would
    // fit 640x360.
    QTest::newRow("setVideoSize(0, 360): raw buffers ignored") << Drive([](VideoWidget& v) {
        v.setVideoSize(0, 360);
        v.setYuv420pData(SolidFrame::bytes(640, 360, SolidFrame::kGreen));
    }) << 0 << blue << blue;
    // The wait puts the frame on the view before the cover is set. Without it the frame could
    // still be pending and be drawn after the cover, hiding it.
    QTest::newRow("cover shown at once") << Drive([](VideoWidget& v) {
        v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
        QTRY_COMPARE(v.framesDrawn(), std::uint64_t(1));
        v.setCoverImage(":/img/img_video_bg", true);
    }) << 1 << blue << cover;
    // With false the cover is only kept for later. The point (20, 100) lies inside the picture,
    // which starts at row 75, so red there proves the frame still shows.
    QTest::newRow("cover not shown: the frame until showCover") << Drive([](VideoWidget& v) {
        v.setCoverImage(":/img/img_video_bg", false);
        v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
        QTRY_COMPARE(v.framesDrawn(), std::uint64_t(1));
        QVERIFY(SolidFrame::near(pixel(v, QPoint(20, 100)), Qt::red));
        v.showCover();
    }) << 1 << blue << cover;
    QTest::newRow("no cover: the last frame stays") << Drive([](VideoWidget& v) {
        v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
        QTRY_COMPARE(v.framesDrawn(), std::uint64_t(1));
        v.showCover();
    }) << 1 << blue << red;
    // The failed load must clear the stored cover: if the first one survived, showCover() would
    // bring up its #202020 instead of leaving the red frame.
    QTest::newRow("a cover that does not load drops the old one") << Drive([](VideoWidget& v) {
        v.setCoverImage(":/img/img_video_bg", false);
        v.setCoverImage(":/img/no_such_picture", true);
        v.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
        QTRY_COMPARE(v.framesDrawn(), std::uint64_t(1));
        v.showCover();
    }) << 1 << blue << red;
}

// Blue is used as the background because the rows expect red, green or dark grey for a picture, so
// a bar can't be mistaken for one.
void VideoViewsTest::view() {
    QFETCH(std::function<void(VideoWidget&)>, drive);
    QFETCH(int, drawn);
    QFETCH(QColor, top);
    QFETCH(QColor, middle);
    VideoWidget view;
    view.setBackgroundColor(Qt::blue);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    drive(view);
    // A failed check inside drive returns only from that function; without this the test would go
    // on and report follow-up failures.
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(view.framesDrawn(), std::uint64_t(drawn));
    // One grab serves both points, so they come from the same rendering.
    const QImage shot = view.grab().toImage();
    QVERIFY2(SolidFrame::near(shot.pixelColor(0, 30), top), qPrintable(shot.pixelColor(0, 30).name()));
    // Off the cover's centred mark.
    QVERIFY2(SolidFrame::near(shot.pixelColor(20, 300), middle), qPrintable(shot.pixelColor(20, 300).name()));
}

void VideoViewsTest::resizeEmitsTheVideoRect() {
    VideoWidget view;
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy rects(&view, &VideoWidget::videoRectChanged);
    view.receiveFrame(SolidFrame::frame(640, 360, SolidFrame::kRed));
    QTRY_VERIFY(!rects.isEmpty());
    // 400 / 640 * 360 = 225 high, and (400 - 225) / 2 = 87.5 is cut to 87.
    QCOMPARE(rects.last().at(0).toRect(), QRect(0, 87, 400, 225));
    // Taken before the resize so that the check below counts only the conversions the new size
    // causes.
    const std::uint64_t conversions = view.conversions();
    view.resize(800, 600);
    // The last signal is compared because a resize may emit more than one. The new rectangle is
    // 800 * 360 / 640 = 450 high, with a bar of 75 above.
    QTRY_COMPARE(rects.last().at(0).toRect(), QRect(0, 75, 800, 450));
    // Repainted from the kept frame at the new size: one conversion, no new frame needed.
    view.grab();
    // The second grab at an unchanged size must reuse the converted picture; otherwise the count
    // would rise by two.
    view.grab();
    QCOMPARE(view.conversions(), conversions + 1);
    QCOMPARE(view.framesDrawn(), std::uint64_t(1));
}

void VideoViewsTest::framesFromAWorkerThread() {
    VideoWidget view;
    view.resize(320, 180);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Ten frames before the GUI thread runs: the newest is drawn, the nine before it dropped.
    std::thread worker([&view] {
        // Only the tenth frame is blue, so the colour read back tells which frame was drawn.
        for (int i = 0; i < 10; ++i)
            view.putFrame(SolidFrame::frame(320, 180, i < 9 ? SolidFrame::kRed : SolidFrame::kBlue));
    });
    // Joining blocks the GUI thread without running its event loop, so no frame can be taken
    // between two puts. That makes the counts exact: one drawn, nine dropped.
    worker.join();
    QTRY_COMPARE(view.framesDrawn(), std::uint64_t(1));
    QCOMPARE(view.framesDropped(), std::uint64_t(9));
    QVERIFY(SolidFrame::near(pixel(view, QPoint(160, 90)), Qt::blue));
    // Still one, although pixel() has rendered the view again: neither the frame nor the size has
    // changed.
    QCOMPARE(view.conversions(), std::uint64_t(1));
}

// ---- camera pages ----

void VideoViewsTest::cameraPageTools_data() {
    // The request as processDraw() receives it: "type" picks the tool, the other keys are its
    // settings.
    QTest::addColumn<QVariantMap>("tool");
    QTest::addColumn<QString>("cursor");     // a picture, "page" for the page's own, "" for unchanged
    QTest::addColumn<QVariantList>("call");  // the scene call, empty for none
    const QColor red(Qt::red);
    QFont font("Sans", 17);
    QTest::newRow("pen 3 red") << QVariantMap{{"type", "pen"}, {"width", 3}, {"color", red}} << ":/arrow/img_pen"
                               << QVariantList{"setPenInfo", 3, red};
    // The colour goes in as text but is expected at the scene as a QColor, so the page has to
    // convert it.
    QTest::newRow("line, colour by name") << QVariantMap{{"type", "line"}, {"width", 2}, {"color", "#ff0000"}}
                                          << ":/arrow/img_line" << QVariantList{"setLineInfo", 2, red};
    QTest::newRow("circ: the line cursor") << QVariantMap{{"type", "circ"}, {"width", 5}, {"color", red}}
                                           << ":/arrow/img_line" << QVariantList{"setCircInfo", 5, red};
    QTest::newRow("text with its font") << QVariantMap{{"type", "text"}, {"color", red}, {"font", font}}
                                        << ":/arrow/img_text" << QVariantList{"setTextInfo", red, font};
    QTest::newRow("eraser") << QVariantMap{{"type", "eraser"}} << ":/arrow/img_eraser"
                            << QVariantList{"setPenEraserMode"};
    // Calls the scene but leaves the drawing view without a cursor of its own, unlike "close"
    // below.
    QTest::newRow("clear") << QVariantMap{{"type", "clear"}} << "" << QVariantList{"setDeleteMode"};
    // Here the drawing view gets a cursor set on it, a copy of its page's; this differs from an
    // empty entry, where none is set.
    QTest::newRow("close: the page's cursor")
        << QVariantMap{{"type", "close"}} << "page" << QVariantList{"setNormalMode"};
    QTest::newRow("no type") << QVariantMap{{"width", 3}} << "" << QVariantList();
    QTest::newRow("unknown type") << QVariantMap{{"type", "laser"}} << "" << QVariantList();
}

void VideoViewsTest::cameraPageTools() {
    QFETCH(QVariantMap, tool);
    QFETCH(QString, cursor);
    QFETCH(QVariantList, call);
    // As the classroom builds them.
    VideoWidgetView view2, view3, view1;
    // The second argument varies on purpose: null here, another page for view1. The lookup below
    // still gives view1 itself, so a camera page registers itself whatever it is passed.
    view2.setPageId("view2", nullptr);
    view3.setPageId("view3", nullptr);
    view1.setPageId("view1", &view2);
    QCOMPARE(RoomPageBase::pageWidget("view1"), &view1);
    // A shape that differs from the default arrow, so the "close" row can recognise the page's
    // cursor.
    view1.setCursor(Qt::PointingHandCursor);
    // Drops the calls recorded while the pages were set up, leaving only those made by
    // processDraw().
    for (VideoWidgetView* page : {&view1, &view2, &view3}) page->drawingScene()->clearCalls();

    view1.processDraw(tool);

    const QCursor got = view1.drawingView()->cursor();
    // A view with no cursor of its own shows its page's.
    QCOMPARE(view1.drawingView()->testAttribute(Qt::WA_SetCursor), !cursor.isEmpty());
    if (cursor == "page") {
        QCOMPARE(got.shape(), Qt::PointingHandCursor);
    } else if (!cursor.isEmpty()) {
        // Qt reports this shape for a cursor made from a picture.
        QCOMPARE(got.shape(), Qt::BitmapCursor);
        QCOMPARE(got.pixmap().toImage(), cursorPicture(cursor));
        // The hot spot is the same for every tool picture, so it is checked here and not kept in
        // the table.
        QCOMPARE(got.hotSpot(), QPoint(16, 16));
    }
    const QList<QVariantList> calls = view1.drawingScene()->calls();
    // The whole list is compared, so a repeated or additional scene call fails as well as a wrong
    // one.
    QCOMPARE(calls, call.isEmpty() ? QList<QVariantList>() : QList<QVariantList>{call});
    // A request must stay with the page it was made on, even for view2, which was handed to
    // view1's setPageId().
    for (VideoWidgetView* other : {&view2, &view3}) {
        QVERIFY(other->drawingScene()->calls().isEmpty());
        QVERIFY(!other->drawingView()->testAttribute(Qt::WA_SetCursor));
    }
}

void VideoViewsTest::drawingViewCoversTheVideo() {
    // Held by pointer because the test destroys the page part-way through, to see what happens to
    // its scene.
    auto page = std::make_unique<VideoWidgetView>();
    page->setPageId("view2", page.get());
    QCOMPARE(page->drawingScene()->itemId(), QString("view2"));
    // The scene's coordinates are a fixed 800x600, whatever size the view over the video takes
    // below.
    QCOMPARE(page->drawingScene()->sceneRect(), QRectF(0, 0, 800, 600));
    QCOMPARE(page->drawingView()->sceneSize(), QSize(800, 600));
    page->resize(800, 600);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // The cover (16:9) first, then a 4:3 camera.
    QTRY_COMPARE(page->drawingView()->geometry(), QRect(0, 75, 800, 450));
    page->receiveFrame(SolidFrame::frame(640, 480, SolidFrame::kRed));
    // 640x480 scaled by 1.25 fills the 800x600 page exactly, so the bars of the cover must go.
    QTRY_COMPARE(page->drawingView()->geometry(), QRect(0, 0, 800, 600));
    page->resize(1000, 600);
    // Now the height limits: 600 / 480 = 1.25 gives a width of 800, leaving (1000 - 800) / 2 = 100
    // on each side.
    QTRY_COMPARE(page->drawingView()->geometry(), QRect(100, 0, 800, 600));
    QCOMPARE(page->drawingView()->geometry(), page->videoRect());
    // The scene goes with its page.
    QPointer<test_scene> scene = page->drawingScene();
    QCOMPARE(scene->parent(), page.get());
    page.reset();
    // QPointer turns null when its object is destroyed, so this shows that the parent deleted the
    // scene.
    QVERIFY(scene.isNull());
}

// ---- thumbnail and floating windows ----

void VideoViewsTest::thumbnail() {
    Room room;
    room.resize(300, 200);
    // Owned by the room through Qt's parent link, so it is not deleted here.
    auto* thumb = new VideoWidgetThumb(&room);
    thumb->setStyleSheet("background: rgb(0, 255, 0);");
    thumb->setGeometry(10, 10, 240, 135);
    room.show();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    thumb->setText("x");
    // Setting the text must not bring the overlay up by itself.
    QVERIFY(thumb->overlay()->isHidden());
    // 240x135 less one pixel on each side leaves 238x133, starting at (1, 1).
    QCOMPARE(thumb->overlay()->geometry(), QRect(1, 1, 238, 133));
    QCOMPARE(thumb->overlay()->text(), QString("x"));
    thumb->receiveFrame(SolidFrame::frame(640, 480, SolidFrame::kRed));
    QTRY_COMPARE(thumb->framesDrawn(), std::uint64_t(1));
    // Stretched over the area inside the 1-px frame of the thumbnail's own background.
    const QImage shot = thumb->grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(shot.pixelColor(239, 134), QColor(0, 255, 0));
    // A 4:3 frame kept in proportion would be only about 177 px wide in 238x133, leaving bars of
    // about 30 px; red at the corners shows that it is stretched.
    for (const QPoint& at : {QPoint(1, 1), QPoint(238, 133), QPoint(120, 67)})
        QVERIFY2(SolidFrame::near(shot.pixelColor(at), Qt::red), qPrintable(shot.pixelColor(at).name()));
    // Counted from the inner area, not from the thumbnail, hence (0, 0) where the picture starts
    // at (1, 1) of the widget.
    QCOMPARE(thumb->videoRect(), QRect(0, 0, 238, 133));

    QSignalSpy clicked(thumb, &VideoWidgetThumb::clicked);
    QSignalSpy pause(thumb, &VideoWidgetThumb::pauseRequest);
    // Only a press, with no release: clicked comes on the press itself, and the same press still
    // travels on to the room.
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(room.presses, 1);
    // click() works on a hidden button too, so the overlay need not be shown first.
    thumb->overlay()->findChild<QPushButton*>("pushButton")->click();
    QCOMPARE(pause.count(), 1);
    QCOMPARE(pause.at(0).at(0).toBool(), true);
}

void VideoViewsTest::floatingWindowDrag_data() {
    QTest::addColumn<bool>("faceWindow");
    QTest::newRow("StuFaceWidget: presses go on") << true;
    QTest::newRow("VideoInteractionRightTopWidget: presses kept") << false;
}

void VideoViewsTest::floatingWindowDrag() {
    QFETCH(bool, faceWindow);
    Room room;
    room.resize(1000, 700);
    // The casts give both branches one type, which the conditional operator needs.
    QWidget* window = faceWindow ? static_cast<QWidget*>(new StuFaceWidget(&room))
                                 : static_cast<QWidget*>(new VideoInteractionRightTopWidget(&room));
    const char* pressLine =
        faceWindow ? "StuFaceWidget::mousePressEvent" : "VideoInteractionRightTopWidget::mousePressEvent";
    QCOMPARE(window->size(), QSize(240, 135));
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
    window->move(100, 100);
    room.show();
    QVERIFY(QTest::qWaitForWindowExposed(&room));
    // The thumbnail is found by its object name, and presses are sent to it so that they reach the
    // window the way a user's would, through the child.
    VideoWidgetThumb* thumb = window->findChild<VideoWidgetThumb*>("widgetBg");
    QVERIFY(thumb);
    // A screen reader finds the other member's face under the face page's name (no log-in: a student's).
    if (faceWindow) QCOMPARE(thumb->accessibleName(), QString::fromUtf8("老师面部视频"));
    QSignalSpy clicked(thumb, &VideoWidgetThumb::clicked);
    // Fixed in global coordinates before anything moves. The offsets below all count from this
    // point, not from the previous event.
    const QPoint start = thumb->mapToGlobal(QPoint(10, 10));

    // A right press logs and starts nothing.
    QTest::ignoreMessage(QtDebugMsg, pressLine);
    sendMouse(thumb, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, start);
    // Sent to the window itself, with the right button held: a move after a right press must not
    // drag.
    sendMouse(window, QEvent::MouseMove, Qt::NoButton, Qt::RightButton, start + QPoint(30, 0));
    QCOMPARE(window->pos(), QPoint(100, 100));
    sendMouse(window, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, start + QPoint(30, 0));

    // A left drag of 50 px moves 50 px, from the thumbnail's press; a right release does not end it.
    QTest::ignoreMessage(QtDebugMsg, pressLine);
    sendMouse(thumb, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, start);
    sendMouse(window, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(20, 0));
    QCOMPARE(window->pos(), QPoint(120, 100));
    // The left button is still held in this event, so the drag has to continue.
    sendMouse(window, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, start + QPoint(20, 0));
    sendMouse(window, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, start + QPoint(50, 0));
    // The offset from the start is 50, so the window stands at 100 + 50 = 150. Adding the two
    // moves up as separate steps, 20 + 50, would give 170.
    QCOMPARE(window->pos(), QPoint(150, 100));
    sendMouse(window, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, start + QPoint(50, 0));
    // 90 px from the start with no button held: the left release has ended the drag, so the window
    // stays at 150.
    sendMouse(window, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, start + QPoint(90, 0));
    QCOMPARE(window->pos(), QPoint(150, 100));

    // The right and the left press both count: the thumbnail reports a press whatever the button.
    QCOMPARE(clicked.count(), 2);
    // The face window lets both presses through to the room, the other window keeps both.
    QCOMPARE(room.presses, faceWindow ? 2 : 0);
}

ZV_QTEST_MAIN(VideoViewsTest)
#include "tst_videoviews.moc"
