// The pictures of the drawing palette, the view-switch and media bars and the drawing cursors, as the
// client's resources hold them: each in its sprite layout, no frame empty, and each frame like a small
// reference rendering kept beside this test (barpictures/), so a missing or wrong icon shows. The bars'
// buttons carry no text of their own: what they show is their picture.
// ZV_WRITE_BAR_PICTURES=<folder> writes the references there instead.
#include <QAbstractButton>
#include <QFile>
#include <QtTest>

#include "../../../../client/resources/iconsprites/iconsprites.h"
#include "clienttestmain.h"
#include "common/widgetresources.h"
#include "room/toolbar/CtrToolbar.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/mediatoolbar.h"

namespace {

// The reference: the picture at half its size.
QImage small(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(picture.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The mean difference per channel, alpha included, between two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b) {
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) +
                   qAbs(qAlpha(p) - qAlpha(q));
        }
    return double(sum) / (4.0 * a.width() * a.height());
}

// The share of a frame's pixels that differ from its corner pixel: the icon drawn on its ground.
double inked(const QImage& frame) {
    const QRgb ground = frame.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) count += frame.pixel(x, y) != ground;
    return double(count) / (frame.width() * frame.height());
}

}  // namespace

class BarPicturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { zvInitWidgetResources(); }

    void pictures_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("layout");
        QFile list(ZV_SPRITES_LIST);
        QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
        while (!list.atEnd()) {
            const QStringList fields = iconsprites::fieldsOf(QString::fromUtf8(list.readLine()));
            if (fields.size() != 4) continue;
            const QString resource = ":" + fields[0] + "/" + fields[1];
            QTest::newRow(qPrintable(resource)) << resource << fields[2];
        }
    }
    void pictures() {
        QFETCH(QString, resource);
        QFETCH(QString, layout);
        iconsprites::Layout sprite;
        QVERIFY(iconsprites::layoutOf(layout, &sprite));
        const QImage picture(resource);
        QVERIFY2(!picture.isNull(), "not in the resources");
        QCOMPARE(picture.size(), QSize(sprite.frame.width() * sprite.frames, sprite.frame.height()));
        for (int i = 0; i < sprite.frames; ++i) {
            const QImage frame = picture.copy(QRect(QPoint(i * sprite.frame.width(), 0), sprite.frame));
            QVERIFY2(inked(frame) > 0.01, qPrintable(QString("frame %1 is empty").arg(i)));
        }
        const QString name = iconsprites::fileOf(resource.section('/', -1));
        const QByteArray writeTo = qgetenv("ZV_WRITE_BAR_PICTURES");
        if (!writeTo.isEmpty()) {
            QVERIFY(small(picture).save(QString::fromLocal8Bit(writeTo) + "/" + name));
            QSKIP("reference written");
        }
        const QImage reference(QString(ZV_BAR_PICTURES_DIR) + "/" + name);
        QVERIFY2(!reference.isNull(), "no reference");
        const QImage shown = small(picture);
        QCOMPARE(shown.size(), reference.size());
        const double difference = meanDifference(shown, reference.convertToFormat(shown.format()));
        QVERIFY2(difference < 1.5, qPrintable(QString("%1 from its reference").arg(difference)));
    }

    void buttonsShowPicturesNotLetters() {
        QWidget room;
        const QList<QWidget*> bars{new CtrToolbar(&room), new MediaToolBar(&room), new COvToolBarFloatDlg(&room)};
        for (QWidget* bar : bars)
            for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
                QVERIFY2(button->text().isEmpty(), qPrintable(button->objectName() + ": " + button->text()));
    }
};

ZV_QTEST_MAIN(BarPicturesTest)
#include "tst_barpictures.moc"
