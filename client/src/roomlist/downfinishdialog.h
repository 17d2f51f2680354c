#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// The notice of a finished library download: "<file> 下载成功", closing itself a fixed time after it
// opens.
class DownFinishDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShowMs = 3000;
    static_assert(kShowMs == 3000, "a download notice stays 3 s");
    struct Timings {
        int showMs = kShowMs;
    };

    explicit DownFinishDialog(QWidget* parent = nullptr);
    DownFinishDialog(QWidget* parent, const Timings& timings);

    void setHintText(const QString& text);

public slots:
    void onHideDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
};
