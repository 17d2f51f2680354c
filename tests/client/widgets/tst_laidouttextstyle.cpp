// The style that keeps laid-out text must draw every pixel as Qt's own text drawing does, and lay a
// text out only once while it is painted again and again.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

#include "common/laidouttextstyle.h"

namespace {

// Checks a style that keeps laid-out text against Qt's Fusion style, pixel by pixel and by its own
// counters. drawn() paints one TextCase through a style's drawItemText into a small image, and the
// first test compares the images of both styles and watches reuses() to see which path the text
// took. The other two tests install the style for the whole application, paint real widgets and
// read layouts() and reuses(). Each test makes its own LaidOutTextStyle, so the counts start
// afresh, while an installed application style stays until the next setStyle().
struct TextCase {
    const char* name;
    QString text;
    int flags;
    QRect rect;
    QFont font;
    QPalette::ColorRole role;
    Qt::LayoutDirection direction;
    bool enabled;
    bool fromKeptLayout;  // false: drawn by Qt's own path
};

// Sizes are in pixels, not points, so the glyphs do not depend on the screen's resolution.
QFont sizedFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont spacedFont(int pixels) {
    QFont font = sizedFont(pixels);
    // The letter-spaced case repeats the 12 px one before it in all but this spacing. A kept
    // layout found without regard to the spacing would therefore draw the wrong pixels.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

// Paints on a new image with a new painter each time, so two results differ only through the style
// or the case, never through what was painted before.
QImage drawn(const QStyle& style, const TextCase& c, QPoint translation) {
    QImage image(220, 60, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    QPainter painter(&image);
    // Moves the painter and not the rectangle, so the style gets the same arguments for both
    // translations and has to respect the painter's transform.
    painter.translate(translation);
    painter.setFont(c.font);
    painter.setPen(QColor(250, 240, 120));
    painter.setLayoutDirection(c.direction);
    QPalette palette;
    // Differs from the pen on purpose. With NoRole the text takes the pen's colour, with
    // WindowText it takes this one, so mixing them up changes the pixels.
    palette.setColor(QPalette::WindowText, QColor(200, 255, 200));
    style.drawItemText(&painter, c.rect, c.flags, palette, c.enabled, c.text, c.role);
    return image;
}

}  // namespace

class TestLaidOutTextStyle : public QObject {
    Q_OBJECT

private slots:
    void drawsEveryPixelAsQtDoes() {
        // Even when moved by (3, 5) this box ends at 207 by 49, inside the 220 by 60 image.
        const QRect wide(4, 4, 200, 40);
        // Narrower than the long texts and lower than a 12 px line, so clipping, overflow and
        // wrapping show.
        const QRect narrow(10, 8, 40, 10);
        // The last value of a row tells whether the text may come from a kept layout. The flags
        // alone do not settle it: TextShowMnemonic without an ampersand and TextExpandTabs without
        // a tab are still kept, while "&Open" and "a\tb" are not.
        const QList<TextCase> cases = {
            {"left top", "CPU 12%", Qt::AlignLeft | Qt::AlignTop, wide, sizedFont(12), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"the same, letter-spaced", "CPU 12%", Qt::AlignLeft | Qt::AlignTop, wide, spacedFont(12), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"centred", "Upload 1.2 KB/s", Qt::AlignCenter, wide, sizedFont(13, true), QPalette::WindowText,
             Qt::LeftToRight, true, true},
            {"right bottom", "00:12:07", Qt::AlignRight | Qt::AlignBottom, wide, sizedFont(15), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"right middle", "内存 35%", Qt::AlignRight | Qt::AlignVCenter, wide, sizedFont(14), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"no alignment", "Lesson name", 0, wide, sizedFont(11), QPalette::NoRole, Qt::LeftToRight, true, true},
            {"spaces around", "  spaced  ", Qt::AlignRight | Qt::AlignVCenter, wide, sizedFont(12), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"clipped", "A text far wider than its box", Qt::AlignCenter, narrow, sizedFont(12), QPalette::NoRole,
             Qt::LeftToRight, true, true},
            {"not clipped", "A text far wider than its box", Qt::AlignLeft | Qt::TextDontClip, narrow, sizedFont(12),
             QPalette::NoRole, Qt::LeftToRight, true, true},
            {"right to left, leading", "Name", Qt::AlignLeading | Qt::AlignVCenter, wide, sizedFont(12),
             QPalette::NoRole, Qt::RightToLeft, true, true},
            {"mnemonic flag, no mnemonic", "Close", Qt::AlignCenter | Qt::TextShowMnemonic, wide, sizedFont(12),
             QPalette::NoRole, Qt::LeftToRight, true, true},
            {"label's flags, no tab", "Download 3 KB/s",
             Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextExpandTabs | Qt::TextForceLeftToRight, wide,
             sizedFont(12), QPalette::WindowText, Qt::LeftToRight, true, true},
            {"forced left to right in a right-to-left painter", "שלום 12", Qt::AlignLeading | Qt::TextForceLeftToRight,
             wide, sizedFont(12), QPalette::NoRole, Qt::RightToLeft, true, true},
            {"forced right to left", "שלום 12", Qt::AlignTrailing | Qt::AlignVCenter | Qt::TextForceRightToLeft, wide,
             sizedFont(12), QPalette::NoRole, Qt::LeftToRight, true, true},
            {"single line flag, one line", "Teacher", Qt::AlignCenter | Qt::TextSingleLine, wide, sizedFont(12),
             QPalette::NoRole, Qt::LeftToRight, true, true},
            // Kept on Qt's own path, and so the same as well:
            {"tab", "a\tb", Qt::AlignLeft | Qt::TextExpandTabs, wide, sizedFont(12), QPalette::NoRole, Qt::LeftToRight,
             true, false},
            {"mnemonic", "&Open", Qt::AlignCenter | Qt::TextShowMnemonic, wide, sizedFont(12), QPalette::NoRole,
             Qt::LeftToRight, true, false},
            {"two lines", "one\ntwo", Qt::AlignCenter, wide, sizedFont(12), QPalette::NoRole, Qt::LeftToRight, true,
             false},
            {"word wrap", "words that wrap in a box", Qt::AlignLeft | Qt::TextWordWrap, narrow, sizedFont(12),
             QPalette::NoRole, Qt::LeftToRight, true, false},
            {"disabled", "Off", Qt::AlignCenter, wide, sizedFont(12), QPalette::WindowText, Qt::LeftToRight, false,
             false},
        };
        // The factory hands ownership to the caller, hence the delete at the end.
        QStyle* base = QStyleFactory::create("Fusion");
        // One style serves all the cases, so layouts kept for earlier rows are still around when
        // later ones are drawn, and a wrong match would show.
        LaidOutTextStyle cached;
        for (const TextCase& c : cases) {
            for (const QPoint translation : {QPoint(0, 0), QPoint(3, 5)}) {
                const QImage expected = drawn(*base, c, translation);
                // Twice: laid out, then from the kept layout.
                const int reuses = cached.reuses();
                QVERIFY2(drawn(cached, c, translation) == expected, c.name);
                QVERIFY2(drawn(cached, c, translation) == expected, c.name);
                // For a kept text the count must rise over the two draws: at the first translation
                // one draw lays the text out and the next reuses it. For the other texts it must
                // not move at all.
                QVERIFY2((cached.reuses() > reuses) == c.fromKeptLayout, c.name);
            }
        }
        delete base;
    }

    // Styled as the classroom's bars are, with a style sheet over the application's style.
    void styledWidgetsLookTheSame() {
        // Builds the bar anew on each call, so its widgets take up whichever application style is
        // set at that moment.
        const auto grabAll = [] {
            QWidget bar;
            bar.setStyleSheet(
                "QWidget { background: rgba(20, 20, 20, 160); }"
                "QLabel { color: #e0e0e0; font-size: 13px; }"
                "QPushButton { color: white; border: 1px solid #888; font: bold 12px; }");
            auto* label = new QLabel("Upload 12 KB/s", &bar);
            label->setGeometry(4, 4, 140, 24);
            auto* right = new QLabel("00:41:07", &bar);
            right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            right->setGeometry(150, 4, 80, 24);
            auto* button = new QPushButton("Leave", &bar);
            button->setGeometry(240, 2, 70, 28);
            bar.resize(320, 32);
            return bar.grab().toImage();
        };
        // QApplication takes ownership of the style and deletes the one it replaces, so neither
        // style in this test is deleted by hand.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        const QImage expected = grabAll();
        auto* style = new LaidOutTextStyle;
        QApplication::setStyle(style);
        QCOMPARE(grabAll(), expected);
        // One layout for each of the two labels and one for the button. More would mean a text
        // laid out twice, fewer that a text never reached the style.
        QCOMPARE(style->layouts(), 3);
    }

    void labelIsLaidOutOnceWhilePaintedAgain() {
        auto* style = new LaidOutTextStyle;
        QApplication::setStyle(style);
        QLabel label("CPU 12%");  // a label asks for tabs to be expanded
        label.resize(120, 30);
        QPushButton button("Join Class");  // a button, for mnemonics
        button.resize(120, 30);
        for (int i = 0; i < 10; ++i) {
            // grab() renders the widget afresh on each call without showing it, so the loop makes
            // ten paints of each.
            label.grab();
            button.grab();
        }
        QCOMPARE(style->layouts(), 2);
        // Twenty paints less the two first layouts leave 18 reuses; more are allowed, in case a
        // widget draws its text more than once per paint.
        QVERIFY(style->reuses() >= 18);
        label.setText("CPU 13%");
        label.grab();
        // The changed text costs exactly one new layout on top of the two before.
        QCOMPARE(style->layouts(), 3);
    }
};

QTEST_MAIN(TestLaidOutTextStyle)
#include "tst_laidouttextstyle.moc"
