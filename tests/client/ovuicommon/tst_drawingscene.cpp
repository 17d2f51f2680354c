// The drawing scene and its view, driven by synthetic scene mouse events offscreen: what each tool
// draws and sends, what received actions do, and gestures whose items go away under them.
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "ovuicommon/test_scene.h"
#include "ovuicommon/zvgraphicsview.h"
#include "scenemouse.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "webtestlogin.h"

namespace {

// Each point becomes a map with x and y, the shape in which stroke and eraser actions carry their
// data, so one helper serves both the expected values and the actions handed to a receiver.
QVariantList pointList(const QList<QPointF>& points) {
    QVariantList list;
    for (const QPointF& p : points) list << QVariantMap{{"x", p.x()}, {"y", p.y()}};
    return list;
}

// Matches by dynamic_cast, so subclasses of T count too and items of other classes in the scene
// are ignored; each match adds the bool as 1.
template <typename T>
int countOf(const QGraphicsScene& scene) {
    int n = 0;
    for (QGraphicsItem* item : scene.items()) n += dynamic_cast<T*>(item) != nullptr;
    return n;
}

}  // namespace

// Each test builds its own scene, so no items carry over. Sending is checked with a spy on
// newPaintAction straight after the gesture, without waiting, so the scene has to emit
// synchronously. Receiving is checked by calling receiveDrawAction directly, with no signalling
// involved.
class DrawingSceneTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so the student login in
    // eraserAndRoles cannot leak into the tests after it.
    void init() { logInAsRole("1"); }

    // The press point twice, the corrected buffered points, the release point; level 3 flushes the
    // buffer on the fourth move without removing any point.
    void penStroke() {
        Scene scene;
        scene.setPenInfo(1, 4, QColor("#123456"));
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        drag(scene, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {20, 20}});
        QCOMPARE(sent.count(), 1);
        const QVariantMap action = wire(sent.at(0).at(0));
        QCOMPARE(action.value("type").toInt(), 0);
        QCOMPARE(action.value("itemid").toString(), QString("view1"));
        QCOMPARE(action.value("version").toString(), QString("V4"));
        QCOMPARE(action.value("width").toDouble(), 800.0);
        QCOMPARE(action.value("typedata").toMap(), (QVariantMap{{"color", "#123456"}, {"width", 4}}));
        // Of the six mouse positions, (13,10) and (14,10) are not in the sent list, while (10,10)
        // stands twice. The next test sends the same drag uncorrected and gets all six once each,
        // so the difference is entirely the correction's.
        QCOMPARE(action.value("data").toList(), pointList({{10, 10}, {10, 10}, {11, 10}, {12, 10}, {20, 20}}));
        QCOMPARE(countOf<wbd_graphics_path_item>(scene), 1);
    }

    void penWithoutJitterCorrectionStoresEveryPoint() {
        Scene scene;
        scene.setPenInfo(1, 4, Qt::red);
        // Must be set before the press, since the whole stroke is expected uncorrected, including
        // its first point.
        scene.setJitterCorrectionEnabled(false);
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        drag(scene, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {20, 20}});
        QCOMPARE(wire(sent.at(0).at(0)).value("data").toList(),
                 pointList({{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}, {20, 20}}));
    }

    void shouldCorrect_data() {
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        QTest::addColumn<QPointF>("p3");
        QTest::addColumn<bool>("correct");
        // The middle point lies on the line from p1 to p3, at distance 0, well within the 1.5 that
        // the test passes as tolerance.
        QTest::newRow("straight") << QPointF(0, 0) << QPointF(1, 0) << QPointF(2, 0) << true;
        // Here the middle point is 10 away from the line y = 0, far over 1.5.
        QTest::newRow("a kink") << QPointF(0, 0) << QPointF(5, 10) << QPointF(10, 0) << false;
        // Unrounded, the middle point is exactly 1.5 from the line, right at the tolerance.
        // Rounded to (1,2) it is 2 away and so clearly over it, which makes false the expected
        // answer.
        QTest::newRow("halves round up") << QPointF(0, 0) << QPointF(0.5, 1.5) << QPointF(2, 0) << false;
        // p1 and p3 share x = 1, so a slope between them would divide by zero. The case has to
        // come out as true rather than depend on an infinite or undefined quotient.
        QTest::newRow("den 0") << QPointF(1, 0) << QPointF(1, 1) << QPointF(1, 2) << true;
    }
    void shouldCorrect() {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(QPointF, p3);
        QFETCH(bool, correct);
        QCOMPARE(test_scene::shouldCorrect(p1, p2, p3, 1.5), correct);
    }

    // The 18 x 18 square from the press; a student erases and clears locally and sends nothing.
    void eraserAndRoles_data() {
        QTest::addColumn<QString>("userType");
        QTest::addColumn<int>("sent");
        // Two actions for a teacher: one for the eraser press, one for the clear.
        QTest::newRow("teacher") << "1" << 2;
        QTest::newRow("student") << "2" << 0;
    }
    void eraserAndRoles() {
        QFETCH(QString, userType);
        QFETCH(int, sent);
        logInAsRole(userType);
        Scene scene;
        // The erased square spans 100 to 118 on both axes. This rectangle starts at 117 and
        // overlaps it by one unit, so it goes; the next one ends at 99, just short of the press
        // point, so it stays. Together they pin the square's size and that it starts at the press
        // instead of being centred on it.
        auto* inside = scene.addRect(117, 117, 5, 5);
        auto* before = scene.addRect(90, 90, 9, 9);
        QSignalSpy actions(&scene, &test_scene::newPaintAction);
        scene.setPenEraserMode();
        press(scene, {100, 100});
        release(scene, {100, 100});
        // Only the address is compared. The item may already be deleted here, so it must not be
        // dereferenced.
        QVERIFY(!scene.items().contains(inside));
        QVERIFY(scene.items().contains(before));
        scene.setDeleteMode();
        QVERIFY(scene.items().isEmpty());
        QCOMPARE(actions.count(), sent);
        // Without this guard the student row would index into an empty spy.
        if (sent) {
            QCOMPARE(wire(actions.at(0).at(0)).value("data").toList(), pointList({{100, 100}}));
            QCOMPARE(wire(actions.at(1).at(0)).value("type").toInt(), 2);
            // A clear applies to the whole page and has no coordinates to scale, so it carries no
            // sender size.
            QVERIFY(!wire(actions.at(1).at(0)).contains("width"));
        }
    }

    // Received during a stroke or an eraser press: applied after the local action, in arrival order.
    void queueDuringGestures_data() {
        QTest::addColumn<bool>("eraser");
        QTest::newRow("stroke") << false;
        QTest::newRow("eraser") << true;
    }
    void queueDuringGestures() {
        QFETCH(bool, eraser);
        Scene scene;
        eraser ? scene.setPenEraserMode() : scene.setPenInfo(1, 3, Qt::red);
        QStringList order;
        // Both lambdas append to one list, which shows the order of the two signals as well as how
        // often each came.
        connect(&scene, &test_scene::newPaintAction, [&](const QVariantMap&) { order << "sent"; });
        // Records how many items the scene holds at the moment the gesture ends, before queued
        // actions may have changed it.
        connect(&scene, &test_scene::drawFinished, [&] { order << QString::number(scene.items().size()); });
        press(scene, {400, 400});
        const QVariantMap line{{"type", 4}, {"width", 800}, {"height", 600}, {"x1", 0},        {"y1", 0},
                               {"x2", 50},  {"y2", 0},      {"penw", 2},     {"color", "#f00"}};
        scene.receiveDrawAction(line);
        QVariantMap clear{{"type", 2}};
        scene.receiveDrawAction(clear);
        QVariantMap text{{"type", 3}, {"x", 10}, {"y", 10}, {"text", "last"}};
        scene.receiveDrawAction(text);
        // Nothing received has been applied yet: the stroke row holds just its own path, the
        // eraser row nothing.
        QCOMPARE(scene.items().size(), eraser ? 0 : 1);
        release(scene, {410, 410});
        // The local action is sent first, then drawFinished comes with the count still at 1 or 0,
        // so the queue is worked off only after that signal.
        QCOMPARE(order, (QStringList{"sent", eraser ? "0" : "1"}));
        // The line, then the clear, then the text: only the text is left.
        QCOMPARE(scene.items().size(), 1);
        // One text left proves the arrival order. With the clear applied last the scene would be
        // empty; with it applied first the line would remain beside the text.
        QCOMPARE(scene.items().first()->type(), int(wbd_graphics_text_item::Type));
    }

    void lineSnapping_data() {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("end");
        // From the press at (100,100) this is 100 across and 50 down, about 27 degrees, so the end
        // keeps its x and takes the y of the press.
        QTest::newRow("below 30 degrees: horizontal") << QPointF(200, 150) << QPointF(200, 100);
        // 100 across and 90 down is about 42 degrees. The end keeps x = 200 and moves y to 100 +
        // 100 = 200, so the horizontal distance sets the length of the diagonal.
        QTest::newRow("45 degrees down: diagonal") << QPointF(200, 190) << QPointF(200, 200);
        // The same upwards: 90 up becomes 100 up, y = 0, so the sign of the vertical distance has
        // to survive the snapping.
        QTest::newRow("45 degrees up: diagonal") << QPointF(200, 10) << QPointF(200, 0);
        // 20 across and 200 down is about 84 degrees, so the end keeps its y and takes the x of
        // the press.
        QTest::newRow("steep: vertical") << QPointF(120, 300) << QPointF(100, 300);
    }
    void lineSnapping() {
        QFETCH(QPointF, to);
        QFETCH(QPointF, end);
        Scene scene;
        scene.setLineInfo(1, 5, Qt::blue);
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        press(scene, {100, 100});
        // Shift is given on the move, and the action sent after the release must hold the snapped
        // end instead of the raw mouse position.
        move(scene, to, Qt::ShiftModifier);
        release(scene, to);
        const QVariantMap action = wire(sent.at(0).at(0));
        QCOMPARE(QPointF(action.value("x2").toDouble(), action.value("y2").toDouble()), end);
        QCOMPARE(action.value("penw").toInt(), 5);
        QCOMPARE(action.value("color").toString(), QString("#0000ff"));
        QVERIFY(action.value("line").isNull());
    }

    void texts() {
        Scene scene;
        scene.setTextInfo(1, Qt::green, QFont("Sans", 20));
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        // Empty on focus loss: gone, unsent.
        press(scene, {100, 100});
        release(scene, {100, 100});
        // A QPointer turns null when the item is deleted, so the test can watch the item go
        // without touching freed memory.
        QPointer<wbd_graphics_text_item> empty = dynamic_cast<wbd_graphics_text_item*>(scene.focusItem());
        QVERIFY(empty);
        scene.setFocusItem(nullptr);
        // Polls, because the item may be deleted only once the event loop runs.
        QTRY_VERIFY(empty.isNull());
        QCOMPARE(sent.count(), 0);
        // Written: sent once, then no longer editable by double-click.
        press(scene, {300, 300});
        release(scene, {300, 300});
        auto* written = dynamic_cast<wbd_graphics_text_item*>(scene.focusItem());
        QVERIFY(written);
        written->setPlainText("hello");
        // Losing the focus is what commits a text, so the action is expected right after this
        // line.
        scene.setFocusItem(nullptr);
        QCOMPARE(sent.count(), 1);
        const QVariantMap action = wire(sent.at(0).at(0));
        QCOMPARE(action.value("text").toString(), QString("hello"));
        QCOMPARE(action.value("x").toDouble(), 300.0);
        QCOMPARE(action.value("color").toString(), QString("#00ff00"));
        QVERIFY(action.value("pos").isNull());
        QVERIFY(!action.value("font").toString().isEmpty());
        scene.setNormalMode();
        // Normal mode is set first so that the double-click reaches the existing text instead of
        // starting another one.
        mouse(scene, QEvent::GraphicsSceneMouseDoubleClick, written->sceneBoundingRect().center());
        QCOMPARE(written->textInteractionFlags(), Qt::NoTextInteraction);
        // A received text on an existing text is dropped.
        Scene receiver;
        // The same action twice puts the second text exactly on the first, which is the case that
        // gets dropped.
        receiver.receiveDrawAction(action);
        receiver.receiveDrawAction(action);
        QCOMPARE(countOf<wbd_graphics_text_item>(receiver), 1);
    }

    // One action per drawn ellipse; a click without a drag sends nothing; the receiver holds three.
    void ellipses() {
        Scene scene, receiver;
        scene.setCircInfo(1, 2, Qt::red);
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        // Press, one move, release; each ellipse is 100 to the right of the one before, so they do
        // not overlap.
        for (int i = 0; i < 3; ++i) drag(scene, {{10.0 + 100 * i, 10}, {30.0 + 100 * i, 40}, {50.0 + 100 * i, 60}});
        press(scene, {500, 500});
        release(scene, {500, 500});
        QCOMPARE(sent.count(), 3);
        for (const QList<QVariant>& action : sent) receiver.receiveDrawAction(wire(action.at(0)));
        QCOMPARE(countOf<QGraphicsEllipseItem>(receiver), 3);
        const QVariantMap last = wire(sent.at(2).at(0));
        QCOMPARE(QRectF(last.value("left").toDouble(), last.value("top").toDouble(), last.value("width").toDouble(),
                        last.value("height").toDouble()),
                 QRectF(210, 10, 20, 30));
        QVERIFY(!last.contains("version"));
        // A received eraser takes ellipses too.
        receiver.receiveDrawAction(wire(QVariantMap{{"type", 1}, {"data", pointList({{205, 25}})}}));
        QCOMPARE(countOf<QGraphicsEllipseItem>(receiver), 2);
    }

    // The gesture's item goes away under it: nothing dangles, nothing is sent for it. A received eraser
    // leaves an ellipse drag's preview alone (it takes only committed ellipses), and during a stroke it
    // waits for the release, then takes the stroke just sent.
    void gesturesLoseTheirItem_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariantMap>("received");
        QTest::addColumn<int>("sentAtRelease");
        QTest::addColumn<int>("leftAtRelease");
        // An empty map in the received column stands for a local clear; the other rows hand the
        // map to receiveDrawAction.
        const QVariantMap clear{{"type", 2}};
        const QVariantMap eraser{{"type", 1}, {"data", pointList({{100, 100}})}};
        // Held as int to fit the int column and cast back to the scene's Mode in the test.
        const int pen = test_scene::PenMode, line = test_scene::LineMode, ellipse = test_scene::EllipseMode;
        QTest::newRow("local clear during a stroke") << pen << QVariantMap() << 0 << 0;
        QTest::newRow("local clear during a line drag") << line << QVariantMap() << 0 << 0;
        QTest::newRow("received clear during a line drag") << line << clear << 0 << 0;
        QTest::newRow("received eraser during a line drag") << line << eraser << 0 << 0;
        QTest::newRow("local clear during an ellipse drag") << ellipse << QVariantMap() << 0 << 0;
        QTest::newRow("received clear during an ellipse drag") << ellipse << clear << 0 << 0;
        // The preview survives, so the drag finishes normally: one action sent, one ellipse left.
        QTest::newRow("received eraser during an ellipse drag") << ellipse << eraser << 1 << 1;
        // The stroke is sent at the release, then the waiting eraser at (100,100) hits its start
        // and removes it: one sent, none left.
        QTest::newRow("received eraser during a stroke: queued") << pen << eraser << 1 << 0;
    }
    void gesturesLoseTheirItem() {
        QFETCH(int, mode);
        QFETCH(QVariantMap, received);
        QFETCH(int, sentAtRelease);
        QFETCH(int, leftAtRelease);
        Scene scene;
        scene.setItemMode(test_scene::Mode(mode));
        QSignalSpy sent(&scene, &test_scene::newPaintAction);
        press(scene, {100, 100});
        move(scene, {110, 110});
        if (received.isEmpty()) {
            scene.setDeleteMode();
            // Drops the action that the teacher's clear itself sends, so that the later counts
            // cover only the gesture.
            sent.clear();
        } else {
            scene.receiveDrawAction(received);
        }
        // Checked in mid-gesture: the item is gone in exactly the rows where the release must send
        // nothing.
        QCOMPARE(scene.items().isEmpty(), sentAtRelease == 0);
        // The gesture goes on after its item is gone; a pointer kept to the deleted item would be
        // used here or at the release.
        move(scene, {150, 150});
        release(scene, {160, 160});
        QCOMPARE(sent.count(), sentAtRelease);
        QCOMPARE(scene.items().size(), leftAtRelease);
        // The next gesture works as usual.
        drag(scene, {{200, 200}, {220, 220}, {240, 240}});
        // One more action and one more item show that the interrupted gesture left no state behind
        // and that the clear did not switch the tool.
        QCOMPARE(sent.count(), sentAtRelease + 1);
        QCOMPARE(scene.items().size(), leftAtRelease + 1);
    }

    // Larger than the signalling path carries, so only a caller in this process can hand them over:
    // dropped with a log line, the scene unchanged.
    void oversizedReceivedActions_data() {
        QTest::addColumn<QVariantMap>("action");
        QTest::addColumn<QString>("reason");
        QVariantList million;
        million.reserve(1000000);
        // Built once outside the loop: Qt shares the map's data between copies, so a million
        // entries do not mean a million maps.
        const QVariant point = QVariantMap{{"x", 1.0}, {"y", 2.0}};
        for (int i = 0; i < 1000000; ++i) million << point;
        QTest::newRow("a stroke of a million points")
            << QVariantMap{{"itemid", "view1"}, {"type", 0}, {"typedata", QVariantMap{{"width", 3}}}, {"data", million}}
            << "1000000 points, more than";
        QTest::newRow("a text of 1 MB")
            << QVariantMap{{"itemid", "view1"}, {"type", 3}, {"x", 1}, {"y", 2}, {"text", QString(1 << 20, 'a')}}
            << "a text of 1048576 characters, more than";
    }
    void oversizedReceivedActions() {
        QFETCH(QVariantMap, action);
        QFETCH(QString, reason);
        Scene scene;
        // An item already present lets the test tell an unchanged scene from one that was emptied.
        scene.receiveDrawAction(QVariantMap{{"type", 4}, {"x1", 0}, {"y1", 0}, {"x2", 50}, {"y2", 0}, {"penw", 2}});
        QCOMPARE(scene.items().size(), 1);
        // More than silencing: Qt Test fails the test if no matching warning arrives, so this also
        // checks that the drop is logged with its reason. It has to be set up before the action is
        // received.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^drawing action of \"view1\" dropped: .*" +
                                                              QRegularExpression::escape(reason)));
        scene.receiveDrawAction(action);
        QCOMPARE(scene.items().size(), 1);
        QCOMPARE(scene.items().first()->type(), int(QGraphicsLineItem::Type));
    }

    void view_data() {
        QTest::addColumn<QSize>("start");
        QTest::addColumn<QSize>("resized");
        QTest::addColumn<QPointF>("scale");
        // Each axis scales on its own: 1600 / 800 = 2 and 600 / 600 = 1, so the aspect ratio is
        // not kept.
        QTest::newRow("400x300, then 1600x600") << QSize(400, 300) << QSize(1600, 600) << QPointF(2, 1);
        // QSize() is invalid, unlike QSize(0, 0), so this row skips the resize.
        QTest::newRow("at the scene size") << QSize(800, 600) << QSize() << QPointF(1, 1);
        QTest::newRow("zero, then a size") << QSize(0, 0) << QSize(400, 300) << QPointF(0.5, 0.5);
        // A zero size must leave the last usable scale in place, since a scale of 0 could not be
        // inverted to map mouse positions.
        QTest::newRow("a size, then zero") << QSize(400, 300) << QSize(0, 0) << QPointF(0.5, 0.5);
    }
    void view() {
        QFETCH(QSize, start);
        QFETCH(QSize, resized);
        QFETCH(QPointF, scale);
        QWidget page;
        page.resize(1700, 1300);
        // The page owns the view and deletes it, so the view is held by reference and not as a
        // second owner on the stack.
        auto& view = *new ZvGraphicsView(&page);
        // A frame would take pixels from the viewport, and the scales would no longer be exact.
        view.setFrameShape(QFrame::NoFrame);
        view.resize(start);
        // Qt holds back resize events for hidden widgets, so the page has to be shown for the view
        // to react to them.
        page.show();
        view.set_size(800, 600);
        QCOMPARE(view.sceneSize(), QSize(800, 600));
        if (start == QSize(400, 300)) QCOMPARE(view.transform(), QTransform::fromScale(0.5, 0.5));
        if (resized.isValid()) view.resize(resized);
        QCOMPARE(view.transform(), QTransform::fromScale(scale.x(), scale.y()));
        if (resized == QSize(0, 0)) {
            // Growing again from the kept 0.5 must give exactly 2, so the scale is computed afresh
            // from the size and not multiplied onto the old one.
            view.resize(1600, 1200);
            QCOMPARE(view.transform(), QTransform::fromScale(2, 2));
        }
    }
};

ZV_QTEST_MAIN(DrawingSceneTest)
#include "tst_drawingscene.moc"
