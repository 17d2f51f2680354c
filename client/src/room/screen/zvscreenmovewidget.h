#pragma once

#include <QRect>
#include <QWidget>

// The frame over a shared screen area: a transparent window on top with green 60-pixel brackets in its
// corners. The user can neither move nor resize it, and the pointer goes through it.
class ZvScreenMoveWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBracketLength = 60;

    explicit ZvScreenMoveWidget(QWidget* parent = nullptr);

    void initUI();
    void initConnects();

signals:
    // The window's rectangle in global coordinates after every resize.
    void sizeChanged(QRect rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
