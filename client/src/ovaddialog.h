#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QPushButton;
class QStackedWidget;
class QTimer;
class ZvImageWidget;

// The advertisement shown after log-in: one picture over the whole dialog and a skip button; it
// closes itself after a short countdown or when skipped (which is reported as a usage event).
class OvAdDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kDefaultSeconds = 3;
    static constexpr int kSkipButtonInset = 20;
    static_assert(kTickIntervalMs == 1000, "the countdown ticks once a second");
    struct Timings {
        int tickIntervalMs = kTickIntervalMs;
    };

    explicit OvAdDialog(QWidget* parent = nullptr);
    OvAdDialog(const Timings& timings, QWidget* parent);

    // Starts fetching the picture at url (from the downloader's cache when it has it) and the
    // countdown of `seconds` ticks. The skip button works whether or not `skippable` is set.
    void setAdInfo(QString url, bool skippable, int seconds);

public slots:
    void onTimeout();
    void onSkip();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void onPictureDownloaded(QByteArray data, QString url);

private:
    QPushButton* m_skipButton;
    QTimer* m_timer;
    int m_secondsLeft = kDefaultSeconds;
    bool m_skippable = false;
    bool m_closed = false;
    ZvImageWidget* m_picture;
    QStackedWidget* m_pages;
    QString m_url;
};
