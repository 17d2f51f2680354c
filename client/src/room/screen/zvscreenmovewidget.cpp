#include "zvscreenmovewidget.h"

#include <QPainter>
#include <QRegion>

#include "common/fwframelesshelper.h"

namespace {

const QColor kShareFrameBracketColour("#00FF24");

}  // namespace

ZvScreenMoveWidget::ZvScreenMoveWidget(QWidget* parent) : QWidget(parent) { initUI(); }

void ZvScreenMoveWidget::initUI() {
    auto* helper = new FwFramelessHelper(this);
    helper->setWidgetMovable(false);
    helper->setWidgetResizable(false);
    helper->setIsGlobal(false);
    helper->activateOn(this);
    // Clicks go through to the shared windows below: a translucent window still takes the pointer on X11.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("正在共享屏幕"));
}

QRegion ZvScreenMoveWidget::bracketRegion(const QSize& size) {
    // The 2-pixel pen with square caps reaches one pixel beyond each line's ends.
    const int length = kBracketLength + 4;
    const int thickness = 3;
    const int right = size.width() - length;
    const int bottom = size.height() - length;
    const int rightEdge = size.width() - thickness;
    const int bottomEdge = size.height() - thickness;
    QRegion region;
    for (const QRect& bar : {QRect(0, 0, length, thickness), QRect(0, 0, thickness, length),
                             QRect(right, 0, length, thickness), QRect(rightEdge, 0, thickness, length),
                             QRect(0, bottomEdge, length, thickness), QRect(0, bottom, thickness, length),
                             QRect(right, bottomEdge, length, thickness), QRect(rightEdge, bottom, thickness, length)})
        region += bar;
    return region;
}

void ZvScreenMoveWidget::initConnects() {}

void ZvScreenMoveWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int r = width() - 1;
    const int b = height() - 1;
    // An outline of alpha 1: practically invisible, it keeps the whole window a painted surface.
    painter.setPen(QPen(QColor(0, 0, 0, 1), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::transparent);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(r, b)));

    const int n = kBracketLength;
    painter.setPen(QPen(kShareFrameBracketColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(1, 1, 1 + n, 1);
    painter.drawLine(1, 1, 1, 1 + n);
    painter.drawLine(1, b, 1 + n, b);
    painter.drawLine(1, b, 1, b - n);
    painter.drawLine(r, 1, r - n, 1);
    painter.drawLine(r, 1, r, 1 + n);
    painter.drawLine(r, b, r - n, b);
    painter.drawLine(r, b, r, b - n);
}

void ZvScreenMoveWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the brackets belong to the window. Without a compositing manager a translucent window's
    // clear pixels show black, so an unshaped frame would hide the very screen it shares.
    setMask(bracketRegion(size()));
    emit sizeChanged(geometry());
}
