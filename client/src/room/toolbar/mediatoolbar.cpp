/*
 * Reports presses of the column's buttons as ids and shows a label beside the hovered one. The
 * constructor numbers the buttons and wires them to onDealMediaBtnClicked by one of two paths:
 * toggled for a checkable button, the group's buttonClicked for the rest. The role then decides
 * which buttons stay and how tall the bar is. Hovering runs through eventFilter, which fills,
 * places and hides the one tip.
 */
#include "room/toolbar/mediatoolbar.h"

#include <QButtonGroup>
#include <QDebug>
#include <QEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>

#include "common/widgetresources.h"
#include "room/toolbar/mediatoolbartooltip.h"
#include "ui_mediatoolbar.h"
#include "wapper/apiwrapper.h"

MediaToolBar::MediaToolBar(QWidget* parent) : QWidget(parent), ui(new Ui_MediaToolBar) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(false);
    // A button's index here becomes its id, so the order must follow ENUM_MEDIA_HORIZONTALLY:
    // btnScrent at index 3 is BTN_SCREENSHOT.
    const QList<QAbstractButton*> buttons = {ui->btntool,     ui->btnVideo, ui->btnShare,  ui->btnScrent, ui->btnPPT,
                                             ui->btnTransfer, ui->btnLock,  ui->btnflower, ui->btnRecord};
    for (int id = 0; id < buttons.size(); ++id) {
        m_group->addButton(buttons[id], id);
        buttons[id]->setAccessibleName(hoverText(id));
        if (buttons[id]->isCheckable())
            connect(buttons[id], &QAbstractButton::toggled, this, [this, id] { emit onDealMediaBtnClicked(id); });
    }
    ui->btnClose->hide();
    ui->btnRecord->hide();
    connect(m_group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton* pressed) {
                // A click that changes a checkable button also emits toggled, so reporting it here
                // too would send its id twice.
                if (!pressed->isCheckable()) emit onDealMediaBtnClicked(m_group->id(pressed));
            });
    if (ApiWrapper::instance()->isLoginAsStudent()) {
        for (QWidget* hidden : {ui->btnVideo, ui->btnShare, ui->btnPPT, ui->btnLock, ui->btnflower, ui->btnRecord})
            hidden->hide();
        setFixedSize(kWidth, kStudentHeight);
    } else {
        setFixedSize(kWidth, kTeacherHeight);
    }
    m_tip = new MediaToolBarToolTip;
    for (QAbstractButton* button : buttons) button->installEventFilter(this);
}

MediaToolBar::~MediaToolBar() {
    // The tip is a window of its own: it goes with its bar.
    m_tip->deleteLater();
    delete ui;
}

QAbstractButton* MediaToolBar::button(ENUM_MEDIA_HORIZONTALLY id) const { return m_group->button(id); }

void MediaToolBar::setToolBtnEnable(ENUM_MEDIA_HORIZONTALLY id, bool enable, const QString& tip) {
    QAbstractButton* target = m_group->button(id);
    // The group gives null for an id it does not hold.
    if (!target) return;
    target->setEnabled(enable);
    target->setToolTip(tip);
}

void MediaToolBar::setChecked(ENUM_MEDIA_HORIZONTALLY id, bool checked) {
    QAbstractButton* target = m_group->button(id);
    if (!target) return;
    // Holds back toggled, which the constructor ties to onDealMediaBtnClicked, until the method
    // returns.
    const QSignalBlocker quiet(target);
    target->setChecked(checked);
}

QString MediaToolBar::hoverText(int id) {
    switch (id) {
        case BTN_TOOL:
            return tr("工具");
        case BTN_VIDEO:
            return tr("视频");
        case BTN_SHARE:
            return tr("共享");
        case BTN_SCREENSHOT:
            // The role is asked at each call, so the tip follows it, while the accessible name
            // keeps the text read in the constructor.
            return ApiWrapper::instance()->isLoginAsTeacher() ? tr("截屏") : tr("速记");
        case BTN_PPT:
            return tr("课件");
        case BTN_TRANSFER:
            return tr("传输");
        case BTN_LOCK:
            return tr("锁定");
        case BTN_FLOWER:
            return tr("送花");
        case BTN_RECORD:
            return tr("录制");
        default:
            return QString();
    }
}

// Takes Enter and Leave of the numbered buttons and returns true, so the button itself does not
// get them; other events go to the base class.
bool MediaToolBar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    const int id = button ? m_group->id(button) : -1;
    if (id < 0 || (event->type() != QEvent::Enter && event->type() != QEvent::Leave)) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Leave) {
        qDebug() << QString(44, '+');
        m_tip->hide();
        return true;
    }
    qDebug() << QString(43, '*');
    // The position within the button column, read as one of the bar: the tip lands 11 px below the
    // button's top, its right edge on the bar's left edge.
    const QPoint at = mapToGlobal(button->pos());
    // With the button's corner at (1000, 300) and a tip of 60 by 30 pixels, the tip goes to (940,
    // 330).
    m_tip->move(at.x() - m_tip->width(), at.y() + m_tip->height());
    m_tip->setToolTipContent(hoverText(id));
    m_tip->show();
    return true;
}

// Lets the style draw the bar's background and border, which a plain QWidget subclass leaves out.
void MediaToolBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
