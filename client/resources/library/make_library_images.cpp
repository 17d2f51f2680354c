// Draws the placeholder pictures of the teaching-material library: sort arrows, the search glass,
// file-type icons, the dialogs' close button and title strip, the preview's page buttons, the combo
// arrows, the cloud-video type icons and tiles, the video row's action buttons and the picker's
// return button.
// Not part of the build: the pictures beside this file are committed. To draw them again:
//   g++ -std=c++17 -fPIC make_library_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/mklibrary
//   QT_QPA_PLATFORM=offscreen /tmp/mklibrary <this folder>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../imagemaker.h"

using namespace imagemaker;

namespace {

// A filled triangle scaled to the picture: the base spans the full width and the tip lies half the
// height away. At the default 8 x 10, the down arrow has its base at y = 3 and its tip at (4, 8);
// the up arrow has them at y = 7 and (4, 2).
QImage arrow(bool down, const QColor& color, int w = 8, int h = 10) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath path;
    if (down) {
        path.moveTo(0, h * 0.3);
        path.lineTo(w, h * 0.3);
        path.lineTo(w / 2.0, h * 0.8);
    } else {
        path.moveTo(0, h * 0.7);
        path.lineTo(w, h * 0.7);
        path.lineTo(w / 2.0, h * 0.2);
    }
    path.closeSubpath();
    p.drawPath(path);
    return image;
}

// A 14 x 16 coloured sheet with one letter centred on it. The font size is set in pixels, not
// points, so the letter fits the sheet whatever the screen's resolution.
QImage fileIcon(const QColor& color, const QString& letter) {
    QImage image = blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(1, 0, 14, 16), 2, 2);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(1, 0, 14, 16), Qt::AlignCenter, letter);
    return image;
}

// A chevron of two strokes meeting at mid-height, y = 12. The two directions mirror each other
// about x = 11, the middle of the 22-pixel width, so 8 and 14 change places; keep both branches in
// step when moving a point.
QImage pageButton(bool left, const QColor& color) {
    QImage image = blank(22, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    if (left) {
        p.drawLine(QPointF(14, 6), QPointF(8, 12));
        p.drawLine(QPointF(8, 12), QPointF(14, 18));
    } else {
        p.drawLine(QPointF(8, 6), QPointF(14, 12));
        p.drawLine(QPointF(14, 12), QPointF(8, 18));
    }
    return image;
}

// The large counterpart of fileIcon: a coloured card with a play triangle and the whole type name.
// The triangle ends at y = 46 and the text box runs from 50 to 72, so the two don't touch and both
// stay on the card, which ends at 76.
QImage videoTile(const QColor& color, const QString& text) {
    QImage image = blank(80, 80);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(10, 4, 60, 72), 6, 6);
    p.setBrush(Qt::white);
    QPainterPath play;
    play.moveTo(32, 22);
    play.lineTo(52, 34);
    play.lineTo(32, 46);
    play.closeSubpath();
    p.drawPath(play);
    // The pen is set only now, because an earlier one would also have outlined the card and the
    // triangle.
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(10, 50, 60, 22), Qt::AlignCenter, text);
    return image;
}

// A round 26 x 26 action button with its symbol: 0 play, 1 download, 2 delete.
QImage actionButton(int symbol, const QColor& ground, const QColor& ink) {
    QImage image = blank(26, 26);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(QRectF(1, 1, 24, 24));
    p.setBrush(ink);
    // Strokes use the pen and the filled triangle uses the brush, so both take the ink colour.
    p.setPen(QPen(ink, 2));
    if (symbol == 0) {
        QPainterPath play;
        play.moveTo(10, 7);
        play.lineTo(19, 13);
        play.lineTo(10, 19);
        play.closeSubpath();
        // Without this the 2-pixel pen would widen the triangle by a pixel on each side.
        p.setPen(Qt::NoPen);
        p.drawPath(play);
    } else if (symbol == 1) {
        // The shaft and both barbs end at (13, 17); the separate line at y = 20 is the tray below
        // the arrow.
        p.drawLine(QPointF(13, 6), QPointF(13, 17));
        p.drawLine(QPointF(8, 12), QPointF(13, 17));
        p.drawLine(QPointF(18, 12), QPointF(13, 17));
        p.drawLine(QPointF(7, 20), QPointF(19, 20));
    } else {
        // Any symbol other than 0 and 1 ends up here and gets the cross.
        p.drawLine(QPointF(8, 8), QPointF(18, 18));
        p.drawLine(QPointF(18, 8), QPointF(8, 18));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before text can be drawn, and the output folder must be set
    // before the first save, which builds its path from it.
    QGuiApplication app(argc, argv);
    takeOutputDir(argc, argv);

    // A save that fails prints to stderr and returns, so the remaining pictures are still drawn.
    save(arrow(false, QColor("#999999")), "img_asce_order.png");
    save(arrow(true, QColor("#999999")), "img_desc_order.png");
    // At 12 x 12 the same proportions put the down arrow's base at y = 3.6 and its tip at y = 9.6.
    save(arrow(true, QColor("#666666"), 12, 12), "setting-combo-arrow-down.png");
    save(arrow(false, QColor("#666666"), 12, 12), "setting-combo-arrow-up.png");

    QImage glass = blank(16, 16);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved; the counter and the return arrow below do the same.
        QPainter p(&glass);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor("#999999"), 2));
        p.drawEllipse(QRectF(2, 2, 9, 9));
        // The lens has its centre at (6.5, 6.5) and a radius of 4.5, so its lower right edge is
        // near (9.7, 9.7), where the handle takes over.
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    }
    save(glass, "img_search_ware.png");

    save(fileIcon(QColor("#e8613c"), "P"), "img_file_ppt.png");
    save(fileIcon(QColor("#3c7be8"), "W"), "img_file_word.png");
    save(fileIcon(QColor("#d23c3c"), "A"), "img_file_pdf.png");
    save(fileIcon(QColor("#2bb673"), "I"), "img_file_pic.png");
    save(fileIcon(QColor("#1f8f4e"), "X"), "img_file_excel.png");
    save(fileIcon(QColor("#8a4be8"), "V"), "img_file_video.png");

    // Close button: normal, hover and pressed cells of 21 x 21.
    save(sprite(21, 21, 3,
                [](QPainter& p, const QRectF& cell, int i) {
                    // Indexed by cell, so the list needs as many colours as the sprite has cells.
                    const QColor colors[] = {QColor("#cccccc"), QColor("#ffffff"), QColor("#999999")};
                    p.setPen(QPen(colors[i], 2));
                    // The cell is given in sprite coordinates: cell 1 starts at x = 21, so its 9 x
                    // 9 cross runs from x = 27 to 36.
                    const QRectF box = cell.adjusted(6, 6, -6, -6);
                    p.drawLine(box.topLeft(), box.bottomRight());
                    p.drawLine(box.topRight(), box.bottomLeft());
                }),
         "btn_30.png");

    QImage strip = blank(600, 40);
    // Replaces the transparent ground completely, leaving an opaque strip.
    strip.fill(QColor("#222222"));
    save(strip, "img_update.png");

    // Each direction gets light grey, white and green, for the normal, hover and pressed pictures.
    save(pageButton(true, QColor("#dddddd")), "btn_ppt_left.png");
    save(pageButton(true, QColor("#ffffff")), "btn_ppt_left_hover.png");
    save(pageButton(true, QColor("#23dd76")), "btn_ppt_left_pressed.png");
    save(pageButton(false, QColor("#dddddd")), "btn_ppt_right.png");
    save(pageButton(false, QColor("#ffffff")), "btn_ppt_right_hover.png");
    save(pageButton(false, QColor("#23dd76")), "btn_ppt_right_pressed.png");
    QImage counter = blank(56, 24);
    {
        QPainter p(&counter);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        // A radius of half the height turns the ends into semicircles; the black fill is about 43%
        // opaque, so the page shows through.
        p.drawRoundedRect(QRectF(0, 0, 56, 24), 12, 12);
    }
    save(counter, "btn_ppt_page_index.png");

    // Each row yields two pictures: "avi" gives avi.png with the letter A and format_avi.png with
    // the text AVI. For mp4 and mkv the small icon shows M both times, so only the colour tells
    // them apart.
    const struct {
        const char* type;
        QColor color;
    } videos[] = {
        {"avi", QColor("#e89a3c")}, {"mp4", QColor("#3c7be8")}, {"flv", QColor("#d23c3c")}, {"mkv", QColor("#2bb673")}};
    for (const auto& video : videos) {
        save(fileIcon(video.color, QString(QChar(video.type[0])).toUpper()), QString("%1.png").arg(video.type));
        save(videoTile(video.color, QString(video.type).toUpper()), QString("format_%1.png").arg(video.type));
    }

    const QColor grey("#999999");
    const QColor green("#23dd76");
    // The same three symbols are drawn twice, first grey on a light disc, then white on green.
    save(actionButton(0, QColor("#eeeeee"), grey), "icon_play_nor.png");
    save(actionButton(1, QColor("#eeeeee"), grey), "icon_download_nor.png");
    save(actionButton(2, QColor("#eeeeee"), grey), "icon_play_delete.png");
    save(actionButton(0, green, Qt::white), "icon_video.png");
    save(actionButton(1, green, Qt::white), "icon_download_click.png");
    save(actionButton(2, green, Qt::white), "icon_play_click.png");

    QImage back = blank(50, 22);
    {
        QPainter p(&back);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor("#666666"), 2));
        // Both head strokes and the shaft meet at (8, 11), half-way down the 22-pixel height.
        p.drawLine(QPointF(16, 5), QPointF(8, 11));
        p.drawLine(QPointF(8, 11), QPointF(16, 17));
        p.drawLine(QPointF(8, 11), QPointF(40, 11));
    }
    save(back, "return.png");
    return 0;
}
