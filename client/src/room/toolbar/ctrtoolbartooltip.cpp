/*
 * Shows one text in a frameless window; its owner has to fill, place, show and hide it, as nothing
 * here does.
 */
#include "room/toolbar/ctrtoolbartooltip.h"

#include "common/widgetresources.h"
#include "ui_ctrtoolbartooltip.h"

CtrToolbarToolTip::CtrToolbarToolTip(QWidget* parent) : QWidget(parent), ui(new Ui_CtrToolbarToolTip) {
    zvInitWidgetResources();
    ui->setupUi(this);
    // Qt::ToolTip makes this a window of its own even when it has a parent.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

CtrToolbarToolTip::~CtrToolbarToolTip() { delete ui; }

void CtrToolbarToolTip::setToolTipContent(const QString& text) { ui->toolTipLabel->setText(text); }

QString CtrToolbarToolTip::toolTipContent() const { return ui->toolTipLabel->text(); }

void CtrToolbarToolTip::enterEvent(QEvent* event) { QWidget::enterEvent(event); }
