// Rebuilding the courseware list: the time one list reply of N rows takes (old rows dropped, new rows
// built and placed) and the memory the rows hold, offscreen. The web API points at a closed port, so
// the page's own requests fail without touching a network; they are answered only after each timed
// rebuild has finished.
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
#include "roomlist/pagecourseware.h"
#include "wapper/apiwrapper.h"

namespace {

long residentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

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
    std::printf("rows  median ms  max ms  rows' memory KiB\n");
    for (int rows : {30, 200}) {
        const QVariantList list = records(rows);
        std::vector<double> times;
        long held = 0;
        for (int round = 0; round < rounds; ++round) {
            page.onUpdateList(QString(), QVariantList());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const long before = residentKiB();
            QElapsedTimer timer;
            timer.start();
            page.onUpdateList(QString(), list);
            times.push_back(timer.nsecsElapsed() / 1e6);
            held = std::max(held, residentKiB() - before);
            // Lets the failed requests and the dropped rows go between rounds.
            QCoreApplication::processEvents();
        }
        std::sort(times.begin(), times.end());
        std::printf("%4d  %9.1f  %6.1f  %ld\n", rows, times[times.size() / 2], times.back(), held);
    }
    return 0;
}
