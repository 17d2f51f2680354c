// What drawing live video costs the client: the share of one core taken by the process (the X server
// apart) and by its GUI thread while producer threads hand 15 frames a second to each view through
// its latest-frame mailbox, for
//   1. six 640x360 views in one window,
//   2. the same six plus one 1280x720 view,
// with the frames drawn and dropped per view. Run it on an X display of its own:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" videoviews_bench [--seconds 10]

#include <QApplication>
#include <QGridLayout>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "procfigures.h"
#include "wapper/videoframe.h"
#include "widgets/videowidget.h"

namespace {

constexpr int kFps = 15;
constexpr int kPatternFrames = 8;  // a moving pattern, cycled
constexpr int kSettleMs = 2000;

// A test pattern that moves from frame to frame, so every frame is a new picture.
std::vector<VideoFrame> pattern(int width, int height) {
    std::vector<VideoFrame> frames;
    for (int n = 0; n < kPatternFrames; ++n) {
        QByteArray data(int(VideoFrame::requiredSize(width, height)), '\x80');
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) data[y * width + x] = char(((x + y + n * 16) / 32 % 2) ? 200 : 40);
        frames.emplace_back(data, width, height);
    }
    return frames;
}

// One producer thread per view: a frame every 1/15 s, as a camera stream delivers them.
class Producer {
public:
    Producer(VideoWidget* view, int width, int height)
        : m_thread([this, view, frames = pattern(width, height)] {
              auto next = std::chrono::steady_clock::now();
              for (int n = 0; !m_stop.load(); ++n) {
                  view->putFrame(frames[n % frames.size()]);
                  next += std::chrono::microseconds(1000000 / kFps);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~Producer() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

struct Stage {
    const char* name;
    bool withHd;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--seconds") seconds = std::max(1, QString(argv[i + 1]).toInt());

    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    std::vector<VideoWidget*> views;
    for (int i = 0; i < 6; ++i) {
        auto* view = new VideoWidget(&window);
        view->setFixedSize(400, 225);
        grid->addWidget(view, i / 3, i % 3);
        views.push_back(view);
    }
    auto* hd = new VideoWidget(&window);
    hd->setFixedSize(1024, 576);
    grid->addWidget(hd, 2, 0, 1, 3, Qt::AlignCenter);
    window.show();

    std::printf("%d s per stage, %d frames/s per view; views 400x225, the 720p view 1024x576\n", seconds, kFps);
    std::printf(
        "| stage | process %% of a core | GUI thread %% of a core | drawn/dropped per view |\n|---|---|---|---|\n");
    const Stage stages[] = {{"six 640x360", false}, {"six 640x360 + one 1280x720", true}};
    for (const Stage& stage : stages) {
        std::vector<std::unique_ptr<Producer>> producers;
        for (VideoWidget* view : views) producers.push_back(std::make_unique<Producer>(view, 640, 360));
        if (stage.withHd) producers.push_back(std::make_unique<Producer>(hd, 1280, 720));
        QEventLoop settle;
        QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
        settle.exec();

        std::vector<std::pair<std::uint64_t, std::uint64_t>> before;
        for (VideoWidget* view : views) before.emplace_back(view->framesDrawn(), view->framesDropped());
        before.emplace_back(hd->framesDrawn(), hd->framesDropped());
        const double process0 = zvproc::cpuSeconds(0), gui0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        QEventLoop measure;
        QTimer::singleShot(seconds * 1000, &measure, &QEventLoop::quit);
        measure.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double process = (zvproc::cpuSeconds(0) - process0) / wall * 100;
        const double gui = (threadCpuSeconds() - gui0) / wall * 100;

        QString counts;
        std::vector<VideoWidget*> measured = views;
        if (stage.withHd) measured.push_back(hd);
        for (size_t i = 0; i < measured.size(); ++i) {
            const VideoWidget* view = measured[i];
            counts += QString("%1%2/%3")
                          .arg(i ? " " : "")
                          .arg(view->framesDrawn() - before[i].first)
                          .arg(view->framesDropped() - before[i].second);
            if (view == hd) counts += " (720p)";
        }
        std::printf("| %s | %.1f | %.1f | %s |\n", stage.name, process, gui, qPrintable(counts));
        std::fflush(stdout);
    }
    return 0;
}
