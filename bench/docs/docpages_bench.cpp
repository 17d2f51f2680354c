// Prints the page-turn figures of a document's web page: the first page after the view's load (to the
// page's first report at the bridge) and 50 turns of a 20-slide presentation, each from jumpPpt to the
// page's report of the new page at the bridge (p50, p95). Runs the local server's document services in
// this process and a web engine view on a real X display (run it under xvfb-run).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/moption.h"
#include "common/serverconfig.h"
#include "docs/childprocess.h"
#include "localserver.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/h5documentwidget.h"

using namespace orvane::localserver;

namespace {

constexpr int kTurns = 50;
constexpr int kSlides = 20;
constexpr int kLimitMs = 300000;

// Waits in this program (never in the client) until `done` or the limit.
template <class Condition>
bool waitFor(Condition done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The H5 page of `file` once converted; empty on failure.
QString convert(LocalServer& server, const QString& fileUrl) {
    QNetworkAccessManager network;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kLimitMs) {
        QNetworkRequest request(
            QUrl(QString("http://127.0.0.1:%1/zuva/common/task/transfer.do").arg(server.httpPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QUrlQuery form;
        form.addQueryItem("download_url", fileUrl);
        form.addQueryItem("source_type", "ppt");
        form.addQueryItem("target_type", "html");
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        if (!waitFor([reply] { return reply->isFinished(); }, 30000)) return QString();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        if (answer.value("code").toVariant().toString() == "1")
            return answer.value("data").toObject().value("file_transfer_root").toString() + "index.html";
        waitFor([] { return false; }, 200);
    }
    return QString();
}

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

    ChildProcess::Launch make;
    make.argv = {"/usr/bin/python3", ORVANE_DOCS_FIXTURE_SCRIPT, "--bench", folder.filePath("in").toStdString()};
    std::string output, error;
    if (!runProgram(make, std::chrono::milliseconds(60000), output, error)) {
        std::fprintf(stderr, "fixtures: %s\n", error.c_str());
        return 1;
    }
    LocalServerOptions options;
    options.quiet = true;
    options.web.dataDir = folder.filePath("data").toStdString();
    options.web.keyBits = 1024;
    options.web.passwordIterations = 1000;
    options.docs.enabled = true;
    options.docs.warmAtStart = false;
    LocalServer server(options);
    if (!server.start(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    const QString web = QString("http://127.0.0.1:%1").arg(server.httpPort());
    MOption::instance()->setOption(
        QString("127.0.0.1:%1,127.0.0.1:%2").arg(server.httpPort()).arg(server.web()->uploadPort()),
        ServerConfig::kContentHosts, ServerConfig::kGroup);

    QFile deck(folder.filePath("in/deck20.pptx"));
    if (!deck.open(QIODevice::ReadOnly)) return 1;
    const std::string name =
        server.web()->uploads().storeOwn(deck.readAll().toStdString(), "pptx",
                                         "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    const QString fileUrl =
        QString("http://127.0.0.1:%1/files/%2").arg(server.web()->uploadPort()).arg(QString::fromStdString(name));
    const QString h5Url = convert(server, fileUrl);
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
    server.stop();
    return 0;
}
