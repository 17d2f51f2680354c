// Prints the click-to-first-page figures of a converted 3-slide presentation in the classroom's
// document area, warm: the local server's document services run in this process with a warm
// LibreOffice worker, the document is converted, and the web engine already shows the whiteboard page
// (as the classroom does before a document is opened). The "click" is the courseware dialog's open
// (DocumentManager::open); from there the document page is made as the classroom makes it, and the
// figures are: the loading sign on view, the first page shown (the page's first report at the bridge),
// the page loads started, and the longest stall of the GUI thread meanwhile (a 5 ms timer's largest
// gap). Run it under xvfb-run; the arguments: the number of opens (median printed, default 5), then
// "unshown" for a whiteboard view that was made but never shown.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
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
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentmanagerprivate.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/documentwidgetview.h"
#include "room/ppt/h5boardwidget.h"

using namespace orvane::localserver;

namespace {

constexpr int kLimitMs = 120000;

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

// The converted form of `fileUrl` for `target` ("html": the page; "jpg": the page pictures).
QStringList convert(LocalServer& server, const QString& fileUrl, const QString& target) {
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
        form.addQueryItem("target_type", target);
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        if (!waitFor([reply] { return reply->isFinished(); }, 30000)) return {};
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        if (answer.value("code").toVariant().toString() == "1") {
            const QJsonObject data = answer.value("data").toObject();
            QStringList out;
            for (const QJsonValue& name : data.value("file_transfer_result").toArray())
                out << data.value("file_transfer_root").toString() + name.toString();
            return out;
        }
        waitFor([] { return false; }, 100);
    }
    return {};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The largest gap between ticks of a 5 ms timer while it runs.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    setAppDataPathForTesting(folder.path());
    QApplication app(argc, argv);
    const int opens = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // "unshown": the whiteboard's view is made but not shown, so no page was loaded before the first
    // open (a classroom whose whiteboard was not on view yet).
    const bool boardShown = !(argc > 2 && QString(argv[2]) == "unshown");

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
    options.docs.warmAtStart = true;
    LocalServer server(options);
    if (!server.start(error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    const QString web = QString("http://127.0.0.1:%1").arg(server.httpPort());
    auto setServer = [](const char* key, const QString& value) {
        MOption::instance()->setOption(value, key, ServerConfig::kGroup);
    };
    setServer(ServerConfig::kContentHosts,
              QString("127.0.0.1:%1,127.0.0.1:%2").arg(server.httpPort()).arg(server.web()->uploadPort()));
    setServer(ServerConfig::kWhiteboardUrl, web + "/");
    setServer(ServerConfig::kSampleDocUrl, web);

    QFile deck(folder.filePath("in/deck3.pptx"));
    if (!deck.open(QIODevice::ReadOnly)) return 1;
    const std::string name =
        server.web()->uploads().storeOwn(deck.readAll().toStdString(), "pptx",
                                         "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    const QString fileUrl =
        QString("http://127.0.0.1:%1/files/%2").arg(server.web()->uploadPort()).arg(QString::fromStdString(name));
    const QStringList page = convert(server, fileUrl, "html");
    const QStringList pictures = convert(server, fileUrl, "jpg");
    if (page.isEmpty() || pictures.isEmpty()) {
        std::fprintf(stderr, "the presentation was not converted\n");
        return 1;
    }

    // The classroom's whiteboard, on view: the web engine is running.
    QWidget room;
    room.resize(1098, 740);
    auto* board = new H5BoardWidget(&room);
    board->resize(1098, 740);
    board->setVisible(boardShown);
    room.show();
    if (boardShown && !waitFor([board] { return board->bridge()->pageReady(); }, kLimitMs)) {
        std::fprintf(stderr, "the whiteboard did not show\n");
        return 1;
    }

    std::vector<double> signs, firsts, stalls, loads;
    for (int run = 0; run < opens; ++run) {
        // A document of the library, converted, as the courseware dialog lists it; each run another
        // address (the same files), so each open is a document's first.
        const QString docId = fileUrl + "?open=" + QString::number(run);
        DocumentManager::instance()->privatePart()->onGetDocList(
            QString(), {QVariantMap{{"courseware_name", "deck3"},
                                    {"courseware_url", docId},
                                    {"courseware_id", 1},
                                    {"change_status", 6},
                                    {"change_url", QStringList{page.first()}},
                                    {"urls", pictures}}});
        QPointer<DocumentWidgetView> view;
        int pageLoads = 0;
        // As the classroom does on the view model's docAdded.
        QMetaObject::Connection made = QObject::connect(
            DocumentViewModel::instance(), &DocumentViewModel::docAdded, &room, [&](const QString& id) {
                if (view || id != docId) return;
                view = new DocumentWidgetView(id, &room);
                QObject::connect(view->h5View(), &H5Widget::loadStarted, [&] { ++pageLoads; });
                view->setGeometry(0, 0, 1098, 740);
                view->show();
                view->raise();
            });
        StallMeter meter;
        meter.start();
        QElapsedTimer clock;
        clock.start();
        const double clickedAt = QDateTime::currentMSecsSinceEpoch();
        DocumentManager::instance()->open(0);
        double sign = -1;
        const bool shown = waitFor(
            [&] {
                if (sign < 0 && view) {
                    auto* loading = view->findChild<QWidget*>("loadingSign");
                    if (loading && loading->isVisible()) sign = clock.nsecsElapsed() / 1e6;
                }
                return view && view->h5View()->bridge()->pageReady();
            },
            kLimitMs);
        const double first = clock.nsecsElapsed() / 1e6;
        const double stall = meter.stop();
        QObject::disconnect(made);
        if (!shown) {
            std::fprintf(stderr, "open %d: the first page did not show\n", run);
            return 1;
        }
        std::fprintf(stderr, "open %d: sign %.0f ms, first page %.0f ms, loads %d, longest stall %.0f ms\n", run,
                     sign, first, pageLoads, stall);
        // Where the time went: the page's start and its requests, from the click.
        QString timeline;
        bool told = false;
        view->h5View()->runJavaScript(
            "JSON.stringify({origin: performance.timeOrigin, resources: performance.getEntriesByType('resource')"
            ".map(function (e) { return [e.name.replace(/^.*\\//, ''), Math.round(e.startTime), "
            "Math.round(e.responseEnd)]; })})",
            [&](const QVariant& value) {
                timeline = value.toString();
                told = true;
            });
        waitFor([&] { return told; }, 10000);
        const QJsonObject times = QJsonDocument::fromJson(timeline.toUtf8()).object();
        const double origin = times.value("origin").toDouble() - clickedAt;
        std::fprintf(stderr, "  page start %.0f ms after the click\n", origin);
        for (const QJsonValue& entry : times.value("resources").toArray())
            std::fprintf(stderr, "  %s: %.0f - %.0f ms\n", qPrintable(entry.toArray().at(0).toString()),
                         origin + entry.toArray().at(1).toDouble(), origin + entry.toArray().at(2).toDouble());
        signs.push_back(sign);
        firsts.push_back(first);
        stalls.push_back(stall);
        loads.push_back(pageLoads);
        delete view;
        waitFor([] { return false; }, 300);
    }
    std::printf("| measure (median of %d opens) | value |\n|---|---|\n", opens);
    if (median(signs) < 0)
        std::printf("| loading sign on view | none |\n");
    else
        std::printf("| loading sign on view | %.0f ms |\n", median(signs));
    std::printf("| first page shown | %.0f ms |\n", median(firsts));
    std::printf("| page loads per open | %.0f |\n", median(loads));
    std::printf("| longest GUI-thread stall | %.0f ms |\n", median(stalls));
    std::printf("| first open's first page | %.0f ms |\n", firsts.front());
    server.stop();
    return 0;
}
