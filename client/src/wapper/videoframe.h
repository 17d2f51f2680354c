#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>

// One planar I420 picture as the media bridge hands it to the video views: the three planes lie one
// after the other in one byte array (Y of width x height, then U and V of a quarter each, with width,
// width / 2 and width / 2 bytes per line). Copies share the bytes.
class VideoFrame {
public:
    static constexpr int kPlaneCount = 3;

    VideoFrame() = default;
    // Takes `data` as it is (shared, not copied); an empty frame when it is shorter than
    // requiredSize(width, height) or a side is not positive.
    VideoFrame(const QByteArray& data, int width, int height);

    // Bytes an I420 picture of that size needs: width x height x 3 / 2; 0 for a side that is not
    // positive.
    static qint64 requiredSize(int width, int height);

    bool isValid() const { return m_width > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Plane 0 is Y, 1 is U, 2 is V; an index outside them gives 0 / null.
    int bytesPerLine(int plane) const;
    int planeOffset(int plane) const;
    const uchar* constBits(int plane) const;
    // The bytes the planes lie in.
    const QByteArray& data() const { return m_data; }

    // The picture in RGB for drawing; a null image for an empty frame. An odd last row or column is
    // left out, since it has no chroma of its own.
    QImage toImage() const;

private:
    QByteArray m_data;
    int m_width = 0;
    int m_height = 0;
};

Q_DECLARE_METATYPE(VideoFrame)
