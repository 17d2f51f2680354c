// Draws the screen share's pictures: the sharing bar's background, its preview toggle and its close
// button (three 46 x 20 states side by side: normal, hover, pressed), the countdown's background and
// icon, and the region-select dialog's confirm and cancel icons and its share icon.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_screenshare_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkshare
//   QT_QPA_PLATFORM=offscreen /tmp/mkshare <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

const QColor kBarColour(32, 36, 44, 220);
const QColor kAccent("#00c853");

QImage roundedBackground(int w, int h, const QColor& colour) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    return image;
}

QImage previewToggle(bool on) {
    QImage image = blank(76, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(on ? kAccent : Qt::transparent);
    p.drawRoundedRect(QRectF(0.5, 0.5, 75, 19), 9.5, 9.5);
    // A small eye, struck through while the preview is on.
    p.drawEllipse(QPointF(38, 10), 8, 4.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(38, 10), 2, 2);
    if (on) p.drawLine(QPointF(29, 16), QPointF(47, 4));
    return image;
}

QImage closeButton() {
    const QColor fills[] = {QColor("#e53935"), QColor("#ef5350"), QColor("#b71c1c")};
    return sprite(46, 20, 3, [&](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(fills[i]);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    });
}

QImage screenIcon() {
    QImage image = blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 9), 1, 1);
    p.drawLine(QPointF(5, 14.5), QPointF(11, 14.5));
    return image;
}

QImage markIcon(bool yes) {
    QImage image = blank(30, 30);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(yes ? kAccent : QColor("#e53935"), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (yes) {
        QPainterPath path;
        path.moveTo(7, 15);
        path.lineTo(13, 21);
        path.lineTo(23, 9);
        p.drawPath(path);
    } else {
        p.drawLine(QPointF(8, 8), QPointF(22, 22));
        p.drawLine(QPointF(8, 22), QPointF(22, 8));
    }
    return image;
}

QImage liveIcon(bool hover) {
    QImage image = blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? QColor("#ff7043") : QColor("#e53935"));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(roundedBackground(400, 40, kBarColour), "screen_bar.png");
    save(previewToggle(false), "screen_bar_preview.png");
    save(previewToggle(true), "screen_bar_unpreview.png");
    save(closeButton(), "screen_bar_close.png");
    save(roundedBackground(200, 40, kBarColour), "screen_timeout.png");
    save(screenIcon(), "sreen_iocn.png");
    save(markIcon(true), "screen_select_yes.png");
    save(markIcon(false), "screen_select_no.png");
    save(liveIcon(false), "screen_share_live_normal.png");
    save(liveIcon(true), "screen_share_live_hover.png");
    return 0;
}
