#pragma once

#include <QRect>
#include <QRegion>
#include <QWidget>

// The frame over a shared screen area: a transparent window on top with green 60-pixel brackets in its
// corners. The user can neither move nor resize it, and the pointer goes through it. The window is
// shaped to its brackets: the screen shows through the rest, with or without a compositing manager.
class ZvScreenMoveWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBracketLength = 60;

    explicit ZvScreenMoveWidget(QWidget* parent = nullptr);

    // The window's shape at `size`: the eight bracket lines with their pen's width and caps.
    static QRegion bracketRegion(const QSize& size);

    void initUI();
    void initConnects();

signals:
    // The window's rectangle in global coordinates after every resize.
    void sizeChanged(QRect rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
