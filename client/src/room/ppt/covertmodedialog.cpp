/*
 * Shows the conversion question as a frameless modal choice. The two buttons end it through
 * accept() or reject(), and the caller reads the chosen mode afterwards.
 */
#include "room/ppt/covertmodedialog.h"

#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "ui_covertmodedialog.h"

CovertModeDialog::CovertModeDialog(QWidget* parent) : QDialog(parent), ui(new Ui::CovertModeDialog) {
    zvInitWidgetResources();
    ui->setupUi(this);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    // The application style sheet styles dialog buttons by these names.
    ui->pushButtonClose->setObjectName("CancelButton");
    ui->pushButtonOk->setObjectName("ConfirmButton");
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

CovertModeDialog::~CovertModeDialog() { delete ui; }

// Still valid after exec() returns, since the widgets live until the destructor. It means a choice
// only when the dialog was accepted.
bool CovertModeDialog::isAnimation() const { return ui->pushButtonAnimation->isChecked(); }
