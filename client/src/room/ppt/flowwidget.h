#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class FlowLayout;
class FlowWidgetItem;

namespace Ui {
class FlowWidget;
}

// A scrollable grid of equal cells, `rowCount` to a row (all in one row at 0), each holding one
// widget; at most one selectable cell is selected. Deleting a widget drops its cell.
class FlowWidget : public QWidget {
    Q_OBJECT
public:
    explicit FlowWidget(QWidget* parent = nullptr);
    ~FlowWidget() override;

    void setRowCount(int count);
    void setItemSize(int width, int height);
    void setMargins(int left, int top, int right, int bottom);
    void setSpacings(int h, int v);

    void addWidget(QWidget* widget, bool selectable);
    void insertWidget(int index, QWidget* widget, bool selectable);
    void removeWidget(QWidget* widget);
    void removeAt(int index);

    QWidget* widgetAt(int index) const;
    QWidget* selectedWidget() const;
    int widgetCount() const { return m_items.size(); }
    // The contents that carry the cells (tests: its width).
    QWidget* contents() const;
    FlowLayout* flowLayout() const { return m_flowLayout; }
    FlowWidgetItem* cellAt(int index) const { return m_items.value(index); }

signals:
    void widgetClicked(QWidget* widget);

private slots:
    void onItemRemoved();
    void onSelectedChanged(bool selected);

private:
    // The contents' width for `count` cells in a row; nothing for 0 or less.
    void updateWidth(int count);
    void updateWidth();

    Ui::FlowWidget* ui;
    FlowLayout* m_flowLayout;
    QSize m_itemSize{80, 80};
    int m_rowCount = 0;
    QList<FlowWidgetItem*> m_items;
    FlowWidgetItem* m_selectedItem = nullptr;
};
