// Draws the pictures of the class notes: the note picture's delete mark and zoom mark, the quick-note
// popup's background and its three-state shrink strip.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_classnotes_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkclassnotes
//   QT_QPA_PLATFORM=offscreen /tmp/mkclassnotes <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// 19 x 19, no transparency (JPEG): a red disc with a white cross on white.
QImage deleteMark() {
    QImage image(19, 19, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#f25b5b"));
    p.drawEllipse(QRectF(0.5, 0.5, 18, 18));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(13, 13));
    p.drawLine(QPointF(13, 6), QPointF(6, 13));
    return image;
}

// 40 x 40: a dark rounded square with a magnifier.
QImage zoomMark() {
    QImage image = blank(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRoundedRect(QRectF(4, 4, 32, 32), 4, 4);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11, 11, 13, 13));
    p.drawLine(QPointF(22, 22), QPointF(29, 29));
    return image;
}

// 230 x 360: the popup's card, white with a soft grey edge and a title strip.
QImage popupBackground() {
    QImage image = blank(230, 360);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#dddddd"), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 229, 359), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23dd76"));
    p.drawRect(QRectF(1, 1, 228, 3));
    return image;
}

// 33 x 11: three 11-pixel states of a "minus" (normal, hover, pressed).
QImage shrinkStrip() {
    const QColor colours[] = {QColor("#999999"), QColor("#23dd76"), QColor("#1ec066")};
    return sprite(11, 11, 3, [&colours](QPainter& p, const QRectF& r, int i) {
        p.setPen(QPen(colours[i], 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(deleteMark(), "deleteFile.jpg", "JPEG");
    save(zoomMark(), "btnScale.png");
    save(popupBackground(), "note_bg.png");
    save(shrinkStrip(), "note_shrink.png");
    return 0;
}
