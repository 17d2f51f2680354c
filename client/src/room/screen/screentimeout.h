#pragma once

#include <QWidget>

class QTimer;
namespace Ui {
class ScreenTimeout;
}

// Periods of ScreenTimeout; tests shorten them.
struct ScreenTimeoutTimings {
    int tickMs = 1000;
};

// The screen share's countdown window: shows 3, 2, 1 at one tick each and emits timeout() as it hides
// at the third tick. Nothing waits for it: the caller continues on timeout().
class ScreenTimeout : public QWidget {
    Q_OBJECT
public:
    using Timings = ScreenTimeoutTimings;
    static constexpr int kCount = 3;

    explicit ScreenTimeout(QWidget* parent = nullptr, Timings timings = {});
    ~ScreenTimeout() override;

    // Shows the window at "3" and starts the ticks; returns at once.
    void start();
    QString timeText() const;

signals:
    void timeout();

public slots:
    void onTimeout();

private:
    Ui::ScreenTimeout* ui;
    QTimer* m_timer;
    int m_count = kCount;
};
