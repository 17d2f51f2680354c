#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>

#include "wapper/videoframe.h"

class MediaPlayer;
class VideoRenderer;

// The client's one video view: frames, still pictures and raw I420 buffers drawn with QPainter (one
// conversion to RGB32 at the size the video takes in the view, once per new frame), a cover picture
// when there is no video, and a background colour around the video. The drawing is done by a renderer
// child in a vertical layout with margins 0: a subclass that sets margins insets it. Frames go through a
// latest-frame mailbox: a frame not yet drawn is replaced by a newer one, nothing queues up.
class VideoWidget : public QWidget {
    Q_OBJECT
public:
    enum OutAspectRatioMode {
        RendererAspectRatio,  // the video stretched over the whole renderer
        VideoAspectRatio,     // the video's proportions kept, centred, background around it
    };

    explicit VideoWidget(QWidget* parent = nullptr);
    ~VideoWidget() override;

    // Shows the frames of `player` (the player's renderer) until the view or the player goes; null stops.
    void setPlayer(MediaPlayer* player);

    // The render-mode setting, read once at start. Both modes draw alike; the switch stays for the
    // settings that write it.
    static void setRgbMode(bool rgb);
    static bool isRgb();

    // A still picture shown as one frame.
    void setQImage(const QImage& image);
    // The size of the raw buffers setYuv420pData takes.
    void setVideoSize(int width, int height);
    // Loads the cover picture (a cover that does not load is dropped); shows it at once when `show`.
    void setCoverImage(const QString& path, bool show);
    // Shows the cover; without one the last frame stays.
    void showCover();
    void setBackgroundColor(const QColor& color);
    void setOutAspectRatioMode(OutAspectRatioMode mode);

    // Any thread: hands a frame in as receiveFrame does. The view must outlive the thread that puts.
    void putFrame(const VideoFrame& frame);
    // Throws away a frame handed in but not yet drawn: its stream has stopped.
    void discardWaitingFrame();

    // The rectangle the video takes, in the renderer's coordinates.
    QRect videoRect() const;
    // Frames drawn, frames replaced before they were drawn, and conversions done.
    std::uint64_t framesDrawn() const;
    std::uint64_t framesDropped() const;
    std::uint64_t conversions() const;

public slots:
    void receiveFrame(const VideoFrame& frame);
    // One tightly packed I420 buffer of the size setVideoSize gave (640 x 360 until then). A buffer
    // shorter than its three planes is refused with a log line.
    void setYuv420pData(const QByteArray& data);
    void onVideoRectChanged();

signals:
    void videoRectChanged(const QRect& rect);

private:
    VideoRenderer* m_renderer;
    int m_rawWidth = 640;
    int m_rawHeight = 360;
    QImage m_cover;
    QPointer<MediaPlayer> m_player;
};
