/*
 * Sets up the title bar from its generated form and registers the form's close button and title
 * label with BaseTitleBar.
 */
#include "room/ppt/popupwindowtitilebar.h"

#include "ui_popupwindowtitilebar.h"

PopupWindowTitileBar::PopupWindowTitileBar(QWidget* parent) : BaseTitleBar(parent), ui(new Ui::PopupWindowTitileBar) {
    ui->setupUi(this);
    addButton(ui->btnSysClose, CloseButton);
    addTitleLabel(ui->labelSysTitle);
}

PopupWindowTitileBar::~PopupWindowTitileBar() { delete ui; }
