#pragma once

#include <QDialog>

class QTimer;

namespace Ui {
class ExperienceClassDlg;
}

// The hint a teacher sees before a trial lesson: greets by name, recommends how to run the lesson and
// counts down before hiding itself, then emits timeout().
class ExperienceClassDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 5;
    static constexpr int kTickMs = 1000;
    static_assert(kCountdownSeconds == 5 && kTickMs == 1000, "the hint counts down five seconds");
    struct Timings {
        int countdownSeconds = kCountdownSeconds;
        int tickMs = kTickMs;
    };

    explicit ExperienceClassDlg(QWidget* parent = nullptr);
    ExperienceClassDlg(const Timings& timings, QWidget* parent);
    ~ExperienceClassDlg() override;

    void setName(QString name);
    // Shows the hint and starts the countdown; returns at once, timeout() follows at its end.
    void start();

signals:
    void timeout();

public slots:
    void onTimeout();

private:
    Ui::ExperienceClassDlg* ui;
    const Timings m_timings;
    QTimer* m_timer;
    int m_secondsLeft = kCountdownSeconds;
};
