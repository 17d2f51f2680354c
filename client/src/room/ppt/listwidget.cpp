/*
 * Keeps the widgets twice, in m_widgets and in the flow layout, so each change is made to both to
 * hold them in the same order.
 */
#include "room/ppt/listwidget.h"

#include "room/ppt/flowlayout.h"
#include "ui_listwidget.h"

ListWidget::ListWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ListWidget) {
    ui->setupUi(this);
    m_flowLayout = new FlowLayout(-1, -1, -1);
    ui->scrollAreaWidgetContents->setLayout(m_flowLayout);
}

ListWidget::~ListWidget() { delete ui; }

void ListWidget::addWidget(QWidget* widget) {
    m_widgets.append(widget);
    m_flowLayout->addWidget(widget);
}

// The widget stays alive and keeps its parent.
void ListWidget::removeWidget(QWidget* widget) {
    if (!m_widgets.contains(widget)) return;
    m_flowLayout->removeWidget(widget);
    m_widgets.removeAll(widget);
}

void ListWidget::insertWidget(int index, QWidget* widget) {
    if (!widget || m_widgets.contains(widget)) return;
    index = qBound(0, index, m_widgets.size());
    m_widgets.insert(index, widget);
    // With A, B, C and X inserted at 1 the list is A, X, B, C but the layout A, B, C, X; moving X,
    // B and C to the end in turn gives A, X, B, C.
    m_flowLayout->addWidget(widget);
    // The layout keeps the list's order: everything from the new widget on goes to its end again.
    for (int i = index; i < m_widgets.size(); ++i) {
        m_flowLayout->removeWidget(m_widgets.at(i));
        m_flowLayout->addWidget(m_widgets.at(i));
    }
}
