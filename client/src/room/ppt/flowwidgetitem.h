#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// One cell of a FlowWidget holding one widget; a selectable cell becomes selected on a press (style
// sheets match FlowWidgetItem[selected="true"]). It announces itemRemoved() when its widget goes.
class FlowWidgetItem : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY selectedChanged)
public:
    explicit FlowWidgetItem(QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    QWidget* itemWidget() const { return m_itemWidget; }
    // Only a selectable cell changes; a change is announced.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }

signals:
    void itemRemoved();
    void widgetClicked(QWidget* widget);
    void selectedChanged(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    QVBoxLayout* m_cellLayout;
    QWidget* m_itemWidget = nullptr;
    bool m_selected = false;
    bool m_selectable = false;
};
