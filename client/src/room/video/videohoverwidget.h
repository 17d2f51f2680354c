#pragma once

#include <QWidget>

namespace Ui {
class VideoHoverWidget;
}

// The overlay of a video thumbnail: a label and a pause button. Nothing shows it; it carries the label
// text the floating windows give it.
class VideoHoverWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoHoverWidget(QWidget* parent = nullptr);
    ~VideoHoverWidget() override;

    void setText(const QString& text);
    QString text() const;

signals:
    void pauseRequest(bool pause);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::VideoHoverWidget* ui;
};
