/*
 * Builds the widget from its generated form; the play widget it hands out is the form's
 * scroll-area contents and goes when this widget does.
 */
#include "room/ppt/imagedocumentwidget.h"

#include "room/ppt/documentviewplaywidget.h"
#include "ui_imagedocumentwidget.h"

ImageDocumentWidget::ImageDocumentWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ImageDocumentWidget) {
    ui->setupUi(this);
}

ImageDocumentWidget::~ImageDocumentWidget() { delete ui; }

DocumentViewPlayWidget* ImageDocumentWidget::playWidget() const { return ui->scrollAreaWidgetContents; }
