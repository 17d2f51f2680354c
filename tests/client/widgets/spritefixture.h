#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

// Horizontal test sprites: one solid colour per cell, written to a temporary folder.
class SpriteFixture {
public:
    // Distinct, easily told apart colours: normal, hover, pressed, disabled, ...
    static QVector<QColor> cellColors() {
        return {QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200), QColor(120, 120, 120),
                QColor(200, 200, 40)};
    }

    static QImage makeSprite(int cellW, int h, int cells, int alpha = 255) {
        QImage image(cellW * cells, h, QImage::Format_ARGB32);
        const QVector<QColor> colors = cellColors();
        for (int c = 0; c < cells; ++c) {
            QColor color = colors.at(c % colors.size());
            color.setAlpha(alpha);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < cellW; ++x) image.setPixel(c * cellW + x, y, color.rgba());
        }
        return image;
    }

    // Writes a sprite and returns its path; empty on failure.
    QString write(const QString& name, int cellW, int h, int cells, int alpha = 255) {
        const QString path = m_dir.filePath(name);
        return makeSprite(cellW, h, cells, alpha).save(path, "PNG") ? path : QString();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
