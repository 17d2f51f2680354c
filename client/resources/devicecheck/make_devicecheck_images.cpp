// Draws the pictures of the device windows: the pre-class check's five step icons (waiting, passed
// and failed side by side), the skin chooser's two skins, the user guide's pictures and button, and
// the grey variant of the dialogs' 270 px button.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_devicecheck_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkdevicecheck
//   QT_QPA_PLATFORM=offscreen /tmp/mkdevicecheck <this folder>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// 210 x 70: a disc with the step's number in three states (grey, green, red).
QImage stepIcon(int step) {
    const QColor colours[] = {QColor("#cccccc"), QColor("#23dd76"), QColor("#f9513b")};
    return sprite(70, 70, 3, [&colours, step](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawEllipse(r.adjusted(5, 5, -5, -5));
        QFont font;
        font.setPixelSize(28);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::number(step));
    });
}

// 176 x 90: a small window in the skin's colours.
QImage skin(const QColor& back, const QColor& bar, const QColor& panel) {
    QImage image(176, 90, QImage::Format_RGB32);
    image.fill(back);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 176, 12), bar);
    p.fillRect(QRect(8, 20, 110, 62), panel);
    p.fillRect(QRect(126, 20, 42, 28), panel);
    p.fillRect(QRect(126, 54, 42, 28), panel);
    return image;
}

// A guide card: a rounded white frame with its number and text lines; the teacher's has a green mark.
QImage guide(int w, int h, int step, bool teacher = false) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), 10, 10);
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(20, 20, 80, 60), Qt::AlignLeft | Qt::AlignTop, QString::number(step));
    p.setPen(QPen(QColor(255, 255, 255, 200), 6, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line)
        p.drawLine(QPointF(100, 50 + 30 * line), QPointF(w - 60 - 40 * line, 50 + 30 * line));
    if (teacher) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#23dd76"));
        p.drawEllipse(QRectF(w - 50, 16, 30, 30));
    }
    return image;
}

// 124 x 36: a rounded white outline button.
QImage guideButton() {
    QImage image = blank(124, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(1, 1, 122, 34), 17, 17);
    return image;
}

// 270 x 50: a flat rounded grey button.
QImage greyButton(const QColor& colour) {
    QImage image = blank(270, 50);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#d5d5d5"), 1));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, 269, 49), 4, 4);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    for (int step = 1; step <= 5; ++step) save(stepIcon(step), QString("icon_step_%1.png").arg(step));
    save(skin(QColor("#1e1e1e"), QColor("#000000"), QColor("#3a3a3a")), "img_skin_black.png");
    save(skin(QColor("#f4f4f4"), QColor("#333333"), QColor("#ffffff")), "img_skin_white.png");
    save(guide(550, 260, 1), "img_guide_1.png");
    save(guide(580, 260, 2), "img_guide_2.png");
    save(guide(580, 260, 2, true), "img_guide_2_1.png");
    save(guide(390, 260, 3), "img_guide_3.png");
    save(guideButton(), "btn_guide.png");
    save(greyButton(QColor("#f2f2f2")), "btn_normal_2.png");
    save(greyButton(QColor("#fafafa")), "btn_hover_2.png");
    save(greyButton(QColor("#e6e6e6")), "btn_pressed_2.png");
    return 0;
}
