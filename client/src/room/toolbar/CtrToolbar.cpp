/*
 * Groups four toolbar buttons under ids and shows a shared tip above whichever one the mouse
 * enters. The toolbar filters the buttons' events: entering positions, fills and shows the tip,
 * leaving hides it. The same hoverText serves as tip and accessible name.
 */
#include "room/toolbar/CtrToolbar.h"

#include <QButtonGroup>
#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>

#include "common/widgetresources.h"
#include "room/toolbar/ctrtoolbartooltip.h"
#include "ui_CtrToolbar.h"

CtrToolbar::CtrToolbar(QWidget* parent) : QWidget(parent), ui(new Ui_CtrToolbar) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    m_group = new QButtonGroup(this);
    m_group->addButton(ui->btnPPT, BTN_PPT);
    m_group->addButton(ui->btnWrite, BTN_WRITE);
    m_group->addButton(ui->btnChat, BTN_CHAT);
    m_group->addButton(ui->btnMedia, BTN_MEDIA);
    connect(m_group, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &CtrToolbar::onDealBtnClicked);
    for (QAbstractButton* button : m_group->buttons()) {
        button->installEventFilter(this);
        button->setAccessibleName(hoverText(m_group->id(button)));
    }
    // Created without a parent, so it is a window of its own that can lie outside the toolbar; the
    // destructor has to dispose of it.
    m_tip = new CtrToolbarToolTip;
}

CtrToolbar::~CtrToolbar() {
    m_tip->deleteLater();
    delete ui;
}

QAbstractButton* CtrToolbar::button(ENUM_TOOLBAR_CTL id) const { return m_group->button(id); }

QString CtrToolbar::hoverText(int id) {
    switch (id) {
        case BTN_PPT:
            return tr("讲台");
        case BTN_WRITE:
            return tr("课桌");
        case BTN_CHAT:
            return tr("互动");
        case BTN_MEDIA:
            return tr("多媒体");
        default:
            return QString();
    }
}

bool CtrToolbar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // QButtonGroup gives -1 for a button it does not hold, so foreign objects and other events go
    // on to the base class.
    const int id = button ? m_group->id(button) : -1;
    if (id < 0 || (event->type() != QEvent::Enter && event->type() != QEvent::Leave)) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Leave) {
        if (id != BTN_PPT) qDebug() << QString(44, '+');
        m_tip->hide();
        // Returning true ends the event here; the button's own enter and leave handlers do not
        // run.
        return true;
    }
    if (id != BTN_PPT) qDebug() << QString(43, '*');
    // The row's left-top: the layout has no margins, so btnPPT starts it.
    const QPoint rowTopLeft = ui->btnPPT->mapToGlobal(ui->btnPPT->pos());
    // The id serves as the column number, so ids must count from 0 in layout order and the buttons
    // must share one width. With buttons 60 wide, a tip 40 wide and id 2, the tip starts 2 * 60 +
    // (60 - 40) / 2 = 130 pixels right of the row's start.
    m_tip->move(rowTopLeft.x() + id * ui->btnPPT->width() + (button->width() - m_tip->width()) / 2,
                rowTopLeft.y() - kTipRise);
    m_tip->setToolTipContent(hoverText(id));
    m_tip->show();
    if (id == BTN_MEDIA) emit sig_mouseHoverMeida();
    return true;
}

void CtrToolbar::paintEvent(QPaintEvent*) {
    // A plain QWidget subclass does not draw its style sheet background by itself; this primitive
    // does it.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
