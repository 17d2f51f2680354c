/*
 * Shows processor and memory load from a timer and network rates from the media bridge. Each tick
 * samples both loads and sets text and colour; the rates arrive by signal and are written as they
 * come. Entering or leaving with the mouse swaps the widget's style sheet and recolours the
 * percentages, with m_hovered as the state colourRule reads.
 */
#include "room/sysinfowidget.h"

#include <QLabel>
#include <QTimer>
#include <cmath>

#include "common/sysinfo.h"
#include "common/widgetresources.h"
#include "ui_sysinfowidget.h"
#include "wapper/zvmediawrapper.h"

namespace {

const QString kPlainSheet = QStringLiteral("QLabel{color: #999999;font: 12px \"微软雅黑\";}");
const QString kHoveredSheet = QStringLiteral(
    "QLabel{color: #ffffff;font: 12px \"微软雅黑\";}#labelDownload,#labelCpu,#labelMem,#labelUpload{color: #ffffff;}"
    "QWidget#widget{background-color: rgba(46, 47, 48,0.6);border: 1px solid #000000;border-radius: 2px;}");

// Halves go up, so 79.5 becomes 80 and already counts as red, while 79.4 becomes 79.
int roundedPercent(double value) { return int(std::floor(value + 0.5)); }

// A new style sheet re-polishes the label even when it is the same text: set only on a change.
void setRule(QLabel* label, const QString& rule) {
    if (label->styleSheet() != rule) label->setStyleSheet(rule);
}

}  // namespace

SysInfoWidget::SysInfoWidget(QWidget* parent) : SysInfoWidget(parent, Timings{}) {}

SysInfoWidget::SysInfoWidget(QWidget* parent, const Timings& timings, SysInfo* sampler)
    : QWidget(parent),
      ui(new Ui_SysInfoWidget),
      m_sampler(sampler ? *sampler : SysInfo::instance()),
      m_timer(new QTimer(this)) {
    zvInitWidgetResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The sampler is initialised before the timer starts, so it is ready for the first tick, which
    // comes one full period later.
    m_sampler.init();
    m_timer->setInterval(timings.samplePeriodMs);
    connect(m_timer, &QTimer::timeout, this, &SysInfoWidget::onTick);
    m_timer->start();
    // Queued, so the labels are touched from this widget's own thread whichever thread emits the
    // signal.
    connect(ZvMediaWrapper::instance(), &ZvMediaWrapper::bandWidthChanged, this, &SysInfoWidget::onBandWidthChanged,
            Qt::QueuedConnection);
}

SysInfoWidget::~SysInfoWidget() { delete ui; }

int SysInfoWidget::cpuPercent() { return roundedPercent(m_sampler.cpuLoadAverage()); }

int SysInfoWidget::memPercent() { return roundedPercent(m_sampler.memoryUsed()); }

// Red wins over hovering: from 80 the colour is the same with or without the mouse, and below it
// the label is white when hovered and grey otherwise.
QString SysInfoWidget::colourRule(int percent) const {
    if (percent >= kRedFromPercent) return "color:red";
    return m_hovered ? "color:#ffffff" : "color:#999999";
}

void SysInfoWidget::onTick() {
    // Each figure is sampled once per tick, so the text and its colour agree.
    const int cpu = cpuPercent();
    const int mem = memPercent();
    ui->labelCpu->setText(QString("%1%").arg(cpu));
    setRule(ui->labelCpu, colourRule(cpu));
    ui->labelMem->setText(QString("%1%").arg(mem));
    setRule(ui->labelMem, colourRule(mem));
}

void SysInfoWidget::setPercentageColor() {
    setRule(ui->labelCpu, colourRule(cpuPercent()));
    setRule(ui->labelMem, colourRule(memPercent()));
}

void SysInfoWidget::onBandWidthChanged(long send, long recv) {
    // The object names run against their captions: labelDownload stands in the "上传：" row.
    ui->labelDownload->setText(QString("%1KB/S").arg(send));
    ui->labelUpload->setText(QString("%1KB/S").arg(recv));
}

void SysInfoWidget::enterEvent(QEvent* event) {
    // Set before setPercentageColor, which picks the colours by it.
    m_hovered = true;
    setStyleSheet(kHoveredSheet);
    // Needed beside the new sheet: the two percentage labels carry a style sheet of their own,
    // which takes precedence over the parent's, so the hovered sheet alone would not recolour
    // them.
    setPercentageColor();
    QWidget::enterEvent(event);
}

void SysInfoWidget::leaveEvent(QEvent* event) {
    m_hovered = false;
    setStyleSheet(kPlainSheet);
    setPercentageColor();
    QWidget::leaveEvent(event);
}
