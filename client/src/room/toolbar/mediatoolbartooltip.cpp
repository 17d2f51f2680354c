/*
 * Shows a text in a label inside a translucent, frameless tool-tip window; the label itself holds
 * the text, so setter and getter keep no copy of it.
 */
#include "room/toolbar/mediatoolbartooltip.h"

#include "common/widgetresources.h"
#include "ui_mediatoolbartooltip.h"

MediaToolBarToolTip::MediaToolBarToolTip(QWidget* parent) : QWidget(parent), ui(new Ui_MediaToolBarToolTip) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

MediaToolBarToolTip::~MediaToolBarToolTip() { delete ui; }

void MediaToolBarToolTip::setToolTipContent(const QString& text) { ui->labelContent->setText(text); }

QString MediaToolBarToolTip::toolTipContent() const { return ui->labelContent->text(); }
