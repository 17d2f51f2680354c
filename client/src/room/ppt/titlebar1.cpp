/*
 * Wraps a form with one title label that setText() fills, and has the style paint the widget so
 * that its style-sheet background shows.
 */
#include "room/ppt/titlebar1.h"

#include <QPainter>
#include <QStyleOption>

#include "ui_titlebar1.h"

TitleBar1::TitleBar1(QWidget* parent) : QWidget(parent), ui(new Ui::TitleBar1) { ui->setupUi(this); }

TitleBar1::~TitleBar1() { delete ui; }

void TitleBar1::setText(const QString& text) { ui->labelTitle->setText(text); }

void TitleBar1::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
