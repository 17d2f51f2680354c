#pragma once

#include <QColor>
#include <QWidget>

// One square of the colour grid, filled whole with its colour.
class ZvColorItem : public QWidget {
    Q_OBJECT
public:
    explicit ZvColorItem(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
