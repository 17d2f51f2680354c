// Draws the placeholder pictures of the classroom's title bar and the bars' hover labels. The
// view-switch and media bars' pictures and the close strip are drawn by the build from the Breeze
// icons (../iconsprites).
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_classroombars_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkbars
//   QT_QPA_PLATFORM=offscreen /tmp/mkbars <this folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// Normal, hover and pressed: grey, white and the school's blue.
const QColor kStateColors[] = {QColor("#b0b0b0"), QColor("#ffffff"), QColor("#3d9bff")};

// One picture, painted by `draw` into its whole rectangle in the given colour.
QImage picture(int w, int h, const QColor& color, const std::function<void(QPainter&, const QRectF&)>& draw) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p, QRectF(0, 0, w, h));
    return image;
}

void cross(QPainter& p, const QRectF& r, qreal inset) {
    const QRectF c = r.adjusted(inset, inset, -inset, -inset);
    p.drawLine(c.topLeft(), c.bottomRight());
    p.drawLine(c.bottomLeft(), c.topRight());
}

// A letter in the middle of the rectangle: the pictures carry no Chinese text.
void letter(QPainter& p, const QRectF& r, const QString& text, int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
}

void titleButtons() {
    const QColor white("#ffffff");
    save(picture(17, 17, white,
                 [](QPainter& p, const QRectF& r) {
                     p.drawEllipse(r.adjusted(1, 1, -1, -1));
                     letter(p, r, "?", 11);
                 }),
         "question.png");
    save(picture(18, 18, white, [](QPainter& p, const QRectF& r) { p.drawLine(QPointF(4, 12), QPointF(14, 12)); }),
         "btnmin.png");
    save(picture(18, 18, white, [](QPainter& p, const QRectF& r) { p.drawRect(r.adjusted(3, 3, -3, -3)); }),
         "full.png");
    save(picture(18, 18, white,
                 [](QPainter& p, const QRectF& r) {
                     p.drawRect(r.adjusted(3, 6, -6, -3));
                     p.drawPolyline(
                         QPolygonF({QPointF(6, 6), QPointF(6, 3), QPointF(15, 3), QPointF(15, 12), QPointF(12, 12)}));
                 }),
         "exitfull.png");
    save(picture(18, 18, white, [](QPainter& p, const QRectF& r) { cross(p, r, 4); }), "btnclose.png");
}

// The hover labels: a light rounded box with its arrow below (view bar) or to the right (media bar).
void arrows() {
    QImage down = blank(52, 29);
    {
        QPainter p(&down);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#f2f2f2"));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 52, 22), 4, 4);
        path.moveTo(20, 22);
        path.lineTo(26, 29);
        path.lineTo(32, 22);
        p.drawPath(path.simplified());
    }
    save(down, "arrow_down.png");
    QImage right = blank(56, 23);
    {
        QPainter p(&right);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#f2f2f2"));
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 50, 23), 4, 4);
        path.moveTo(50, 6);
        path.lineTo(56, 11.5);
        path.lineTo(50, 17);
        p.drawPath(path.simplified());
    }
    save(right, "arrow_right.png");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    titleButtons();
    arrows();
    return 0;
}
