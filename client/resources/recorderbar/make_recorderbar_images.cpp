// Draws the recording bar's pictures: its background, the blinking point, the record button's start
// and end strips (three 46 x 20 states side by side: normal, hover, pressed) and its waiting picture,
// the view button and the close button's strip (three 11 x 11 states).
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_recorderbar_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkrec
//   QT_QPA_PLATFORM=offscreen /tmp/mkrec <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

const QColor kRed("#e53935");

QImage background() {
    QImage image = blank(220, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(32, 36, 44, 220));
    p.drawRoundedRect(QRectF(0, 0, 220, 40), 20, 20);
    return image;
}

QImage point() {
    QImage image = blank(10, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return image;
}

// A rounded button with a round (start) or square (end) mark.
QImage recordStrip(bool end) {
    const QColor fills[] = {QColor("#3c4350"), QColor("#4c5566"), QColor("#2a2f38")};
    return sprite(46, 20, 3, [&](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(fills[i]);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        p.setBrush(kRed);
        const QPointF c = r.center();
        if (end) {
            p.drawRect(QRectF(c - QPointF(4, 4), QSizeF(8, 8)));
        } else {
            p.drawEllipse(c, 5, 5);
        }
    });
}

QImage waiting() {
    QImage image = blank(46, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#5a606b"));
    p.drawRoundedRect(QRectF(0.5, 0.5, 45, 19), 9.5, 9.5);
    p.setBrush(Qt::white);
    for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(23 + 7 * i, 10), 1.6, 1.6);
    return image;
}

QImage view() {
    QImage image = blank(46, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, 45, 19), 9.5, 9.5);
    // A folder.
    p.drawRect(QRectF(16.5, 6.5, 13, 8));
    p.drawLine(QPointF(16.5, 6.5), QPointF(19.5, 4.5));
    p.drawLine(QPointF(19.5, 4.5), QPointF(22.5, 6.5));
    return image;
}

QImage close() {
    const QColor lines[] = {QColor("#cccccc"), Qt::white, QColor("#999999")};
    return sprite(11, 11, 3, [&](QPainter& p, const QRectF& r, int i) {
        p.setPen(QPen(lines[i], 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2));
        p.drawLine(r.bottomLeft() + QPointF(2, -2), r.topRight() + QPointF(-2, 2));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(background(), "bg.png");
    save(point(), "point.png");
    save(recordStrip(false), "start.png");
    save(recordStrip(true), "end.png");
    save(waiting(), "prepare.png");
    save(view(), "view.png");
    save(close(), "close.png");
    return 0;
}
