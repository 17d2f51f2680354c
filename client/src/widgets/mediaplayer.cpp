#include "widgets/mediaplayer.h"

#include <gmodule.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDebug>
#include <QMetaObject>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>

#include "common/clientservices.h"
#include "common/serverconfig.h"
#include "common/webpagehosts.h"
#include "wapper/serialworker.h"
#include "wapper/threadhandover.h"

namespace {

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// GStreamer's HTTP source takes libsoup 2 when the process has it loaded, libsoup 3 otherwise. Over
// libsoup 3.2 it crashes now and then when a pipeline stops while a range request's stream is being
// closed (a seek in an MP4, a replay switched mid-download); over libsoup 2.4 it does not.
void preferLibsoup2() {
    if (!g_module_open("libsoup-2.4.so.1", G_MODULE_BIND_LAZY))
        qWarning() << "media player: libsoup 2.4 not found, HTTP playback uses libsoup 3:" << g_module_error();
}

bool gstReady() {
    static const bool ready = [] {
        preferLibsoup2();
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) return true;
        qWarning() << "GStreamer did not start:" << (error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }();
    return ready;
}

// Video, audio and the volume in software: no subtitles, no deinterlacing, no colour balance.
constexpr int kPlaybinFlags = 0x1 | 0x2 | 0x10;
// Progressive download: FLV over HTTP has no index the demuxer could seek by until it has read the
// file, which it does only when it can pull from a download buffer.
constexpr int kPlaybinDownload = 0x80;

}  // namespace

namespace mediaplayer_detail {

// Where the frames of the playing address go, shared with the streaming threads. Frames pass only for the
// open session; while seeks are pending the newest one is held back and a flush throws it away, so nothing
// from before a seek is shown after it.
struct FrameGate {
    std::mutex mutex;
    MediaPlayer::FrameTarget put;
    MediaPlayer::FrameDiscard discard;
    int openSession = 0;
    int pendingSeeks = 0;
    VideoFrame held;

    void setTarget(MediaPlayer::FrameTarget newPut, MediaPlayer::FrameDiscard newDiscard) {
        std::lock_guard<std::mutex> lock(mutex);
        put = std::move(newPut);
        discard = std::move(newDiscard);
    }
    void open(int session) {
        std::lock_guard<std::mutex> lock(mutex);
        openSession = session;
        pendingSeeks = 0;
        held = VideoFrame();
        if (discard) discard();
    }
    void deliver(int session, const VideoFrame& frame) {
        std::lock_guard<std::mutex> lock(mutex);
        if (session != openSession || !put) return;
        if (pendingSeeks > 0) {
            held = frame;
            return;
        }
        put(frame);
    }
    void beginSeek() {
        std::lock_guard<std::mutex> lock(mutex);
        ++pendingSeeks;
        held = VideoFrame();
        if (discard) discard();
    }
    void flushed(int session) {
        std::lock_guard<std::mutex> lock(mutex);
        if (session == openSession) held = VideoFrame();
    }
    void endSeek(int session) {
        std::lock_guard<std::mutex> lock(mutex);
        if (session != openSession || pendingSeeks == 0) return;
        if (--pendingSeeks > 0) return;
        if (held.isValid() && put) put(held);
        held = VideoFrame();
    }
};

// One address being played: its pipeline (made, driven and handed to teardown on the control thread)
// and what the streaming threads tell the player.
// What a GStreamer message tells the player.
struct BusEvent {
    enum Kind { Error, End, AsyncDone, Buffering, DurationChanged } kind = Error;
    QString text;
    int percent = 0;
    int seekGeneration = 0;
};

struct Session {
    int id = 0;
    std::shared_ptr<FrameGate> gate;
    QString uri;
    QString caFile;
    int sourceTimeoutS = 15;
    GstElement* pipeline = nullptr;
    std::atomic<int> seekGeneration{0};
    // The stream time of the newest frame (-1 after a flush) and when it came.
    std::atomic<qint64> lastPtsMs{-1};
    std::atomic<qint64> lastFrameAtMs{0};
    // Whether the address has pictures at all: sound alone is never stalled.
    std::atomic<bool> hasPictures{false};

    std::mutex ownerMutex;
    MediaPlayer* owner = nullptr;

    // Runs `call` on the player's thread, unless the player has let go of this session by then.
    void post(std::function<void(MediaPlayer*)> call) {
        std::lock_guard<std::mutex> lock(ownerMutex);
        if (!owner) return;
        MediaPlayer* player = owner;
        const int sessionId = id;
        // The hand-over is the player's child: what it still holds goes with the player.
        player->m_handOver->post([player, sessionId, call = std::move(call)] {
            if (player->m_session && player->m_session->id == sessionId) call(player);
        });
    }
    void postEvent(const BusEvent& event) {
        post([event](MediaPlayer* player) { player->onBusEvent(event); });
    }
    // Called first on every GStreamer thread that reaches this session, and by the control thread before
    // it starts the pipeline: GStreamer's own locks are invisible to the thread sanitizer, this one orders
    // what the session was made with before what its threads read.
    void touch() { std::lock_guard<std::mutex> lock(ownerMutex); }
    void release() {
        std::lock_guard<std::mutex> lock(ownerMutex);
        owner = nullptr;
    }
};

}  // namespace mediaplayer_detail

using mediaplayer_detail::BusEvent;
using mediaplayer_detail::FrameGate;
using mediaplayer_detail::Session;

namespace {

// The address of a session as the log may show it: no query (it may carry a signature), no user.
std::string loggable(const Session& session) {
    return QUrl(session.uri).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toStdString();
}

// Sets a pipeline to NULL and lets it go; may wait for a source that does not answer.
void tearDown(const std::shared_ptr<Session>& session) {
    if (!session->pipeline) return;
    gst_element_set_state(session->pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(session->pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(session->pipeline);
    session->pipeline = nullptr;
}

}  // namespace

// The players' threads, owned by the client's services: the control thread makes, drives and hands
// pipelines to the teardown thread, which sets them to NULL (a source may hold that up). The pipelines
// of players still open when the services end are torn down then, within the quit deadline; what did
// not finish is logged by its address.
class MediaPlayerThreads {
public:
    static MediaPlayerThreads* instance() {
        return ClientServices::service<MediaPlayerThreads>([] { return new MediaPlayerThreads; });
    }

    // Runs `job` on the control thread; dropped (with a log line) without the services.
    static void control(const std::shared_ptr<Session>& session, const char* doing, std::function<void()> job) {
        MediaPlayerThreads* threads = instance();
        if (!threads) {
            qWarning() << "media player: no player threads (the client's services are gone):" << doing << "dropped";
            return;
        }
        threads->m_control.post(std::move(job), std::string(doing) + " " + loggable(*session));
    }
    void opened(const std::shared_ptr<Session>& session) {
        std::lock_guard<std::mutex> lock(m_openMutex);
        m_open.insert(session);
    }
    // Hands the pipeline to the teardown thread after the jobs already queued for it.
    void close(const std::shared_ptr<Session>& session) {
        {
            std::lock_guard<std::mutex> lock(m_openMutex);
            m_open.erase(session);
        }
        control(session, "handing over", [session] {
            // Once the services end, the control thread tears down on its own.
            MediaPlayerThreads* threads = ClientServices::existing<MediaPlayerThreads>();
            if (!threads) return tearDown(session);
            threads->m_teardown.post([session] { tearDown(session); }, "tearing down " + loggable(*session));
        });
    }

    // Its jobs let go at the deadline hold only their sessions and the workers' shared state: this
    // object may go.
    bool endBy(ClientServices::Clock::time_point deadline) {
        std::set<std::shared_ptr<Session>> open;
        {
            std::lock_guard<std::mutex> lock(m_openMutex);
            open.swap(m_open);
        }
        for (const std::shared_ptr<Session>& session : open) {
            session->release();
            m_control.post([session] { tearDown(session); }, "tearing down " + loggable(*session));
        }
        // The control thread first: its last jobs hand pipelines to the teardown thread.
        m_control.stopBy(deadline);
        m_teardown.stopBy(deadline);
        return true;
    }

private:
    MediaPlayerThreads() = default;

    std::mutex m_openMutex;
    std::set<std::shared_ptr<Session>> m_open;
    SerialWorker m_teardown{"media-teardown"};
    SerialWorker m_control{"media-control"};
};

namespace {

void deliverSample(Session* session, GstSample* sample) {
    if (!sample) return;
    session->touch();
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420) {
        gst_sample_unref(sample);
        return;
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QByteArray bytes(int(VideoFrame::requiredSize(width, height)), Qt::Uninitialized);
    // Into the tight layout the views take: strides may be padded.
    char* out = bytes.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int rowBytes = plane == 0 ? width : width / 2;
        const int rows = plane == 0 ? height : height / 2;
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane);
        const auto* in = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
        for (int row = 0; row < rows; ++row) {
            std::memcpy(out, in + qint64(row) * stride, size_t(rowBytes));
            out += rowBytes;
        }
    }
    gst_video_frame_unmap(&mapped);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstSegment* segment = gst_sample_get_segment(sample);
    if (GST_CLOCK_TIME_IS_VALID(pts)) {
        const guint64 streamTime = segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts) : pts;
        if (GST_CLOCK_TIME_IS_VALID(streamTime)) session->lastPtsMs = qint64(streamTime / GST_MSECOND);
    }
    session->lastFrameAtMs = steadyMs();
    session->hasPictures = true;
    gst_sample_unref(sample);
    session->gate->deliver(session->id, VideoFrame(bytes, width, height));
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
    deliverSample(static_cast<Session*>(data), gst_app_sink_pull_sample(sink));
    return GST_FLOW_OK;
}

// A picture shown while paused (the first one, and the one a seek lands on).
GstFlowReturn onNewPreroll(GstAppSink* sink, gpointer data) {
    deliverSample(static_cast<Session*>(data), gst_app_sink_pull_preroll(sink));
    return GST_FLOW_OK;
}

GstPadProbeReturn onFlush(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        auto* session = static_cast<Session*>(data);
        session->touch();
        session->lastPtsMs = -1;
        session->gate->flushed(session->id);
    }
    return GST_PAD_PROBE_OK;
}

bool hasProperty(GstElement* element, const char* name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// The HTTP source: certificates verified (with the configured CA file), no redirect to another host, and
// a time-out for a server that stops sending.
void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto* session = static_cast<Session*>(data);
    session->touch();
    if (hasProperty(source, "ssl-strict")) g_object_set(source, "ssl-strict", TRUE, nullptr);
    if (hasProperty(source, "automatic-redirect")) g_object_set(source, "automatic-redirect", FALSE, nullptr);
    if (hasProperty(source, "timeout")) g_object_set(source, "timeout", guint(session->sourceTimeoutS), nullptr);
    if (!session->caFile.isEmpty() && hasProperty(source, "ssl-ca-file"))
        g_object_set(source, "ssl-ca-file", session->caFile.toUtf8().constData(), nullptr);
}

// Decoders drop pictures they could not decode whole: an FLV seek may start between key frames (the
// demuxer's index also holds sound tags), and grey smear is worse than waiting for the next key frame.
void onElementSetup(GstElement*, GstElement* element, gpointer) {
    if (hasProperty(element, "output-corrupt")) g_object_set(element, "output-corrupt", FALSE, nullptr);
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* session = static_cast<Session*>(data);
    session->touch();
    BusEvent event;
    event.seekGeneration = session->seekGeneration;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            event.text = QString::fromUtf8(error ? error->message : "unknown error");
            qInfo() << "media error from" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << ":" << event.text
                    << (debug ? debug : "");
            if (error) g_error_free(error);
            g_free(debug);
            break;
        }
        case GST_MESSAGE_EOS:
            event.kind = BusEvent::End;
            break;
        case GST_MESSAGE_ASYNC_DONE:
            event.kind = BusEvent::AsyncDone;
            break;
        case GST_MESSAGE_BUFFERING:
            event.kind = BusEvent::Buffering;
            gst_message_parse_buffering(message, &event.percent);
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            event.kind = BusEvent::DurationChanged;
            break;
        default:
            return GST_BUS_DROP;
    }
    session->postEvent(event);
    return GST_BUS_DROP;
}

// PulseAudio when a sound server answers, else a fake sink that still keeps the clock.
GstElement* makeAudioSink() {
    GstElement* pulse = gst_element_factory_make("pulsesink", nullptr);
    if (pulse) {
        if (gst_element_set_state(pulse, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) return pulse;
        gst_element_set_state(pulse, GST_STATE_NULL);
        gst_object_unref(pulse);
    }
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    if (fake) g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

}  // namespace

MediaPlayer::MediaPlayer(QObject* parent) : MediaPlayer(Timings{}, parent) {}

MediaPlayer::MediaPlayer(const Timings& timings, QObject* parent)
    : QObject(parent), m_timings(timings), m_handOver(new ThreadHandOver(this)), m_gate(std::make_shared<FrameGate>()) {
    qRegisterMetaType<MediaPlayer::State>();
    qRegisterMetaType<MediaPlayer::MediaStatus>();
    m_tick.setInterval(m_timings.positionIntervalMs);
    connect(&m_tick, &QTimer::timeout, this, &MediaPlayer::onTick);
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(m_timings.loadTimeoutMs);
    connect(&m_loadTimer, &QTimer::timeout, this,
            [this] { fail(tr("The media did not load in %1 ms").arg(m_timings.loadTimeoutMs)); });
}

MediaPlayer::~MediaPlayer() {
    // The target may go with this player's owner: no frame and no discard reach it from here on.
    m_gate->setTarget({}, {});
    closeSession();
}

void MediaPlayer::setFrameTarget(FrameTarget put, FrameDiscard discard) {
    m_gate->setTarget(std::move(put), std::move(discard));
}

bool MediaPlayer::isAllowedAddress(const QUrl& url, const QStringList& hosts) {
    return WebPageHosts::isOnHosts(url, hosts);
}

void MediaPlayer::play(const QString& url) {
    const QUrl address(url);
    if (!isAllowedAddress(address, ServerConfig().contentHosts())) {
        // The query may carry a signature: it stays out of the log.
        qWarning() << "media address refused (only http or https on the content hosts):"
                   << address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        closeSession();
        m_url = url;
        m_errorReported = false;
        setState(StoppedState);
        setStatus(InvalidMedia);
        emit error(tr("The address is not allowed"));
        return;
    }
    open(address.toString(QUrl::FullyEncoded), url);
}

void MediaPlayer::playFile(const QString& path) { open(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), path); }

void MediaPlayer::open(const QString& uri, const QString& shown) {
    static std::atomic<int> nextSession{1};
    closeSession();
    auto session = std::make_shared<Session>();
    session->id = nextSession++;
    session->gate = m_gate;
    session->uri = uri;
    session->caFile = ServerConfig().caFile();
    session->sourceTimeoutS = qMax(1, m_timings.loadTimeoutMs / 1000);
    session->owner = this;
    m_session = session;
    m_gate->open(session->id);
    m_url = shown;
    m_loaded = false;
    m_endHandled = false;
    m_errorReported = false;
    m_pendingSeek.reset();
    m_position = 0;
    m_duration = 0;
    m_seeksPending = 0;
    m_repeatsLeft = m_repeat;
    setState(PlayingState);
    setStatus(LoadingMedia);
    const double volume = m_volume;
    MediaPlayerThreads* threads = MediaPlayerThreads::instance();
    if (threads) threads->opened(session);
    MediaPlayerThreads::control(session, "opening", [session, volume] {
        session->touch();
        if (!gstReady()) {
            session->postEvent({BusEvent::Error, "GStreamer is not available"});
            return;
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* video = gst_element_factory_make("appsink", nullptr);
        GstElement* audio = makeAudioSink();
        if (!playbin || !video || !audio) {
            for (GstElement* element : {playbin, video, audio})
                if (element) gst_object_unref(element);
            session->postEvent({BusEvent::Error, "a GStreamer element is missing"});
            return;
        }
        GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420");
        g_object_set(video, "caps", caps, "sync", TRUE, "max-buffers", 2, "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onNewSample;
        callbacks.new_preroll = onNewPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, session.get(), nullptr);
        GstPad* pad = gst_element_get_static_pad(video, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, onFlush, session.get(), nullptr);
        gst_object_unref(pad);
        const bool download = QUrl(session->uri).path().endsWith(".flv", Qt::CaseInsensitive);
        g_object_set(playbin, "uri", session->uri.toUtf8().constData(), "video-sink", video, "audio-sink", audio,
                     "flags", kPlaybinFlags | (download ? kPlaybinDownload : 0), "volume", volume, nullptr);
        g_signal_connect(playbin, "source-setup", G_CALLBACK(onSourceSetup), session.get());
        g_signal_connect(playbin, "element-setup", G_CALLBACK(onElementSetup), nullptr);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, onBusMessage, session.get(), nullptr);
        gst_object_unref(bus);
        session->pipeline = playbin;
        // The load time-out counts from here: starting GStreamer and loading its plugins is no fault of
        // the source.
        session->post([](MediaPlayer* player) {
            if (!player->m_loaded) player->m_loadTimer.start();
        });
        if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
            session->postEvent({BusEvent::Error, "the media could not be opened"});
    });
    postState();
}

// Hands the pipeline to the teardown thread after the jobs already queued for it.
void MediaPlayer::closeSession() {
    m_tick.stop();
    m_loadTimer.stop();
    if (!m_session) return;
    std::shared_ptr<Session> session = std::move(m_session);
    session->release();
    m_gate->open(0);
    if (MediaPlayerThreads* threads = MediaPlayerThreads::instance()) threads->close(session);
}

// The pipeline follows the asked state.
void MediaPlayer::postState() {
    if (!m_session) return;
    const GstState target = m_state == PlayingState ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    std::shared_ptr<Session> session = m_session;
    MediaPlayerThreads::control(session, "changing the state of", [session, target] {
        if (session->pipeline) gst_element_set_state(session->pipeline, target);
    });
}

void MediaPlayer::pause(bool paused) {
    if (!m_session) {
        qInfo() << "media player: pause" << paused << "without media ignored";
        return;
    }
    if (!paused && m_endHandled && m_state == StoppedState) {
        // Played to its end: resuming starts again.
        setState(PlayingState);
        startSeek(0, true);
        postState();
        return;
    }
    const State wanted = paused ? PausedState : PlayingState;
    if (wanted == m_state) return;
    // The pause is no silence of the source: the end watchdog starts counting again.
    if (!paused) m_session->lastFrameAtMs = steadyMs();
    setState(wanted);
    postState();
}

bool MediaPlayer::isPaused() const { return m_state == PausedState; }

void MediaPlayer::stop() {
    closeSession();
    m_url.clear();
    m_pendingSeek.reset();
    setState(StoppedState);
    setStatus(NoMedia);
}

void MediaPlayer::setRepeat(int count) {
    m_repeat = count;
    m_repeatsLeft = count;
}

void MediaPlayer::setSeekType(int type) { m_accurate = type == AnyFrameSeek; }

void MediaPlayer::seek(qint64 ms) {
    if (!m_session) {
        qInfo() << "media player: seek to" << ms << "without media ignored";
        return;
    }
    ms = qMax<qint64>(0, ms);
    if (!m_loaded) {
        m_pendingSeek = ms;
        return;
    }
    if (m_duration > 0) ms = qMin(ms, m_duration);
    startSeek(ms, m_accurate);
}

void MediaPlayer::startSeek(qint64 ms, bool accurate) {
    ++m_seekGeneration;
    ++m_seeksPending;
    m_endHandled = false;
    m_position = ms;
    m_gate->beginSeek();
    std::shared_ptr<Session> session = m_session;
    const int generation = m_seekGeneration;
    MediaPlayerThreads::control(session, "seeking", [session, ms, accurate, generation] {
        if (!session->pipeline) return;
        const auto flags =
            GstSeekFlags(GST_SEEK_FLAG_FLUSH |
                         (accurate ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE));
        if (!gst_element_seek_simple(session->pipeline, GST_FORMAT_TIME, flags, ms * GST_MSECOND))
            qInfo() << "media player: seek to" << ms << "ms refused";
        session->seekGeneration = generation;
        session->gate->endSeek(session->id);
        session->post([](MediaPlayer* player) { player->onSeekDone(); });
    });
}

void MediaPlayer::onSeekDone() {
    if (m_seeksPending > 0) --m_seeksPending;
    emit positionChanged(m_position);
}

void MediaPlayer::setVolume(double volume) {
    m_volume = qBound(0.0, volume, 1.0);
    if (!m_session) return;
    std::shared_ptr<Session> session = m_session;
    const double value = m_volume;
    MediaPlayerThreads::control(session, "setting the volume of", [session, value] {
        if (session->pipeline) g_object_set(session->pipeline, "volume", value, nullptr);
    });
}

void MediaPlayer::onBusEvent(const BusEvent& event) {
    switch (event.kind) {
        case BusEvent::Error:
            fail(event.text);
            break;
        case BusEvent::End:
            // An end from before the newest seek is stale.
            if (event.seekGeneration == m_seekGeneration) handleEnd();
            break;
        case BusEvent::AsyncDone:
            if (!m_loaded) onLoaded();
            break;
        case BusEvent::Buffering:
            // A stalled source stays stalled until pictures come again, whatever its buffer says.
            if (!m_loaded) break;
            if (event.percent >= 100)
                setStatus(BufferedMedia);
            else if (m_status != StalledMedia)
                setStatus(BufferingMedia);
            break;
        case BusEvent::DurationChanged: {
            std::shared_ptr<Session> session = m_session;
            MediaPlayerThreads::control(session, "asking the duration of", [session] {
                gint64 duration = -1;
                if (session->pipeline && gst_element_query_duration(session->pipeline, GST_FORMAT_TIME, &duration) &&
                    duration >= 0) {
                    const qint64 ms = duration / GST_MSECOND;
                    session->post([ms](MediaPlayer* player) { player->onDuration(ms); });
                }
            });
            break;
        }
    }
}

void MediaPlayer::onLoaded() {
    m_loaded = true;
    m_loadTimer.stop();
    setStatus(LoadedMedia);
    std::shared_ptr<Session> session = m_session;
    MediaPlayerThreads::control(session, "asking the duration of", [session] {
        gint64 duration = -1;
        if (session->pipeline) gst_element_query_duration(session->pipeline, GST_FORMAT_TIME, &duration);
        const qint64 ms = duration >= 0 ? duration / GST_MSECOND : 0;
        session->post([ms](MediaPlayer* player) {
            player->onDuration(ms);
            if (player->m_pendingSeek) {
                const qint64 target = *player->m_pendingSeek;
                player->m_pendingSeek.reset();
                player->seek(target);
            }
            player->setStatus(BufferedMedia);
            if (player->m_state == PlayingState) player->m_tick.start();
        });
    });
}

void MediaPlayer::onDuration(qint64 ms) { m_duration = ms; }

void MediaPlayer::onTick() {
    if (!m_session) return;
    const qint64 pts = m_seeksPending > 0 ? -1 : qint64(m_session->lastPtsMs);
    if (pts >= 0) m_position = m_duration > 0 ? qMin(pts, m_duration) : pts;
    emit positionChanged(m_position);
    // The end of stream may come late (FLV after seeks) or not at all: the pictures tell.
    const qint64 quietMs = steadyMs() - m_session->lastFrameAtMs;
    const bool nearTheEnd = m_duration > 0 && pts >= 0 && pts >= m_duration - m_timings.endNearMs;
    if (!m_endHandled && nearTheEnd && quietMs >= m_timings.endQuietMs) {
        handleEnd();
        return;
    }
    const bool starved = m_session->hasPictures && m_seeksPending == 0 && !nearTheEnd && quietMs >= m_timings.stallMs;
    if (starved && (m_status == BufferedMedia || m_status == BufferingMedia)) setStatus(StalledMedia);
    if (!starved && m_status == StalledMedia) setStatus(BufferedMedia);
}

void MediaPlayer::handleEnd() {
    if (m_endHandled || !m_session) return;
    m_endHandled = true;
    if (m_repeatsLeft != 0) {
        if (m_repeatsLeft > 0) --m_repeatsLeft;
        startSeek(0, true);
        return;
    }
    m_tick.stop();
    // Stopped before the end is told: a listener may play the next address on it.
    setState(StoppedState);
    setStatus(EndOfMedia);
}

void MediaPlayer::fail(const QString& text) {
    if (m_errorReported) return;
    m_errorReported = true;
    qWarning() << "media player:" << text;
    closeSession();
    setState(StoppedState);
    setStatus(InvalidMedia);
    emit error(text);
}

void MediaPlayer::setState(State state) {
    if (state == m_state) return;
    m_state = state;
    if (m_state == PlayingState && m_loaded && m_session)
        m_tick.start();
    else if (m_state != PlayingState)
        m_tick.stop();
    emit stateChanged(m_state);
}

void MediaPlayer::setStatus(MediaStatus status) {
    if (status == m_status) return;
    m_status = status;
    emit mediaStatusChanged(m_status);
}
