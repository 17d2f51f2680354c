// Draws the pictures of the playback bar (background, play and pause buttons, slider handle) and the
// 14 frames of the flower reward (120 x 120, transparent: a yellow flower with green leaves that grows
// from a bud in frame 1 to full size by frame 5, then sways a little).
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_player_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkplayer
//   QT_QPA_PLATFORM=offscreen /tmp/mkplayer <this folder>
#include <QGuiApplication>
#include <QPainterPath>
#include <cmath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// Dark translucent strip with rounded ends; drawn as a border image with 50 px end slices.
QImage barBackground() {
    QImage image = blank(200, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(QRectF(0, 0, 200, 40), 8, 8);
    return image;
}

QImage playButton(bool pause) {
    QImage image = blank(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#ffffff"));
    if (pause) {
        p.drawRoundedRect(QRectF(6, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(14, 5, 4, 14), 1, 1);
    } else {
        QPainterPath triangle;
        triangle.moveTo(7, 4);
        triangle.lineTo(20, 12);
        triangle.lineTo(7, 20);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return image;
}

QImage sliderHandle() {
    QImage image = blank(15, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#23dd76"), 2));
    p.setBrush(QColor("#ffffff"));
    p.drawEllipse(QRectF(1.5, 1.5, 12, 12));
    return image;
}

QImage flower(int frame) {
    QImage image = blank(120, 120);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Grows over frames 1 to 5, then sways.
    const qreal scale = frame >= 5 ? 1.0 : 0.2 + 0.2 * frame;
    const qreal sway = frame > 5 ? 6 * std::sin((frame - 5) * 0.9) : 0;
    p.translate(60, 112);
    p.rotate(sway);
    p.scale(scale, scale);
    // Stem and leaves.
    p.setPen(QPen(QColor("#2e9e44"), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(0, -60));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#3cb95a"));
    p.drawEllipse(QRectF(-26, -34, 24, 10));
    p.drawEllipse(QRectF(2, -44, 24, 10));
    // Petals around the heart.
    p.translate(0, -74);
    p.setBrush(QColor("#ffd23f"));
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.rotate(i * 45 + frame * 4);
        p.drawEllipse(QRectF(-7, -30, 14, 24));
        p.restore();
    }
    p.setBrush(QColor("#e8871e"));
    p.drawEllipse(QRectF(-10, -10, 20, 20));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(barBackground(), "bg_player.png");
    save(playButton(false), "btn_play.png");
    save(playButton(true), "btn_pause.png");
    save(sliderHandle(), "slider_handle.png");
    for (int frame = 1; frame <= 14; ++frame) save(flower(frame), QString("flower%1.png").arg(frame));
    return 0;
}
