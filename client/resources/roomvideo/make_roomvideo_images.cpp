// Draws the placeholder pictures of the classroom's video views: the camera-page cover, the two face
// covers of the floating windows. The drawing tools' cursors are drawn by the build from the Breeze
// icons (../iconsprites).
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

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);

    save(videoCover(640, 360, QColor("#202020"), QColor("#5a5f66")), "img_video_bg.png");
    save(faceCover(QColor("#2f6f5e")), "img_student_bg1.png");
    save(faceCover(QColor("#3b4f7a")), "img_teacher_bg1.png");

    return 0;
}
