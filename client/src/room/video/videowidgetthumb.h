#pragma once

#include "widgets/videowidget.h"

class VideoHoverWidget;

// The small video view of the floating face windows: the video stretched over it inside a 1-px frame of
// its own (style-sheet) background, a hidden overlay, and every press reported before it passes on to
// the window under it.
class VideoWidgetThumb : public VideoWidget {
    Q_OBJECT
public:
    explicit VideoWidgetThumb(QWidget* parent = nullptr);

    void setText(const QString& text);
    VideoHoverWidget* overlay() const { return m_overlay; }

signals:
    void clicked();
    void pauseRequest(bool pause);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    VideoHoverWidget* m_overlay;
};
