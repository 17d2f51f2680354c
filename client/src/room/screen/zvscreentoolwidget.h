#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// A small share strip with the elapsed time, a preview button and a quit button.
class ZvScreenToolWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZvScreenToolWidget(QWidget* parent = nullptr, int clockMs = 1000);

    void initUI();
    void initConnects();
    // Restarts the clock from 00:00:00.
    void startCapture();
    QString timeText() const;

signals:
    void startPreview();
    void quitCapture();

public slots:
    void onTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_quit = nullptr;
    QPushButton* m_preview = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_icon = nullptr;
    QTimer* m_clock = nullptr;
    int m_clockMs;
    qint32 m_seconds = 0;
};
