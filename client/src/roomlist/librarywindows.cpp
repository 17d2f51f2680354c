#include "roomlist/librarywindows.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "common/fwframelesshelper.h"
#include "common/maskwidget.h"
#include "mainroomwidget.h"
#include "ovgui.h"

namespace LibraryWindows {

void makeFrameless(QWidget* window) {
    auto* frameless = new FwFramelessHelper(window);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(window);
}

void runModal(QDialog* dialog) {
    QWidget* mainWindow = OvGui::instance()->mainRoomWidget();
    MaskWidget::maskCreate(mainWindow);
    OvGui::moveWidgetToCenter(dialog, mainWindow);
    dialog->raise();
    dialog->exec();
    MaskWidget::maskRemove();
}

QWidget* titleStrip(QWidget* window, const QString& title, QPushButton** closeButton, bool picture) {
    auto* strip = new QWidget(window);
    strip->setObjectName("widgetTitle");
    strip->setFixedSize(600, 40);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(
        picture ? "#widgetTitle { background-color: black; background-image: url(:/image/img_update.png); }"
                : "#widgetTitle { background-color: rgb(0, 0, 0); }");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 10, 0);
    row->addStretch();
    auto* label = new QLabel(title, strip);
    label->setObjectName("labelTitle");
    label->setMinimumSize(60, 20);
    label->setStyleSheet("color: white; font: 14px \"微软雅黑\";");
    row->addWidget(label);
    row->addStretch();
    auto* close = new QPushButton(strip);
    close->setObjectName("pushButtonClose");
    close->setFixedSize(21, 21);
    close->setStyleSheet(
        "QPushButton { border-image: url(:/image/btn_30.png) 0 42 0 0; }"
        "QPushButton:hover { border-image: url(:/image/btn_30.png) 0 21 0 21; }"
        "QPushButton:pressed { border-image: url(:/image/btn_30.png) 0 0 0 42; }");
    row->addWidget(close);
    if (closeButton) *closeButton = close;
    return strip;
}

QToolButton* bigButton(QWidget* parent, const char* objectName, const QString& text, bool confirming) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setFixedSize(270, 50);
    const QString picture =
        confirming ? ":/setting/setting/setting-btn-big-green.png" : ":/setting/setting/setting-btn-big-gray.png";
    const QString colour = confirming ? "white" : "#333333";
    button->setStyleSheet(QString("QToolButton { color: %2; border-image: url(%1) 0 540 0 0; }"
                                  "QToolButton:hover { border-image: url(%1) 0 270 0 270; }"
                                  "QToolButton:pressed { border-image: url(%1) 0 0 0 540; }")
                              .arg(picture, colour));
    return button;
}

QLabel* fieldLabel(QWidget* parent, const char* name, const char* text, int height) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(name);
    label->setFixedSize(80, height);
    return label;
}

QComboBox* combo(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setFixedSize(110, 40);
    box->setMaxVisibleItems(4);
    return box;
}

}  // namespace LibraryWindows
