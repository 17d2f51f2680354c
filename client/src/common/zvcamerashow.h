#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// A frame for camera pictures whose operations only trace their calls.
class ZvCameraShow : public QWidget {
    Q_OBJECT
public:
    explicit ZvCameraShow(QWidget* parent = nullptr);

    void setYUV420pParameters(int width, int height, int* strides);
    void setFrameData(const QByteArray& data);
    void setImage(const QImage& image);
    void setQImageParameters(QImage::Format format, int width, int height, int stride);
};
