// Draws the pictures of the common widgets (message box, tips, confirmation strip, title buttons) and
// of the login dialog, of the evaluation, trial rating and advertisement dialogs, and of the lesson pages.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_widget_images.cpp $(pkg-config --cflags --libs Qt5Gui) -lgif -o /tmp/mkimg
//   QT_QPA_PLATFORM=offscreen /tmp/mkimg <this folder>
// Some labels are Chinese: draw them where a CJK font is installed (Debian package
// fonts-wqy-microhei), else the pictures show boxes.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "../gifanimation.h"
#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// `size` is half the cross, measured from the centre along both axes: size 5 makes strokes 10
// pixels wide and high, and the round caps add half the pen width at the ends. The painter keeps
// the new pen afterwards, and smoothing is left to the caller.
void drawCross(QPainter& p, const QRectF& r, qreal size, const QColor& color, qreal width) {
    const QPointF c = r.center();
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-size, -size), c + QPointF(size, size));
    p.drawLine(c + QPointF(-size, size), c + QPointF(size, -size));
}

// The tick has a fixed size of 12 by 9 pixels around the centre of `r`; a larger rectangle moves
// it but does not enlarge it.
void drawCheck(QPainter& p, const QRectF& r, const QColor& color) {
    const QPointF c = r.center();
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(c + QPointF(-6, 0));
    path.lineTo(c + QPointF(-2, 4));
    path.lineTo(c + QPointF(6, -5));
    // The callers have just filled a button with their brush. drawPath would close and fill this
    // open path with it, so the brush is taken away first.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QImage messageBoxBackground() {
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor("#ffffff"));
    QPainter p(&image);
    QLinearGradient band(0, 0, 600, 0);
    band.setColorAt(0, QColor("#2f80ed"));
    band.setColorAt(1, QColor("#56a0f5"));
    p.fillRect(QRect(0, 0, 600, 40), band);
    p.setPen(QColor("#c8d3e0"));
    // A one-pixel pen outlines a QRect one pixel beyond its width and height, so 599 x 399 puts
    // the right and bottom edges on the last column and row of the 600 x 400 picture. It comes
    // after the band so that the border stays unbroken over the blue.
    p.drawRect(QRect(0, 0, 599, 399));
    return image;
}

// The state index handed to the lambda picks the colour, so the array must hold as many colours as
// the count given to sprite().
QImage bigButton(const QColor& normal, const QColor& hover, const QColor& pressed) {
    const QColor colors[] = {normal, hover, pressed};
    return sprite(270, 50, 3, [&](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i]);
        // With a 50-pixel-high state the inset leaves 46 pixels, and a radius of 23 is half of
        // that, which makes both ends full half circles.
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 23, 23);
    });
}

QImage dialogBase() {
    const int w = 580;
    const int h = 343;
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor("#c8d3e0"));
    p.setBrush(QColor("#ffffff"));
    // The half-pixel offset puts the middle of the one-pixel outline on pixel centres; on whole
    // coordinates the smoothed line would spread over two pixels and look grey.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 8, 8);
    QPainterPath band;
    band.addRoundedRect(QRectF(1, 1, w - 2, 60), 8, 8);
    // The band is 60 high but cut at y = 40. Its upper corners follow the dialog's rounding while
    // its own lower corners, which begin at y = 53, fall outside the clip, so the title area ends
    // in a straight edge.
    p.setClipRect(QRect(0, 0, w, 40));
    p.fillPath(band, QColor("#2f80ed"));
    return image;
}

QImage logo() {
    QImage image = blank(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2f80ed"));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    p.setPen(QPen(Qt::white, 7));
    p.setBrush(Qt::NoBrush);
    // The pen lies half inside and half outside the ellipse: a radius of 16 with a width of 7
    // gives a ring from 12.5 to 19.5 pixels around the centre of the tile.
    p.drawEllipse(QRectF(16, 16, 32, 32));
    return image;
}

// One state of a login-dialog button: a rounded bar in the accent colour of that state.
QImage loginButton(const QColor& color) {
    QImage image = blank(270, 50);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The bar fills the picture without an inset, unlike bigButton(), so the 270 x 50 size here is
    // also the visible size.
    p.drawRoundedRect(QRectF(0, 0, 270, 50), 4, 4);
    return image;
}

// A soft green field with two light discs.
void drawField(QPainter& p, const QSize& size, const QPointF& disc1, qreal radius1, const QPointF& disc2,
               qreal radius2) {
    QLinearGradient field(0, 0, size.width(), size.height());
    field.setColorAt(0, QColor("#1ec066"));
    field.setColorAt(1, QColor("#0f8f7a"));
    // The opaque gradient covers the whole of `size`, which lets callers pass an image whose
    // pixels have not been set yet.
    p.fillRect(QRect(QPoint(0, 0), size), field);
    p.setPen(Qt::NoPen);
    // An alpha of 28 out of 255 is about 11 percent, so the gradient shows through. The discs may
    // reach past the picture's edge, as the one at (520, 80) with radius 150 does on a 600-wide
    // image; the rest is cut off.
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(disc1, radius1, radius1);
    p.drawEllipse(disc2, radius2, radius2);
}

// A screen with a lesson on it, 300 x 228 from (150, 150); callers move and scale the painter.
void drawLessonScreen(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(150, 150, 300, 190), 10, 10);
    p.setBrush(QColor("#e8f8ef"));
    p.drawRect(QRectF(165, 165, 270, 150));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRect(QRectF(285, 340, 30, 30));
    // The foot starts at y = 368, two pixels above the lower end of the stem at 370, so no gap
    // shows between them. Its lower edge at 378 ends the 228 pixels counted from y = 150.
    p.drawRoundedRect(QRectF(235, 368, 130, 10), 5, 5);
    p.setPen(QPen(QColor("#1ec066"), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(190, 200), QPointF(330, 200));
    p.drawLine(QPointF(190, 230), QPointF(290, 230));
    p.drawLine(QPointF(190, 260), QPointF(310, 260));
    // The text strokes needed a pen; it is dropped again for the disc and the triangle. The
    // painter is also left without a pen on return, which loginLeft() relies on.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#26f181"));
    p.drawEllipse(QPointF(385, 245), 32, 32);
    p.setBrush(Qt::white);
    QPolygonF play;
    // The triangle's corners average to x = 383.3, close to the disc's centre at 385. Centring its
    // bounding box instead would make it look pushed to the left.
    play << QPointF(374, 228) << QPointF(374, 262) << QPointF(402, 245);
    p.drawPolygon(play);
}

// The login dialog's left panel: the lesson screen on the green field, with two speech bubbles.
QImage loginLeft() {
    // A QImage made this way starts with undefined pixels. That is fine here because drawField()
    // paints over the whole of it before anything translucent is drawn.
    QImage image(600, 520, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawField(p, image.size(), QPointF(520, 80), 150, QPointF(60, 470), 120);
    drawLessonScreen(p);
    // Setting the brush is enough: drawLessonScreen() leaves the painter without a pen, so the
    // bubbles get no outline.
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawRoundedRect(QRectF(90, 110, 90, 50), 14, 14);
    p.drawRoundedRect(QRectF(430, 360, 90, 50), 14, 14);
    return image;
}

QImage loginLogo() {
    QImage image = blank(160, 140);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23dd76"));
    p.drawRoundedRect(QRectF(45, 20, 70, 70), 18, 18);
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(Qt::NoBrush);
    // The tile spans 45 to 115 across and 20 to 90 down, so its centre is (80, 55), and the
    // 36-pixel circle from (62, 37) has the same centre. The two strokes below are centred on x =
    // 80 as well.
    p.drawEllipse(QRectF(62, 37, 36, 36));
    p.setPen(QPen(QColor("#333333"), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 112), QPointF(110, 112));
    p.setPen(QPen(QColor("#999999"), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(60, 124), QPointF(100, 124));
    return image;
}

// A title-bar glyph centred on a 31 x 40 button.
QImage systemButton(bool close) {
    QImage image = blank(31, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A QRectF keeps the exact centre (15.5, 20), where an integer QRect would round it. Both
    // glyphs are measured from that point, so they line up when the buttons stand side by side.
    const QRectF r(0, 0, 31, 40);
    if (close) {
        drawCross(p, r, 5, QColor("#666666"), 1.6);
    } else {
        p.setPen(QPen(QColor("#666666"), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.center() + QPointF(-6, 0), r.center() + QPointF(6, 0));
    }
    return image;
}

// Both states draw the same 13 x 13 rounded box at the same place, so the indicator does not jump
// when it is toggled.
QImage checkIndicator(bool checked) {
    QImage image = blank(14, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#23dd76"));
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3.5, 7);
        tick.lineTo(6, 9.5);
        tick.lineTo(10.5, 4.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(QColor("#c9c9c9"), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    }
    return image;
}

// The small buttons inside the edit fields (17 x 17): clear, and show / hide the password.
QImage fieldClear() {
    QImage image = blank(17, 17);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c9c9c9"));
    p.drawEllipse(QRectF(1, 1, 15, 15));
    // Half a size of 3.2 puts the ends of the cross about 4.5 pixels from the centre, well inside
    // the disc's radius of 7.5.
    drawCross(p, QRectF(0, 0, 17, 17), 3.2, Qt::white, 1.5);
    return image;
}

QImage fieldView(bool readable) {
    QImage image = blank(17, 17);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = readable ? QColor("#23dd76") : QColor("#999999");
    QPainterPath eye;
    eye.moveTo(1.5, 8.5);
    // A quadratic curve gets halfway to its control point: from y = 8.5 towards 1.5 the lid peaks
    // at y = 5, and the lower one reaches 12. The eye is therefore 7 pixels high although the
    // control points lie 14 apart.
    eye.quadTo(8.5, 1.5, 15.5, 8.5);
    eye.quadTo(8.5, 15.5, 1.5, 8.5);
    p.setPen(QPen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(8.5, 8.5), 2.4, 2.4);
    // The stroke across the eye marks the state in which the password is hidden; main() saves that
    // one as the plain picture and the readable one as the checked picture.
    if (!readable) {
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 14), QPointF(14, 3));
    }
    return image;
}

// A five-pointed star filling `r`.
QPainterPath starPath(const QRectF& r) {
    QPainterPath path;
    // A star reaches a full radius up but only about 0.81 of it down, so it is lowered a little.
    // For a 15-pixel-high box the shift is 0.9, which leaves margins of about 0.9 above and 0.5
    // below instead of 0 and 1.4.
    const QPointF c = r.center() + QPointF(0, r.height() * 0.06);
    const qreal outer = qMin(r.width(), r.height()) * 0.5;
    const qreal inner = outer * 0.42;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? inner : outer;
        // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The
        // start at -90 degrees points straight up, since y grows downwards; corner 1 then lies at
        // -54 degrees on the inner circle.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point = c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// Smoothing is switched on here, so the callers need not do it. Both states share one path and pen
// width and differ in colour alone, which keeps their outlines identical.
void drawStar(QPainter& p, const QRectF& r, bool selected) {
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        p.setPen(QPen(QColor("#e0a10e"), 1));
        p.setBrush(QColor("#ffc22a"));
    } else {
        p.setPen(QPen(QColor("#c9c9c9"), 1));
        p.setBrush(QColor("#eeeeee"));
    }
    p.drawPath(starPath(r));
}

// One star of the lesson evaluation (17 x 16).
QImage evaluationStar(bool selected) {
    QImage image = blank(17, 16);
    QPainter p(&image);
    drawStar(p, QRectF(0.5, 0.5, 16, 15), selected);
    return image;
}

// The trial rating's star strip (151 x 25): the chosen star at 0..26, the open one at 31..57.
QImage trialStarStrip() {
    QImage image = blank(151, 25);
    QPainter p(&image);
    // Both stars are drawn one pixel into their 26-pixel slots and 31 pixels apart, so the star
    // keeps its place when one slot is shown instead of the other. The strip is empty from 57 on.
    drawStar(p, QRectF(1, 0.5, 24, 24), true);
    drawStar(p, QRectF(32, 0.5, 24, 24), false);
    return image;
}

// The avatar shown until a user's own picture is known: a head and shoulders on a grey disc.
QImage defaultAvatar() {
    QImage image = blank(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#dfe4ea"));
    p.drawEllipse(QRectF(0, 0, 80, 80));
    // The ellipse for the shoulders runs down to y = 96, past the disc and the picture. The clip
    // trims it to the disc's rim; the disc itself is drawn before the clip so that its smoothed
    // edge is not cut a second time.
    p.setClipPath([] {
        QPainterPath disc;
        disc.addEllipse(QRectF(0, 0, 80, 80));
        return disc;
    }());
    p.setBrush(QColor("#ffffff"));
    p.drawEllipse(QRectF(26, 14, 28, 28));
    p.drawEllipse(QRectF(12, 46, 56, 50));
    return image;
}

// The advertisement shown until the school's own picture has arrived (1280 x 720): the lesson screen,
// larger, in the middle of the green field.
QImage defaultAdvert() {
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The field must come before the painter is moved and scaled, because drawField() works in
    // plain picture pixels.
    drawField(p, image.size(), QPointF(1120, 140), 260, QPointF(140, 640), 200);
    const qreal scale = 1.6;
    // (300, 264) is the middle of the lesson screen in its own coordinates. Scaling takes it to
    // (480, 422.4), and the shift of (160, -62.4) brings it to (640, 360), the middle of the
    // picture. The shift is set before the scale so that it is not multiplied by 1.6.
    p.translate(640 - 300 * scale, 360 - 264 * scale);
    p.scale(scale, scale);
    drawLessonScreen(p);
    return image;
}

// ---- Lesson pages: rows, page buttons, empty state and the loading animation. ----

QImage filled(int w, int h, const QColor& color) {
    // An opaque picture without an alpha channel, for the badges, which are saved as JPEG, and for
    // the spinner frames.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The size is given in pixels, not points, so the result does not depend on the screen's
// resolution. It must be above zero. The painter keeps the font and the pen afterwards.
void drawCentredText(QPainter& p, const QRectF& r, const QString& text, const QColor& color, int pixelSize) {
    QFont font = p.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// A lesson-length badge: the minutes on a green tag.
QImage lengthBadge(const QString& minutes) {
    QImage image = filled(34, 30, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23dd76"));
    p.drawRoundedRect(QRectF(1, 4, 32, 22), 4, 4);
    drawCentredText(p, QRectF(1, 4, 32, 22), minutes, Qt::white, 13);
    return image;
}

QImage dot(int side, const QColor& color) {
    QImage image = blank(side, side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, side, side));
    return image;
}

// A small outlined icon in a 16 x 16 box drawn by `draw`.
QImage icon16(const std::function<void(QPainter&)>& draw) {
    QImage image = blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter is made ready here so that the callbacks give geometry alone; with no brush set,
    // their rectangles and polygons stay outlines.
    p.setPen(QPen(QColor("#23dd76"), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return image;
}

QImage labelledButton(int w, int h, const QString& text, const QColor& color) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The text height follows the button: 14 pixels for a height of 16 and 10 for a height of 12.
    // The width is not adapted, so it has to be chosen to fit the label.
    drawCentredText(p, QRectF(0, 0, w, h), text, color, h - 2);
    return image;
}

// The "more" dots: `lit` of three dots green, the rest grey.
QImage moreDots(int lit) {
    QImage image = blank(24, 6);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i < lit ? QColor("#23dd76") : QColor("#cccccc"));
        // Six-pixel dots every nine pixels cover 0-6, 9-15 and 18-24, which fills the 24-pixel
        // picture exactly.
        p.drawEllipse(QRectF(i * 9, 0, 6, 6));
    }
    return image;
}

QImage noCourse() {
    QImage image = blank(160, 160);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#f2f4f5"));
    p.drawEllipse(QRectF(8, 8, 144, 144));
    p.setBrush(Qt::white);
    // The pen is set after the grey disc, which stays without an outline, and serves both the
    // sheet and its three lines at y = 64, 80 and 96.
    p.setPen(QPen(QColor("#c9ced3"), 2));
    p.drawRoundedRect(QRectF(46, 42, 68, 80), 6, 6);
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(58, 64 + i * 16), QPointF(102, 64 + i * 16));
    return image;
}

// One frame of the loading spinner: eight spokes, the one at `step` darkest.
QImage spinnerFrame(int step) {
    QImage image = filled(160, 160, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle, rotate(45) turns about the spinner's centre, and one upright
    // stroke from radius 22 to 36 serves for the eight spokes.
    p.translate(80, 80);
    for (int i = 0; i < 8; ++i) {
        // `age` tells how many steps ago a spoke was the leading one. At step 2, spoke 2 has age 0
        // and alpha 255, spoke 1 has alpha 227, and spoke 3 has age 7 and alpha 59. Adding 8 keeps
        // the remainder from going negative. The white ground takes up the fading, as a GIF cannot
        // hold partial transparency.
        const int age = (step - i + 8) % 8;
        p.setPen(QPen(QColor::fromHsv(146, 214, 221, 255 - age * 28), 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -22), QPointF(0, -36));
        p.rotate(45);
    }
    return image;
}

void drawLessonPagePictures() {
    for (const char* minutes : {"60", "45", "40"}) {
        const QString name = QString("class_%1.jpg").arg(minutes);
        // The badges are written directly, as JPEG with quality 95. A failure is reported on
        // stderr and the remaining pictures are still drawn.
        if (!lengthBadge(minutes).save(outputPath(name), "JPG", 95)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        }
    }
    save(dot(6, QColor("#23dd76")), "btn_point.png");
    save(labelledButton(86, 16, QString::fromUtf8("上传课件 ↑"), QColor("#23dd76")), "uploadfile.png");
    save(labelledButton(40, 12, QString::fromUtf8("刷新 ⟳"), QColor("#999999")), "refresh_list.png");
    save(labelledButton(64, 12, QString::fromUtf8("课时说明 ⓘ"), QColor("#999999")), "class.png");
    save(noCourse(), "img_no_course.png");
    for (int lit = 1; lit <= 3; ++lit) save(moreDots(lit), QString("more_%1.png").arg(lit));
    // Drawn in the common 16-pixel box and then scaled down smoothly to 10, so the pen ends up a
    // little under one pixel wide.
    save(icon16([](QPainter& p) {
             p.drawLine(QPointF(11, 2), QPointF(5, 8)), p.drawLine(QPointF(5, 8), QPointF(11, 14));
         }).scaled(10, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         "btnReturn.png");
    save(icon16([](QPainter& p) {
             p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
             for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5.5, 5 + i * 3), QPointF(10.5, 5 + i * 3));
         }),
         "roomlist_notes.png");
    save(icon16([](QPainter& p) {
             p.drawRoundedRect(QRectF(1.5, 3.5, 9, 9), 1.5, 1.5);
             p.drawPolygon(QPolygonF({QPointF(10.5, 8), QPointF(14.5, 5), QPointF(14.5, 11)}));
         }),
         "roomlist_videos.png");
    save(icon16([](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(6, 4), QPointF(7.5, 6), QPointF(14.5, 6),
                                      QPointF(14.5, 13), QPointF(1.5, 13)}));
         }),
         "roomlist_files.png");
    save(icon16([](QPainter& p) {
             p.drawLine(QPointF(2, 14), QPointF(14, 14));
             p.drawRect(QRectF(3, 8, 2.5, 6));
             p.drawRect(QRectF(7, 4, 2.5, 10));
             p.drawRect(QRectF(11, 10, 2.5, 4));
         }),
         "roomlist_report.png");
    // Eight frames for eight spokes: step 8 would look the same as step 0, so a repeated run
    // continues without a jump.
    std::vector<QImage> frames;
    for (int step = 0; step < 8; ++step) frames.push_back(spinnerFrame(step));
    saveAnimation(frames, 10, "loading_course.gif");
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text drawing need a running QGuiApplication, so it is made before the first
    // picture.
    QGuiApplication app(argc, argv);
    // This has to come before the first save: the calls below pass bare file names.
    takeOutputDir(argc, argv);

    save(messageBoxBackground(), "jtc_update_bg.png");
    save(bigButton(QColor("#27ae60"), QColor("#2ecc71"), QColor("#1e8449")), "setting-btn-big-green.png");
    save(bigButton(QColor("#e3e6ea"), QColor("#eef0f3"), QColor("#cfd4da")), "setting-btn-big-gray.png");

    // Dark strip behind tips and the confirmation dialog; tiled, so one uniform column band.
    QImage strip(8, 46, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(38, 41, 46, 235));
    save(strip, "confirm-dialog-bg.png");

    save(sprite(31, 31, 3,
                [](QPainter& p, const QRectF& r, int i) {
                    // State 0 has no disc, states 1 and 2 a stronger one each time. drawCross()
                    // leaves a pen behind, so the disc asks for none itself.
                    if (i > 0) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(QColor(255, 255, 255, i == 1 ? 40 : 70));
                        p.drawEllipse(r.adjusted(4, 4, -4, -4));
                    }
                    drawCross(p, r, 5, QColor(255, 255, 255, i == 0 ? 200 : 255), 1.8);
                }),
         "btn_tip_close.png");

    // The same three greens as the large green button, in the same normal, hover, pressed order.
    const QColor confirmColors[] = {QColor("#27ae60"), QColor("#2ecc71"), QColor("#1e8449")};
    save(sprite(44, 28, 3,
                [&](QPainter& p, const QRectF& r, int i) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(confirmColors[i]);
                    // A height of 28 less the inset leaves 24, so the radius of 12 gives
                    // half-round ends, as on the large buttons.
                    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 12, 12);
                    drawCheck(p, r, Qt::white);
                }),
         "btn-confirm.png");
    const QColor cancelColors[] = {QColor("#6b7280"), QColor("#858c99"), QColor("#525864")};
    save(sprite(44, 28, 3,
                [&](QPainter& p, const QRectF& r, int i) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(cancelColors[i]);
                    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 12, 12);
                    // Half a size of 4.5 makes the cross 9 pixels high, the same height as the
                    // tick on the confirm button.
                    drawCross(p, r, 4.5, Qt::white, 2.2);
                }),
         "btn-cancel.png");

    const QColor closeColors[] = {QColor("#8a8f98"), QColor("#e5484d"), QColor("#b4232a")};
    save(sprite(23, 21, 3, [&](QPainter& p, const QRectF& r, int i) { drawCross(p, r, 5, closeColors[i], 1.8); }),
         "jtc_main_close.png");

    save(dialogBase(), "jtc_msg_box_bg.png");
    save(logo(), "log2.png");

    save(loginLeft(), "login_left_default.png");
    save(loginLogo(), "login_logo.png");
    save(systemButton(false), "btn_sys_min.png");
    save(systemButton(true), "btn_sys_close.png");
    save(loginButton(QColor("#23dd76")), "btn_normal_1.png");
    save(loginButton(QColor("#26f181")), "btn_hover_1.png");
    save(loginButton(QColor("#1ec066")), "btn_pressed_1.png");
    save(checkIndicator(false), "check_normal.png");
    save(checkIndicator(true), "check_checked.png");
    save(fieldClear(), "btn_field_clear.png");
    save(fieldView(false), "btn_field_view.png");
    save(fieldView(true), "btn_field_view_checked.png");

    // Evaluation, trial rating and advertisement dialogs.
    save(evaluationStar(true), "star_selected.png");
    save(evaluationStar(false), "star_unselected.png");
    save(trialStarStrip(), "trail-star.png");
    save(defaultAvatar(), "icon_avatar.png");
    save(defaultAdvert(), "image_ad.png");
    drawLessonPagePictures();
    return 0;
}
