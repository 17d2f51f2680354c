/*
 * Checks sprite-driven buttons by handing them pictures whose cells have known colours and reading
 * back what they make of them. SpriteFixture writes or builds the sprites. The ZvUi tests compare
 * the generated style sheet text and the fixed sizes, while the button tests sample pixels from
 * the grabbed widget, its icon or its state pixmaps. Tests that need a real pointer or painting
 * show the widget and wait for exposure first, then move or press and look again. The last tests
 * cover the grey and alpha helpers and the button inside a line field.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "clienttestmain.h"
#include "common/mtoolbutton.h"
#include "common/zvbasebutton.h"
#include "common/zvlinebutton.h"
#include "common/zvui.h"
#include "spritefixture.h"

namespace {

// Renders the widget itself, style sheet included, so it sees what the border image paints. One
// pixel from the middle stands for the whole cell.
QColor centreColor(QWidget* w) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Reads the icon without painting the button. For Disabled, QIcon makes up a picture through the
// style if none was set for that mode, so the mode matters when checking the button's own grey
// copy.
QColor iconColor(const QAbstractButton& b, QIcon::Mode mode = QIcon::Normal) {
    const QImage image = b.icon().pixmap(b.iconSize(), mode).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Expected grey in integer arithmetic. The weights add up to 32, so white stays 255; for example
// (200, 40, 40) gives (2200 + 640 + 200) / 32 = 95.
int greyOf(const QColor& c) { return (11 * c.red() + 16 * c.green() + 5 * c.blue()) / 32; }

// The pointer enters and leaves through the platform, as a real pointer would.
void pointerEnter(QWidget* w) {
    QTest::mouseMove(w, QPoint(-40, -40));  // from outside, wherever the pointer was left
    QTest::mouseMove(w, w->rect().center());
    // Polls while events are processed, because the enter event may arrive some time after the
    // move.
    QTRY_VERIFY(w->underMouse());
}

// The target point lies above and to the left of the widget, so it is outside whatever the
// widget's size.
void pointerLeave(QWidget* w) {
    QTest::mouseMove(w, QPoint(-40, -40));
    QTRY_VERIFY(!w->underMouse());
}

}  // namespace

// QtTest runs each private slot as a test of its own, except that a slot ending in _data only
// supplies rows to the test it is named after.
class TestStyledButtons : public QObject {
    Q_OBJECT

private slots:
    void zvUiFourStatesWritesThePartCuts();
    void zvUiStateCounts_data();
    void zvUiStateCounts();
    void zvUiPairAndTripleForms();
    void zvUiMissingPictureLeavesWidgetUntouched();
    void zvBaseButtonShowsEachStateOfTheSprite();
    void zvBaseButtonPropertiesRestyleOnlyOnChange();
    void mToolButtonThreeStatesGreysDisabled();
    void mToolButtonFourStatesTakesLastQuarter();
    void mToolButtonFollowsPointerAndReportsPresses();
    void mToolButtonDrawsTextInItsColour();
    void mToolButtonWithoutPicture();
    void convertGrayKeepsAlpha();
    void setAlphaPixmapScalesAlpha();
    void zvLineButtonReportsClicks();

private:
    // Shared by all tests in the run, so each test writes its sprites under its own file names.
    SpriteFixture m_sprites;
};

// Pins the exact text for a 120 pixel wide sprite of four 30 pixel cells. The four numbers after
// the url are cuts from the top, right, bottom and left: normal cuts 90 from the right and keeps 0
// to 30, pressed cuts 30 right and 60 left and keeps 60 to 90.
void TestStyledButtons::zvUiFourStatesWritesThePartCuts() {
    const QString path = m_sprites.write("four.png", 30, 30, 4);
    QVERIFY(!path.isEmpty());
    QPushButton button;
    ZvUi::setBorderImage(&button, path, 4);

    QCOMPARE(button.minimumSize(), QSize(30, 30));
    QCOMPARE(button.maximumSize(), QSize(30, 30));
    const QString expected = QStringLiteral(
                                 "QPushButton { min-width: 30px; max-width: 30px; min-height: 30px; max-height: 30px; }"
                                 "QPushButton {border-image: url(%1) 0 90 0 0} \n"
                                 "QPushButton:disabled {border-image: url(%1) 0 0 0 90} \n"
                                 "QPushButton:pressed, QPushButton:checked:pressed, QPushButton:checked "
                                 "{border-image: url(%1) 0 30 0 60} \n"
                                 "QPushButton:hover, QPushButton:checked:hover {border-image: url(%1) 0 60 0 30} \n")
                                 .arg(path);
    // The whole string is compared because order counts: when two matching rules are equally
    // specific, the later one wins in a Qt style sheet.
    QCOMPARE(button.styleSheet(), expected);
}

// Each row pairs the cells really drawn with the count passed in; they differ only in the last two
// rows, where a count outside 1 to 4 must be treated as 4.
void TestStyledButtons::zvUiStateCounts_data() {
    QTest::addColumn<int>("cells");              // cells drawn in the sprite
    QTest::addColumn<int>("splitNum");           // count handed to ZvUi
    QTest::addColumn<int>("width");              // expected fixed width
    QTest::addColumn<QStringList>("selectors");  // state selectors expected, in order

    const int cell = 20;
    QTest::newRow("1 state") << 1 << 1 << cell << QStringList{};
    // With two cells the second one is hover; a pressed rule appears from three cells on and a
    // disabled rule only with four.
    QTest::newRow("2 states") << 2 << 2 << cell << QStringList{":hover"};
    QTest::newRow("3 states") << 3 << 3 << cell << QStringList{":pressed", ":hover"};
    QTest::newRow("4 states") << 4 << 4 << cell << QStringList{":disabled", ":pressed", ":hover"};
    QTest::newRow("0 counts as 4") << 4 << 0 << cell << QStringList{":disabled", ":pressed", ":hover"};
    QTest::newRow("7 counts as 4") << 4 << 7 << cell << QStringList{":disabled", ":pressed", ":hover"};
}

void TestStyledButtons::zvUiStateCounts() {
    QFETCH(int, cells);
    QFETCH(int, splitNum);
    QFETCH(int, width);
    QFETCH(QStringList, selectors);

    const QString path = m_sprites.write(QStringLiteral("count%1.png").arg(cells), 20, 16, cells);
    QWidget widget;
    ZvUi::setBorderImage(&widget, path, splitNum);
    QCOMPARE(widget.size(), QSize(width, 16));

    // Empty parts are skipped because a rule ends in a newline, which would otherwise add an empty
    // last entry.
    const QStringList lines = widget.styleSheet().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // First line: size block + normal block; then one line per further state.
    QCOMPARE(lines.size(), 1 + selectors.size());
    // The normal rule cuts away everything right of the first cell: for three cells of 20 pixels
    // that is 60 - 20 = 40, and for one cell 0.
    QVERIFY(lines.at(0).contains(
        QStringLiteral("QWidget {border-image: url(%1) 0 %2 0 0}").arg(path).arg(cells * 20 - 20)));
    // Only the start of each line is compared, since a line can list further selectors after the
    // first, as the pressed one does.
    for (int i = 0; i < selectors.size(); ++i)
        QVERIFY2(lines.at(i + 1).startsWith("QWidget" + selectors.at(i)), qPrintable(lines.at(i + 1)));
}

// Two paths joined by a semicolon give separate pictures for the unchecked and the checked button,
// each with its own set of states. Three joined paths are not accepted and must change nothing.
void TestStyledButtons::zvUiPairAndTripleForms() {
    const QString normal = m_sprites.write("pair_normal.png", 25, 20, 4);
    const QString checked = m_sprites.write("pair_checked.png", 25, 20, 4);

    QPushButton pair;
    ZvUi::setBorderImage(&pair, normal + ";" + checked, 4);
    QCOMPARE(pair.size(), QSize(25, 20));
    const QString sheet = pair.styleSheet();
    // Both sprites are 100 pixels wide, so the first cell is kept by cutting 75 from the right,
    // and the hover cell by cutting 50 right and 25 left.
    QVERIFY(sheet.contains(QStringLiteral("QPushButton {border-image: url(%1) 0 75 0 0;} \n").arg(normal)));
    QVERIFY(sheet.contains(QStringLiteral("QPushButton:checked {border-image: url(%1) 0 75 0 0;} \n").arg(checked)));
    QVERIFY(
        sheet.contains(QStringLiteral("QPushButton:checked:hover {border-image: url(%1) 0 50 0 25;}").arg(checked)));
    QVERIFY(
        sheet.contains(QStringLiteral("QPushButton:checked:disabled {border-image: url(%1) 0 0 0 75;}").arg(checked)));

    // The pair form takes its size from the normal sprite alone; a missing checked sprite is no obstacle.
    QPushButton missingChecked;
    ZvUi::setBorderImage(&missingChecked, normal, m_sprites.path("absent.png"), 4);
    QCOMPARE(missingChecked.size(), QSize(25, 20));

    QPushButton triple;
    // The red rule serves as a marker: if the call restyled the button, this text would be
    // replaced.
    triple.setStyleSheet("color: red;");
    const QSize before = triple.maximumSize();
    ZvUi::setBorderImage(&triple, normal + ";" + checked + ";" + normal, 4);
    QCOMPARE(triple.styleSheet(), QStringLiteral("color: red;"));
    QCOMPARE(triple.maximumSize(), before);
}

// Neither a path without a file nor a null string may replace the style sheet or fix the size, so
// a form's own look survives a missing picture.
void TestStyledButtons::zvUiMissingPictureLeavesWidgetUntouched() {
    QPushButton button;
    button.setStyleSheet("color: blue;");
    const QSize maxBefore = button.maximumSize();
    ZvUi::setBorderImage(&button, m_sprites.path("does_not_exist.png"), 4);
    ZvUi::setBorderImage(&button, QString(), 4);
    QCOMPARE(button.styleSheet(), QStringLiteral("color: blue;"));
    QCOMPARE(button.maximumSize(), maxBefore);
}

void TestStyledButtons::zvBaseButtonShowsEachStateOfTheSprite() {
    const QString path = m_sprites.write("base.png", 24, 18, 4);
    const QVector<QColor> colors = SpriteFixture::cellColors();

    ZvBaseButton button;
    QVERIFY(button.testAttribute(Qt::WA_LayoutUsesWidgetRect));
    // No count is given here, so the default of 0 applies, which is handled as four states.
    button.setBorderImage(path);
    QCOMPARE(button.size(), QSize(24, 18));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    QCOMPARE(centreColor(&button), colors.at(0));  // normal

    QTest::mouseMove(&button, QPoint(12, 9));
    QTRY_VERIFY(button.underMouse());
    QCOMPARE(centreColor(&button), colors.at(1));  // hover
    // The pointer has to be gone before the next states are checked, otherwise the hover rule
    // would match as well.
    QTest::mouseMove(&button, QPoint(-50, -50));
    QTRY_VERIFY(!button.underMouse());

    // setDown gives the pressed look without a mouse event, so the pointer stays outside.
    button.setDown(true);
    QCOMPARE(centreColor(&button), colors.at(2));  // pressed
    button.setDown(false);

    button.setEnabled(false);
    QCOMPARE(centreColor(&button), colors.at(3));  // disabled
    // Enabled again so that the disabled rule no longer matches when the checked look is tested.
    button.setEnabled(true);

    button.setCheckable(true);
    button.setChecked(true);
    QCOMPARE(centreColor(&button), colors.at(2));  // a checked button shows the pressed state
}

void TestStyledButtons::zvBaseButtonPropertiesRestyleOnlyOnChange() {
    const QString path = m_sprites.write("props.png", 10, 10, 4);
    ZvBaseButton button;
    QCOMPARE(button.splitNum(), 0);
    QVERIFY(button.borderImage().isEmpty());

    // Never given a picture: keeps the form's own style sheet whatever the count.
    button.setStyleSheet("QPushButton { color: green; }");
    // The count is remembered although there is no picture yet; the next picture set is cut into
    // three.
    button.setSplitNum(3);
    QCOMPARE(button.styleSheet(), QStringLiteral("QPushButton { color: green; }"));

    button.setBorderImage(path);
    QVERIFY(button.styleSheet().contains("ZvBaseButton:pressed"));
    // The sprite is 40 pixels wide but is now split in three, and integer division gives a width
    // of 13.
    QCOMPARE(button.width(), 40 / 3);

    // Same count again: no restyle.
    button.setStyleSheet("marker");
    // Setting an equal count or an equal path must return early; a restyle would overwrite the
    // marker text.
    button.setSplitNum(3);
    QCOMPARE(button.styleSheet(), QStringLiteral("marker"));
    button.setBorderImage(path);
    QCOMPARE(button.styleSheet(), QStringLiteral("marker"));

    // A new count restyles with the stored picture.
    button.setSplitNum(4);
    QVERIFY(button.styleSheet().startsWith("ZvBaseButton { min-width: 10px;"));
    // setProperty returns true only for a declared property, so this also proves that splitNum can
    // be set by name, as a form does. 40 / 2 gives the width of 20.
    QVERIFY(button.setProperty("splitNum", 2));
    QCOMPARE(button.width(), 20);
    QCOMPARE(button.property("borderImage").toString(), path);

    button.setStyleSheet("again");
    // Unlike the two setters, this call restyles even though nothing has changed.
    button.updateBorderImage();
    QVERIFY(button.styleSheet().startsWith("ZvBaseButton {"));
}

// A three-cell sprite has no disabled picture, so the button makes one by turning its normal cell
// grey.
void TestStyledButtons::mToolButtonThreeStatesGreysDisabled() {
    const QImage sprite = SpriteFixture::makeSprite(20, 20, 3);
    MToolButton button;
    button.setPixmap(QPixmap::fromImage(sprite), 3);

    QCOMPARE(button.size(), QSize(20, 20));
    QCOMPARE(button.minimumSize(), QSize(20, 20));
    QCOMPARE(button.maximumSize(), QSize(20, 20));
    QCOMPARE(button.iconSize(), QSize(20, 20));
    QCOMPARE(button.textColor(), QColor("#646464"));
    QCOMPARE(button.styleSheet(), QStringLiteral("QToolButton{border:0px;}"));

    const QColor normal = SpriteFixture::cellColors().at(0);
    const int grey = greyOf(normal);
    QCOMPARE(button.statePixmap(MToolButton::Disabled).toImage().pixelColor(5, 5), QColor(grey, grey, grey));
    QCOMPARE(button.statePixmap(MToolButton::Hover).toImage().pixelColor(5, 5), SpriteFixture::cellColors().at(1));

    QCOMPARE(iconColor(button), normal);
    button.setEnabled(false);
    // The disabled look is the button's own grey copy, not the style's generated one.
    QCOMPARE(iconColor(button, QIcon::Disabled), QColor(grey, grey, grey));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // Entering a disabled button must change neither its picture nor its cursor.
    pointerEnter(&button);
    QCOMPARE(iconColor(button, QIcon::Disabled), QColor(grey, grey, grey));
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);  // no pointing hand on a disabled button
    button.setEnabled(true);
    // The pointer is still over the button at this point, yet enabling it brings back Normal and
    // not Hover.
    QCOMPARE(button.state(), int(MToolButton::Normal));
    QCOMPARE(iconColor(button), normal);
}

// With four cells the sprite brings its own disabled picture, which is used as drawn and not
// replaced by a grey copy.
void TestStyledButtons::mToolButtonFourStatesTakesLastQuarter() {
    MToolButton button;
    button.setPixmap(QPixmap::fromImage(SpriteFixture::makeSprite(16, 12, 4)), 4);
    QCOMPARE(button.size(), QSize(16, 12));
    QCOMPARE(button.statePixmap(MToolButton::Disabled).size(), QSize(16, 12));
    QCOMPARE(button.statePixmap(MToolButton::Disabled).toImage().pixelColor(8, 6), SpriteFixture::cellColors().at(3));
    QCOMPARE(button.statePixmap(MToolButton::Pressed).toImage().pixelColor(8, 6), SpriteFixture::cellColors().at(2));
}

void TestStyledButtons::mToolButtonFollowsPointerAndReportsPresses() {
    const QVector<QColor> colors = SpriteFixture::cellColors();
    MToolButton button;
    button.setPixmap(QPixmap::fromImage(SpriteFixture::makeSprite(20, 20, 3)), 3);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // The spies are attached before any pointer event, so the counts below cover the whole
    // sequence.
    QSignalSpy left(&button, &MToolButton::leftPressed);
    QSignalSpy right(&button, &MToolButton::rightClicked);
    QSignalSpy clicked(&button, &MToolButton::clicked);

    pointerEnter(&button);
    QCOMPARE(button.state(), int(MToolButton::Hover));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(iconColor(button), colors.at(1));

    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.state(), int(MToolButton::Pressed));
    QCOMPARE(iconColor(button), colors.at(2));
    // leftPressed is emitted on the press itself, while clicked needs the release further down.
    QCOMPARE(left.count(), 1);

    QTest::mouseRelease(&button, Qt::LeftButton);
    // The pointer is still inside after the release, so the state falls back to Hover rather than
    // Normal.
    QCOMPARE(button.state(), int(MToolButton::Hover));
    QCOMPARE(iconColor(button), colors.at(1));
    QCOMPARE(clicked.count(), 1);

    QTest::mouseClick(&button, Qt::RightButton);
    QCOMPARE(right.count(), 1);
    // The right click must not count as a left press, so this stays at the one from before.
    QCOMPARE(left.count(), 1);

    pointerLeave(&button);
    QCOMPARE(button.state(), int(MToolButton::Normal));
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(iconColor(button), colors.at(0));

    // A disabled button shows its disabled picture and reports nothing.
    button.setEnabled(false);
    QTest::mousePress(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    // Still the single press from before the button was disabled.
    QCOMPARE(left.count(), 1);
    const int grey = greyOf(colors.at(0));
    QCOMPARE(iconColor(button, QIcon::Disabled), QColor(grey, grey, grey));
}

void TestStyledButtons::mToolButtonDrawsTextInItsColour() {
    QImage white(120, 40, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // Three plain white cells of 120 pixels, so any pixel in the text colour must come from the
    // text.
    QImage sprite(360, 40, QImage::Format_ARGB32);
    sprite.fill(Qt::white);
    MToolButton button;
    button.setPixmap(QPixmap::fromImage(sprite), 3);
    QFont font = button.font();
    // Large bold letters have strokes thick enough to hold pixels in the full text colour, not
    // only blended edges.
    font.setPixelSize(30);
    font.setBold(true);
    button.setFont(font);
    button.setText("WMW");
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    const QImage image = button.grab().toImage();
    int textPixels = 0;
    QRect textBox;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The exact match leaves out the smoothed edge pixels, which are mixtures of grey and
            // white.
            if (image.pixelColor(x, y) == QColor(0x64, 0x64, 0x64)) {
                ++textPixels;
                // Uniting with a null rectangle gives the other one, so the first hit starts the
                // box and later ones widen it.
                textBox |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
    // Centred: the text's box sits around the middle of the button.
    QVERIFY(qAbs(textBox.center().x() - image.width() / 2) <= 4);
    // The vertical tolerance is wider because capitals have no descenders and so do not fill the
    // line height evenly.
    QVERIFY(qAbs(textBox.center().y() - image.height() / 2) <= 6);
}

// A file that does not exist gives a null pixmap. The button then keeps its size, gets no icon,
// and builds no grey copy either.
void TestStyledButtons::mToolButtonWithoutPicture() {
    MToolButton button;
    button.resize(33, 17);
    button.setPixmap(QPixmap(m_sprites.path("nothing.png")), 3);
    QVERIFY(button.icon().isNull());
    QCOMPARE(button.size(), QSize(33, 17));
    QVERIFY(button.statePixmap(MToolButton::Normal).isNull());
    QVERIFY(button.statePixmap(MToolButton::Disabled).isNull());
}

// Covers an opaque, a half transparent and a fully transparent pixel, because grey conversion must
// leave alpha as it was.
void TestStyledButtons::convertGrayKeepsAlpha() {
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    source.setPixelColor(1, 0, QColor(200, 40, 40, 128));
    source.setPixelColor(2, 0, QColor(0, 0, 0, 0));

    const QImage grey = MToolButton::convertGray(QPixmap::fromImage(source)).toImage();
    QCOMPARE(grey.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(grey.pixelColor(0, 0), QColor(255, 255, 255, 255));  // (11+16+5)*255/32
    const QColor half = grey.pixelColor(1, 0);
    QCOMPARE(half.alpha(), 128);
    const int expected = (11 * 200 + 16 * 40 + 5 * 40) / 32;
    // Exactly 95 cannot be expected: at alpha 128 the premultiplied format stores about half the
    // value, and scaling it back up loses a little to rounding.
    QVERIFY2(qAbs(half.red() - expected) <= 2, qPrintable(QString::number(half.red())));
    QCOMPARE(half.red(), half.green());
    QCOMPARE(half.green(), half.blue());
    // Only alpha is compared here, since a premultiplied pixel with alpha 0 keeps no colour.
    QCOMPARE(grey.pixelColor(2, 0).alpha(), 0);
}

// The value multiplies the existing alpha as a fraction of 255 instead of replacing it: with 127,
// an alpha of 255 becomes 127 and one of 100 becomes 49. The image and the pixmap form are both
// called.
void TestStyledButtons::setAlphaPixmapScalesAlpha() {
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixelColor(0, 0, QColor(10, 20, 30, 255));
    source.setPixelColor(1, 0, QColor(10, 20, 30, 100));

    const QImage faded = setAlphaPixmap(source, 127);
    QVERIFY(qAbs(faded.pixelColor(0, 0).alpha() - 127) <= 1);
    QVERIFY(qAbs(faded.pixelColor(1, 0).alpha() - 100 * 127 / 255) <= 1);

    const QPixmap none = setAlphaPixmap(QPixmap::fromImage(source), 0);
    QCOMPARE(none.toImage().pixelColor(0, 0).alpha(), 0);
    // 255 is the neutral value and must return the pixel unchanged.
    QCOMPARE(setAlphaPixmap(QPixmap::fromImage(source), 255).toImage().pixelColor(0, 0), QColor(10, 20, 30, 255));
}

void TestStyledButtons::zvLineButtonReportsClicks() {
    const QString icon = m_sprites.write("line_icon.png", 14, 12, 1);
    ZvLineButton field;
    field.resize(200, 30);
    field.setButtonIcon(icon);
    // The inner button takes its size from the icon file, not from the height of the field.
    QCOMPARE(field.innerButton()->size(), QSize(14, 12));
    QCOMPARE(field.innerButton()->iconSize(), QSize(14, 12));
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));

    // The button sits at the field's right end, 10 + 3 pixels in, vertically centred.
    const QRect r = field.innerButton()->geometry();
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in a field 200
    // wide it is 186.
    QCOMPARE(r.right(), 200 - 1 - 10 - 3);
    QVERIFY(qAbs(r.center().y() - 15) <= 1);

    QSignalSpy spy(&field, &ZvLineButton::buttonClicked);
    // The click goes to the inner button, but the signal is expected from the field, which passes
    // it on.
    QTest::mouseClick(field.innerButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

// The moc file is included below because a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same translation unit.
ZV_QTEST_MAIN(TestStyledButtons)
#include "tst_styledbuttons.moc"
