#pragma once

#include <QDialog>

namespace Ui {
class CovertModeDialog;
}

// Asks how a presentation is converted: with its animations (slow to load) or as plain pages.
class CovertModeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CovertModeDialog(QWidget* parent = nullptr);
    ~CovertModeDialog() override;

    bool isAnimation() const;

private:
    Ui::CovertModeDialog* ui;
};
