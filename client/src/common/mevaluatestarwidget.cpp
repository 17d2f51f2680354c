/*
 * Draws a star from one of two pictures and reports left presses; changing the neighbouring stars
 * is left to the receiver.
 */
#include "common/mevaluatestarwidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/widgetresources.h"

MEvaluateStarWidget::MEvaluateStarWidget(QWidget* parent) : QWidget(parent) {
    zvInitWidgetResources();
    m_selectedPicture = QPixmap(QStringLiteral(":/image/star_selected.png"));
    m_unselectedPicture = QPixmap(QStringLiteral(":/image/star_unselected.png"));
    // The selected picture sets the size, and either picture is scaled to it when painted.
    setFixedSize(m_selectedPicture.size());
}

void MEvaluateStarWidget::setSelectedStatus(bool selected) {
    m_selected = selected;
    update();
}

void MEvaluateStarWidget::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(rect(), m_selected ? m_selectedPicture : m_unselectedPicture);
}

void MEvaluateStarWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    emit buttonClicked();
    // Directly connected slots have already run, so the star ends up selected whatever they set.
    setSelectedStatus(true);
}
