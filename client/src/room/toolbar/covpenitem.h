#pragma once

#include <QWidget>

class Ui_COvPenItem;

// The picture of one pen-width row: the width as a number beside a bar that thick.
class COvPenItem : public QWidget {
    Q_OBJECT
public:
    explicit COvPenItem(QWidget* parent = nullptr);
    ~COvPenItem() override;

    void setItemInfo(int num, int height);

private:
    Ui_COvPenItem* ui;
};
