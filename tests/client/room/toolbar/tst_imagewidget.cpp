// The picture box and the note picture box, offscreen: sizing to a width, the display modes, loading
// from an address (real files in a temporary folder) and the note picture's overlay controls.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "clienttestmain.h"
#include "common/imagewidget.h"
#include "common/jtchttpdownloader.h"
#include "common/widgetresources.h"
#include "room/toolbar/noteimagewidget.h"

namespace {

constexpr int kLoadLimitMs = 10000;

QPixmap picture(int w, int h) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::darkCyan);
    return pixmap;
}

// Delivers the event straight to the widget, so hovering does not depend on where the real cursor
// is, and the widget has handled it when this returns.
void hover(QWidget* widget, bool in) {
    QEvent event(in ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// Checks how a picture box gets its size, what it paints and which controls lie over a note
// picture. Loading cases go through load(), which sends a local file address through the box's own
// downloader and waits for its answer; sizing, painting and overlay cases set a pixmap directly
// and need no download. The temporary folder is the only state the cases share.
class ImageWidgetTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Files are named by their size and written once, so asking again for the same size gives the
    // same address, which answerForAnEarlierAddressIsDropped relies on. An empty string means the
    // picture could not be written.
    QString pictureFile(int w, int h) {
        const QString path = m_dir.filePath(QString("%1x%2.png").arg(w).arg(h));
        if (!QFile::exists(path)) {
            QImage image(w, h, QImage::Format_RGB32);
            image.fill(Qt::red);
            if (!image.save(path)) return QString();
        }
        return QUrl::fromLocalFile(path).toString();
    }
    // Loads `url` into a fresh box at `width`; true when a picture arrived within the limit.
    static bool load(ImageWidget& box, int width, const QString& url) {
        // The spy is attached before setUrl starts the download, so the answer cannot slip past
        // it. QOverload picks the finished signal that carries the success flag.
        QSignalSpy done(box.findChild<JtcHTTPDownloader*>(), QOverload<bool>::of(&JtcHTTPDownloader::finished));
        box.setUrl(width, url);
        // False covers both a reported failure and no answer within the limit. True means only
        // that the downloader reported success: the plain text file below also gives true while
        // the box's pixmap stays null.
        return done.wait(kLoadLimitMs) && done.first().first().toBool();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        zvInitWidgetResources();
    }

    void loadedPictureTakesTheWidth_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        // The height follows the picture's proportions: 200 * 196 / 400 = 98. The tall row gives
        // 300 * 196 / 100 = 588, so the height is not capped by the width.
        QTest::newRow("wide") << QSize(400, 200) << QSize(196, 98);
        QTest::newRow("tall") << QSize(100, 300) << QSize(196, 588);
    }
    void loadedPictureTakesTheWidth() {
        QFETCH(QSize, picture);
        ImageWidget box;
        QVERIFY(load(box, 196, pictureFile(picture.width(), picture.height())));
        QTEST(box.size(), "box");
        // Only the box is resized; the pixmap keeps its original size, so a later change of width
        // can start from the full picture.
        QCOMPARE(box.pixmap().size(), picture);
    }

    // What a box without a usable picture keeps: its size, and no picture is drawn.
    void noPictureKeepsTheSize() {
        ImageWidget box;
        box.setFixedSize(50, 40);
        // Without a picture there are no proportions to take a height from, so the new width must
        // leave the box alone.
        box.setImgWidth(80);
        QCOMPARE(box.size(), QSize(50, 40));
        QVERIFY(!load(box, 196, QUrl::fromLocalFile(m_dir.filePath("missing.png")).toString()));
        QCOMPARE(box.size(), QSize(50, 40));

        QFile text(m_dir.filePath("notapicture.png"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("plain text") > 0);
        text.close();
        // The download itself succeeds, as the file can be read; it is the decoding that yields no
        // picture, hence true here and a null pixmap below.
        QVERIFY(load(box, 196, QUrl::fromLocalFile(text.fileName()).toString()));
        QVERIFY(box.pixmap().isNull());
        QCOMPARE(box.size(), QSize(50, 40));

        // A body too large, or a picture too large a side, is refused by the downloader.
        QFile large(m_dir.filePath("large.png"));
        // resize gives the file its length without writing a body. Plain text was just answered
        // with true, so the false expected here comes from the length and not from the bytes being
        // no picture.
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(JtcHTTPDownloader::kMaxPictureBytes + 1));
        large.close();
        QVERIFY(!load(box, 196, QUrl::fromLocalFile(large.fileName()).toString()));
        QVERIFY(box.pixmap().isNull());
        // Two pixels high keeps the file small, so it is the side limit that refuses it and not
        // the byte limit.
        QVERIFY(!load(box, 196, pictureFile(JtcHTTPDownloader::kMaxPictureSide + 1, 2)));
        QVERIFY(box.pixmap().isNull());
        QCOMPARE(box.size(), QSize(50, 40));
    }

    // Only the picture of the address asked for last is taken.
    void answerForAnEarlierAddressIsDropped() {
        ImageWidget box;
        QVERIFY(load(box, 100, pictureFile(400, 200)));
        // The answer to this address is not awaited. The slot is called by hand right after it
        // with the earlier address, as a late reply would do.
        box.setUrl(100, pictureFile(100, 300));
        box.onImageDown(picture(400, 400), pictureFile(400, 200));
        // Still the size from the first load, 200 * 100 / 400 = 50 high. Taking the 400 by 400
        // picture would have made the box 100 by 100.
        QCOMPARE(box.size(), QSize(100, 50));
    }

    void paintRectFollowsTheMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("drawn");
        QTest::newRow("center fits") << int(ImageWidget::Center) << QSize(50, 50) << QRect(25, 25, 50, 50);
        // Too wide for the box, so it is scaled down as in Fit: 200x50 becomes 100x25, and the top
        // is (100 - 25) / 2 = 37.5, cut to 37. The picture in the row above fits and keeps its own
        // size.
        QTest::newRow("center too wide fits") << int(ImageWidget::Center) << QSize(200, 50) << QRect(0, 37, 100, 25);
        QTest::newRow("fit") << int(ImageWidget::Fit) << QSize(200, 100) << QRect(0, 25, 100, 50);
        QTest::newRow("stretch") << int(ImageWidget::Stretch) << QSize(30, 70) << QRect(0, 0, 100, 100);
        QTest::newRow("unknown as stretch") << 7 << QSize(30, 70) << QRect(0, 0, 100, 100);
    }
    void paintRectFollowsTheMode() {
        QFETCH(int, mode);
        QFETCH(QSize, picture);
        ImageWidget box;
        box.setFixedSize(100, 100);
        box.setMode(static_cast<ImageWidget::Mode>(mode));
        // The leading colons are needed: the fetched QSize named picture hides the helper function
        // of that name.
        box.setPixmap(::picture(picture.width(), picture.height()));
        QSignalSpy changed(&box, &ImageWidget::paintRectChanged);
        // grab paints the box at once without showing it, and painting is what works out the
        // rectangle. The spy has to exist before this first paint.
        box.grab();
        QCOMPARE(changed.count(), 1);
        QTEST(changed.first().first().toRect(), "drawn");
        QTEST(box.paintRect(), "drawn");
        box.grab();
        // A second paint with the same rectangle must not signal again.
        QCOMPARE(changed.count(), 1);
    }

    void ownWidthAndBack() {
        NoteImageWidget box;
        box.setPixmap(picture(1280, 720));
        box.setImgWidth(900);
        // 720 * 900 / 1280 = 506.25, cut to 506.
        QCOMPARE(box.size(), QSize(900, 506));
        // A width of 0 stands for the picture's own width.
        box.setImgWidth(0);
        QCOMPARE(box.size(), QSize(1280, 720));
        box.setImgWidth(900);
        // scaledTo also takes 0 as the own size, but it marks the box as scaled and keeps the
        // earlier width, so restore can go back to 900.
        box.scaledTo(0);
        QCOMPARE(box.size(), QSize(1280, 720));
        QVERIFY(box.isScaled());
        box.restore();
        QCOMPARE(box.size(), QSize(900, 506));
        QVERIFY(!box.isScaled());
    }

    // Which control shows over a note picture, and where: delete top right, badge top right, zoom
    // bottom right.
    void overlayControls_data() {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("noSave");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("shown");
        QTest::newRow("editable") << true << false << false << "";
        // The shown column names the one control expected to be visible, and an empty text means
        // none. Hovering brings up delete on an editable picture and zoom in the no-save style,
        // while the saved badge stays with or without hovering.
        QTest::newRow("editable hovered") << true << false << true << "deleteButton";
        QTest::newRow("saved") << false << false << false << "savedBadge";
        QTest::newRow("saved hovered") << false << false << true << "savedBadge";
        QTest::newRow("no-save style") << false << true << false << "";
        QTest::newRow("no-save style hovered") << false << true << true << "scaleButton";
    }
    void overlayControls() {
        QFETCH(bool, editable);
        QFETCH(bool, noSave);
        QFETCH(bool, hovered);
        QFETCH(QString, shown);
        // isVisible is true only when all parents are shown too, so the box sits in a host that is
        // shown before the controls are checked.
        QWidget host;
        auto* box = new NoteImageWidget(&host);
        box->setNoSaveShow(noSave);
        box->setPixmap(picture(400, 200));
        box->setImgWidth(196);
        box->setIsSave(!editable);
        box->setEditable(editable);
        host.show();
        hover(box, hovered);
        const int w = box->width();
        const int h = box->height();
        // Positions are top left corners counted from the box's edges. At width 196 the box is 98
        // high, so delete stands at (177, 0), the badge at (156, 0) and zoom at (156, 58).
        const QMap<QString, QPoint> places{
            {"deleteButton", {w - 19, 0}}, {"savedBadge", {w - 40, 0}}, {"scaleButton", {w - 40, h - 40}}};
        for (auto it = places.cbegin(); it != places.cend(); ++it) {
            QWidget* control = box->findChild<QWidget*>(it.key());
            QVERIFY(control);
            // All three controls are checked in every row, so a control that shows when it should
            // not fails as well as a missing one.
            QCOMPARE(control->isVisible(), it.key() == shown);
            if (it.key() == shown) QCOMPARE(control->pos(), it.value());
        }
        QCOMPARE(box->findChild<QLabel*>("savedBadge")->size(), QSize(40, 20));
        // Leaving must hide the two controls that depend on hovering, whichever row came before.
        hover(box, false);
        QCOMPARE(box->findChild<QWidget*>("deleteButton")->isVisible(), false);
        QCOMPARE(box->findChild<QWidget*>("scaleButton")->isVisible(), false);
    }

    void controlsSignal() {
        NoteImageWidget box;
        QSignalSpy closed(&box, &NoteImageWidget::closeImage);
        QSignalSpy zoom(&box, &NoteImageWidget::doubleClicked);
        // click() works on a button that is not on the screen, so the box needs neither showing
        // nor hovering here.
        box.findChild<QPushButton*>("deleteButton")->click();
        QCOMPARE(closed.count(), 1);
        box.setPixmap(picture(400, 200));
        box.setImgWidth(100);
        box.findChild<QPushButton*>("scaleButton")->click();
        QTest::mouseDClick(&box, Qt::LeftButton);
        box.scaledTo(0);
        QTest::mouseDClick(&box, Qt::LeftButton);
        QCOMPARE(zoom.count(), 3);
        // The flag tells whether the box was already scaled. The zoom button and the first double
        // click both report false, so signalling alone does not change the state; only after
        // scaledTo does a double click report true.
        QCOMPARE(zoom.at(0).first().toBool(), false);
        QCOMPARE(zoom.at(1).first().toBool(), false);
        QCOMPARE(zoom.at(2).first().toBool(), true);
    }
};

int main(int argc, char** argv) { return runTestClassInFolders<QApplication, ImageWidgetTest>(argc, argv); }
#include "tst_imagewidget.moc"
