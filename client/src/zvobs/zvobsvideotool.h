#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class MToolButton;
class QLabel;
class QSlider;
class QStackedWidget;

// `seconds` as "hh:mm:ss".
QString secondToTime(int seconds);

// The dark, half-transparent panel that carries the video controls.
class ZvObsTool : public QWidget {
    Q_OBJECT
public:
    explicit ZvObsTool(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The play/pause pair, seek slider and time labels over a video-file item of the preview. It shows
// the media source's progress and reports the user's play, pause and seek choices.
class ZvObsVideoTool : public QWidget {
    Q_OBJECT
public:
    explicit ZvObsVideoTool(QWidget* parent = nullptr);

    // 0 shows the start button, 1 the stop button.
    void setVideoStatus(bool playing);
    // Moves the panel to a global point.
    void moveTool(int x, int y);
    // Moves the panel to a point of this widget and shows it.
    void moveTool(const QPoint& point);
    void setToolFixWidth(int width);

signals:
    // The clicked start button asks for a pause (false), the stop button for playing (true).
    void startVideo(bool start);
    // The second the user released the slider at.
    void videoSeekChanged(int pos);

public slots:
    // Play progress in seconds.
    void onPosChanged(int pos, int duration);
    void onSliderPressed();
    void onSliderReleased();
    void onSliderMoved(int value);
    void onVideoStatusChanged();
    void onValueChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The second under x of the slider.
    int secondsAt(qreal x) const;

    MToolButton* m_startButton;
    MToolButton* m_stopButton;
    QStackedWidget* m_buttons;
    QSlider* m_slider;
    ZvObsTool* m_panel;
    QLabel* m_currentLabel;
    QLabel* m_totalLabel;
    bool m_sliderPressed = false;
    // The last second shown, shared by every tool.
    static int s_lastPos;
};
