/*
 * Shows a short notice in a frame that hides after a timeout or when its close button is clicked.
 * The show functions set the text, place the frame and then hand the duration to startHideTimer.
 * Both ways of ending also trigger aboutToBeClose.
 */
#include "common/messagetip.h"

#include <QTimer>

#include "common/widgetresources.h"
#include "ui_messagetip.h"

MessageTip::MessageTip(QWidget* parent) : QFrame(parent), ui(new Ui_MessageTip), m_hideTimer(new QTimer(this)) {
    zvInitWidgetResources();
    ui->setupUi(this);
    m_hideTimer->setSingleShot(true);
    // Slots run in the order they were connected, so the tip is already hidden when aboutToBeClose
    // runs.
    connect(m_hideTimer, &QTimer::timeout, this, &MessageTip::timeout);
    connect(m_hideTimer, &QTimer::timeout, this, &MessageTip::aboutToBeClose);
    connect(ui->buttonClose, &QPushButton::clicked, this, &MessageTip::close);
    connect(ui->buttonClose, &QPushButton::clicked, this, &MessageTip::aboutToBeClose);
}

MessageTip::~MessageTip() { delete ui; }

void MessageTip::showTextCenterIn(QWidget* widget, const QString& text, int msecs) {
    if (!widget) return;
    ui->labelTip->setText(text);
    show();
    raise();
    // Placed after show(), because a first show can still adjust the size that the centring reads.
    moveToCenter(widget);
    startHideTimer(msecs);
}

void MessageTip::showTextCenterIn(const QRect& rect, const QString& text, int msecs) {
    ui->labelTip->setText(text);
    show();
    raise();
    // QRect::right() is left + width - 1, so a rect at 0 with width 100 has its centre at 49; a
    // tip 40 wide then starts at x = 29.
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    move(centre.x() - width() / 2, centre.y() - height() / 2);
    startHideTimer(msecs);
}

void MessageTip::showText(const QPoint& pos, const QString& text, int msecs) {
    ui->labelTip->setText(text);
    show();
    move(pos);
    startHideTimer(msecs);
}

void MessageTip::moveToCenter(QWidget* widget) {
    if (!widget) return;
    // The position is in the widget's own coordinates, with its top left corner as origin.
    move((widget->width() - 1) / 2 - width() / 2, (widget->height() - 1) / 2 - height() / 2);
}

void MessageTip::setTipText(const QString& text) {
    ui->labelTip->setText(text);
    const QMargins margins = ui->horizontalLayout_2->contentsMargins();
    // isHidden() is true only after an explicit hide, so the button's width counts even while the
    // tip itself is not yet shown.
    const int closeWidth = ui->buttonClose->isHidden() ? 0 : ui->buttonClose->width();
    const int textWidth = ui->labelTip->fontMetrics().horizontalAdvance(text);
    resize(margins.left() + textWidth + closeWidth + margins.right(), height());
}

QString MessageTip::tipText() const { return ui->labelTip->text(); }

void MessageTip::setTextAlignment(Qt::Alignment alignment) { ui->labelTip->setAlignment(alignment); }

void MessageTip::setCloseButtonVisible(bool visible) { ui->buttonClose->setVisible(visible); }

void MessageTip::startHideTimer(int msecs) {
    // A negative duration means the notice stays until closed. Starting a running timer restarts
    // it, so a new text gets its full time.
    if (msecs >= 0)
        m_hideTimer->start(msecs);
    else
        m_hideTimer->stop();  // an earlier notice's timer must not hide one that is to stay
}

void MessageTip::timeout() { hide(); }
