/*
 * Wraps each added widget in a FlowWidgetItem, places the cells with a FlowLayout and fixes the
 * contents' width so that the wanted number fits in a row. Cells are dropped by signal: when a
 * widget is deleted or moved away, its cell emits itemRemoved() and onItemRemoved() takes it off
 * the list. Margins and spacings enter the width only when it is next computed, so set them before
 * the row count or the item size.
 */
#include "room/ppt/flowwidget.h"

#include <QDebug>

#include "room/ppt/flowlayout.h"
#include "room/ppt/flowwidgetitem.h"
#include "ui_flowwidget.h"

FlowWidget::FlowWidget(QWidget* parent) : QWidget(parent), ui(new Ui::FlowWidget) {
    ui->setupUi(this);
    m_flowLayout = new FlowLayout(-1, -1, -1);
    ui->scrollAreaWidgetContents->setLayout(m_flowLayout);
}

FlowWidget::~FlowWidget() {
    // The cells go with the contents; their last announcements find nothing to update.
    for (FlowWidgetItem* item : m_items) disconnect(item, nullptr, this, nullptr);
    // Frees only the struct of pointers. The child widgets go later, in QWidget's destructor, when
    // m_items no longer exists.
    delete ui;
}

QWidget* FlowWidget::contents() const { return ui->scrollAreaWidgetContents; }

void FlowWidget::setRowCount(int count) {
    m_rowCount = count;
    updateWidth();
}

void FlowWidget::setItemSize(int width, int height) {
    m_itemSize = QSize(width, height);
    for (FlowWidgetItem* item : m_items) item->setFixedSize(m_itemSize);
    updateWidth();
}

void FlowWidget::setMargins(int left, int top, int right, int bottom) {
    m_flowLayout->setContentsMargins(left, top, right, bottom);
}

void FlowWidget::setSpacings(int h, int v) { m_flowLayout->setSpacings(h, v); }

void FlowWidget::updateWidth() { updateWidth(m_rowCount > 0 ? m_rowCount : m_items.size()); }

// The extra pixel is the one FlowLayout needs before it wraps: 3 cells of 80 with spacing 10 and
// no margins give 240 + 20 + 1 = 261.
void FlowWidget::updateWidth(int count) {
    if (count <= 0) return;
    const QMargins margins = m_flowLayout->contentsMargins();
    ui->scrollAreaWidgetContents->setFixedWidth(count * m_itemSize.width() +
                                                (count - 1) * m_flowLayout->horizontalSpacing() + margins.left() +
                                                margins.right() + 1);
}

void FlowWidget::addWidget(QWidget* widget, bool selectable) {
    if (!widget) return;
    auto* item = new FlowWidgetItem(ui->scrollAreaWidgetContents);
    item->addWidget(widget);
    item->setSelectable(selectable);
    item->setFixedSize(m_itemSize);
    m_items.append(item);
    qDebug() << "cells" << m_items;
    // Without a row count all cells share one row, so it grows with each new cell.
    if (m_rowCount < 1) updateWidth(m_items.size());
    m_flowLayout->addWidget(item);
    connect(item, &FlowWidgetItem::itemRemoved, this, &FlowWidget::onItemRemoved);
    connect(item, &FlowWidgetItem::widgetClicked, this, &FlowWidget::widgetClicked);
    connect(item, &FlowWidgetItem::selectedChanged, this, &FlowWidget::onSelectedChanged);
}

// Appends the new widget, then moves every widget from index on behind it. Inserting X at 1 into A
// B C gives A B C X, then A C X B, then A X B C. The loop walks a copy because m_items changes
// with each move; dropped cells are deleted later, so the copy's pointers stay valid. A negative
// index inserts at the front, one past the end appends.
void FlowWidget::insertWidget(int index, QWidget* widget, bool selectable) {
    if (!widget) return;
    const QList<FlowWidgetItem*> old = m_items;
    addWidget(widget, selectable);
    for (int i = qMax(index, 0); i < old.size(); ++i) {
        FlowWidgetItem* cell = old.at(i);
        qDebug() << "xx" << old;
        // Moving the widget out of its cell drops the cell.
        if (QWidget* moved = cell->itemWidget()) addWidget(moved, cell->isSelectable());
    }
}

void FlowWidget::removeWidget(QWidget* widget) { delete widget; }

void FlowWidget::removeAt(int index) {
    if (index < 0 || index >= m_items.size()) return;
    // The cell leaves m_items during this delete, so later indexes have moved down by one on
    // return.
    delete m_items.at(index)->itemWidget();
}

QWidget* FlowWidget::widgetAt(int index) const {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.at(index)->itemWidget();
}

QWidget* FlowWidget::selectedWidget() const { return m_selectedItem ? m_selectedItem->itemWidget() : nullptr; }

void FlowWidget::onItemRemoved() {
    auto* item = qobject_cast<FlowWidgetItem*>(sender());
    if (!item) return;
    m_items.removeAll(item);
    if (item == m_selectedItem) m_selectedItem = nullptr;
    // Not deleted directly, because the signal comes from inside the cell's own childEvent().
    item->deleteLater();
}

void FlowWidget::onSelectedChanged(bool selected) {
    if (!selected) return;
    auto* item = qobject_cast<FlowWidgetItem*>(sender());
    if (!item || item == m_selectedItem) return;
    // This calls back into the slot with false, which returns at the top; the new cell is recorded
    // afterwards.
    if (m_selectedItem) m_selectedItem->setSelected(false);
    m_selectedItem = item;
}
