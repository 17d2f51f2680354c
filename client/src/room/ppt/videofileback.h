#pragma once

#include <QWidget>

// The grey 140 x 140 panel behind a cloud-video tile.
class VideoFileBack : public QWidget {
    Q_OBJECT
public:
    explicit VideoFileBack(QWidget* parent = nullptr);
};
