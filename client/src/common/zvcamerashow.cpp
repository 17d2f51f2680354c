#include "zvcamerashow.h"

#include <QDebug>
#include <QVBoxLayout>

ZvCameraShow::ZvCameraShow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// "1111111111" is the fixed text of this line, kept as it is.
void ZvCameraShow::setYUV420pParameters(int, int, int*) { qDebug() << "1111111111"; }

void ZvCameraShow::setFrameData(const QByteArray&) { qDebug() << "camera show: frame data ignored"; }

void ZvCameraShow::setImage(const QImage&) { qDebug() << "333"; }

void ZvCameraShow::setQImageParameters(QImage::Format, int, int, int) {}
