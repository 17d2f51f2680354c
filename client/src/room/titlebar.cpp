#include "room/titlebar.h"

#include <QButtonGroup>
#include <QPainter>
#include <QStyleOption>

#include "common/elidedlabeltext.h"
#include "common/widgetresources.h"
#include "room/classroomtimer.h"
#include "ui_titlebar.h"
#include "wapper/apiwrapper.h"

TitleBar::TitleBar(QWidget* parent, ClassRoomTimer* clock) : QWidget(parent), ui(new Ui_TitleBar) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_locked = false;
    m_fullScreen = true;
    m_group = new QButtonGroup(this);
    m_group->addButton(ui->ButtonClose, Close);
    m_group->addButton(ui->ButtonMin, Min);
    m_group->addButton(ui->ButtonQuestion, Question);
    m_group->addButton(ui->ButtonFull, Full);
    m_group->addButton(ui->ButtonExitFull, ExitFull);
    ui->ButtonExitFull->hide();
    // Icon buttons: a screen reader names each by its tip.
    for (QAbstractButton* button : m_group->buttons()) button->setAccessibleName(button->toolTip());
    connect(m_group, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &TitleBar::onButtonClicked);
    if (!clock) clock = ClassRoomTimer::instance();
    connect(clock, &ClassRoomTimer::timerChanged, this,
            [this, clock] { ui->labelTime->setText(clock->getTimeString()); });
    setCourseName(QString());
}

void TitleBar::setCourseName(const QString& course) {
    showCourseName(ApiWrapper::instance()->loginName() + ", " + course);
}

// The name and lesson take the width their text needs, up to a limit; a longer text is cut with "…"
// and shown whole in the tool tip. The strip around them grows with it.
void TitleBar::showCourseName(const QString& text) {
    QLabel* name = ui->labelCourseName;
    name->ensurePolished();
    const int wanted = name->fontMetrics().horizontalAdvance(text) + 2 * name->margin() + 4;
    name->setFixedWidth(qMin(wanted, kMaxCourseNameWidth));
    ElidedLabelText::setText(name, text);
    ui->widget->setMaximumWidth(QWIDGETSIZE_MAX);
    ui->widget->setMinimumWidth(qMax(ui->widget->minimumWidth(), ui->widget->sizeHint().width()));
}

TitleBar::~TitleBar() { delete ui; }

void TitleBar::onButtonClicked(int id) {
    if (!buttonFilter(window(), id)) emit onGroupClicked(id);
}

bool TitleBar::buttonFilter(QWidget*, int id) {
    if (!m_locked || (id != Min && id != ExitFull)) return false;
    emit tipRequested(tr("Screen locked, button disable."), kLockedTipMs);
    return true;
}

// While locked, the buttons that are refused say so to a screen reader, for as long as the lock lasts
// (the tip a click shows is gone after 3 s).
void TitleBar::setLock(bool locked) {
    m_locked = locked;
    const QString refused = locked ? tr("Screen locked, button disable.") : QString();
    for (int id : {Min, ExitFull}) button(id)->setAccessibleDescription(refused);
}

void TitleBar::setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }

QAbstractButton* TitleBar::button(int id) const { return m_group->button(id); }

void TitleBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
