#pragma once

#include <QObject>
#include <QPoint>

class QLabel;
class QTimer;
class QWidget;

// The flower reward: 14 pictures of 120 x 120 shown in turn above all windows, centred on a screen point.
// Frames 1 to 12 stay frameMs each, frame 13 stays lastButOneMs, frame 14 frameMs; then the label hides
// and playFinished() follows. A play while playing starts again at frame 1.
class FlowerPlayer : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int frameMs = 100;
        int lastButOneMs = 1000;
    };
    static constexpr int kFrameCount = 14;

    explicit FlowerPlayer(QWidget* parent = nullptr);
    FlowerPlayer(const Timings& timings, QWidget* parent);
    ~FlowerPlayer() override;

    void play(const QPoint& centre);
    QLabel* label() const { return m_label; }
    // The number of the next frame to show.
    int frame() const { return m_frame; }

public slots:
    void playImages();

signals:
    void playFinished();

private:
    const Timings m_timings;
    QLabel* m_label;
    QTimer* m_timer;
    int m_frame = 1;
    QPoint m_centre;
};

static_assert(FlowerPlayer::Timings{}.frameMs == 100 && FlowerPlayer::Timings{}.lastButOneMs == 1000,
              "frames of 100 ms, the 13th of 1000 ms");
