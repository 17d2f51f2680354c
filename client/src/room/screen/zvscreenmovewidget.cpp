#include "zvscreenmovewidget.h"

#include <QPainter>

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
    emit sizeChanged(geometry());
}
