#include "widgets/mainroomtitlebar.h"

#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "ui_mainroomtitlebar.h"
#include "wapper/apiwrapper.h"

MainRoomTitleBar::MainRoomTitleBar(QWidget* parent) : BaseTitleBar(parent), ui(new Ui_MainRoomTitleBar) {
    zvInitWidgetResources();
    ui->setupUi(this);

    addButton(ui->pushButtonClose, CloseButton);
    addButton(ui->pushButtonMinimize, MinimizeButton);
    ui->pushButtonMenu->setText(QStringLiteral("设置"));
    addIconLabel(ui->labelIcon);

    // Set once: the title bar lives as long as the log-in that named the user.
    ui->labelTitle->setText(tr("Welcome,") + ApiWrapper::instance()->loginName());
    // The service number differs per school, so it comes from the settings.
    ui->labelPhone->setText(QStringLiteral("24小时客服：") + ServerConfig().servicePhone());
}

MainRoomTitleBar::~MainRoomTitleBar() { delete ui; }

void MainRoomTitleBar::on_pushButtonMenu_clicked() { emit sendJtcDeiveSelectWidget(); }
