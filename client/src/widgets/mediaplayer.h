#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "wapper/videoframe.h"

class ThreadHandOver;

namespace mediaplayer_detail {
struct Session;
struct FrameGate;
struct BusEvent;
}  // namespace mediaplayer_detail

// The client's one media player: an address (http or https on the content hosts) or a local file played
// by GStreamer's playbin, its pictures handed as I420 frames to a view's latest-frame mailbox (no signal
// per frame) and its sound to PulseAudio (a clocked fake sink where no sound server answers).
// Every call returns at once: state changes and seeks run in order on a control thread, GStreamer's
// messages come back queued, and a pipeline is torn down on a process-wide thread (setting it to NULL can
// wait on a stalled source). isPaused() and state() answer the requested state at once.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum State { StoppedState, PlayingState, PausedState };
    Q_ENUM(State)
    enum MediaStatus {
        UnknownMediaStatus,
        NoMedia,
        LoadingMedia,
        LoadedMedia,
        StalledMedia,
        BufferingMedia,
        BufferedMedia,
        EndOfMedia,
        InvalidMedia,
    };
    Q_ENUM(MediaStatus)
    // 0 lands on the asked frame; any other value on the key frame at or before it.
    enum SeekType { AnyFrameSeek = 0, KeyFrameSeek = 1 };

    struct Timings {
        // positionChanged while playing.
        int positionIntervalMs = 200;
        // The end watchdog: a demuxer may send its end of stream late after seeks (FLV), so the end also
        // counts once the last frame lies within endNearMs of the duration and none followed for
        // endQuietMs.
        int endNearMs = 250;
        int endQuietMs = 300;
        // From the pipeline's start to the first picture or sound; longer counts as invalid media.
        int loadTimeoutMs = 15000;
        // No new picture this long while playing, before the end: the source is starved (a slow or
        // stalled server) and the status is StalledMedia until the next picture.
        int stallMs = 1000;
    };

    // Takes the frames of the playing address on a streaming thread; must not block.
    using FrameTarget = std::function<void(const VideoFrame&)>;
    // Throws away a frame handed over but not yet shown; any thread, must not block.
    using FrameDiscard = std::function<void()>;

    explicit MediaPlayer(QObject* parent = nullptr);
    MediaPlayer(const Timings& timings, QObject* parent);
    ~MediaPlayer() override;

    // Where the frames go; empty functions stop them. After this returns the old target gets no frame.
    void setFrameTarget(FrameTarget put, FrameDiscard discard = {});

    // Plays an http or https address on the content hosts, replacing the current one; any other address
    // is refused with a log line, invalid media and one error, and nothing is requested.
    void play(const QString& url);
    // Plays a local file (tests, benchmarks).
    void playFile(const QString& path);
    void pause(bool paused);
    bool isPaused() const;
    void stop();
    // Times to start again at the end: 0 none, -1 without end.
    void setRepeat(int count);
    void setSeekType(int type);
    // Clamped to 0..duration; kept until the media is loaded.
    void seek(qint64 ms);
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    double durationF() const { return m_duration / 1000.0; }
    // 0..1.
    void setVolume(double volume);
    double volume() const { return m_volume; }
    State state() const { return m_state; }
    MediaStatus mediaStatus() const { return m_status; }
    QString url() const { return m_url; }

    // Whether `url` is http or https on one of `hosts` ("host" for the scheme's own port, or "host:port").
    static bool isAllowedAddress(const QUrl& url, const QStringList& hosts);

signals:
    void positionChanged(qint64 ms);
    void stateChanged(MediaPlayer::State state);
    void mediaStatusChanged(MediaPlayer::MediaStatus status);
    void error(const QString& text);

private:
    friend struct mediaplayer_detail::Session;

    void open(const QString& uri, const QString& shown);
    void closeSession();
    void onBusEvent(const mediaplayer_detail::BusEvent& event);
    void onLoaded();
    void onDuration(qint64 ms);
    void onSeekDone();
    void onTick();
    void handleEnd();
    void fail(const QString& text);
    void startSeek(qint64 ms, bool accurate);
    void setState(State state);
    void setStatus(MediaStatus status);
    void postState();

    const Timings m_timings;
    // What the streaming and control threads tell this player comes back through here, in order.
    ThreadHandOver* m_handOver;
    std::shared_ptr<mediaplayer_detail::FrameGate> m_gate;
    std::shared_ptr<mediaplayer_detail::Session> m_session;
    QTimer m_tick;
    QTimer m_loadTimer;
    QString m_url;
    State m_state = StoppedState;
    MediaStatus m_status = NoMedia;
    int m_repeat = 0;
    int m_repeatsLeft = 0;
    bool m_accurate = true;
    bool m_loaded = false;
    bool m_endHandled = false;
    bool m_errorReported = false;
    std::optional<qint64> m_pendingSeek;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    double m_volume = 1.0;
    // Raised with every seek asked for; an end of stream from before the newest seek is stale.
    int m_seekGeneration = 0;
    // Seeks asked for and not yet done: until then frames from before them do not move the position.
    int m_seeksPending = 0;
};

static_assert(MediaPlayer::Timings{}.positionIntervalMs == 200, "the position is told every 200 ms");
static_assert(MediaPlayer::Timings{}.endNearMs == 250 && MediaPlayer::Timings{}.endQuietMs == 300,
              "a late end of stream counts within 0.25 s of the duration after 300 ms without frames");
static_assert(MediaPlayer::Timings{}.loadTimeoutMs == 15000, "a source that sends nothing for 15 s is given up");
static_assert(MediaPlayer::Timings{}.stallMs == 1000, "a second without a new picture counts as stalled");

Q_DECLARE_METATYPE(MediaPlayer::State)
Q_DECLARE_METATYPE(MediaPlayer::MediaStatus)
