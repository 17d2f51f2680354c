// Received drawing steps: what the reader takes, scales and drops.
#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <limits>

#include "clienttestmain.h"
#include "ovuicommon/drawactionreader.h"

namespace {

// The receiver's size. A sender of 1600x1200 gives a factor of 0.5 on both axes, as 800/1600 and
// 600/1200.
const QSizeF kOwn(800, 600);

// Text that does not parse gives an empty map and no error, so the JSON of a new row has to be
// checked by eye: an empty action would be dropped for lacking a type.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

// One shared point `count` times: cheap to build even for a million.
QVariantList points(int count) {
    const QVariant point = QVariantMap{{"x", 1}, {"y", 2}};
    QVariantList list;
    // Reserved up front so that the million-point row does not reallocate the list as it grows.
    list.reserve(count);
    for (int i = 0; i < count; ++i) list << point;
    return list;
}

// A pen step that is valid apart from what the caller passes in. The sender's size equals kOwn, so
// no scaling is involved and a refusal comes from the points or the pen width.
QVariantMap stroke(const QVariant& data, const QVariant& width = 3) {
    return {{"type", 0},
            {"itemid", "view1"},
            {"width", 800},
            {"height", 600},
            {"typedata", QVariantMap{{"color", "#ff0000"}, {"width", width}}},
            {"data", data}};
}

}  // namespace

class DrawActionReaderTest : public QObject {
    Q_OBJECT
private slots:
    // The type may be a whole number or its digits as text, and a double such as 2.0 counts as
    // whole. Fractions, numbers outside the known kinds, other text, lists and a missing value all
    // give -1.
    void kinds_data() {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<int>("kind");
        QTest::newRow("number 1") << QVariant(1) << 1;
        QTest::newRow("JSON number 2") << QVariant(2.0) << 2;
        QTest::newRow("text 1") << QVariant("1") << 1;
        QTest::newRow("text 5") << QVariant("5") << 5;
        QTest::newRow("1.5") << QVariant(1.5) << -1;
        QTest::newRow("6") << QVariant(6) << -1;
        QTest::newRow("-1") << QVariant(-1) << -1;
        QTest::newRow("text painter") << QVariant("painter") << -1;
        QTest::newRow("missing") << QVariant() << -1;
        QTest::newRow("list") << QVariant(QVariantList{1}) << -1;
    }
    void kinds() {
        QFETCH(QVariant, type);
        QFETCH(int, kind);
        QCOMPARE(DrawActionReader::kindOf(type), kind);
    }

    // Each row breaks a step in one way, so a refusal points to one check of the reader. Rows
    // about the pen width use two good points, and rows about points keep the default width of 3.
    void dropped_data() {
        QTest::addColumn<QVariantMap>("action");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("data not a list") << stroke(QVariantMap{{"x", 1}});
        QTest::newRow("empty data") << stroke(QVariantList());
        // Coordinates are stricter than the type: the text "1" is refused here, though it is
        // accepted as a kind.
        QTest::newRow("point without numbers") << stroke(QVariantList{QVariantMap{{"x", "1"}, {"y", 2}}});
        // JSON has no infinity or NaN, so this row and the next build their values directly
        // instead of parsing them.
        QTest::newRow("point not finite") << stroke(QVariantList{QVariantMap{{"x", inf}, {"y", 2}}});
        QTest::newRow("point NaN") << stroke(QVariantList{QVariantMap{{"x", 1}, {"y", std::nan("")}}});
        QTest::newRow("a million points") << stroke(points(1000000));
        // Built from the reader's own constant, so the row keeps testing the boundary when the
        // limit changes. The text row at the end of the table does the same.
        QTest::newRow("one point over the limit") << stroke(points(DrawActionReader::kMaxStrokePoints + 1));
        QTest::newRow("huge pen width") << stroke(points(2), 1e9);
        QTest::newRow("negative pen width") << stroke(points(2), -3);
        QTest::newRow("pen width as text") << stroke(points(2), "3");
        QTest::newRow("unknown type") << json("{\"type\":9,\"itemid\":\"view1\"}");
        QTest::newRow("no type") << json("{\"itemid\":\"view1\"}");
        QTest::newRow("eraser without data") << json("{\"type\":1,\"itemid\":\"view1\"}");
        QTest::newRow("line coordinate as text")
            << json("{\"type\":4,\"x1\":\"1\",\"y1\":2,\"x2\":3,\"y2\":4,\"color\":\"#ff0000\",\"penw\":3}");
        // A colour of the wrong type drops the line, whereas a missing one need not be an error:
        // the zero-size pen row in the scaling table has no colour and is accepted.
        QTest::newRow("line colour as number")
            << json("{\"type\":4,\"x1\":1,\"y1\":2,\"x2\":3,\"y2\":4,\"color\":5,\"penw\":3}");
        QTest::newRow("ellipse without top") << json("{\"type\":5,\"left\":1,\"width\":3,\"height\":4,\"penw\":3}");
        QTest::newRow("text position as text") << json("{\"type\":3,\"x\":\"1\",\"y\":2,\"text\":\"a\"}");
        QTest::newRow("text as number") << json("{\"type\":3,\"x\":1,\"y\":2,\"text\":5}");
        // 1 << 20 is 1048576 characters, far above the limit, while the next row exceeds it by a
        // single one.
        QTest::newRow("1 MB text") << QVariantMap{{"type", 3}, {"x", 1}, {"y", 2}, {"text", QString(1 << 20, 'a')}};
        QTest::newRow("text one over the limit") << QVariantMap{
            {"type", 3}, {"x", 1}, {"y", 2}, {"text", QString(DrawActionReader::kMaxTextLength + 1, 'a')}};
    }
    // A refusal needs both signs: no step returned and a reason in the error text.
    void dropped() {
        QFETCH(QVariantMap, action);
        QString error;
        QVERIFY(!DrawActionReader::read(action, kOwn, &error));
        QVERIFY(!error.isEmpty());
    }

    // Pen strokes, erasers and lines go to own size / sender's size; texts and ellipses stay.
    void scaling_data() {
        QTest::addColumn<QVariantMap>("action");
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<int>("penWidth");
        // The point (100, 200) is halved to (50, 100), but the pen width stays 5: only positions
        // are scaled.
        QTest::newRow("pen from 1600x1200")
            << json(
                   "{\"type\":0,\"width\":1600,\"height\":1200,\"typedata\":{\"color\":\"#00ff00\",\"width\":5},"
                   "\"data\":[{\"x\":100,\"y\":200},{\"x\":300,\"y\":400}]}")
            << QPointF(50, 100) << 5;
        // Without a sender's size the points are taken as they are. The zero size in the next row
        // is treated the same way, as dividing by it would give no usable factor.
        QTest::newRow("pen without sender size")
            << json("{\"type\":0,\"typedata\":{\"color\":\"#00ff00\",\"width\":5},\"data\":[{\"x\":100,\"y\":200}]}")
            << QPointF(100, 200) << 5;
        QTest::newRow("pen from a zero size")
            << json("{\"type\":0,\"width\":0,\"height\":0,\"typedata\":{\"width\":5},\"data\":[{\"x\":100,\"y\":200}]}")
            << QPointF(100, 200) << 5;
        // The type arrives as text here, and an eraser carries no pen width, so 0 is expected.
        QTest::newRow("eraser from 1600x1200")
            << json("{\"type\":\"1\",\"width\":1600,\"height\":1200,\"data\":[{\"x\":100,\"y\":200}]}")
            << QPointF(50, 100) << 0;
        // A line has its end points as separate keys instead of a data list. The null "line" entry
        // must not make the reader refuse the step.
        QTest::newRow("line from 1600x1200")
            << json(
                   "{\"type\":4,\"width\":1600,\"height\":1200,\"x1\":100,\"y1\":200,\"x2\":300,\"y2\":400,\"penw\":7,"
                   "\"line\":null,\"color\":\"#0000ff\"}")
            << QPointF(50, 100) << 7;
        QTest::newRow("text from 1600x1200")
            << json("{\"type\":3,\"width\":1600,\"height\":1200,\"x\":100,\"y\":200,\"pos\":null,\"text\":\"hi\"}")
            << QPointF(100, 200) << 0;
        // For an ellipse, width and height are its own size and not the sender's, so they must not
        // be used as a scale: 30x40 stays 30x40 and the corner stays at (100, 200).
        QTest::newRow("ellipse from 1600x1200")
            << json("{\"type\":5,\"left\":100,\"top\":200,\"width\":30,\"height\":40,\"penw\":2}") << QPointF(100, 200)
            << 2;
    }
    void scaling() {
        QFETCH(QVariantMap, action);
        QFETCH(QPointF, first);
        QFETCH(int, penWidth);
        QString error;
        const auto step = DrawActionReader::read(action, kOwn, &error);
        // Must come before step is dereferenced; on failure it leaves the test and prints the
        // reader's reason.
        QVERIFY2(step, qPrintable(error));
        // Each kind keeps its position in a different field. The last branch takes the first of
        // the points, which relies on the reader refusing a stroke with empty data.
        const QPointF got = step->kind == DrawActionReader::Line      ? step->line.p1()
                            : step->kind == DrawActionReader::Text    ? step->pos
                            : step->kind == DrawActionReader::Ellipse ? step->rect.topLeft()
                                                                      : step->points.first();
        QCOMPARE(got, first);
        QCOMPARE(step->penWidth, penWidth);
        // The corner alone would not show a scaled ellipse size, so the size is compared as well.
        if (step->kind == DrawActionReader::Ellipse) QCOMPARE(step->rect.size(), QSizeF(30, 40));
        if (step->kind == DrawActionReader::Eraser) QCOMPARE(step->points.size(), 1);
    }
};

ZV_QTEST_GUILESS_MAIN(DrawActionReaderTest)
#include "tst_drawactionreader.moc"
