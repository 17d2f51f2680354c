// What playing a cloud video costs the client: a 30 s 1280x720 30 fps H.264/AAC clip (made here with
// GStreamer's encoders, key frame every second) played by the media player into a 1280x720 VideoWidget.
// Prints the time to the first frame drawn, the share of one core the process takes while it plays
// (after 2 s of settling), and how long paused seeks take from seek() to the new frame drawn, to a key
// frame and to the middle of a group (accurate). Run it on an X display of its own:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" mediaplayer_bench [--seconds 10] [--clip file.mp4]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/clientservices.h"
#include "gstpipeline.h"
#include "procfigures.h"
#include "widgets/mediaplayer.h"
#include "widgets/videowidget.h"

namespace {

bool makeClip(const QString& path) {
    const QString line = QString(
                             "videotestsrc num-buffers=900 pattern=ball ! "
                             "video/x-raw,width=1280,height=720,framerate=30/1,format=I420 ! "
                             "openh264enc gop-size=30 bitrate=2500000 ! h264parse ! queue ! mp4mux name=mux ! "
                             "filesink location=\"%1\" audiotestsrc num-buffers=1407 samplesperbuffer=1024 ! "
                             "audio/x-raw,rate=48000,channels=2 ! audioconvert ! voaacenc ! queue ! mux.")
                             .arg(path);
    std::string error;
    if (runPipeline(line.toStdString(), 300, &error)) return true;
    std::fprintf(stderr, "clip: %s\n", error.c_str());
    return false;
}

double median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const ClientServices services;
    int seconds = 10;
    QString clip;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--seconds") seconds = QString(argv[i + 1]).toInt();
        if (QString(argv[i]) == "--clip") clip = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir;
    if (clip.isEmpty()) {
        clip = dir.filePath("clip720p30.mp4");
        QElapsedTimer made;
        made.start();
        if (!makeClip(clip)) return 1;
        std::printf("clip made in %.1f s (%lld bytes)\n", made.elapsed() / 1000.0, QFileInfo(clip).size());
    }

    VideoWidget view;
    view.resize(1280, 720);
    view.show();
    MediaPlayer player;
    view.setPlayer(&player);

    QElapsedTimer clock;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    std::function<void()> step;
    // A step may replace itself: run a copy.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::function<void()> current = step;
        current();
    });

    // 1. First frame.
    std::uint64_t drawnBefore = view.framesDrawn();
    double cpuStart = 0;
    std::vector<qint64> keySeeks, midSeeks;
    int seekIndex = 0;
    const int seekRounds = 5;
    std::function<void()> nextSeek;
    nextSeek = [&] {
        if (seekIndex >= 2 * seekRounds) {
            std::printf(
                "seek, paused, to the new frame drawn: key frame median %.0f ms, mid-GOP accurate median "
                "%.0f ms (%d each)\n",
                median(keySeeks), median(midSeeks), seekRounds);
            app.quit();
            return;
        }
        const bool key = seekIndex % 2 == 0;
        const qint64 target = 5000 + (seekIndex / 2) * 4000 + (key ? 0 : 500);
        player.setSeekType(key ? MediaPlayer::KeyFrameSeek : MediaPlayer::AnyFrameSeek);
        drawnBefore = view.framesDrawn();
        clock.restart();
        player.seek(target);
        step = [&, key] {
            if (view.framesDrawn() == drawnBefore) return;
            (key ? keySeeks : midSeeks).push_back(clock.elapsed());
            ++seekIndex;
            QTimer::singleShot(200, [&] { nextSeek(); });
            step = [] {};
        };
    };
    auto measureCpu = [&] {
        // No polling while the cost is measured.
        poll.stop();
        QTimer::singleShot(2000, [&] {
            cpuStart = zvproc::cpuSeconds(0);
            clock.restart();
            drawnBefore = view.framesDrawn();
            QTimer::singleShot(seconds * 1000, [&] {
                const double used = zvproc::cpuSeconds(0) - cpuStart;
                std::printf("playing: %.1f %% of a core over %d s, %llu frames drawn, %llu dropped\n",
                            100.0 * used / (clock.elapsed() / 1000.0), seconds,
                            (unsigned long long)(view.framesDrawn() - drawnBefore),
                            (unsigned long long)view.framesDropped());
                player.pause(true);
                poll.start();
                QTimer::singleShot(300, [&] { nextSeek(); });
            });
        });
    };
    // The first play of the process loads GStreamer's plugins; the second is what every later one costs.
    int plays = 0;
    step = [&] {
        if (view.framesDrawn() == drawnBefore) return;
        std::printf("first frame drawn after %lld ms (%s)\n", clock.elapsed(), plays == 0 ? "first play" : "again");
        if (++plays == 2) {
            step = [] {};
            measureCpu();
            return;
        }
        player.stop();
        drawnBefore = view.framesDrawn();
        clock.restart();
        player.playFile(clip);
    };
    clock.start();
    player.playFile(clip);
    poll.start();
    return app.exec();
}
