#pragma once

#include "widgets/basetitlebar.h"

namespace Ui {
class PopupWindowTitileBar;
}

// The dark title bar of the conversion-mode dialog: a title and a close button.
class PopupWindowTitileBar : public BaseTitleBar {
    Q_OBJECT
public:
    explicit PopupWindowTitileBar(QWidget* parent = nullptr);
    ~PopupWindowTitileBar() override;

private:
    Ui::PopupWindowTitileBar* ui;
};
