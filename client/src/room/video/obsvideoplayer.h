#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "room/video/roompagebase.h"
#include "wapper/videoframe.h"
#include "zvobs/zuvapreviewtypes.h"

class QTimer;
class VideoBar;
class VideoWidget;
class ZuVaPreviewWidget;
struct obs_scene;

// The teacher's page ("VideoWidgetPage") that publishes a region of the screen, or a local video file,
// as the lesson's extra video stream. A hidden capture preview composes the picture; every composed
// frame goes to the media bridge and either to the screen share (desktopFrame) or to the page's own
// view. The page announces itself to the room when a share starts and withdraws when it goes.
//
// The capture engine starts once per process without waiting: the page makes its preview when the
// start-up has ended. A play or screen share asked before then is kept (the last of each) and run then.
// Without a preview (a student, a failed start-up) the page shows its view and bar and does nothing
// else. GUI thread only.
class ObsVideoPlayer : public QWidget, public RoomPageBase {
    Q_OBJECT
public:
    struct Timings {
        int barDelayMs = 3000;  // the bar shows this long after the pointer rests, hides after it leaves
    };

    explicit ObsVideoPlayer(QWidget* parent = nullptr);
    ObsVideoPlayer(const Timings& timings, QWidget* parent);
    ~ObsVideoPlayer() override;

    // Starts the engine's shared start-up when none has run and returns; the page goes on when it ends.
    void initObs();
    static bool isCanObs();

    void play(const QString& path);
    // Shares `rect` of the screen that shows this page; the second argument is not used.
    void playScreen(const QRect& rect, int = 0);
    void stop();
    void stopScreen();
    // Sends the page record again.
    void AddWidgetPage();
    // Moves the region the preview watches for the classroom window.
    void updateScreenFull(QRect rect);

    // Whether a video file, or a screen region, plays.
    bool isPlayingVideo() const { return m_videoOn; }
    bool isPlayingScreen() const { return m_screenOn; }

    bool isPause() const { return m_started; }
    void setPauseFlag(bool started) { m_started = started; }
    // The two halves of the play toggle: start the preview's video, and stop it.
    void pause();
    void resume();

    // Whether the engine's start-up has ended for this page (its preview made, or none).
    bool startUpEnded() const { return m_startUpEnded; }
    ZuVaPreviewWidget* preview() const { return m_preview; }
    VideoWidget* view() const { return m_view; }
    VideoBar* bar() const { return m_bar; }
    QVariantMap record() const { return m_record; }
    obs_scene* videoScene() const { return m_videoScene; }
    obs_scene* screenScene() const { return m_screenScene; }

signals:
    void desktopFrame(VideoFrame frame);

public slots:
    void onPreviewChanged(bool enable);
    void setScreenRect(QRect rect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onStartUpEnded(bool ok);
    void createPreview();
    void connectPreview();
    void runKeptRequests();
    void onVideoData(const QByteArray& data, int width, int height);
    // Makes a new scene current; `withLogo` as addScene takes it.
    obs_scene* newCurrentScene();
    void syncStarted();
    void sendRecord(int isVideo, const QString& title);
    bool hasPreview(const char* what) const;

    VideoWidget* m_view = nullptr;
    VideoBar* m_bar = nullptr;
    bool m_videoOn = false;
    bool m_screenOn = false;
    bool m_started = false;
    QString m_desktopSource;
    ZuVaPreviewWidget* m_preview = nullptr;
    obs_scene* m_videoScene = nullptr;
    obs_scene* m_screenScene = nullptr;
    QVariantMap m_record;
    ZvVideoInfo m_videoInfo;

    bool m_startUpEnded = false;
    // Asked before the start-up ended; the last of each runs once it has.
    std::optional<QString> m_keptPlay;
    std::optional<QRect> m_keptScreen;
};

static_assert(ObsVideoPlayer::Timings{}.barDelayMs == 3000, "the bar shows and hides 3 s after the pointer");
