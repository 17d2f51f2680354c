#pragma once

#include <QDialog>
#include <QMap>

class COvSkinItemWidget;

// Offers the client's two colour skins (0 black, 1 white) and keeps the one picked. It reads and
// writes no option; nothing opens it yet.
class COvChangeSkinDlg : public QDialog {
    Q_OBJECT
public:
    explicit COvChangeSkinDlg(QWidget* parent = nullptr);

    int getSelectedId() const { return m_selectedId; }
    void setSelectedId(int id);
    COvSkinItemWidget* item(int id) const { return m_items.value(id); }

public slots:
    void onDealItemSelect(int id);
    void onDealConfirm();

private:
    QMap<int, COvSkinItemWidget*> m_items;
    int m_selectedId = 0;
};
