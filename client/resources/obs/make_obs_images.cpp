// Draws the video tool's play and pause buttons: 60 x 20 each, three 20 x 20 states side by side
// (white normal, red hover and pressed), a play triangle and two pause bars.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_obs_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkobs
//   QT_QPA_PLATFORM=offscreen /tmp/mkobs <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

const QColor kStateColours[] = {QColor("#ffffff"), QColor("#c13433"), QColor("#a02a29")};

QImage playButton() {
    return sprite(20, 20, 3, [](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kStateColours[i]);
        const QPointF o = r.topLeft();
        p.drawPolygon(QPolygonF({o + QPointF(6, 4), o + QPointF(16, 10), o + QPointF(6, 16)}));
    });
}

QImage pauseButton() {
    return sprite(20, 20, 3, [](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kStateColours[i]);
        const QPointF o = r.topLeft();
        p.drawRect(QRectF(o + QPointF(5, 4), QSizeF(3.5, 12)));
        p.drawRect(QRectF(o + QPointF(11.5, 4), QSizeF(3.5, 12)));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(playButton(), "video_start.png");
    save(pauseButton(), "video_stop.png");
    return 0;
}
