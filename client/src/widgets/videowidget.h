#pragma once

#include <QWidget>

// Stand-in of the client's video view: it renders nothing yet. The process-wide RGB mode, read from
// "device.ini" at start, is kept here for the views to come.
class VideoWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent = nullptr);

    static void setRgbMode(bool rgb);
    static bool isRgb();
};
