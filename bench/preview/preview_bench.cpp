// CPU share of one core taken by the whole client process while the capture preview composes a
// screen region (a box moving over it 15 times a second) and the synthetic camera at 1280x720,
// 15 frames/s, and hands every composed frame as I420 to a receiver on the GUI thread, the widget
// hidden as the video page keeps it.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "capture/zuvashowmodule.h"
#include "procfigures.h"
#include "zvobs/zuvapreviewwidget.h"
#include "zvobs/zvobslaunch.h"

namespace {

// Runs the event loop, blocked while nothing happens, until `done` or the limit.
template <typename Done>
bool runUntil(Done done, qint64 limitMs) {
    // The condition is checked every 50 ms inside a nested event loop, so timers and signals keep
    // running while the caller waits. A condition that comes true may be noticed up to 50 ms late,
    // so callers should divide by measured time, not by the time they asked for.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(50);
    // With the loop as its receiver, a limit that has not yet run out is dropped when the loop is
    // destroyed.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // A condition that already holds does not enter the loop. The final check decides the result,
    // so one met just as the limit expires still counts.
    if (!done()) loop.exec();
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the application and the capture engine start, because a variable read at start-up
    // would not be noticed later.
    qputenv("ZV_RTC_SYNTHETIC_CAMERAS", "1");
    QApplication app(argc, argv);
    int seconds = 10;
    bool region = true, camera = true;
    for (int n = 1; n < argc; ++n) {
        // At least 2 s are measured; text that is not a number reads as 0 and so becomes 2.
        if (std::strcmp(argv[n], "--seconds") == 0 && n + 1 < argc) seconds = std::max(2, std::atoi(argv[n + 1]));
        if (std::strcmp(argv[n], "--no-region") == 0) region = false;
        if (std::strcmp(argv[n], "--no-camera") == 0) camera = false;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "preview_bench needs an X display of 1280x720\n");
        return 2;
    }
    bool ended = false, started = false;
    // Two flags, because the outcome arrives through a callback: `ended` tells that it has come,
    // `started` whether it was good.
    ZvObsLaunch::instance()->launch(&app, [&](bool ok) {
        ended = true;
        started = ok;
    });
    if (!runUntil([&] { return ended; }, 60000) || !started) {
        std::fprintf(stderr, "the capture engine did not start\n");
        return 1;
    }

    // Without a window manager in between, the box has no frame and lands exactly at the
    // coordinates given to move().
    QWidget box(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    box.setAutoFillBackground(true);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x80, 0xe0));
    box.setPalette(palette);
    box.setGeometry(0, 200, 320, 240);
    box.show();
    int step = 0;
    QTimer mover;
    // x runs 16, 32, ... 944 and then back to 0 at step 60. With its width of 320 the box ends at
    // 1264 at most, inside the captured 1280.
    QObject::connect(&mover, &QTimer::timeout, [&] { box.move((++step * 16) % 960, 200); });
    // Integer division gives 66 ms, slightly more often than 15 times a second.
    mover.start(1000 / 15);

    ZuVaPreviewWidget preview(QColor("#5b5b5b"), ZvVideoInfo{15, 1280, 720}, OBSMode_Preview);
    preview.changeCurrentScene(preview.addScene(true));
    if (region) preview.addDesktopRect(0, QRect(0, 0, 1280, 720));
    if (camera) preview.addCamera(QStringLiteral("zv-test-camera-1"), false);
    long received = 0;
    QObject::connect(&preview, &ZuVaPreviewWidget::videoDataChanged,
                     [&](const QByteArray& data, int width, int height) {
                         // I420 takes one and a half bytes a pixel, 1,382,400 for 1280x720. Frames
                         // of another size are not counted.
                         if (data.size() == width * height * 3 / 2) ++received;
                     });
    preview.startGetWholeVideo(true);

    // Two seconds to settle, then the measured stretch.
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= 2000; }, 3000);
    const double startCpu = zvproc::cpuSeconds(0);
    const std::map<std::string, double> startThreads = zvproc::threadCpuSeconds(0);
    const long startReceived = received;
    // The engine's counter runs from its start, so only the difference to this reading belongs to
    // the stretch.
    const uint32_t startComposed = video_output_get_total_frames(obs_get_video());
    clock.restart();
    runUntil([&] { return clock.elapsed() >= seconds * 1000LL; }, seconds * 1000LL + 1000);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = zvproc::cpuSeconds(0) - startCpu;
    std::map<std::string, double> threads = zvproc::threadCpuSeconds(0);
    const long frames = received - startReceived;
    const long composed = long(video_output_get_total_frames(obs_get_video()) - startComposed);
    preview.stopGetWholeVideo();
    std::printf("preview CPU: %.1f %% of one core over %.1f s (target 25 %%; 1280x720, 15 frames/s,%s%s)\n",
                100.0 * cpu / wall, wall, region ? " screen region" : "", camera ? " camera" : " no camera");
    std::printf("frames: %ld composed, %ld received as I420\nby thread (share of one core):", composed, frames);
    // `seconds` here is the thread's CPU time and hides the option. A name not seen at the start
    // counts from 0. With 2.0 s before and 3.5 s after, over 10 s, the share is 15 %. Shares under
    // 1 % are left out, so the printed ones may not add up to the total.
    for (auto& [name, seconds] : threads) {
        const double share = 100.0 * (seconds - (startThreads.count(name) ? startThreads.at(name) : 0.0)) / wall;
        if (share >= 1.0) std::printf(" %s %.0f %%;", name.c_str(), share);
    }
    std::printf("\n");
    // Fails when no full frame reached the receiver, since the CPU figure would then say nothing
    // about the preview.
    return frames > 0 ? 0 : 1;
}
