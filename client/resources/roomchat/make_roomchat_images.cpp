// Draws the pictures of the classroom's chat, file exchange, volume controls and load overlay:
// the speaker and microphone button sprites, the volume popup and its handle, the file-type icons.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_roomchat_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkroomchat
//   QT_QPA_PLATFORM=offscreen /tmp/mkroomchat <this folder>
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

// Cell 0 normal, cell 1 hover and pressed: a round button with a speaker.
QImage speakerButton() {
    return sprite(28, 28, 2, [](QPainter& p, const QRectF& r, int i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == 0 ? QColor(46, 47, 48, 160) : QColor("#23DD76"));
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        const QPointF c = r.center();
        QPainterPath body;
        body.moveTo(c + QPointF(-7, -3));
        body.lineTo(c + QPointF(-3, -3));
        body.lineTo(c + QPointF(2, -7));
        body.lineTo(c + QPointF(2, 7));
        body.lineTo(c + QPointF(-3, 3));
        body.lineTo(c + QPointF(-7, 3));
        body.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(body);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - 2, c.y() - 5, 8, 10), -50 * 16, 100 * 16);
    });
}

// Cell 0 normal, cell 1 hover and pressed: a microphone outline whose capsule stays clear, so the
// level bar painted under it (x 10..18, y 6..18) shows through.
QImage microphoneButton() {
    return sprite(28, 28, 2, [](QPainter& p, const QRectF& r, int i) {
        const QColor ring = i == 0 ? QColor(46, 47, 48, 160) : QColor("#23DD76");
        QPainterPath disc;
        disc.addEllipse(r.adjusted(1, 1, -1, -1));
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(r.x() + 10, r.y() + 6, 8, 12), 4, 4);
        p.setPen(Qt::NoPen);
        p.fillPath(disc.subtracted(capsule), ring);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r.x() + 10, r.y() + 6, 8, 12), 4, 4);
        p.drawArc(QRectF(r.x() + 8, r.y() + 10, 12, 11), 200 * 16, 140 * 16);
        p.drawLine(QPointF(r.x() + 14, r.y() + 21), QPointF(r.x() + 14, r.y() + 23));
    });
}

QImage sliderBackground() {
    QImage image = blank(30, 120);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor("#000000"));
    p.setBrush(QColor(46, 47, 48, 200));
    p.drawRoundedRect(QRectF(0.5, 0.5, 29, 119), 4, 4);
    return image;
}

// Normal, hover, pressed.
QImage sliderHandle() {
    const QColor colors[] = {QColor("#ffffff"), QColor("#e8fff2"), QColor("#23DD76")};
    return sprite(14, 14, 3, [&](QPainter& p, const QRectF& r, int i) {
        p.setPen(QPen(QColor("#23DD76"), 1.5));
        p.setBrush(colors[i]);
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    });
}

// An 80 x 80 document with a folded corner and a coloured label.
QImage fileIcon(const QColor& color, const QString& label) {
    QImage image = blank(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(16, 6);
    page.lineTo(50, 6);
    page.lineTo(66, 22);
    page.lineTo(66, 74);
    page.lineTo(16, 74);
    page.closeSubpath();
    p.setPen(QPen(QColor("#c8d3e0"), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor("#e8edf3"));
    p.drawPolygon(QPolygonF({QPointF(50, 6), QPointF(50, 22), QPointF(66, 22)}));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(8, 40, 48, 22), 3, 3);
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(8, 40, 48, 22), Qt::AlignCenter, label);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    save(speakerButton(), "Micum.png");
    save(microphoneButton(), "volum.png");
    save(sliderBackground(), "volslider_bg.png");
    save(sliderHandle(), "handle.png");
    save(fileIcon(QColor("#2b5797"), "DOC"), "icon-word.png");
    save(fileIcon(QColor("#d24726"), "PDF"), "icon-pdf.png");
    save(fileIcon(QColor("#e67e22"), "PPT"), "icon-ppt.png");
    save(fileIcon(QColor("#1e7145"), "XLS"), "icon-excel.png");
    save(fileIcon(QColor("#7f8c8d"), "FILE"), "icon-file.png");
    return 0;
}
