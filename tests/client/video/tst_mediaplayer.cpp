// The media player on real clips made here with GStreamer's encoders, served over HTTP by a test server
// on 127.0.0.1 (which also plays the faulty servers); frames are read back by the numbers drawn on them.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../../sdk/support/waitfor.h"
#include "../downloaders/localhttpserver.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "frameprobe.h"
#include "testcertificates.h"
#include "testclips.h"
#include "widgets/mediaplayer.h"

Q_DECLARE_METATYPE(TestClips::Format)

namespace {

// Upper bounds grow under the sanitizers (ZV_TEST_TIME_SCALE).
const int kWaitMs = int(zvtest::scaledMs(20000));

MediaPlayer::Timings shortTimings() {
    MediaPlayer::Timings t;
    t.positionIntervalMs = 50;
    t.endQuietMs = 300;
    // The first play of a process also loads the decoders.
    t.loadTimeoutMs = int(zvtest::scaledMs(8000));
    return t;
}

int count(const QSignalSpy& spy, MediaPlayer::MediaStatus status) {
    int n = 0;
    for (const QList<QVariant>& args : spy)
        if (args.at(0).value<MediaPlayer::MediaStatus>() == status) ++n;
    return n;
}

}  // namespace

class MediaPlayerTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    LocalHttpServer m_server;
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_holdBack{false};

    // The clip's file, made on first use (each test function runs in a process of its own).
    QString clipPath(TestClips::Format format) {
        const QString path = m_dir.filePath(QString("clips/clip.%1").arg(TestClips::suffix(format)));
        if (!QFileInfo::exists(path)) {
            const QString error = TestClips::make(format, path);
            if (!error.isEmpty()) qWarning() << "clip" << path << "not made:" << error;
        }
        return path;
    }
    QString clipUrl(TestClips::Format format) {
        clipPath(format);
        return m_server.url(QString("/clips/clip.%1").arg(TestClips::suffix(format)));
    }

    // Plays `format` over HTTP into `probe` and waits for the first frame.
    void startClip(MediaPlayer& player, FrameProbe& probe, TestClips::Format format) {
        probe.attach(player);
        player.play(clipUrl(format));
        QTRY_VERIFY_WITH_TIMEOUT(probe.frames() > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == MediaPlayer::BufferedMedia, kWaitMs);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        setAppDataPathForTesting(m_dir.path());
        QDir().mkpath(m_dir.filePath("clips"));
        httplib::Server& routes = m_server.routes();
        routes.set_mount_point("/clips", m_dir.filePath("clips").toStdString());
        routes.Get("/garbage.mp4", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(64 * 1024, '\x5a'), "video/mp4");
        });
        const std::string cutPath = clipPath(TestClips::Mp4).toStdString();
        routes.Get("/cut.mp4", [cutPath](const httplib::Request&, httplib::Response& response) {
            QFile file(QString::fromStdString(cutPath));
            file.open(QIODevice::ReadOnly);
            auto whole = std::make_shared<std::string>(file.readAll().toStdString());
            // Announces the whole clip, sends a third of it and hangs up.
            response.set_content_provider(whole->size(), "video/mp4",
                                          [whole](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset >= whole->size() / 3) return false;
                                              sink.write(whole->data() + offset, whole->size() / 3 - offset);
                                              return true;
                                          });
        });
        const std::string webmPath = clipPath(TestClips::WebM).toStdString();
        routes.Get("/held.webm", [this, webmPath](const httplib::Request&, httplib::Response& response) {
            QFile file(QString::fromStdString(webmPath));
            file.open(QIODevice::ReadOnly);
            auto whole = std::make_shared<std::string>(file.readAll().toStdString());
            // Announces the whole clip, sends half of it and the rest once the test lets it go.
            response.set_content_provider(
                whole->size(), "video/webm", [this, whole](size_t offset, size_t, httplib::DataSink& sink) {
                    const size_t half = whole->size() / 2;
                    if (offset < half) return sink.write(whole->data() + offset, half - offset);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (m_holdBack && !m_release && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return sink.write(whole->data() + offset, whole->size() - offset);
                });
        });
        routes.Get("/stalled.mp4", [this](const httplib::Request&, httplib::Response& response) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.status = 503;
        });
        QVERIFY(m_server.start());
        const QUrl base(m_server.url("/"));
        MOption::instance()->setOption(QString("127.0.0.1:%1").arg(base.port()), ServerConfig::kContentHosts,
                                       ServerConfig::kGroup);
    }

    void cleanupTestCase() {
        m_release = true;
        m_server.stop();
    }

    // First frame, the duration within a frame, one end of media, over each container.
    void playsToTheEnd_data() {
        QTest::addColumn<TestClips::Format>("format");
        QTest::newRow("mp4") << TestClips::Mp4;
        QTest::newRow("webm") << TestClips::WebM;
        QTest::newRow("flv") << TestClips::Flv;
    }
    void playsToTheEnd() {
        QFETCH(TestClips::Format, format);
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
        QSignalSpy errors(&player, &MediaPlayer::error);
        startClip(player, probe, format);
        QCOMPARE(probe.first(), 0);
        QVERIFY2(qAbs(player.duration() - TestClips::kDurationMs) <= TestClips::kFrameMs,
                 qPrintable(QString::number(player.duration())));
        QCOMPARE(count(status, MediaPlayer::LoadedMedia), 1);
        player.seek(3000);
        QTRY_COMPARE_WITH_TIMEOUT(count(status, MediaPlayer::EndOfMedia), 1, kWaitMs);
        QCOMPARE(probe.last(), TestClips::kFrames - 1);
        QCOMPARE(player.state(), MediaPlayer::StoppedState);
        // Nothing more: one end per end.
        QTest::qWait(400);
        QCOMPARE(count(status, MediaPlayer::EndOfMedia), 1);
        QCOMPARE(errors.count(), 0);
    }

    // A listener that plays the next clip on the end of media (the replay window's hand-over) leaves the
    // player playing it: state, position and its own end follow the new clip, not the old end.
    void playingAgainOnTheEndKeepsPlaying() {
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
        QSignalSpy states(&player, &MediaPlayer::stateChanged);
        int plays = 0;
        connect(&player, &MediaPlayer::mediaStatusChanged, this, [&](MediaPlayer::MediaStatus s) {
            if (s == MediaPlayer::EndOfMedia && plays++ == 0) player.play(clipUrl(TestClips::Mp4));
        });
        startClip(player, probe, TestClips::Mp4);
        player.seek(3000);
        QTRY_COMPARE_WITH_TIMEOUT(count(status, MediaPlayer::EndOfMedia), 1, kWaitMs);
        QCOMPARE(player.state(), MediaPlayer::PlayingState);
        QCOMPARE(states.last().at(0).value<MediaPlayer::State>(), MediaPlayer::PlayingState);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 1000, kWaitMs);
        QCOMPARE(player.state(), MediaPlayer::PlayingState);
        QTRY_COMPARE_WITH_TIMEOUT(count(status, MediaPlayer::EndOfMedia), 2, kWaitMs);
        QCOMPARE(player.state(), MediaPlayer::StoppedState);
        QCOMPARE(probe.last(), TestClips::kFrames - 1);
    }

    // With repeat the end wraps to frame 0, without an end of media.
    void repeatWraps() {
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
        player.setRepeat(-1);
        startClip(player, probe, TestClips::Mp4);
        player.seek(3600);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() >= 36, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() >= 0 && probe.last() < 5, kWaitMs);
        QCOMPARE(count(status, MediaPlayer::EndOfMedia), 0);
        QCOMPARE(player.state(), MediaPlayer::PlayingState);
    }

    // A pause freezes the picture and the position; isPaused answers at once.
    void pauseFreezes() {
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        startClip(player, probe, TestClips::WebM);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() >= 3, kWaitMs);
        QSignalSpy state(&player, &MediaPlayer::stateChanged);
        player.pause(true);
        QVERIFY(player.isPaused());
        QCOMPARE(player.state(), MediaPlayer::PausedState);
        QCOMPARE(state.count(), 1);
        // Frames already on their way may still land; then nothing moves.
        QTest::qWait(300);
        const int frame = probe.last();
        const int frames = probe.frames();
        const qint64 position = player.position();
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        QTest::qWait(500);
        QCOMPARE(probe.frames(), frames);
        QCOMPARE(probe.last(), frame);
        QCOMPARE(player.position(), position);
        QCOMPARE(positions.count(), 0);
        player.pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() > frame, kWaitMs);
    }

    // An accurate seek shows the frame asked for, a key-frame seek the key frame before it; while paused.
    // GStreamer's FLV demuxer indexes sound tags too, so a seek between key frames may start decoding
    // mid-group: the decoder then drops pictures up to the next key frame rather than show smear.
    void seekLands_data() {
        QTest::addColumn<TestClips::Format>("format");
        QTest::addColumn<int>("seekType");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("latest");
        QTest::newRow("mp4 accurate") << TestClips::Mp4 << int(MediaPlayer::AnyFrameSeek) << 25 << 25;
        QTest::newRow("mp4 key frame") << TestClips::Mp4 << int(MediaPlayer::KeyFrameSeek) << 20 << 20;
        QTest::newRow("webm accurate") << TestClips::WebM << int(MediaPlayer::AnyFrameSeek) << 25 << 25;
        QTest::newRow("webm key frame") << TestClips::WebM << int(MediaPlayer::KeyFrameSeek) << 20 << 20;
        QTest::newRow("flv accurate") << TestClips::Flv << int(MediaPlayer::AnyFrameSeek) << 25 << 30;
    }
    void seekLands() {
        QFETCH(TestClips::Format, format);
        QFETCH(int, seekType);
        QFETCH(int, expected);
        QFETCH(int, latest);
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        startClip(player, probe, format);
        player.pause(true);
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        player.setSeekType(seekType);
        player.seek(2500);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() >= expected && probe.last() <= latest, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), kWaitMs);
        QCOMPARE(positions.last().at(0).toLongLong(), 2500);
    }

    // A seek before the media is loaded waits for it; positions are clamped to the media.
    void seekBeforeLoadAndClamped() {
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        probe.attach(player);
        player.play(clipUrl(TestClips::Mp4));
        player.pause(true);
        player.seek(1500);
        QTRY_COMPARE_WITH_TIMEOUT(probe.last(), 15, kWaitMs);
        QSignalSpy positions(&player, &MediaPlayer::positionChanged);
        player.seek(-700);
        QTRY_COMPARE_WITH_TIMEOUT(probe.last(), 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), kWaitMs);
        QCOMPARE(positions.last().at(0).toLongLong(), 0);
        // The position poll may report the old place before the seek lands: wait for the clamp.
        player.seek(999999);
        QTRY_COMPARE_WITH_TIMEOUT(positions.last().at(0).toLongLong(), player.duration(), kWaitMs);
    }

    // Five FLV seeks in a row: the last lands, and the end still comes (late end of stream or not).
    void flvSeeksInARow() {
        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
        startClip(player, probe, TestClips::Flv);
        for (int ms : {1500, 500, 2500, 1000, 3000}) player.seek(ms);
        QTRY_VERIFY_WITH_TIMEOUT(probe.last() >= 30, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(count(status, MediaPlayer::EndOfMedia), 1, kWaitMs);
        QCOMPARE(probe.last(), TestClips::kFrames - 1);
    }

    // Addresses off the content hosts are refused before any request.
    void refusesAddresses_data() {
        QTest::addColumn<QString>("url");
        const QUrl base(m_server.url("/"));
        QTest::newRow("other host") << QString("http://127.0.0.2:%1/clips/clip.mp4").arg(base.port());
        QTest::newRow("other port") << QString("http://127.0.0.1:%1/clips/clip.mp4").arg(base.port() + 1);
        QTest::newRow("file") << QUrl::fromLocalFile(m_dir.filePath("clips/clip.mp4")).toString();
        QTest::newRow("qrc") << QString("qrc:/clips/clip.mp4");
        QTest::newRow("data") << QString("data:video/mp4;base64,AAAA");
        QTest::newRow("no scheme") << QString("127.0.0.1:%1/clips/clip.mp4").arg(base.port());
    }
    void refusesAddresses() {
        QFETCH(QString, url);
        MediaPlayer player(shortTimings(), nullptr);
        QSignalSpy errors(&player, &MediaPlayer::error);
        const int before = m_server.hits("/clips/clip.mp4");
        player.play(url);
        QCOMPARE(player.mediaStatus(), MediaPlayer::InvalidMedia);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(m_server.hits("/clips/clip.mp4"), before);
    }

    // A server that holds back the second half of the clip: the pictures stop before the end and the
    // status goes to stalled; once the rest comes the pictures go on to the end, buffered again.
    void heldBackSourceStalls() {
        MediaPlayer::Timings timings = shortTimings();
        timings.stallMs = 300;
        MediaPlayer player(timings, nullptr);
        FrameProbe probe;
        probe.attach(player);
        QSignalSpy status(&player, &MediaPlayer::mediaStatusChanged);
        m_holdBack = true;
        player.play(m_server.url("/held.webm"));
        QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), MediaPlayer::StalledMedia, kWaitMs);
        QVERIFY(probe.last() < TestClips::kFrames - 1);
        QCOMPARE(player.state(), MediaPlayer::PlayingState);
        m_holdBack = false;
        QTRY_COMPARE_WITH_TIMEOUT(count(status, MediaPlayer::EndOfMedia), 1, kWaitMs);
        QCOMPARE(probe.last(), TestClips::kFrames - 1);
        const int stalled = status.indexOf(QVariantList{QVariant::fromValue(MediaPlayer::StalledMedia)});
        bool bufferedAfter = false;
        for (int i = stalled + 1; i < status.size(); ++i)
            bufferedAfter =
                bufferedAfter || status.at(i).at(0).value<MediaPlayer::MediaStatus>() == MediaPlayer::BufferedMedia;
        QVERIFY(bufferedAfter);
    }

    // HTTPS is verified against the configured CA file: with it the clip plays; without it the test
    // server's certificate is refused before any request (invalid media, one error).
    void httpsVerifiedWithTheConfiguredCa_data() {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("configured CA") << true;
        QTest::newRow("system CAs only") << false;
    }
    void httpsVerifiedWithTheConfiguredCa() {
        QFETCH(bool, trusted);
        zvtest::TestCertificates certificates;
        QVERIFY2(certificates.make(), "openssl could not make the test certificates");
        LocalHttpsServer server(certificates.certFile().c_str(), certificates.keyFile().c_str());
        QVERIFY(server.routes().is_valid());
        server.routes().set_mount_point("/clips", m_dir.filePath("clips").toStdString());
        clipPath(TestClips::WebM);
        QVERIFY(server.start());
        MOption* options = MOption::instance();
        const QVariant hostsBefore = options->option(ServerConfig::kContentHosts, ServerConfig::kGroup);
        options->setOption(QString("%1,127.0.0.1:%2").arg(hostsBefore.toString()).arg(QUrl(server.url("/")).port()),
                           ServerConfig::kContentHosts, ServerConfig::kGroup);
        options->setOption(trusted ? QString::fromStdString(certificates.caFile()) : QString(), ServerConfig::kCaFile,
                           ServerConfig::kGroup);

        MediaPlayer player(shortTimings(), nullptr);
        FrameProbe probe;
        probe.attach(player);
        QSignalSpy errors(&player, &MediaPlayer::error);
        player.play(server.url("/clips/clip.webm"));
        if (trusted) {
            QTRY_VERIFY_WITH_TIMEOUT(probe.frames() > 0, kWaitMs);
            QCOMPARE(errors.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), MediaPlayer::InvalidMedia, kWaitMs);
            QCOMPARE(errors.count(), 1);
            QCOMPARE(server.hits("/clips/clip.webm"), 0);
        }
        player.stop();
        options->setOption(hostsBefore, ServerConfig::kContentHosts, ServerConfig::kGroup);
        options->setOption(QString(), ServerConfig::kCaFile, ServerConfig::kGroup);
    }

    // Servers that fail: invalid media, one error, no hang.
    void faultyServers_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/missing.mp4";
        QTest::newRow("cut body") << "/cut.mp4";
        QTest::newRow("garbage") << "/garbage.mp4";
        QTest::newRow("stalled") << "/stalled.mp4";
    }
    void faultyServers() {
        QFETCH(QString, path);
        MediaPlayer::Timings timings = shortTimings();
        timings.loadTimeoutMs = int(zvtest::scaledMs(1000));
        MediaPlayer player(timings, nullptr);
        FrameProbe probe;
        probe.attach(player);
        QSignalSpy errors(&player, &MediaPlayer::error);
        player.play(m_server.url(path));
        QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), MediaPlayer::InvalidMedia, kWaitMs);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(player.state(), MediaPlayer::StoppedState);
        QTest::qWait(200);
        QCOMPARE(errors.count(), 1);
    }

    // stop() or the player's end while frames flow, 50 times (fewer under the sanitizers, which run
    // each round several times slower): no frame after it.
    void stopWhileFramesFlow() {
        const QString file = clipPath(TestClips::WebM);
        FrameProbe probe;
        const int rounds = int(50 / zvtest::scaledMs(1));
        for (int round = 0; round < rounds; ++round) {
            probe.reset();
            auto player = std::make_unique<MediaPlayer>(shortTimings(), nullptr);
            probe.attach(*player);
            player->playFile(file);
            QTRY_VERIFY_WITH_TIMEOUT(probe.frames() > 0, kWaitMs);
            if (round % 2) {
                player->stop();
                probe.close();
                QCOMPARE(player->state(), MediaPlayer::StoppedState);
            } else {
                player.reset();
                probe.close();
            }
        }
        QTest::qWait(100);
        QCOMPARE(probe.late(), 0);
    }
};

ZV_QTEST_GUILESS_MAIN(MediaPlayerTest)
#include "tst_mediaplayer.moc"
