// The media player's sound through a private PulseAudio daemon (this process's sound server): the
// clip's 440 Hz tone reaches the daemon's null sink at volume 1 and nothing does at volume 0. The
// sink's monitor is read back with GStreamer's PulseAudio source.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>

#include "clienttestmain.h"
#include "pulsedaemon.h"
#include "testclips.h"
#include "waitfor.h"
#include "widgets/mediaplayer.h"

namespace {

const int kWaitMs = int(zvtest::scaledMs(20000));
zvtest::PulseDaemon* g_daemon = nullptr;

// The loudest 16-bit sample the null sink has played since start().
class SinkLevel {
public:
    ~SinkLevel() {
        if (!m_pipeline) return;
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    bool start() {
        m_pipeline = gst_parse_launch(
            "pulsesrc device=zvtest.monitor ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
            "appsink name=out sync=false emit-signals=true",
            nullptr);
        if (!m_pipeline) return false;
        GstElement* out = gst_bin_get_by_name(GST_BIN(m_pipeline), "out");
        g_signal_connect(out, "new-sample", G_CALLBACK(&SinkLevel::onSample), this);
        gst_object_unref(out);
        return gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    int peak() const { return m_peak; }

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<SinkLevel*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        GstMapInfo map;
        if (sample && gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const gint16*>(map.data);
            int loudest = self->m_peak;
            for (gsize i = 0; i < map.size / 2; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
            self->m_peak = loudest;
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        }
        if (sample) gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    GstElement* m_pipeline = nullptr;
    std::atomic<int> m_peak{0};
};

}  // namespace

class MediaPlayerSoundTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Volume 0 first: the tone of an earlier row cannot linger in the sink.
    void volumeReachesTheSoundServer_data() {
        QTest::addColumn<double>("volume");
        QTest::newRow("silent") << 0.0;
        QTest::newRow("full") << 1.0;
    }
    void volumeReachesTheSoundServer() {
        if (!g_daemon->ok())
            QSKIP(qPrintable("no private PulseAudio daemon could start here: " +
                             QString::fromStdString(g_daemon->error())));
        QFETCH(double, volume);
        const QString clip = m_dir.filePath("clip.webm");
        if (!QFileInfo::exists(clip)) QCOMPARE(TestClips::make(TestClips::WebM, clip), QString());
        SinkLevel level;
        QVERIFY(level.start());
        MediaPlayer player;
        player.setVolume(volume);
        player.playFile(clip);
        if (volume > 0) {
            // The tone is made at half of full scale.
            QTRY_VERIFY2_WITH_TIMEOUT(level.peak() > 8000, qPrintable(QString::number(level.peak())), kWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 2000, kWaitMs);
            QVERIFY2(level.peak() < 100, qPrintable(QString::number(level.peak())));
        }
    }
};

int main(int argc, char** argv) {
    // A listing run leaves through exit() inside Qt Test, which would leave the daemon running.
    std::optional<zvtest::PulseDaemon> daemon;
    if (!listsFunctionsOnly(argc, argv)) daemon.emplace();
    if (daemon && daemon->ok()) qputenv("PULSE_SERVER", QByteArray::fromStdString(daemon->server()));
    g_daemon = daemon ? &*daemon : nullptr;
    return runTestClassInFolders<QCoreApplication, MediaPlayerSoundTest>(argc, argv);
}

#include "tst_mediaplayersound.moc"
