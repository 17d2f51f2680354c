/*
 * Holds one widget and turns mouse input and the loss of that widget into signals for the owner. A
 * press selects, a release inside reports a click, and childEvent() notices when the widget is
 * deleted or moved to another parent.
 */
#include "room/ppt/flowwidgetitem.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include "common/accessiblebuttons.h"

FlowWidgetItem::FlowWidgetItem(QWidget* parent) : QWidget(parent), m_cellLayout(new QVBoxLayout(this)) {
    m_cellLayout->setContentsMargins(0, 0, 0, 0);
    m_cellLayout->setSpacing(0);
    // A reader chooses a cell as a click does.
    AccessibleButtons::markClickable(this, QAccessible::ListItem);
}

void FlowWidgetItem::addWidget(QWidget* widget) {
    if (!widget) return;
    m_itemWidget = widget;
    m_cellLayout->addWidget(widget);
}

void FlowWidgetItem::setSelected(bool selected) {
    if (selected == m_selected || !m_selectable) return;
    m_selected = selected;
    // The style sheet's [selected="true"] rule is matched again.
    style()->unpolish(this);
    // Runs after m_selected has changed, since the style sheet reads the property while polishing.
    style()->polish(this);
    emit selectedChanged(selected);
}

void FlowWidgetItem::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass does not draw its style sheet's background and border unless it paints
    // this primitive.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FlowWidgetItem::mousePressEvent(QMouseEvent* event) {
    if (m_selectable && !m_selected) setSelected(true);
    event->accept();
}

void FlowWidgetItem::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the cell cancels the click. A cell that is not selectable still reports
    // one.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) emit widgetClicked(m_itemWidget);
}

void FlowWidgetItem::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildRemoved && m_itemWidget && event->child() == m_itemWidget) {
        // Cleared before the signal, so receivers no longer see the old pointer.
        m_itemWidget = nullptr;
        emit itemRemoved();
    }
}
