#pragma once

#include "widgets/basetitlebar.h"

class Ui_MainRoomTitleBar;

// The main window's title bar: icon, welcome line with the user's name, the school's service line,
// the settings button and the window's minimise and close buttons.
class MainRoomTitleBar : public BaseTitleBar {
    Q_OBJECT

public:
    explicit MainRoomTitleBar(QWidget* parent = nullptr);
    ~MainRoomTitleBar() override;

signals:
    void sendJtcDeiveSelectWidget();

private slots:
    void on_pushButtonMenu_clicked();

private:
    Ui_MainRoomTitleBar* ui;
};
