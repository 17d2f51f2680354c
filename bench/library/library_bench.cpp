// Rebuilding the library's lists: the time one list reply of N rows takes (old rows dropped, new rows
// built and placed) and the memory the rows hold, offscreen, for the courseware list and the cloud-video
// list of the library page and for the classroom's cloud-video picker. The web API points at a closed
// port, so the page's own requests fail without touching a network; they are answered only after each
// timed rebuild has finished.
//   QT_QPA_PLATFORM=offscreen build/bench/library/library_bench [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "procfigures.h"
#include "room/ppt/videofiledialog.h"
#include "roomlist/pagecourseware.h"
#include "wapper/apiwrapper.h"

namespace {

QVariantList records(int count) {
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        list.append(QVariantMap{{"courseware_id", 1000 + i},
                                {"courseware_name", QString("Courseware %1").arg(i)},
                                {"courseware_url", QString("http://127.0.0.1:1/files/%1.pptx").arg(i)},
                                {"file_size", 1048576 + i},
                                {"courseware_addtime", 1700000000 + i},
                                {"cat_id", 30},
                                {"tag_id", 31},
                                {"change_status", 6},
                                {"thumb_status", 2},
                                {"urls", QVariantList{"http://127.0.0.1:1/p1.png", "http://127.0.0.1:1/p2.png"}}});
    }
    return list;
}

QVariantList videoRecords(int count) {
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        list.append(
            QVariantMap{{"v_id", 2000 + i},
                        {"video_name", QString("Cloud video %1").arg(i)},
                        {"video_url", QString("http://127.0.0.1:1/files/%1.%2").arg(i).arg(i % 2 ? "flv" : "mp4")},
                        {"video_size", 52428800 + i},
                        {"addtime", 1700000000 + i}});
    }
    return list;
}

// Median and longest time of `rounds` rebuilds from an empty list to `list`, and the most resident memory
// the rows held.
template <class Rebuild>
void measure(const char* name, int rounds, const QVariantList& list, Rebuild rebuild) {
    std::vector<double> times;
    long held = 0;
    for (int round = 0; round < rounds; ++round) {
        rebuild(QVariantList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const long before = zvproc::statusKiB(0, "VmRSS");
        QElapsedTimer timer;
        timer.start();
        rebuild(list);
        times.push_back(timer.nsecsElapsed() / 1e6);
        held = std::max(held, zvproc::statusKiB(0, "VmRSS") - before);
        // Lets the failed requests and the dropped rows go between rounds.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    std::printf("%-22s %4d  %9.1f  %6.1f  %ld\n", name, list.size(), times[times.size() / 2], times.back(), held);
}

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    ClientTestFolders folders;
    if (!folders.isValid()) return 1;
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    MOption::instance()->setOption(QString("http://127.0.0.1:%1").arg(closedPort()), ServerConfig::kApiUrl,
                                   ServerConfig::kGroup);

    PageCourseware page;
    VideoFileDialog picker;
    std::printf("list                   rows  median ms  max ms  rows' memory KiB\n");
    for (int rows : {30, 200})
        measure("courseware", rounds, records(rows),
                [&](const QVariantList& list) { page.onUpdateList(QString(), list); });
    for (int rows : {30, 200})
        measure("cloud videos", rounds, videoRecords(rows),
                [&](const QVariantList& list) { page.onUpdateVideoList(QString(), list); });
    measure("picker's cloud videos", rounds, videoRecords(200),
            [&](const QVariantList& list) { picker.onUpdateVideoList(QString(), list); });
    return 0;
}
