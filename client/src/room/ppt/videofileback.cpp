/*
 * Builds a fixed-size panel filled by one grey child widget, without a form.
 */
#include "room/ppt/videofileback.h"

#include <QVBoxLayout>

VideoFileBack::VideoFileBack(QWidget* parent) : QWidget(parent) {
    setObjectName("VideoFileBack");
    setWindowTitle("Form");
    setFixedSize(140, 140);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new QWidget(this);
    background->setObjectName("widgetBg");
    background->setAttribute(Qt::WA_StyledBackground);
    // The selector names the child, so widgets placed inside it do not inherit the grey.
    background->setStyleSheet("#widgetBg { background-color: rgb(241, 241, 241); }");
    layout->addWidget(background);
}
