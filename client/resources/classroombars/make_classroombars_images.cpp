// Draws the placeholder pictures of the classroom's title bar, view-switch and media tool bars, their
// hover labels and the open-page list's close button.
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

// A horizontal strip of three cells (normal, hover, pressed), each `cell` pixels square.
QImage strip(int cell, const std::function<void(QPainter&, const QRectF&)>& draw) {
    QImage image = blank(cell * 3, cell);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kStateColors[i], 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, QRectF(i * cell, 0, cell, cell));
    }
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

// The view buttons, 70x30: a letter per view in the state's colour, pressed on a darker ground.
void viewButtons() {
    const struct {
        const char* nor;
        const char* hover;
        const char* click;
        const char* mark;
    } views[] = {{"write_nor", "write_hover", "write_click", "T"},
                 {"stuwrite_nor", "stuwrite_hover", "stuwrite_click", "S"},
                 {"chat_nor", "Chat_hover", "Chat_click", "I"},
                 {"media_nor", "media_hover", "media_click", "M"}};
    for (const auto& view : views) {
        const char* names[] = {view.nor, view.hover, view.click};
        for (int i = 0; i < 3; ++i) {
            const QString mark = view.mark;
            save(picture(70, 30, kStateColors[i],
                         [i, mark](QPainter& p, const QRectF& r) {
                             if (i == 2) p.fillRect(r, QColor(0, 0, 0, 90));
                             letter(p, r, mark, 14);
                         }),
                 QString("%1.png").arg(names[i]));
        }
    }
}

// The media tool bar's strips, 3 x 46x46: a letter per tool.
void mediaButtons() {
    const struct {
        const char* name;
        const char* mark;
    } tools[] = {{"icon_tool", "T"},   {"icon_Video", "V"},  {"icon_Share", "S"},
                 {"icon_Srcent", "C"}, {"icon_PPT", "P"},    {"icon_Transfer", "F"},
                 {"icon_Lock", "L"},   {"icon_flower", "*"}, {"icon_Record", "R"}};
    for (const auto& tool : tools) {
        const QString mark = tool.mark;
        save(strip(46, [mark](QPainter& p, const QRectF& r) { letter(p, r, mark, 18); }),
             QString("%1.png").arg(tool.name));
    }
    save(strip(9, [](QPainter& p, const QRectF& r) { cross(p, r, 2); }), "btn_tool_close.png");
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
    viewButtons();
    mediaButtons();
    arrows();
    return 0;
}
