#include "common/maskwidget.h"

#include <QApplication>

namespace {
constexpr qreal kMaskOpacity = 0.5;
}  // namespace

QPointer<MaskWidget> MaskWidget::maskWidget;

MaskWidget::MaskWidget(QWidget* parent) : QWidget(parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowOpacity(kMaskOpacity);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0);"));
}

void MaskWidget::maskCreate(QWidget* window) {
    maskRemove();
    if (!window) return;

    maskWidget = new MaskWidget(window);
    // A window's geometry is in screen coordinates already; a child's is mapped there.
    const QRect area =
        window->isWindow() ? window->geometry() : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    maskWidget->move(area.topLeft());
    maskWidget->resize(area.size());
    maskWidget->show();
    maskWidget->raise();
}

void MaskWidget::maskCreate() {
    maskRemove();

    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible()) continue;
        const Qt::WindowFlags type = w->windowFlags();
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
