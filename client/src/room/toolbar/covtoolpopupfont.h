#pragma once

#include <QMap>
#include <QWidget>

class QListWidgetItem;
class Ui_COvToolPopupFont;

// The popup's font-size list: four rows, pixel sizes 14, 24, 30 and 36.
class COvToolPopupFont : public QWidget {
    Q_OBJECT
public:
    explicit COvToolPopupFont(QWidget* parent = nullptr);
    ~COvToolPopupFont() override;

    // Selects the row of `size`; a size without a row changes nothing.
    void setFontWidth(int size);
    // The selected row's pixel size, 14 when no row is selected.
    int getFontWidth() const;

signals:
    void clicked();

public slots:
    void onItemClicked(QListWidgetItem* item);

private:
    void creatItem();

    Ui_COvToolPopupFont* ui;
    QMap<int, QListWidgetItem*> m_items;
};
