#pragma once

#include <QDialog>

class Ui_ConfirmDialog;

// A compact modal yes/no strip with a text, an OK and a cancel button.
class ConfirmDialog : public QDialog {
    Q_OBJECT

public:
    // QDialog::Accepted (1) for OK, QDialog::Rejected (0) for cancel or any other close.
    static int showText(const QString& text, QWidget* parent = nullptr);

    explicit ConfirmDialog(QWidget* parent = nullptr);
    ~ConfirmDialog() override;

    void setText(const QString& text);

private:
    Ui_ConfirmDialog* ui;
};
