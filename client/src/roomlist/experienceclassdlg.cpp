#include "roomlist/experienceclassdlg.h"

#include <QTimer>

#include "common/fwframelesshelper.h"
#include "ui_experienceclassdlg.h"

ExperienceClassDlg::ExperienceClassDlg(QWidget* parent) : ExperienceClassDlg(Timings(), parent) {}

ExperienceClassDlg::ExperienceClassDlg(const Timings& timings, QWidget* parent)
    : QDialog(parent), ui(new Ui::ExperienceClassDlg), m_timings(timings), m_timer(new QTimer(this)) {
    ui->setupUi(this);
    // The user's name shows as typed.
    ui->labelName->setTextFormat(Qt::PlainText);
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(false);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);
    setWindowTitle(tr("体验课提示"));

    // The seconds shown are whole seconds, not the coarse timer's up to 5 % early ones.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_timings.tickMs);
    connect(m_timer, &QTimer::timeout, this, &ExperienceClassDlg::onTimeout);
}

ExperienceClassDlg::~ExperienceClassDlg() { delete ui; }

void ExperienceClassDlg::setName(QString name) { ui->labelName->setText(name + QStringLiteral("：")); }

void ExperienceClassDlg::start() {
    m_secondsLeft = m_timings.countdownSeconds;
    ui->labelTime->setText(QString::number(m_secondsLeft));
    m_timer->start();
    show();
}

void ExperienceClassDlg::onTimeout() {
    --m_secondsLeft;
    if (m_secondsLeft > 0) {
        ui->labelTime->setText(QString::number(m_secondsLeft));
        return;
    }
    // The dialog hides in the tick that reaches 0, so 0 is never shown.
    m_timer->stop();
    hide();
    emit timeout();
}
