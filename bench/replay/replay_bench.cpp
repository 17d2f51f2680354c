// The replay window's hand-over between recorded segments: how long the picture stands still when one
// segment ends and the next begins. Segments like the recorder's (1280x720 at 15 frames/s, H.264 with a
// key frame each second, AAC, FLV) are made here with GStreamer's encoders, uploaded as the demo teacher
// to the upload store of a child orvane-localserver, and played from there by VideoPlayWidget, which
// plays them in turn and starts again from the first after the last. For each hand-over it prints the
// times, on the GUI thread, of the last frame of the ending segment drawn, of the player's end of media
// (which comes a little after the last frame's period has passed) and of the first frame of the next
// segment drawn. The gap is the time from the end of media to the next segment's first frame; the
// picture stands still from the last frame to that first frame (one frame period of it is the last
// frame's own).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" replay_bench [--segments 3] [--handovers 6] [--seconds 2]
//                                                         [--format flv|mp4] 2>/dev/null

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "gstpipeline.h"
#include "localwebserver.h"
#include "roomlist/videoplaywidget.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"
#include "widgets/mediaplayer.h"
#include "widgets/playwidget.h"
#include "widgets/videowidget.h"

namespace {

constexpr int kFps = 15;
constexpr double kTargetMs = 500;
constexpr int kUploadLimitMs = 60000;

// One segment of `seconds`, each with its own test pattern.
bool makeSegment(const QString& path, bool mp4, int seconds, int index) {
    static const char* const patterns[] = {"ball", "smpte", "pinwheel", "circular", "spokes", "gamut"};
    const QString line =
        QString(
            "videotestsrc num-buffers=%1 pattern=%2 ! video/x-raw,width=1280,height=720,framerate=%3/1,format=I420 ! "
            "openh264enc gop-size=%3 bitrate=1200000 ! h264parse ! queue ! %4 name=mux ! filesink location=\"%5\" "
            "audiotestsrc num-buffers=%6 samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! "
            "voaacenc ! queue ! mux.")
            .arg(seconds * kFps)
            .arg(patterns[index % 6])
            .arg(kFps)
            .arg(mp4 ? "mp4mux" : "flvmux")
            .arg(path)
            .arg((seconds * 48000 + 1023) / 1024);
    std::string error;
    if (runPipeline(line.toStdString(), 120, &error)) return true;
    std::fprintf(stderr, "segment: %s\n", error.c_str());
    return false;
}

// The store's address of the uploaded file; empty when the upload failed.
QString upload(const QString& path) {
    QSignalSpy finished(ApiWrapper::instance(), &ApiWrapper::uploadFinished);
    ApiWrapper::instance()->uploadVideo(path, QString(), false);
    if (!finished.wait(kUploadLimitMs)) return QString();
    return finished.first().at(1).toString();
}

struct HandOver {
    int from = 0;
    int to = 0;
    double lastFrameMs = -1;
    double endMs = -1;
    double firstFrameMs = -1;
    MediaPlayer::State stateAfter = MediaPlayer::StoppedState;

    double gapMs() const { return firstFrameMs - endMs; }
    double stillMs() const { return firstFrameMs - lastFrameMs; }
};

double at(const std::vector<double>& sorted, double share) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(share * sorted.size()))];
}

const char* stateName(MediaPlayer::State state) {
    switch (state) {
        case MediaPlayer::PlayingState:
            return "playing";
        case MediaPlayer::PausedState:
            return "paused";
        default:
            return "stopped";
    }
}

}  // namespace

int main(int argc, char** argv) {
    ClientTestFolders folders(ClientTestFolders::OwnConfigHome);
    if (!folders.isValid()) return 1;
    QApplication app(argc, argv);
    int segments = 3;
    int handOvers = 6;
    int seconds = 2;
    bool mp4 = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString option(argv[i]);
        if (option == "--segments") segments = std::max(2, atoi(argv[i + 1]));
        if (option == "--handovers") handOvers = std::max(1, atoi(argv[i + 1]));
        if (option == "--seconds") seconds = std::max(1, atoi(argv[i + 1]));
        if (option == "--format") mp4 = QString(argv[i + 1]) == "mp4";
    }

    LocalWebServer server;
    if (!startWebServicesForProgram(server)) return 1;
    MOption::instance()->setOption(QString("127.0.0.1:%1").arg(server.uploadPort()), ServerConfig::kContentHosts,
                                   ServerConfig::kGroup);
    if (!signOnAndLogIn(*ApiWrapper::instance(), "teacher1", "orvaneTeach1")) return 1;

    QTemporaryDir dir;
    QJsonArray list;
    for (int i = 0; i < segments; ++i) {
        const QString path = dir.filePath(QString("segment%1.%2").arg(i + 1).arg(mp4 ? "mp4" : "flv"));
        if (!makeSegment(path, mp4, seconds, i)) return 1;
        const QString url = upload(path);
        if (url.isEmpty()) {
            std::fprintf(stderr, "upload of %s failed\n", qPrintable(path));
            return 1;
        }
        list.append(QJsonObject{{"playback_url", url}});
        std::printf("segment %d: %s, %lld bytes, %s\n", i + 1, mp4 ? "MP4" : "FLV", QFileInfo(path).size(),
                    qPrintable(url));
    }

    VideoPlayWidget window;
    window.show();
    PlayWidget* play = window.playWidget();
    VideoWidget* view = play->output();
    MediaPlayer* player = play->player();

    QElapsedTimer clock;
    clock.start();
    auto now = [&] { return clock.nsecsElapsed() / 1e6; };
    std::uint64_t drawn = view->framesDrawn();
    double lastFrameMs = -1;
    bool firstShown = false;
    std::vector<HandOver> done;
    HandOver pending;
    bool waiting = false;

    // Counts a frame drawn since the last look; frames are drawn on this thread, so nothing is drawn
    // between a look and what this thread does next.
    auto look = [&] {
        const std::uint64_t count = view->framesDrawn();
        if (count == drawn) return;
        drawn = count;
        const double t = now();
        if (waiting) {
            pending.firstFrameMs = t;
            pending.stateAfter = player->state();
            done.push_back(pending);
            waiting = false;
            if (int(done.size()) >= handOvers) app.quit();
        }
        firstShown = true;
        lastFrameMs = t;
    };
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, look);
    // Connected after the window's own handler: the next segment has been asked for when this runs.
    QObject::connect(play, &PlayWidget::PlayStatus, &app, [&](MediaPlayer::MediaStatus status) {
        if (status != MediaPlayer::EndOfMedia || !firstShown) return;
        look();
        if (waiting) {
            std::fprintf(stderr, "a segment ended before its first frame was drawn\n");
            app.exit(1);
            return;
        }
        pending = HandOver{};
        pending.lastFrameMs = lastFrameMs;
        pending.endMs = now();
        pending.to = window.playingIndex();
        pending.from = (pending.to + segments - 1) % segments;
        waiting = true;
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &app, [&] {
        std::fprintf(stderr, "gave up after %d hand-overs\n", int(done.size()));
        app.exit(1);
    });
    limit.start((handOvers + 2) * (seconds * 1000 + 15000));

    window.onOssVideoList(QString(), list);
    poll.start();
    if (app.exec() != 0) return 1;

    std::printf(
        "\nhand-over  last frame -> end of media  end of media -> first frame (gap)  picture still  "
        "player state\n");
    std::vector<double> gaps, stills;
    for (const HandOver& h : done) {
        std::printf("%d -> %d      %8.1f ms               %8.1f ms                      %8.1f ms    %s\n", h.from + 1,
                    h.to + 1, h.endMs - h.lastFrameMs, h.gapMs(), h.stillMs(), stateName(h.stateAfter));
        gaps.push_back(h.gapMs());
        stills.push_back(h.stillMs());
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(stills.begin(), stills.end());
    std::printf("\n%d hand-overs, %d s %s segments of 1280x720 at %d frames/s:\n", int(gaps.size()), seconds,
                mp4 ? "MP4" : "FLV", kFps);
    std::printf(
        "gap from a segment's end to the next segment's first frame: min %.0f ms, median %.0f ms, max %.0f ms "
        "(target under %.0f ms)\n",
        gaps.front(), at(gaps, 0.5), gaps.back(), kTargetMs);
    std::printf("picture still, last frame to first frame: min %.0f ms, median %.0f ms, max %.0f ms\n", stills.front(),
                at(stills, 0.5), stills.back());
    return 0;
}
