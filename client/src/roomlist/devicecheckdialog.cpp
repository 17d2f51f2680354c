#include "roomlist/devicecheckdialog.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/notbuiltnotice.h"
#include "ovgui.h"

DeviceCheckDialog::DeviceCheckDialog(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Device check"));
    QVBoxLayout* layout = addNotBuiltNotice(this, tr("The device check wizard"));
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName("closeButton");
    layout->addWidget(closeButton);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void DeviceCheckDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    // The controller deletes this window: let the close finish first.
    QMetaObject::invokeMethod(
        OvGui::instance(),
        [] {
            OvGui::instance()->closeDeviceCheck();
            OvGui::instance()->showMain();
        },
        Qt::QueuedConnection);
}
