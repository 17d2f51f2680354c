// Prints the page-turn figures of a document's web page: the first page after the view's load (to the
// page's first report at the bridge) and 50 turns of a 20-slide presentation, each from jumpPpt to the
// page's report of the new page at the bridge (p50, p95). Runs the local server's document services in
// this process and a web engine view on a real X display (run it under xvfb-run).
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/moption.h"
#include "docviewbench.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/h5documentwidget.h"

using namespace orvane::localserver;
using namespace docviewbench;

namespace {

constexpr int kTurns = 50;
constexpr int kSlides = 20;
constexpr int kLimitMs = 300000;

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, static_cast<size_t>(share * (values.size() - 1) + 0.5)));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    setAppDataPathForTesting(folder.path());
    QApplication app(argc, argv);

    const std::unique_ptr<LocalServer> server = startDocServices(folder.path(), false);
    if (!server) return 1;
    const QString fileUrl = storePresentation(*server, folder.filePath("in/deck20.pptx"));
    const QString h5Url = convert(*server, fileUrl, "html", kLimitMs).value(0);
    if (h5Url.isEmpty()) {
        std::fprintf(stderr, "the presentation was not converted\n");
        return 1;
    }

    const QString docId = fileUrl;
    DocumentViewModel::instance()->add(docId, {{"docId", docId}, {"h5Url", h5Url}});
    // The page's reports reach the bridge, which shows each on the page ("zuvaPage(n);"): the scripts
    // are watched on their way to the page.
    int reported = 0;
    QPointer<H5Widget> page;
    ZvDocObject::Outlets outlets;
    outlets.runScript = [&reported, &page](const QString& script) {
        if (script.startsWith("zuvaPage(")) reported = script.mid(9, script.indexOf(')') - 9).toInt();
        if (page) page->runJavaScript(script);
    };
    H5DocumentWidget view(docId, nullptr, H5Widget::Timings(), outlets);
    page = &view;
    view.resize(1098, 608);
    QElapsedTimer clock;
    clock.start();
    view.show();
    if (!waitFor([&] { return reported == 1 && view.bridge()->pageReady(); }, kLimitMs)) {
        std::fprintf(stderr, "the page did not report\n");
        return 1;
    }
    const double firstPage = clock.nsecsElapsed() / 1e6;

    std::vector<double> turns;
    for (int turn = 0; turn < kTurns; ++turn) {
        const int page = turn % (kSlides - 1) + 2;  // never the page on view
        const int target = page == reported ? 1 : page;
        clock.restart();
        view.bridge()->jumpPpt(target, 0);
        if (!waitFor([&] { return reported == target; }, 30000)) {
            std::fprintf(stderr, "turn %d to page %d was not reported\n", turn, target);
            return 1;
        }
        turns.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("| measure | value |\n|---|---|\n");
    std::printf("| first page after load() | %.0f ms |\n", firstPage);
    std::printf("| page turn, p50 of %d | %.1f ms |\n", kTurns, percentile(turns, 0.5));
    std::printf("| page turn, p95 of %d | %.1f ms |\n", kTurns, percentile(turns, 0.95));
    server->stop();
    return 0;
}
