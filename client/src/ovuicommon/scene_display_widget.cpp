/*
 * Keeps a held view or widget at the scene's proportions inside the parent. setSceneSize stores
 * the size, and updateSize, also run on each resize and show, works out the size that fits,
 * centres this widget and scales the view.
 */
#include "ovuicommon/scene_display_widget.h"

#include <QGraphicsView>
#include <QHBoxLayout>

#include "common/moption.h"

QString getAppDataPath() { return getAppDataPathV2().replace('\\', '/'); }

scene_display_widget::scene_display_widget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    m_constructing = false;
}

// A widget takes only one layout, so the old one is deleted first; that leaves its widget a child
// of this one, no longer laid out.
void scene_display_widget::holdAlone(QWidget* widget) {
    delete layout();
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(widget);
}

void scene_display_widget::setWidget(QGraphicsView* view) {
    m_view = view;
    holdAlone(view);
}

void scene_display_widget::setNormalWidget(QWidget* widget) {
    m_normalWidget = widget;
    holdAlone(widget);
}

void scene_display_widget::setSceneSize(int w, int h) {
    m_sceneSizeSet = true;
    m_sceneSize = QSize(w, h);
    if (!m_scaledMax) setMaximumSize(w, h);
    if (m_view) m_view->move(0, 0);
    if (m_normalWidget) {
        m_normalWidget->move(0, 0);
        if (h < m_normalWidget->height() && w < m_normalWidget->width() && !m_normalWidget->isHidden()) {
            // Forces a new layout of the held widget.
            m_normalWidget->hide();
            m_normalWidget->show();
        }
    }
    updateSize();
}

void scene_display_widget::updateSize() {
    if (!parentWidget() || m_sceneSize.width() <= 0 || m_sceneSize.height() <= 0) return;
    const int c = parentWidget()->width(), d = parentWidget()->height();
    int a = m_sceneSize.width(), b = m_sceneSize.height();
    if (c < a || d < b || m_scaledMax) {
        // Compares the proportions by cross products in 64 bits. A 1600x900 scene in an 800x600
        // parent gives 960000 against 720000, so the width limits: 800x450, moved to (0, 75).
        if (qint64(d) * a < qint64(c) * b) {
            a = int(qint64(d) * m_sceneSize.width() / m_sceneSize.height());
            b = d;
        } else {
            b = int(qint64(c) * m_sceneSize.height() / m_sceneSize.width());
            a = c;
        }
    }
    // A changed size brings resizeEvent and so updateSize again; the second run finds the same
    // size and ends the chain.
    resize(a, b);
    move((c - a) / 2, (d - b) / 2);
    if (m_view) {
        const QTransform current = m_view->transform();
        // The scale is rebuilt from the identity, so repeated calls do not multiply it; only the
        // shift is kept.
        m_view->resetTransform();
        m_view->translate(current.dx(), current.dy());
        if (a < m_sceneSize.width() || b < m_sceneSize.height())
            m_view->scale(qreal(a) / m_sceneSize.width(), qreal(b) / m_sceneSize.height());
    }
}

void scene_display_widget::resizeEvent(QResizeEvent* event) {
    updateSize();
    QWidget::resizeEvent(event);
}

void scene_display_widget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateSize();
}

QRect scene_display_widget::getWidgetRect() const {
    const QWidget* held = m_normalWidget ? m_normalWidget : static_cast<const QWidget*>(m_view);
    if (!held) return QRect();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // QRect takes an inclusive bottom right corner, hence the -1: left 10 and width 100 end at
    // 109.
    return QRect(topLeft, QPoint(topLeft.x() + held->width() - 1, topLeft.y() + held->height() - 1));
}
