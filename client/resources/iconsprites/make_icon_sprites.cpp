// Draws the bars', the palette's and the drawing cursors' pictures from the Breeze icon theme into the
// sprite layouts the widgets' style sheets cut: run by the build, with the list beside this file.
//   make_icon_sprites <list> <theme folder> <output folder>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

#include "iconsprites.h"

namespace {

using iconsprites::Layout;

// Breeze's icons are drawn in one colour: rendered, then filled with `ink` where they cover.
QImage tinted(QSvgRenderer& svg, int side, const QColor& ink) {
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, side, side));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(icon.rect(), ink);
    return icon;
}

struct Look {
    QColor ground;  // transparent: none
    QColor ink;
};

// The frames' looks, by layout and frame: quiet grey on the bars' dark ground, white on hover, white on
// the school's green when pressed or chosen.
Look lookOf(const QString& layout, int frame) {
    const QColor green("#23a866");
    if (layout == "palette") return frame == 0 ? Look{QColor("#3a3f47"), QColor("#d8dce2")} : Look{green, Qt::white};
    if (layout == "close")
        return {Qt::transparent, frame == 0 ? QColor("#b0b0b0") : frame == 1 ? QColor(Qt::white) : QColor("#3d9bff")};
    if (layout.startsWith("view")) frame = layout.right(1).toInt();
    if (frame == 0) return {Qt::transparent, QColor("#b0b0b0")};
    if (frame == 1) return {QColor(255, 255, 255, 40), Qt::white};
    return {green, Qt::white};
}

QImage draw(QSvgRenderer& svg, const QString& layoutName, const Layout& layout) {
    const int w = layout.frame.width(), h = layout.frame.height();
    QImage image(w * layout.frames, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (int i = 0; i < layout.frames; ++i) {
        const QRect frame(i * w, 0, w, h);
        const QPoint at = frame.center() - QPoint(layout.icon, layout.icon) / 2 + QPoint(1, 1);
        if (layoutName == "cursor") {
            // Dark on a white rim, so it shows on any picture.
            const QImage rim = tinted(svg, layout.icon, Qt::white);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) p.drawImage(at + QPoint(dx, dy), rim);
            p.drawImage(at, tinted(svg, layout.icon, QColor("#232629")));
            continue;
        }
        const Look look = lookOf(layoutName, i);
        if (look.ground.alpha() > 0) p.fillRect(frame, look.ground);
        p.drawImage(at, tinted(svg, layout.icon, look.ink));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icon_sprites <list> <theme folder> <output folder>\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QTextStream lines(&list);
    int failed = 0;
    while (!lines.atEnd()) {
        const QStringList fields = iconsprites::fieldsOf(lines.readLine());
        if (fields.isEmpty()) continue;
        Layout layout;
        QSvgRenderer svg(theme + "/" + fields.value(3));
        if (fields.size() != 4 || !iconsprites::layoutOf(fields[2], &layout) || !svg.isValid()) {
            std::fprintf(stderr, "cannot draw %s\n", qPrintable(fields.join(' ')));
            ++failed;
            continue;
        }
        const QString path = out + "/" + iconsprites::fileOf(fields[1]);
        if (!draw(svg, fields[2], layout).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
