#pragma once

#include <QWidget>

#include "widgets/mediaplayer.h"

class VideoBar;
class VideoWidget;

// A video view with the playback bar, which shows once the pointer has rested on the view for the bar
// delay and hides once it has been away as long; a click on the view pauses or resumes. Every media
// status of the player goes out as PlayStatus.
class PlayWidget : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int barDelayMs = 3000;
    };

    explicit PlayWidget(QWidget* parent = nullptr);
    PlayWidget(const Timings& timings, QWidget* parent);

    // Plays the address; an empty text keeps what plays.
    void setPlay(QString url);
    MediaPlayer* player() const { return m_player; }
    VideoWidget* output() const { return m_output; }
    VideoBar* bar() const { return m_bar; }

public slots:
    void seek(int ms);

signals:
    void PlayStatus(MediaPlayer::MediaStatus status);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void togglePause();

    MediaPlayer* m_player = nullptr;
    VideoWidget* m_output = nullptr;
    VideoBar* m_bar = nullptr;
};

static_assert(PlayWidget::Timings{}.barDelayMs == 3000, "the bar follows the pointer after 3 s");
