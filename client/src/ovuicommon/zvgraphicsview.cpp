#include "ovuicommon/zvgraphicsview.h"

#include <QDebug>

ZvGraphicsView::ZvGraphicsView(QWidget* parent) : QGraphicsView(parent) {
    initUI();
    initConnects();
}

void ZvGraphicsView::set_size(int w, int h) {
    resetTransform();
    m_sceneSize = QSize(w, h);
    qDebug() << "set_size" << w << h;
    fit();
}

void ZvGraphicsView::resizeEvent(QResizeEvent* event) {
    fit();
    QGraphicsView::resizeEvent(event);
}

void ZvGraphicsView::fit() {
    // The transform is set from the sizes, not multiplied step by step, so nothing drifts and a
    // zero size cannot leave an infinite factor behind.
    if (m_sceneSize.width() <= 0 || m_sceneSize.height() <= 0 || width() <= 0 || height() <= 0) return;
    setTransform(QTransform::fromScale(qreal(width()) / m_sceneSize.width(), qreal(height()) / m_sceneSize.height()));
}
