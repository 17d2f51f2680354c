// Draws the placeholder pictures of the classroom's video views: the camera-page cover, the two face
// covers of the floating windows, and the drawing tools' cursors.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_roomvideo_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkvideo
//   QT_QPA_PLATFORM=offscreen /tmp/mkvideo <this folder>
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

// A dark 16:9 picture with a camera outline in the middle: the picture before any video arrives.
QImage videoCover(int w, int h, const QColor& background, const QColor& mark) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mark, qMax(2.0, h / 60.0)));
    p.setBrush(Qt::NoBrush);
    const qreal s = h / 6.0;
    const QPointF c(w / 2.0, h / 2.0);
    p.drawRoundedRect(QRectF(c.x() - s * 1.2, c.y() - s * 0.8, s * 1.8, s * 1.6), s * 0.2, s * 0.2);
    QPainterPath lens;
    lens.moveTo(c.x() + s * 0.6, c.y() - s * 0.3);
    lens.lineTo(c.x() + s * 1.2, c.y() - s * 0.7);
    lens.lineTo(c.x() + s * 1.2, c.y() + s * 0.7);
    lens.lineTo(c.x() + s * 0.6, c.y() + s * 0.3);
    p.drawPath(lens);
    return image;
}

// A face cover of the floating windows: a head-and-shoulders outline on the role's colour.
QImage faceCover(const QColor& background) {
    QImage image(240, 135, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(120, 52), 20, 20);
    p.drawChord(QRectF(84, 78, 72, 72), 0, 180 * 16);
    return image;
}

QImage cursorPicture(const std::function<void(QPainter&)>& draw) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);

    save(videoCover(640, 360, QColor("#202020"), QColor("#5a5f66")), "img_video_bg.png");
    save(faceCover(QColor("#2f6f5e")), "img_student_bg1.png");
    save(faceCover(QColor("#3b4f7a")), "img_teacher_bg1.png");

    const QPen outline(Qt::black, 1.5);
    save(cursorPicture([&](QPainter& p) {
             p.setPen(outline);
             p.setBrush(QColor("#f5c542"));
             QPainterPath pen;
             pen.moveTo(16, 16);
             pen.lineTo(19, 26);
             pen.lineTo(28, 17);
             pen.lineTo(18, 13);
             pen.closeSubpath();
             p.drawPath(pen);
         }),
         "img_pen.png");
    save(cursorPicture([&](QPainter& p) {
             p.setPen(QPen(Qt::black, 2.5));
             p.drawLine(QPointF(6, 26), QPointF(26, 6));
             p.setPen(QPen(Qt::white, 1));
             p.drawLine(QPointF(6, 26), QPointF(26, 6));
         }),
         "img_line.png");
    save(cursorPicture([&](QPainter& p) {
             p.setPen(QPen(Qt::black, 2));
             p.drawLine(QPointF(10, 8), QPointF(22, 8));
             p.drawLine(QPointF(16, 8), QPointF(16, 24));
             p.drawLine(QPointF(12, 24), QPointF(20, 24));
         }),
         "img_text.png");
    save(cursorPicture([&](QPainter& p) {
             p.setPen(outline);
             p.setBrush(QColor("#f08a9a"));
             p.drawRoundedRect(QRectF(8, 10, 16, 12), 3, 3);
         }),
         "img_eraser.png");
    return 0;
}
