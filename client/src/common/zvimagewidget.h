#pragma once

#include "common/zvpixmapwidget.h"

// The picture page of the advertisement dialog: one picture stretched over the whole widget.
class ZvImageWidget : public ZvPixmapWidget {
    Q_OBJECT
public:
    using ZvPixmapWidget::ZvPixmapWidget;
};
