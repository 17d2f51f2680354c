/*
 * Sets up the form with one fixed picture; the resource call comes before setupUi() and the pixmap
 * load, and the destructor frees the form object.
 */
#include "roomlist/nohomeworkwidget.h"

#include <QPixmap>

#include "common/widgetresources.h"
#include "ui_nohomeworkwidget.h"

NoHomeworkWidget::NoHomeworkWidget(QWidget* parent) : QWidget(parent), ui(new Ui::NoHomeworkWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    ui->label->setPixmap(QPixmap(":/img/img/nojob.png"));
}

NoHomeworkWidget::~NoHomeworkWidget() { delete ui; }
