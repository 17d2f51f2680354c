// The item scene with its pictures and saved boards, and the scene display widgets, offscreen.
#include <QGraphicsLineItem>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/moption.h"
#include "ovuicommon/scene_display_widget.h"
#include "ovuicommon/wbd_graphics_pen_item.h"
#include "ovuicommon/wbd_graphics_pixmap_item.h"
#include "ovuicommon/wbd_graphics_scene.h"
#include "scenemouse.h"

namespace {

// Drives a real graphics scene of 1000 by 800 units through simulated mouse events and data
// streams, then checks what ends up where. The test class writes small image files into a
// temporary folder, places them as picture items through this scene subclass and compares their
// rectangles in scene coordinates. Boards are a scene streamed to bytes and read into a fresh
// scene, where the list of picture files shows both content and stacking. The display cases need
// no item scene: they check how a frame and its view are sized inside a parent widget.
struct ItemScene : wbd_graphics_scene {
    ItemScene() { setSceneRect(0, 0, 1000, 800); }
    wbd_graphics_pixmap_item* picture(const QString& file) {
        // The item gets the scene's size here, which is why the constructor sets the scene
        // rectangle before any picture is made.
        auto* item = new wbd_graphics_pixmap_item(width(), height());
        item->setFile(file);
        addCustomItem(item);
        return item;
    }
    // Topmost picture first. The cast skips strokes, lines and text, so other items in the scene
    // do not affect the list.
    QStringList files() const {
        QStringList names;
        for (QGraphicsItem* item : items(Qt::DescendingOrder))
            if (auto* picture = dynamic_cast<wbd_graphics_pixmap_item*>(item)) names << picture->get_file();
        return names;
    }
};

}  // namespace

class ItemSceneTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // The file lives as long as the test object's temporary folder. A repeated name overwrites the
    // earlier picture, so each data row gets its own size under the same "p.png".
    QString pictureFile(const QString& name, const QSize& size) {
        const QString path = m_dir.filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
        return path;
    }
    QByteArray boardOf(const wbd_graphics_scene& scene) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << scene;
        return bytes;
    }
    // A status other than Ok does not mean an empty scene: items read before the failure stay in
    // it, and the board test relies on that.
    QDataStream::Status read(const QByteArray& bytes, wbd_graphics_scene& scene) {
        QDataStream in(bytes);
        in >> scene;
        return in.status();
    }

private slots:
    void initTestCase() { setAppDataPathForTesting("C:\\Program Files\\Orvane\\client"); }

    void pictureFitsTheScene_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("placed");
        // Half the scene's width is 500, and the 2:1 shape gives a height of 250. Centring leaves
        // (1000 - 500) / 2 = 250 on the left and (800 - 250) / 2 = 275 above.
        QTest::newRow("2000x1000: half the width, centred") << QSize(2000, 1000) << QRectF(250, 275, 500, 250);
        QTest::newRow("100x50 stays") << QSize(100, 50) << QRectF(450, 375, 100, 50);
    }
    void pictureFitsTheScene() {
        QFETCH(QSize, picture);
        QFETCH(QRectF, placed);
        ItemScene scene;
        QCOMPARE(scene.picture(pictureFile("p.png", picture))->sceneBoundingRect(), placed);
    }

    // Dragged by the mouse: a left edge 12 units from the scene's snaps, 25 stays; wholly outside
    // goes back where the drag began.
    void dragging_data() {
        QTest::addColumn<qreal>("dx");
        QTest::addColumn<qreal>("left");
        // The picture starts with its left edge at 450, so each dx is the wanted edge minus 450.
        // Here -438 brings the edge to 12, and the snap takes it to 0.
        QTest::newRow("12 units away: snaps") << qreal(12 - 450) << qreal(0);
        QTest::newRow("25 units away: stays") << qreal(25 - 450) << qreal(25);
        // The left edge would land at -550 and the right one at -450, so no part of the picture is
        // left in the scene.
        QTest::newRow("wholly outside: back") << qreal(-1000) << qreal(450);
    }
    void dragging() {
        QFETCH(qreal, dx);
        QFETCH(qreal, left);
        ItemScene scene;
        auto* item = scene.picture(pictureFile("p.png", {100, 50}));
        drag(scene, {{500, 400}, {500 + dx / 2, 400}, {500 + dx, 400}, {500 + dx, 400}});
        QCOMPARE(item->sceneBoundingRect().topLeft(), QPointF(left, 375));
    }

    void lockedPicture() {
        ItemScene scene;
        auto* item = scene.picture(pictureFile("p.png", {100, 50}));
        item->onLock();
        QVERIFY(!(item->flags() &
                  (QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemIsMovable)));
        // The press at (500, 400) is the centre of the 100x50 picture, so the lock alone keeps it
        // from moving.
        drag(scene, {{500, 400}, {520, 400}, {540, 400}});
        mouse(scene, QEvent::GraphicsSceneMouseDoubleClick, {500, 400});
        QCOMPARE(item->pos(), QPointF(450, 375));
        QVERIFY(!item->isFullScreen());
        item->onUnlock();
        QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
        // The same double click that did nothing under the lock now fills the scene, which shows
        // that the earlier one did hit the picture.
        mouse(scene, QEvent::GraphicsSceneMouseDoubleClick, {500, 400});
        QVERIFY(item->isFullScreen());
        QCOMPARE(item->sceneBoundingRect(), QRectF(0, 0, 1000, 800));
    }

    void eraserTakesStrokesOnly() {
        ItemScene scene;
        scene.picture(pictureFile("p.png", {100, 50}));
        scene.setPenInfo(wbd_graphics_scene::PenMode, 3, Qt::red);
        drag(scene, {{480, 390}, {520, 410}, {530, 420}});
        scene.setLineInfo(wbd_graphics_scene::LineMode, 3, Qt::blue);
        drag(scene, {{480, 410}, {520, 390}, {530, 380}});
        auto* text = new wbd_graphics_text_item;
        text->setPlainText("stays");
        text->setPos(495, 395);
        scene.addCustomItem(text);
        // The picture, the pen stroke, the straight line and the text.
        QCOMPARE(scene.items().size(), 4);
        scene.setPenEraserMode();
        // This point lies on the picture and at the text's corner, and the pen stroke passes 2.5
        // units below it: from (480, 390) to (520, 410) it is at y 397.5 where x is 495. Only that
        // stroke may go, so three items remain.
        press(scene, {495, 395});
        release(scene, {495, 395});
        QCOMPARE(scene.items().size(), 3);
        for (QGraphicsItem* item : scene.items()) QVERIFY(item->type() != wbd_graphics_pen_item::Type);
    }

    // Both pictures back in their stacking; a missing file dropped; a broken stream stops reading.
    void boards() {
        ItemScene scene;
        const QString lower = pictureFile("lower.png", {100, 50}), upper = pictureFile("upper.png", {60, 60});
        scene.picture(lower);
        scene.picture(upper)->setPos(10, 20);
        const QByteArray board = boardOf(scene);
        ItemScene copy;
        QCOMPARE(read(board, copy), QDataStream::Ok);
        // The picture added last is on top and is therefore listed first.
        QCOMPARE(copy.files(), (QStringList{upper, lower}));
        QCOMPARE(copy.files(), scene.files());
        QCOMPARE(copy.items(Qt::DescendingOrder).first()->sceneBoundingRect(), QRectF(10, 20, 60, 60));

        ItemScene truncated;
        // The cut falls in the last picture of the stream. Only the upper one comes back, so the
        // board is written from the top of the stacking down.
        QCOMPARE(read(board.left(board.size() - 3), truncated), QDataStream::ReadPastEnd);
        QCOMPARE(truncated.files(), QStringList{upper});

        QByteArray oversized = board;
        // ReadWrite without Append starts at position 0, so this replaces the first four bytes of
        // the board and adds none. The reader takes them as a huge count, still gets both pictures
        // and must stop at the end of the data.
        QDataStream(&oversized, QIODevice::ReadWrite) << qint32(0x7fffffff);
        ItemScene big;
        QCOMPARE(read(oversized, big), QDataStream::ReadPastEnd);
        QCOMPARE(big.files().size(), 2);

        // Kept for last, because the reads above need both files on disk: a board refers to its
        // pictures by path.
        QVERIFY(QFile::remove(upper));
        ItemScene missing;
        QCOMPARE(read(board, missing), QDataStream::Ok);
        QCOMPARE(missing.files(), QStringList{lower});
    }

    void display_data() {
        QTest::addColumn<QSize>("parent");
        QTest::addColumn<bool>("scaledMax");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<qreal>("scale");
        // The 800x600 scene is limited by the width: 400 / 800 = 0.5 gives 400x300, centred with
        // (600 - 300) / 2 = 150 above.
        QTest::newRow("400x600") << QSize(400, 600) << false << QRect(0, 150, 400, 300) << 0.5;
        // A larger parent does not enlarge the scene, so the frame keeps 800x600 and is centred.
        QTest::newRow("1600x1200") << QSize(1600, 1200) << false << QRect(400, 300, 800, 600) << 1.0;
        // Scaled-max stretches the frame over the whole parent, yet the view's own scale stays 1.
        QTest::newRow("1600x1200, scaled-max") << QSize(1600, 1200) << true << QRect(0, 0, 1600, 1200) << 1.0;
    }
    void display() {
        QFETCH(QSize, parent);
        QFETCH(bool, scaledMax);
        QFETCH(QRect, geometry);
        QFETCH(qreal, scale);
        QWidget page;
        page.resize(parent);
        auto* frame = new scene_display_widget(&page);
        auto* view = new QGraphicsView;
        frame->setWidget(view);
        frame->setIsScaledMax(scaledMax);
        frame->setSceneSize(800, 600);
        QCOMPARE(frame->geometry(), geometry);
        QCOMPARE(view->transform(), QTransform::fromScale(scale, scale));
    }

    // Reads back the path that initTestCase set with backslashes.
    void appDataPathHasForwardSlashes() { QCOMPARE(getAppDataPath(), QString("C:/Program Files/Orvane/client")); }
};

ZV_QTEST_MAIN(ItemSceneTest)
#include "tst_itemscene.moc"
