/*
 * Shows a running clock and turns button clicks into startPreview() and quitCapture(). The time is
 * a count of timer ticks in m_seconds, which startCapture() and stopCapture() reset and
 * onTimeout() advances and displays. It matches real seconds only while the timer period is 1000
 * ms.
 */
#include "screenbar.h"

#include <QTimer>

#include "common/widgetresources.h"
#include "ui_screenbar.h"

namespace {

constexpr Qt::WindowFlags kShareBarWindowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
const QString kShareBarZeroTime = QStringLiteral("00:00:00");

QString shareBarTwoDigits(int value) { return QString("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

ScreenBar::ScreenBar(QWidget* parent, Timings timings)
    : QWidget(parent), ui(new Ui::ScreenBar), m_clock(new QTimer(this)) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(kShareBarWindowFlags);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->pushButtonPreview->hide();
    // A picture-only button: a name for screen readers, in the words of the share's tool strip.
    ui->pushButtonClose->setAccessibleName(tr("退出分享"));
    connect(ui->pushButtonPreview, &QPushButton::clicked, this, &ScreenBar::startPreview);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, [this] { emit quitCapture(); });
    m_clock->setInterval(timings.clockMs);
    connect(m_clock, &QTimer::timeout, this, &ScreenBar::onTimeout);
}

ScreenBar::~ScreenBar() { delete ui; }

void ScreenBar::startCapture() {
    ui->labelTime->setText(kShareBarZeroTime);
    // Stopped and zeroed first, so a call during a running share begins a full new period from
    // zero.
    m_clock->stop();
    m_seconds = 0;
    m_clock->start();
}

void ScreenBar::stopCapture() {
    ui->labelTime->setText(kShareBarZeroTime);
    m_clock->stop();
    m_seconds = 0;
}

QString ScreenBar::timeText() const { return ui->labelTime->text(); }

bool ScreenBar::previewChecked() const { return ui->pushButtonPreview->isChecked(); }

bool ScreenBar::clockRunning() const { return m_clock->isActive(); }

// For example, 3661 seconds give 1 hour, 1 minute and 1 second, shown as "01:01:01"; 360000 give
// "100:00:00".
QString ScreenBar::elapsedText(int seconds) {
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const QString hourText = hours < 10 ? shareBarTwoDigits(hours) : QString::number(hours);
    return hourText + ":" + shareBarTwoDigits(minutes) + ":" + shareBarTwoDigits(seconds % 60);
}

// setChecked() does not emit clicked(), so following the preview's state here does not send
// startPreview() back.
void ScreenBar::setPreviewStatus(bool isPreview) { ui->pushButtonPreview->setChecked(isPreview); }

void ScreenBar::onTimeout() {
    ++m_seconds;
    ui->labelTime->setText(elapsedText(m_seconds));
}
