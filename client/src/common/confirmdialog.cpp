#include "common/confirmdialog.h"

#include "common/fwframelesshelper.h"
#include "common/widgetresources.h"
#include "ui_confirmdialog.h"

int ConfirmDialog::showText(const QString& text, QWidget* parent) {
    ConfirmDialog dialog(parent);
    dialog.setText(text);
    return dialog.exec();
}

ConfirmDialog::ConfirmDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ConfirmDialog) {
    zvInitWidgetResources();
    ui->setupUi(this);
    // Keep the dialog window type: with a parent, a plain widget type would make the strip a child
    // drawn inside the parent instead of a modal window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* frameless = new FwFramelessHelper(this);
    frameless->activateOn(this);
    frameless->setWidgetMovable(false);

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Icon-only buttons (a tick, a cross): named for a screen reader.
    ui->buttonOK->setAccessibleName(tr("确定"));
    ui->buttonClose->setAccessibleName(tr("取消"));
    connect(ui->buttonOK, &QPushButton::clicked, this, &ConfirmDialog::accept);
    connect(ui->buttonClose, &QPushButton::clicked, this, &ConfirmDialog::reject);
}

ConfirmDialog::~ConfirmDialog() { delete ui; }

void ConfirmDialog::setText(const QString& text) { ui->labelTip->setText(text); }
