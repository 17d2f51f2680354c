#pragma once

#include <QMap>
#include <QWidget>

class QListWidgetItem;
class Ui_COvToolPopupPen;

// The popup's pen-width list: four rows, widths 1 to 4 pixels.
class COvToolPopupPen : public QWidget {
    Q_OBJECT
public:
    explicit COvToolPopupPen(QWidget* parent = nullptr);
    ~COvToolPopupPen() override;

    // Selects the row of `width`; a width without a row changes nothing.
    void setPenWidth(int width);
    // The selected row's width, 1 when no row is selected.
    int getPenWidth() const;

signals:
    void clicked();

public slots:
    void onItemClicked(QListWidgetItem* item);

private:
    void creatItem();

    Ui_COvToolPopupPen* ui;
    QMap<int, QListWidgetItem*> m_items;
};
