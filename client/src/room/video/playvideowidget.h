#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "room/video/roompagebase.h"
#include "widgets/mediaplayer.h"
#include "widgets/videowidget.h"

class VideoBar;

// The shared cloud-video page ("VideoPlayWidget"). On the teacher's client a click on the video or the
// bar's button pauses or resumes it and tells the students (room operation 110: "2", then "3" with the
// position), the slider seeks and tells the position; the bar appears after the pointer has rested on the
// page for a while and goes after it has left. A student's page only follows the teacher's messages.
// After stop() the page has no player: later calls are logged and do nothing.
class PlayVideoWidget : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    struct Timings {
        // The bar's show and hide delay.
        int barDelayMs = 3000;
    };

    explicit PlayVideoWidget(QWidget* parent = nullptr);
    PlayVideoWidget(const Timings& timings, QWidget* parent);
    ~PlayVideoWidget() override;

    void play(QString url);
    void pause(bool pause);
    void seekreceive(int ms);
    void seek(int ms);
    void SendSignalPre(int ms);
    void getVideoInfo(QVariantMap info);
    void stop();

    MediaPlayer* player() const { return m_player; }
    VideoWidget* renderer() const { return m_renderer; }
    VideoBar* bar() const { return m_bar; }
    QString url() const { return m_player ? m_player->url() : QString(); }
    bool isPaused() const { return m_player && m_player->isPaused(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void toggle();
    bool isTeacher() const { return m_bar != nullptr; }

    QPointer<MediaPlayer> m_player;
    QPointer<VideoWidget> m_renderer;
    VideoBar* m_bar = nullptr;
    QVariantMap m_videoInfo;
    // Not set until the player first reports a position; a toggle before that sends 0.
    qint64 m_position = 0;
};

static_assert(PlayVideoWidget::Timings{}.barDelayMs == 3000, "the bar shows and hides 3 s after the pointer");

// The student's page showing the teacher's extra video stream ("VideoWidgetPage").
class VideoReceiveWidget : public VideoWidget, public RoomPageBase {
    Q_OBJECT
public:
    explicit VideoReceiveWidget(QWidget* parent = nullptr);
};
