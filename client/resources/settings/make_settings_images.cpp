// Draws the pictures of the settings pages and dialog: the small green button (normal, hover and
// pressed side by side, 90 px each), the folder button of the course-folder field, the camera
// placeholders (face, board, no video), the volume and test icons and the slider handle; and those
// of the device check wizard: its mascot, the three frames, the microphone, the fail and pass marks
// and the minimise button.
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

// A speaker outline; `sign` 0 none, -1 a minus, +1 a plus beside it.
QImage speakerIcon(int w, int h, int sign, const QColor& colour) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(w / 20.0, h / 20.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(
        QPolygonF({QPointF(2, 7), QPointF(6, 7), QPointF(11, 3), QPointF(11, 17), QPointF(6, 13), QPointF(2, 13)}));
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    if (sign != 0) p.drawLine(QPointF(13.5, 10), QPointF(19, 10));
    if (sign > 0) p.drawLine(QPointF(16.25, 7.25), QPointF(16.25, 12.75));
    if (sign == 0) {
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(9, 6, 6, 8), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 3, 10, 14), -60 * 16, 120 * 16);
    }
    return image;
}

// A microphone outline.
QImage micIcon(int w, int h, const QColor& colour) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(w / 20.0, h / 20.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(7, 2, 6, 10), 3, 3);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 5, 11, 10), 180 * 16, 180 * 16);
    p.drawLine(QPointF(10, 15), QPointF(10, 18));
    p.drawLine(QPointF(7, 18), QPointF(13, 18));
    return image;
}

// 15 x 15: the round slider handle.
QImage sliderHandle() {
    QImage image = blank(15, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#23dd76"), 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1, 1, 13, 13));
    return image;
}

// 18 x 18: the green tick of a pass or the red cross of a failure.
QImage mark(bool pass) {
    QImage image = blank(18, 18);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(pass ? "#23dd76" : "#f9513b"));
    p.drawEllipse(QRectF(0.5, 0.5, 17, 17));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (pass) {
        p.drawPolyline(QPolygonF({QPointF(5, 9.5), QPointF(8, 12.5), QPointF(13, 6)}));
    } else {
        p.drawLine(QPointF(6, 6), QPointF(12, 12));
        p.drawLine(QPointF(12, 6), QPointF(6, 12));
    }
    return image;
}

// 179 x 284: the wizard's mascot, a round green figure.
QImage mascot() {
    QImage image = blank(179, 284);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23dd76"));
    p.drawEllipse(QRectF(20, 110, 140, 150));
    p.drawEllipse(QRectF(35, 20, 110, 105));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(60, 55, 22, 26));
    p.drawEllipse(QRectF(98, 55, 22, 26));
    p.setBrush(QColor("#222222"));
    p.drawEllipse(QRectF(67, 64, 10, 12));
    p.drawEllipse(QRectF(105, 64, 10, 12));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(70, 80, 40, 24), 200 * 16, 140 * 16);
    return image;
}

// A speech frame of the wizard: light border, dark inside, rounded.
QImage frame(int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#7f7f7f"), 2));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 12, 12);
    return image;
}

// 31 x 40: the title bar's minimise button.
QImage minimiseButton() {
    QImage image = blank(31, 40);
    QPainter p(&image);
    p.setPen(QPen(QColor("#cccccc"), 1.5));
    p.drawLine(QPointF(10, 20.5), QPointF(21, 20.5));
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
    save(speakerIcon(20, 20, -1, QColor("#999999")), "speaker-.png");
    save(speakerIcon(20, 20, 1, QColor("#999999")), "Speaker+.png");
    save(speakerIcon(22, 26, 0, QColor("#666666")), "speaker.png");
    save(micIcon(22, 26, QColor("#666666")), "mic.png");
    save(sliderHandle(), "vol-btn.png");
    save(mascot(), "katong.png");
    save(frame(412, 228), "kuang1.png");
    save(frame(412, 122), "kuang2.png");
    save(frame(299, 108), "kuang3.png");
    save(micIcon(36, 36, QColor("#23dd76")), "check-mic.png");
    save(mark(false), "normal.png");
    save(mark(true), "succ.png");
    save(minimiseButton(), "btn_room_min.png");
    return 0;
}
