#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

// The playback bar of the players: a play/pause button (checked while the video plays), a position slider
// and the time label "hh:mm:ss/hh:mm:ss". Positions come in as multiples of the unit (1 everywhere: whole
// seconds); what the user picks on the slider goes out in milliseconds, unclamped.
class VideoBar : public QWidget {
    Q_OBJECT
public:
    explicit VideoBar(QWidget* parent = nullptr);

    QPushButton* playButton() const { return m_play; }
    QSlider* slider() const { return m_slider; }
    QLabel* timeLabel() const { return m_time; }
    bool isDragging() const { return m_dragging; }

public slots:
    void updateSlider(qlonglong v, int duration);
    // A unit that is not positive is refused with a log line.
    void updateSliderUnit(int unit);
    void setPlaying(bool flag);

signals:
    void pause(bool flag);
    void sliderChanged(qlonglong v);
    void sliderMoved(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The slider value under the pointer's x.
    int valueAt(int x) const;

    QWidget* m_background;
    QPushButton* m_play;
    QSlider* m_slider;
    QLabel* m_time;
    int m_unit = 1000;
    bool m_dragging = false;
};
