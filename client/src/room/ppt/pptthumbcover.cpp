/*
 * Wraps a form whose label holds the caller's text; text() reads it back from the label, the only
 * copy kept here. The paint handler has the style draw the widget, so its style sheet takes
 * effect.
 */
#include "room/ppt/pptthumbcover.h"

#include <QPainter>
#include <QStyleOption>

#include "ui_pptthumbcover.h"

PptThumbCover::PptThumbCover(QWidget* parent) : QWidget(parent), ui(new Ui::PptThumbCover) { ui->setupUi(this); }

PptThumbCover::~PptThumbCover() { delete ui; }

void PptThumbCover::setText(const QString& text) { ui->label->setText(text); }

QString PptThumbCover::text() const { return ui->label->text(); }

void PptThumbCover::paintEvent(QPaintEvent*) {
    // A plain widget draws no style-sheet background or border of its own.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
