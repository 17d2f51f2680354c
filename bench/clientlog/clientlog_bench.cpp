// Client log: lines per second and what each line costs the GUI thread, for lines issued on the
// GUI thread itself and for lines issued by four worker threads while the GUI thread runs its loop.
//   clientlog_bench [--lines N]
#include <time.h>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/clientservices.h"
#include "common/moption.h"
#include "zvlog/zvlog.h"

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Returns once every line issued so far is in the main file.
void drainLog() { ZvLog::instance()->flush(); }

struct Figures {
    double linesPerSecond;
    double guiMicrosecondsPerLine;
};

// The GUI thread issues every line, then waits until they are on disk.
Figures linesFromTheGuiThread(int lines) {
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < lines; ++i) qDebug("gui line %d of the benchmark, with some ordinary text after it", i);
    drainLog();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double guiCpu = threadCpuSeconds() - cpuStart;
    return {lines / seconds, guiCpu * 1e6 / lines};
}

// Four threads issue the lines while the GUI thread keeps running its event loop.
Figures linesFromFourThreads(int lines) {
    const int threads = 4;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    std::vector<std::thread> workers;
    std::atomic<int> running{threads};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines, threads, &running] {
            for (int i = 0; i < lines / threads; ++i) {
                qDebug("thread %d line %d of the benchmark, with some ordinary text after it", t, i);
            }
            --running;
        });
    }
    // The GUI thread runs its event loop meanwhile, as it would in the client.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (running.load() == 0) loop.quit();
    });
    check.start(10);
    loop.exec();
    for (auto& worker : workers) worker.join();
    drainLog();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double guiCpu = threadCpuSeconds() - cpuStart;
    return {lines / seconds, guiCpu * 1e6 / lines};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ClientServices services;
    int lines = 100000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lines") == 0) lines = QByteArray(argv[i + 1]).toInt();
    }
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    setAppDataPathForTesting(folder.path());
    ZvLog* log = ZvLog::instance();
    log->setUploadLogPath(ZvLog::uploadSettingsPath());
    log->install_log(folder.path() + "/logs");

    const Figures gui = linesFromTheGuiThread(lines);
    const Figures four = linesFromFourThreads(lines);
    const qint64 bytes = QFile(log->mainLogPath()).size();
    log->closeFile();
    std::fprintf(stdout, "lines from the GUI thread:   %9.0f lines/s, GUI thread %.2f us per line\n",
                 gui.linesPerSecond, gui.guiMicrosecondsPerLine);
    std::fprintf(stdout, "lines from four threads:     %9.0f lines/s, GUI thread %.2f us per line\n",
                 four.linesPerSecond, four.guiMicrosecondsPerLine);
    std::fprintf(stdout, "main log: %lld bytes for %d lines\n", static_cast<long long>(bytes), 2 * lines);
    return 0;
}
