#pragma once

#include <QWidget>

class QTimer;
class SysInfo;
class Ui_SysInfoWidget;

// The classroom's load overlay: processor and memory load in percent, red from 80, sampled on a
// timer, and the media engine's send and receive rates as the media bridge reports them. Hovering
// it shows a dark panel with white labels.
class SysInfoWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamplePeriodMs = 1000;
    static_assert(kSamplePeriodMs == 1000, "the load is sampled once a second");
    struct Timings {
        int samplePeriodMs = kSamplePeriodMs;
    };
    static constexpr int kRedFromPercent = 80;

    explicit SysInfoWidget(QWidget* parent = nullptr);
    // `sampler` null: the process-wide SysInfo::instance().
    SysInfoWidget(QWidget* parent, const Timings& timings, SysInfo* sampler = nullptr);
    ~SysInfoWidget() override;

    // Recolours the two percentages from fresh samples, their texts unchanged.
    void setPercentageColor();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onTick();
    void onBandWidthChanged(long send, long recv);
    // The sampler's figures rounded to whole percent, halves upward.
    int cpuPercent();
    int memPercent();
    QString colourRule(int percent) const;

    Ui_SysInfoWidget* ui;
    SysInfo& m_sampler;
    QTimer* m_timer;
    bool m_hovered = false;
};
