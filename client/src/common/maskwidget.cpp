/*
 * Dims a window by laying a half-transparent black child widget over it. The static pointer holds
 * the current mask; both maskCreate overloads remove that one first, and the overload without
 * arguments picks a window and delegates to the other. An event filter on the parent keeps the
 * cover at the window's size.
 */
#include "common/maskwidget.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

QPointer<MaskWidget> MaskWidget::maskWidget;

MaskWidget::MaskWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void MaskWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(kMaskOpacity * 255)));
}

bool MaskWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void MaskWidget::maskCreate(QWidget* window) {
    // Runs before the null check, so passing null just takes the current mask away.
    maskRemove();
    if (!window) return;

    maskWidget = new MaskWidget(window);
    maskWidget->show();
    maskWidget->raise();
}

void MaskWidget::maskCreate() {
    maskRemove();

    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible()) continue;
        const Qt::WindowFlags type = w->windowFlags();
        // Qt's window types share bits, so the whole pattern must match: Qt::Dialog has some of
        // Qt::Tool's bits, and a plain non-zero test would skip ordinary dialogs.
        const bool isTool = (type & Qt::Tool) == Qt::Tool;  // also matches splash screens
        const bool isSubWindow = (type & Qt::SubWindow) == Qt::SubWindow;
        if (!isTool && !isSubWindow) {
            maskCreate(w);
            return;
        }
    }
}

void MaskWidget::maskRemove() {
    delete maskWidget.data();
    maskWidget.clear();
}
