// Draws the pictures of the in-room courseware dialog and its file items: the picture-file icon, the
// upload placeholder, the conversion covers and their waiting animation, the return button, the
// two conversion-mode choices, the check-box indicators.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_courseware_images.cpp $(pkg-config --cflags --libs Qt5Gui) -lgif -o /tmp/mkcourseware
//   QT_QPA_PLATFORM=offscreen /tmp/mkcourseware <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <vector>

#include "../gifanimation.h"
#include "../imagemaker.h"

using namespace imagemaker;

namespace {

const QColor kGreen("#23dd76");
const QColor kGrey("#999999");

// A document icon: a sheet with a folded corner and a coloured band with a short label.
QImage fileIcon(const QColor& colour, const QString& label) {
    QImage image = blank(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.moveTo(14, 4);
    sheet.lineTo(52, 4);
    sheet.lineTo(66, 18);
    sheet.lineTo(66, 76);
    sheet.lineTo(14, 76);
    sheet.closeSubpath();
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(colour);
    p.drawRect(QRectF(14, 44, 52, 20));
    p.setPen(Qt::white);
    QFont font("DejaVu Sans", 9, QFont::Bold);
    p.setFont(font);
    p.drawText(QRectF(14, 44, 52, 20), Qt::AlignCenter, label);
    return image;
}

// The upload placeholder: a dashed square with an arrow.
QImage uploadIcon() {
    QImage image = blank(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGrey, 2, Qt::DashLine));
    p.drawRoundedRect(QRectF(6, 6, 68, 68), 6, 6);
    p.setPen(QPen(kGreen, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 58), QPointF(40, 24));
    p.drawLine(QPointF(40, 24), QPointF(28, 36));
    p.drawLine(QPointF(40, 24), QPointF(52, 36));
    return image;
}

// A 57 x 57 cover behind the conversion picture: a rounded dark square with a caption.
QImage cover(const QColor& colour, const QString& caption) {
    QImage image(57, 57, QImage::Format_RGB32);
    image.fill(QColor("#333333"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 49, 49), 10, 10);
    p.setPen(Qt::white);
    p.setFont(QFont("DejaVu Sans", 7, QFont::Bold));
    p.drawText(QRectF(0, 36, 57, 16), Qt::AlignCenter, caption);
    return image;
}

QImage failedCover() {
    QImage image = cover(QColor("#c13433"), "FAIL");
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 12), QPointF(37, 29));
    p.drawLine(QPointF(37, 12), QPointF(20, 29));
    return image;
}

// One frame of the waiting animation: eight dots on a ring, the lit one moving.
QImage waitFrame(int step) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor("#333333"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20, 20);
    for (int i = 0; i < 8; ++i) {
        const int age = (step - i + 8) % 8;
        p.setPen(Qt::NoPen);
        p.setBrush(age == 0 ? kGreen : QColor(255, 255, 255, 200 - age * 20));
        p.drawEllipse(QPointF(0, -13), 3.5, 3.5);
        p.rotate(45);
    }
    return image;
}

// The return-to-whole-list button, 40 x 40 on the dark title bar: a left arrow.
QImage returnButton() {
    QImage image = blank(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(25, 12), QPointF(16, 20));
    p.drawLine(QPointF(16, 20), QPointF(25, 28));
    return image;
}

// A conversion-mode choice, 140 x 100: a slide with either moving shapes or plain lines, framed
// green when checked.
QImage modeChoice(bool animated, bool checked) {
    QImage image(140, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(checked ? kGreen : QColor("#dddddd"), checked ? 3 : 1.5));
    p.setBrush(QColor("#f6f6f6"));
    p.drawRoundedRect(QRectF(2, 2, 136, 96), 6, 6);
    p.setPen(QPen(QColor("#666666"), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(30, 22, 80, 52));
    if (animated) {
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(56, 48), 10, 10);
        p.setPen(QPen(kGreen, 2, Qt::DashLine));
        p.drawLine(QPointF(70, 48), QPointF(96, 48));
    } else {
        for (int y : {34, 46, 58}) p.drawLine(QPointF(40, y), QPointF(100, y));
    }
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(122, 18), 10, 10);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(117, 18), QPointF(121, 22));
        p.drawLine(QPointF(121, 22), QPointF(128, 14));
    }
    return image;
}

// A 14 x 14 check-box indicator.
QImage checkIndicator(bool checked) {
    QImage image = blank(14, 14);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(checked ? kGreen : QColor("#bbbbbb"), 1));
    p.setBrush(checked ? kGreen : Qt::white);
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    if (checked) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 7), QPointF(6, 9.5));
        p.drawLine(QPointF(6, 9.5), QPointF(10.5, 4.5));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(fileIcon(QColor("#f39c12"), "IMG"), "icon_img.png");
    save(uploadIcon(), "icon-upload.png");
    cover(QColor("#4a90e2"), "WAIT").save(outputPath("ppt_wait.jpg"), "JPG", 95);
    cover(kGreen, "CONV").save(outputPath("ppt_converting.jpg"), "JPG", 95);
    failedCover().save(outputPath("ppt_convertfail.jpg"), "JPG", 95);
    std::vector<QImage> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(waitFrame(i));
    saveAnimation(frames, 10, "ppt-bar-gif.gif");
    save(returnButton(), "return.png");
    save(modeChoice(true, false), "animation_normal.png");
    save(modeChoice(true, true), "animation_checked.png");
    save(modeChoice(false, false), "normal_normal.png");
    save(modeChoice(false, true), "normal_checked.png");
    save(checkIndicator(false), "setting-unchecked.png");
    save(checkIndicator(true), "settting-checked.png");
    return 0;
}
