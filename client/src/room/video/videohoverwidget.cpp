/*
 * Wraps a generated form, giving access to its label text and turning clicks on its button into
 * pause requests.
 */
#include "room/video/videohoverwidget.h"

#include <QPainter>
#include <QStyleOption>

#include "ui_videohoverwidget.h"

VideoHoverWidget::VideoHoverWidget(QWidget* parent) : QWidget(parent), ui(new Ui::VideoHoverWidget) {
    ui->setupUi(this);
    // The request carries the button's checked state, which is false on each click unless the form
    // makes the button checkable.
    connect(ui->pushButton, &QPushButton::clicked, this, &VideoHoverWidget::pauseRequest);
}

VideoHoverWidget::~VideoHoverWidget() { delete ui; }

void VideoHoverWidget::setText(const QString& text) { ui->label->setText(text); }

QString VideoHoverWidget::text() const { return ui->label->text(); }

// Draws the style sheet's background, which a plain QWidget subclass would not.
void VideoHoverWidget::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
