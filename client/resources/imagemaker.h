// What every picture generator beside this file shares: the output folder, saving, an empty
// picture and a horizontal sprite of equal cells. The generators are not part of the build; each
// is compiled by hand (the command is in each one's header).
#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <functional>

namespace imagemaker {

inline QString& outputDir() {
    static QString dir = QDir::currentPath();
    return dir;
}

// The folder named first on the command line, else the current one.
inline void takeOutputDir(int argc, char** argv) {
    if (argc > 1) outputDir() = QString::fromLocal8Bit(argv[1]);
}

inline QString outputPath(const QString& name) { return QDir(outputDir()).filePath(name); }

inline void save(const QImage& image, const QString& name, const char* format = "PNG") {
    const QString path = outputPath(name);
    if (!image.save(path, format)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

inline QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A horizontal sprite of `cells` equal cells; `draw` paints cell i into the given rectangle.
inline QImage sprite(int cellW, int h, int cells, const std::function<void(QPainter&, const QRectF&, int)>& draw) {
    QImage image = blank(cellW * cells, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < cells; ++i) draw(p, QRectF(i * cellW, 0, cellW, h), i);
    return image;
}

}  // namespace imagemaker
