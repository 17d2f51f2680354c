#pragma once

#include <QString>
#include <QWidget>

class QTimer;
namespace Ui {
class ScreenBar;
}

// Periods of ScreenBar; tests shorten them.
struct ScreenBarTimings {
    int clockMs = 1000;
};

// The bar at the top of a shared area: the elapsed sharing time, a (hidden) preview toggle and the
// close button that ends the share.
class ScreenBar : public QWidget {
    Q_OBJECT
public:
    using Timings = ScreenBarTimings;

    explicit ScreenBar(QWidget* parent = nullptr, Timings timings = {});
    ~ScreenBar() override;

    // Restarts the clock from 00:00:00.
    void startCapture();
    // Stops the clock and shows 00:00:00.
    void stopCapture();

    QString timeText() const;
    bool previewChecked() const;
    bool clockRunning() const;

    // "hh:mm:ss" of a count of seconds; hours grow past two digits from 100 hours on.
    static QString elapsedText(int seconds);

signals:
    void startPreview(bool flag);
    void quitCapture();

public slots:
    void setPreviewStatus(bool isPreview);
    void onTimeout();

private:
    Ui::ScreenBar* ui;
    QTimer* m_clock;
    qint32 m_seconds = 0;
};
