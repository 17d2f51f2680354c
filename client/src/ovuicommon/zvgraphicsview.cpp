#include "ovuicommon/zvgraphicsview.h"

#include <QDebug>

ZvGraphicsView::ZvGraphicsView(QWidget* parent) : QGraphicsView(parent) {}

void ZvGraphicsView::set_size(int w, int h) {
    qDebug() << "drawing view stand-in: scene size" << w << h << "recorded, not fitted";
    m_sceneSize = QSize(w, h);
}
