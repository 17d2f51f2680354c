// Draws the placeholder pictures of the main window's page buttons, the date groups, the trial page
// and the homework page.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_roomlist_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mkroomlist
//   QT_QPA_PLATFORM=offscreen /tmp/mkroomlist <this folder>
// The labels are Chinese: draw them where a CJK font is installed (Debian package fonts-wqy-microhei),
// else the pictures show boxes.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

QImage filled(int w, int h, const QColor& color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A page button's picture: a simple glyph above its label, grey or green.
QImage pageButton(const QString& label, int glyph, bool focus, const QColor& background = Qt::transparent) {
    QImage image = filled(164, 70, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = focus ? QColor("#23dd76") : QColor("#666666");
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF icon(70, 10, 24, 24);
    switch (glyph) {
        case 0:  // lessons: a screen
            p.drawRoundedRect(icon.adjusted(0, 2, 0, -4), 3, 3);
            p.drawLine(QPointF(76, 34), QPointF(88, 34));
            break;
        case 1:  // courseware: a folder
            p.drawRect(icon.adjusted(0, 4, 0, 0));
            p.drawLine(QPointF(70, 14), QPointF(80, 14));
            break;
        case 2:  // finished lessons: a clock
            p.drawEllipse(icon);
            p.drawLine(icon.center(), icon.center() + QPointF(0, -8));
            p.drawLine(icon.center(), icon.center() + QPointF(6, 0));
            break;
        case 3:  // homework: a sheet
            p.drawRect(icon.adjusted(3, 0, -3, 0));
            for (int y = 16; y <= 28; y += 6) p.drawLine(QPointF(78, y), QPointF(88, y));
            break;
        default:  // trial classes: a headset
            p.drawArc(icon, 0, 180 * 16);
            p.drawRect(QRectF(70, 22, 5, 10));
            p.drawRect(QRectF(89, 22, 5, 10));
            break;
    }
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRectF(0, 40, 164, 22), Qt::AlignCenter, label);
    return image;
}

QImage arrow(bool up) {
    QImage image = filled(12, 8, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#999999"), 1.6));
    QPainterPath path;
    path.moveTo(1, up ? 6 : 2);
    path.lineTo(6, up ? 2 : 6);
    path.lineTo(11, up ? 6 : 2);
    p.drawPath(path);
    return image;
}

QImage changeList() {
    QImage image = filled(54, 12, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor("#23dd76"));
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 54, 12), Qt::AlignCenter, QString::fromUtf8("换一批 >"));
    return image;
}

// Three 120 x 26 slices: normal, hover, pressed.
QImage sliceButton(const QString& label) {
    const QColor colors[] = {QColor("#23dd76"), QColor("#26f181"), QColor("#1ec066")};
    QImage image = filled(360, 26, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(13);
    p.setFont(font);
    for (int i = 0; i < 3; ++i) {
        const QRectF cell(i * 120, 0, 120, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i]);
        p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 3, 3);
        p.setPen(Qt::white);
        p.drawText(cell, Qt::AlignCenter, label);
    }
    return image;
}

// The window icon of the title bar: a green rounded square with a white play mark.
QImage logo() {
    QImage image = filled(22, 22, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23dd76"));
    p.drawRoundedRect(QRectF(1, 1, 20, 20), 5, 5);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(8, 6), QPointF(16, 11), QPointF(8, 16)}));
    return image;
}

QImage noHomework() {
    QImage image = filled(160, 120, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#cccccc"), 3));
    p.setBrush(QColor("#f6f6f6"));
    p.drawRoundedRect(QRectF(45, 10, 70, 95), 6, 6);
    for (int y = 35; y <= 80; y += 15) p.drawLine(QPointF(60, y), QPointF(100, y));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);
    const char* names[] = {"listlive", "courseware", "listcourse", "homework"};
    const QString labels[] = {QString::fromUtf8("我的课程"), QString::fromUtf8("课件"), QString::fromUtf8("已上课程"),
                              QString::fromUtf8("作业")};
    for (int i = 0; i < 4; ++i) {
        save(pageButton(labels[i], i, false), QString("img_%1_normal.png").arg(names[i]));
        save(pageButton(labels[i], i, true), QString("img_%1_focus.png").arg(names[i]));
    }
    // JPEG has no transparency: the trial button's pictures carry the buttons' background.
    save(pageButton(QString::fromUtf8("体验课堂"), 4, false, QColor("#f6f6f6")), "img_listtrail_normal1.jpg", "JPG");
    save(pageButton(QString::fromUtf8("体验课堂"), 4, true, QColor("#ffffff")), "img_listtral_focus1.jpg", "JPG");
    save(arrow(false), "btnExpand.png");
    save(arrow(true), "btnShrink.png");
    save(changeList(), "change_list.png");
    save(sliceButton(QString::fromUtf8("布置作业")), "roomlist-assignjob.png");
    save(sliceButton(QString::fromUtf8("做作业")), "roomlist-dojob.png");
    save(noHomework(), "nojob.png");
    save(logo(), "icon_logo.png");
    return 0;
}
