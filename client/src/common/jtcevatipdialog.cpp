/*
 * Asks whether to evaluate now or later and reports the answer as the dialog's result.
 */
#include "common/jtcevatipdialog.h"

#include "common/fixeddialogframe.h"
#include "common/widgetresources.h"
#include "ui_jtcevatipdialog.h"

JtcEvaTipDialog::JtcEvaTipDialog(QWidget* parent) : QDialog(parent), ui(new Ui_JtcEvaTipDialog) {
    zvInitWidgetResources();
    ui->setupUi(this);
    makeFixedFramelessDialog(this);
}

JtcEvaTipDialog::~JtcEvaTipDialog() { delete ui; }

void JtcEvaTipDialog::setTeacher(bool teacher) {
    // Does not bring the form's own texts back after an earlier call with false.
    if (teacher) return;
    ui->title->setText(tr("Curriculum evaluation"));
    ui->label->setText(
        tr("Respect of customer, you have to apply for the class, whether to immediately evaluate the course?"));
    ui->nowButton->setText(tr("Immediate evaluation"));
    ui->afterButton->setText(tr("Later evaluation"));
}

// setupUi() connects this slot by name, so renaming it or the button breaks the link without a
// compile error.
void JtcEvaTipDialog::on_nowButton_clicked() { accept(); }

void JtcEvaTipDialog::on_afterButton_clicked() { reject(); }
