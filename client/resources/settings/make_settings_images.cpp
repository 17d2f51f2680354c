// Draws the pictures of the settings pages and dialog: the small green button (normal, hover and
// pressed side by side, 90 px each), the folder button of the course-folder field, and the camera
// placeholders (face, board, no video).
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_settings_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mksettings
//   QT_QPA_PLATFORM=offscreen /tmp/mksettings <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// 270 x 26: a rounded green button in three states.
QImage smallGreenButton() {
    const QColor colours[] = {QColor("#23dd76"), QColor("#26f181"), QColor("#1ec066")};
    return sprite(90, 26, 3, [&colours](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    });
}

// 20 x 16: a closed folder.
QImage folderButton() {
    QImage image = blank(20, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#999999"), 1));
    p.setBrush(QColor("#f3c449"));
    QPainterPath path;
    path.moveTo(1.5, 2.5);
    path.lineTo(7.5, 2.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(18.5, 4.5);
    path.lineTo(18.5, 14.5);
    path.lineTo(1.5, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    return image;
}

// 300 x 170: a grey panel with a camera outline; `crossed` strikes it through (no video).
QImage cameraPlaceholder(const QColor& back, bool crossed) {
    QImage image(300, 170, QImage::Format_RGB32);
    image.fill(back);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#bbbbbb"), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(110, 60, 60, 50), 6, 6);
    p.drawPolygon(QPolygonF({QPointF(170, 75), QPointF(195, 62), QPointF(195, 108), QPointF(170, 95)}));
    if (crossed) {
        p.setPen(QPen(QColor("#f9513b"), 5));
        p.drawLine(QPointF(100, 130), QPointF(205, 45));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(smallGreenButton(), "setting-btn-small-green.png");
    save(folderButton(), "btn_open.png");
    save(cameraPlaceholder(QColor("#f2f2f2"), false), "face-camera.png");
    save(cameraPlaceholder(QColor("#e8eef2"), false), "board-camera.png");
    save(cameraPlaceholder(QColor("#f2f2f2"), true), "no-video.png");
    return 0;
}
