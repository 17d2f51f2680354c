/*
 * Counts down on a repeating timer and reports the end by signal. start() resets the count, so the
 * same window can run again, and each tick goes through onTimeout(), which stops the timer at
 * zero.
 */
#include "screentimeout.h"

#include <QTimer>

#include "common/widgetresources.h"
#include "ui_screentimeout.h"

namespace {

// Frameless tool window that stays on top.
constexpr Qt::WindowFlags kCountdownWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

}  // namespace

ScreenTimeout::ScreenTimeout(QWidget* parent, Timings timings)
    : QWidget(parent), ui(new Ui::ScreenTimeout), m_timer(new QTimer(this)) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(kCountdownWindowFlags);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(timings.tickMs);
    connect(m_timer, &QTimer::timeout, this, &ScreenTimeout::onTimeout);
}

ScreenTimeout::~ScreenTimeout() { delete ui; }

void ScreenTimeout::start() {
    m_count = kCount;
    ui->labelTime->setText(QString::number(m_count));
    m_timer->start();
    show();
}

QString ScreenTimeout::timeText() const { return ui->labelTime->text(); }

void ScreenTimeout::onTimeout() {
    if (m_count <= 0) return;  // a tick already queued when the count ran out
    --m_count;
    ui->labelTime->setText(QString::number(m_count));
    if (m_count > 0) return;
    m_timer->stop();
    hide();
    // Emitted last, so a slot that calls start() again is not undone by the stop and hide above.
    emit timeout();
}
