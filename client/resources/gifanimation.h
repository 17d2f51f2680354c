// Writes looping GIF animations for the picture generators beside this file (they link -lgif).
#pragma once

#include <gif_lib.h>

#include <QImage>
#include <QVector>
#include <cstdio>
#include <vector>

#include "imagemaker.h"

namespace imagemaker {

// Writes frames as a looping GIF with the palette of the first frame, `delayCs` hundredths of a
// second each.
inline void saveAnimation(const std::vector<QImage>& frames, int delayCs, const QString& name) {
    // GIF pixels are palette indices, so each frame is reduced to Indexed8. The table is empty
    // until the first frame is converted; later frames are mapped onto that same table, which lets
    // one global colour map serve the whole file.
    std::vector<QImage> indexed;
    QVector<QRgb> table;
    for (const QImage& frame : frames) {
        indexed.push_back(table.isEmpty() ? frame.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                                          : frame.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither));
        if (table.isEmpty()) table = indexed.back().colorTable();
    }
    // Sized to 256 because GifMakeMapObject accepts only powers of two; entries beyond the table
    // stay black.
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < table.size() && i < 256; ++i) {
        colours[i] = {GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])), GifByteType(qBlue(table[i]))};
    }
    const QByteArray path = outputPath(name).toLocal8Bit();
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.constData(), false, &error);
    if (!gif) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return;
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // The first frame gives the size at which each frame is written, so callers pass at least one
    // frame and keep them all the same size.
    const int w = frames.front().width();
    const int h = frames.front().height();
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    // The application extension that makes players repeat: an 11-byte identifier, then sub-block
    // id 1 and a two-byte count, where 0 means without end.
    unsigned char loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    unsigned char loopForever[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof loop, loop);
    EGifPutExtensionBlock(gif, sizeof loopForever, loopForever);
    EGifPutExtensionTrailer(gif);
    for (const QImage& frame : indexed) {
        GraphicsControlBlock control{};
        control.DelayTime = delayCs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
        // With no local map the frame uses the global one; rows go out top to bottom because
        // interlacing is off.
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        for (int y = 0; y < h; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(frame.constScanLine(y)), w);
    }
    // EGifPutScreenDesc made its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
}

}  // namespace imagemaker
