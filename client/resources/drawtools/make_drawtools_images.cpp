// Draws the placeholder pictures of the drawing tool palette: the six tool sprites (a plain left and a
// highlighted right frame of 46x60 each) and the colour button's strip of three 34-pixel frames.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_drawtools_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkdrawtools
//   QT_QPA_PLATFORM=offscreen /tmp/mkdrawtools <this folder>
#include <QGuiApplication>
#include <QPainterPath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// Plain and highlighted frames are opaque, so what a button shows is exactly one half of its picture.
const QColor kGround[] = {QColor("#3a3f47"), QColor("#23a866")};
const QColor kInk[] = {QColor("#d8dce2"), QColor("#ffffff")};

using Glyph = void (*)(QPainter&, const QRectF&);

void pen(QPainter& p, const QRectF& r) {
    const QPointF tip(r.left() + 14, r.bottom() - 18);
    p.drawLine(tip, QPointF(r.right() - 14, r.top() + 14));
    p.drawEllipse(tip, 2, 2);
}

void text(QPainter& p, const QRectF& r) {
    QFont font;
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.drawText(r.adjusted(0, 0, 0, -6), Qt::AlignCenter, "T");
}

void line(QPainter& p, const QRectF& r) {
    p.drawLine(QPointF(r.left() + 12, r.bottom() - 20), QPointF(r.right() - 12, r.top() + 16));
}

void circle(QPainter& p, const QRectF& r) { p.drawEllipse(r.center() - QPointF(0, 3), 13, 13); }

void eraser(QPainter& p, const QRectF& r) {
    p.save();
    p.translate(r.center() - QPointF(0, 3));
    p.rotate(-35);
    p.drawRect(QRectF(-14, -7, 28, 14));
    p.drawLine(QPointF(-4, -7), QPointF(-4, 7));
    p.restore();
}

void clear(QPainter& p, const QRectF& r) {
    const QRectF bin(r.center().x() - 9, r.top() + 14, 18, 22);
    p.drawLine(QPointF(bin.left() - 4, bin.top()), QPointF(bin.right() + 4, bin.top()));
    p.drawRect(bin.adjusted(0, 4, 0, 0));
    p.drawLine(QPointF(bin.center().x(), bin.top() + 8), QPointF(bin.center().x(), bin.bottom() - 4));
}

void toolSprites() {
    const struct {
        const char* name;
        Glyph glyph;
    } tools[] = {{"tool_pen.png", pen},       {"tool_text.png", text},    {"tool_line.png", line},
                 {"tool_circle.png", circle}, {"tool_earse.png", eraser}, {"tool_clear.png", clear}};
    for (const auto& tool : tools) {
        const Glyph glyph = tool.glyph;
        save(sprite(46, 60, 2,
                    [glyph](QPainter& p, const QRectF& r, int i) {
                        p.fillRect(r, kGround[i]);
                        p.setPen(QPen(kInk[i], 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        p.setBrush(Qt::NoBrush);
                        glyph(p, r);
                    }),
             tool.name);
    }
}

// Normal, hover and pressed: a colour square on a grey, white and dark ground.
void colourStrip() {
    const QColor grounds[] = {QColor("#b0b0b0"), QColor("#ffffff"), QColor("#555555")};
    save(sprite(34, 34, 3,
                [&grounds](QPainter& p, const QRectF& r, int i) {
                    p.fillRect(r, grounds[i]);
                    p.fillRect(r.adjusted(8, 8, -8, -8), QColor("#ff6d01"));
                }),
         "col.png");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    toolSprites();
    colourStrip();
    return 0;
}
