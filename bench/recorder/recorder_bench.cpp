// CPU share of one core taken by ZuVa_Recorder (and its muxer child) while it records a moving X
// screen at 1280x720, 15 frames/s, with one client audio source through the shared-memory channel.
// Run on an X display of that size (bench/README.md, "Recorder program"); "--recorder PATH" measures
// another build of the program.
#include <dirent.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "flvreadback.h"
#include "recorderlink/recorderprotocol.h"
#include "recorderpeer.h"

using namespace zvrecordertest;

namespace {

// utime + stime of a process in clock ticks, and its parent's pid.
bool processTimes(const std::string& pid, unsigned long long* ticks, long* parent) {
    // A process may end between the listing and this read; the caller then gets false and skips
    // it.
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one marks its end. Splitting from the start of the line would shift the fields.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The text after the name begins with field 3, the state. Counting from there keeps the
    // numbers of the proc format: 4 is the parent, 14 utime and 15 stime.
    for (int n = 3; fields >> field; ++n) {
        if (n == 4) *parent = std::strtol(field.c_str(), nullptr, 10);
        if (n == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (n == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    *ticks = utime + stime;
    return true;
}

// CPU seconds of the process and its children (the muxer).
double cpuSeconds(long pid) {
    unsigned long long total = 0;
    DIR* proc = opendir("/proc");
    // If /proc cannot be opened the loop does not run and the total stays 0.
    while (struct dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        unsigned long long ticks = 0;
        long parent = 0;
        if (!processTimes(entry->d_name, &ticks, &parent)) continue;
        // Only direct children alive at this moment are added, besides the process itself.
        if (std::strtol(entry->d_name, nullptr, 10) == pid || parent == pid) total += ticks;
    }
    if (proc) closedir(proc);
    // Ticks become seconds: at 100 ticks a second, 250 ticks are 2.5 s.
    return static_cast<double>(total) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of each thread of the process, by thread name (x264's threads keep the program's name).
std::map<std::string, double> threadCpuSeconds(long pid) {
    // Threads of the same name are added up under one entry, so a pool of equally named workers
    // shows as a single figure.
    std::map<std::string, double> byName;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    while (struct dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(folder + "/" + entry->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t open = text.find('('), close = text.rfind(')');
        // A thread that ended after the listing leaves an empty text and is passed over.
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int n = 3; n <= 15 && fields >> field; ++n) {
            if (n == 14) utime = std::stoull(field);
            if (n == 15) stime = std::stoull(field);
        }
        // The key is the name without its parentheses.
        byName[text.substr(open + 1, close - open - 1)] +=
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    if (tasks) closedir(tasks);
    return byName;
}

// A coloured box that crosses the screen, moved 15 times a second, over a changing background.
class MovingScreen {
public:
    MovingScreen() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        box_ = xcb_generate_id(c_);
        // The values must follow the order of the mask bits: the background pixel first, then
        // override-redirect, which keeps a window manager from moving or framing the box.
        const uint32_t values[] = {0x2080e0, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, box_, screen_->root, 0, 200, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, box_);
        // xcb only queues requests; without the flush the box might not appear until much later.
        xcb_flush(c_);
    }
    ~MovingScreen() { xcb_disconnect(c_); }
    void step() {
        ++frame_;
        // The box moves 16 pixels a step and starts over at x = 0 after 60 steps, so its right
        // edge stays within 1280.
        const uint32_t position[] = {static_cast<uint32_t>((frame_ * 16) % 960), 200};
        xcb_configure_window(c_, box_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        // Twelve greys in turn, from 0x000000 to 0xb0b0b0, so the encoder gets a changed picture
        // at each step.
        const uint32_t background = 0x101010u * static_cast<uint32_t>(frame_ % 12);
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_BACK_PIXEL, &background);
        // A new background pixel does not repaint anything by itself; clearing does. Width and
        // height 0 reach to the window's far edges, so the whole root is cleared.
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
    // The screen moves only while this thread's event loop runs, so a plain sleep during the
    // measurement would leave the picture still.
    QObject::connect(&mover, &QTimer::timeout, [&] { screen.step(); });
    mover.start(1000 / 15);

    RecorderPeer peer;
    if (!peer.start(10000, QProcessEnvironment(), program) || !peer.waitListening()) {
        std::fprintf(stderr, "the recorder did not start\n%s", peer.log().constData());
        return 1;
    }
    // The writer and the record command get the same share key; that is how the recorder finds the
    // audio channel this process fills.
    ZvShareWirteThread writer;
    startWriter(writer, peer.shareKey());
    const QString path = folder.filePath(QStringLiteral("bench.flv"));
    peer.command(recordStart(path, peer.shareKey(), 0));
    if (!peer.waitReply(QStringLiteral("success"), QStringLiteral("recorde"), 30000)) {
        std::fprintf(stderr, "the recording did not start\n%s", peer.log().constData());
        return 1;
    }
    double cpu = 0, wall = 0;
    std::map<std::string, double> startThreads, threads;
    {
        // The inner block bounds the tone's life: it sounds through settling and measurement and
        // is gone before the recording is told to stop.
        ToneFeeder tone(writer, {{QStringLiteral("localeAudio"), 440}});
        // Two seconds to settle, then the measured stretch.
        QElapsedTimer clock;
        clock.start();
        pumpUntil([&] { return clock.elapsed() >= 2000; }, 3000);
        const long pid = static_cast<long>(peer.process().processId());
        // Reading /proc costs time in this process, not in the recorder, so it does not add to the
        // figure.
        const double startCpu = cpuSeconds(pid);
        startThreads = threadCpuSeconds(pid);
        clock.restart();
        pumpUntil([&] { return clock.elapsed() >= seconds * 1000LL; }, seconds * 1000LL + 1000);
        cpu = cpuSeconds(pid) - startCpu;
        threads = threadCpuSeconds(pid);
        // The real length of the stretch, as the wait may end a little later than asked.
        wall = clock.elapsed() / 1000.0;
    }
    // The order matters: stop the recording, ask the program to quit, then wait for its exit. Only
    // then is the file read back, so that it is not examined while still being written.
    peer.command(recorder::stopCommand(QStringLiteral("recorde")));
    peer.command(recorder::quitCommand());
    peer.waitExit(30000);
    const FlvContent content = readFlv(path.toStdString());
    std::printf("recorder CPU: %.1f %% of one core over %.1f s (1280x720, 15 frames/s, one audio source)\n",
                100.0 * cpu / wall, wall);
    std::printf("by thread (share of one core):");
    // Each thread's time less its reading at the start, or less 0 for a name that appeared since.
    // Shares below 1 % are not printed.
    for (auto& [name, seconds] : threads) {
        const double share = 100.0 * (seconds - (startThreads.count(name) ? startThreads.at(name) : 0.0)) / wall;
        if (share >= 1.0) std::printf(" %s %.1f %%;", name.c_str(), share);
    }
    std::printf("\n");
    std::printf("file: %.1f s, %ld pictures, %s\n", content.durationSec, content.frames,
                content.error.empty() ? "plays" : content.error.c_str());
    // The exit status tells whether the recorded file reads back without error; the CPU share does
    // not affect it.
    return content.error.empty() ? 0 : 1;
}
