#pragma once

#include <QList>
#include <QWidget>

class FlowLayout;

namespace Ui {
class ListWidget;
}

// A scrollable list of widgets on a flow layout, in the list's order.
class ListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget* parent = nullptr);
    ~ListWidget() override;

    void addWidget(QWidget* widget);
    void removeWidget(QWidget* widget);
    void insertWidget(int index, QWidget* widget);
    int indexOf(QWidget* widget) const { return m_widgets.indexOf(widget); }
    int count() const { return m_widgets.size(); }
    FlowLayout* flowLayout() const { return m_flowLayout; }

private:
    Ui::ListWidget* ui;
    QList<QWidget*> m_widgets;
    FlowLayout* m_flowLayout;
};
