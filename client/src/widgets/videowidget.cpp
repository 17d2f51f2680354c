#include "widgets/videowidget.h"

#include "common/notbuiltnotice.h"

namespace {
bool rgbMode = false;
}

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) { addNotBuiltNotice(this, tr("The video view")); }

void VideoWidget::setRgbMode(bool rgb) { rgbMode = rgb; }

bool VideoWidget::isRgb() { return rgbMode; }
