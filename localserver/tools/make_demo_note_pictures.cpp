// Draws the pictures of the demo school's class notes and writes them as hex into
// src/web/demonotepictures.h. Not part of the build: the header is committed. To draw them again:
//   g++ -std=c++17 -fPIC make_demo_note_pictures.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mknotepics
//   QT_QPA_PLATFORM=offscreen /tmp/mknotepics > ../src/web/demonotepictures.h
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cstdio>

namespace {

// A whiteboard-like grab: a triangle, its angles or its height, and a caption.
QByteArray board(bool angles) {
    QImage image(240, 135, QImage::Format_RGB32);
    image.fill(QColor("#fdfdf8"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF triangle({QPointF(30, 110), QPointF(200, 110), QPointF(90, 25)});
    p.setPen(QPen(QColor("#2b5797"), 3));
    p.drawPolygon(triangle);
    p.setPen(QPen(QColor("#d24726"), 2));
    if (angles) {
        p.drawArc(QRectF(10, 90, 40, 40), 0, 57 * 16);
        p.drawArc(QRectF(180, 90, 40, 40), 180 * 16, -38 * 16);
        p.drawArc(QRectF(75, 10, 30, 30), 237 * 16, 85 * 16);
    } else {
        p.setPen(QPen(QColor("#d24726"), 2, Qt::DashLine));
        p.drawLine(QPointF(90, 25), QPointF(90, 110));
    }
    QFont font;
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor("#333333"));
    p.drawText(QRectF(0, 112, 240, 22), Qt::AlignCenter, angles ? "A + B + C = 180" : "area = base x height / 2");
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 70);
    return jpeg;
}

void printHex(const char* name, const QByteArray& bytes) {
    std::printf("const char %s[] =", name);
    const QByteArray hex = bytes.toHex();
    for (int i = 0; i < hex.size(); i += 100) std::printf("\n    \"%s\"", hex.mid(i, 100).constData());
    std::printf(";\n");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    std::printf(
        "#pragma once\n\n// The demo school's note pictures (JPEG, 240 x 135), drawn by "
        "make_demo_note_pictures.cpp.\n\n");
    std::printf("namespace orvane {\nnamespace localserver {\n\n");
    printHex("kDemoNoteAnglesHex", board(true));
    std::printf("\n");
    printHex("kDemoNoteAreaHex", board(false));
    std::printf("\n}  // namespace localserver\n}  // namespace orvane\n");
    return 0;
}
