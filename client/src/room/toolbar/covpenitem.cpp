/*
 * Owns the form of one pen-width row; setItemInfo writes the number and fixes the bar's height.
 */
#include "room/toolbar/covpenitem.h"

#include "ui_covpenitem.h"

COvPenItem::COvPenItem(QWidget* parent) : QWidget(parent), ui(new Ui_COvPenItem) { ui->setupUi(this); }

COvPenItem::~COvPenItem() { delete ui; }

void COvPenItem::setItemInfo(int num, int height) {
    ui->labNum->setText(QString::number(num));
    ui->labLine->setFixedHeight(height);
}
