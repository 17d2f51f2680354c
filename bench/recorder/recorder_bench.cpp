// CPU share of one core taken by ZuVa_Recorder (and its muxer child) while it records a moving X
// screen at 1280x720, 15 frames/s, with one client audio source through the shared-memory channel.
// Run on an X display of that size (bench/README.md, "Recorder program"); "--recorder PATH" measures
// another build of the program.
#include <dirent.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "flvreadback.h"
#include "procfigures.h"
#include "recorderlink/recorderprotocol.h"
#include "recorderpeer.h"

using namespace zvrecordertest;

namespace {

// CPU seconds of the process and its children (the muxer).
double cpuSecondsWithChildren(long pid) {
    double total = 0;
    DIR* proc = opendir("/proc");
    while (struct dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const long each = std::strtol(entry->d_name, nullptr, 10);
        if (each == pid || zvproc::parentOf(each) == pid) total += std::max(0.0, zvproc::cpuSeconds(each));
    }
    if (proc) closedir(proc);
    return total;
}

// A coloured box that crosses the screen, moved 15 times a second, over a changing background.
class MovingScreen {
public:
    MovingScreen() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        box_ = xcb_generate_id(c_);
        const uint32_t values[] = {0x2080e0, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, box_, screen_->root, 0, 200, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, box_);
        xcb_flush(c_);
    }
    ~MovingScreen() { xcb_disconnect(c_); }
    void step() {
        ++frame_;
        const uint32_t position[] = {static_cast<uint32_t>((frame_ * 16) % 960), 200};
        xcb_configure_window(c_, box_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        const uint32_t background = 0x101010u * static_cast<uint32_t>(frame_ % 12);
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, &background);
        xcb_clear_area(c_, 0, screen_->root, 0, 0, 0, 0);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_window_t box_ = 0;
    long frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 10;
    QString program;  // another build of the recorder, to compare with
    for (int n = 1; n + 1 < argc; ++n) {
        if (std::strcmp(argv[n], "--seconds") == 0) seconds = std::max(2, std::atoi(argv[n + 1]));
        if (std::strcmp(argv[n], "--recorder") == 0) program = QString::fromLocal8Bit(argv[n + 1]);
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "recorder_bench needs an X display of 1280x720\n");
        return 2;
    }
    QTemporaryDir folder;
    MovingScreen screen;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] { screen.step(); });
    mover.start(1000 / 15);

    RecorderPeer peer;
    if (!peer.start(10000, QProcessEnvironment(), program) || !peer.waitListening()) {
        std::fprintf(stderr, "the recorder did not start\n%s", peer.log().constData());
        return 1;
    }
    ZvShareWirteThread writer;
    startWriter(writer, peer.shareKey());
    const QString path = folder.filePath(QStringLiteral("bench.flv"));
    peer.command(recordStart(path, peer.shareKey(), 0));
    if (!peer.waitReply(QStringLiteral("success"), QStringLiteral("recorde"), 30000)) {
        std::fprintf(stderr, "the recording did not start\n%s", peer.log().constData());
        return 1;
    }
    double cpu = 0, wall = 0;
    // By thread name: x264's threads keep the program's name.
    std::map<std::string, double> startThreads, threads;
    {
        ToneFeeder tone(writer, {{QStringLiteral("localeAudio"), 440}});
        // Two seconds to settle, then the measured stretch.
        QElapsedTimer clock;
        clock.start();
        pumpUntil([&] { return clock.elapsed() >= 2000; }, 3000);
        const long pid = static_cast<long>(peer.process().processId());
        const double startCpu = cpuSecondsWithChildren(pid);
        startThreads = zvproc::threadCpuSeconds(pid);
        clock.restart();
        pumpUntil([&] { return clock.elapsed() >= seconds * 1000LL; }, seconds * 1000LL + 1000);
        cpu = cpuSecondsWithChildren(pid) - startCpu;
        threads = zvproc::threadCpuSeconds(pid);
        wall = clock.elapsed() / 1000.0;
    }
    peer.command(recorder::stopCommand(QStringLiteral("recorde")));
    peer.command(recorder::quitCommand());
    peer.waitExit(30000);
    const FlvContent content = readFlv(path.toStdString());
    std::printf("recorder CPU: %.1f %% of one core over %.1f s (1280x720, 15 frames/s, one audio source)\n",
                100.0 * cpu / wall, wall);
    std::printf("by thread (share of one core):");
    for (auto& [name, seconds] : threads) {
        const double share = 100.0 * (seconds - (startThreads.count(name) ? startThreads.at(name) : 0.0)) / wall;
        if (share >= 1.0) std::printf(" %s %.1f %%;", name.c_str(), share);
    }
    std::printf("\n");
    std::printf("file: %.1f s, %ld pictures, %s\n", content.durationSec, content.frames,
                content.error.empty() ? "plays" : content.error.c_str());
    return content.error.empty() ? 0 : 1;
}
