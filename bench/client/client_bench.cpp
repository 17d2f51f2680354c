// Starts the real client beside a local server on a private X display and prints:
//   - cold start to the login dialog's first show (ms): from the process start to its first visible
//     window, the median and the spread of N starts;
//   - VmRSS of the client at the home page after a demo teacher's log-in (MB), typed through xdotool.
//
//   client_bench [starts]   (default 10; needs Xvfb and xdotool)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "installedclient.h"
#include "localwebserver.h"

namespace {

constexpr int kDefaultStarts = 10;
constexpr int kWindowLimitMs = 60000;
constexpr int kPollMs = 5;
// Where the login dialog's fields and button are, in the dialog (its form: 600 px of pictures, then
// the log-in side with the fields at x 45..315).
constexpr int kFieldX = 600 + 180;
constexpr int kAccountY = 234;
constexpr int kPasswordY = 292;

// The private X server: started with -displayfd, it names its display on its standard output.
class PrivateDisplay {
public:
    bool start() {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        if (!m_server.waitForStarted(kWindowLimitMs)) return false;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < kWindowLimitMs) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        m_display = ":" + QString::fromLatin1(number.trimmed());
        return number.contains('\n');
    }
    ~PrivateDisplay() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString name() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

QString xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    tool.waitForFinished(kWindowLimitMs);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The first visible window of the process, polled until it shows; empty after the limit.
QString waitForWindow(qint64 pid) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWindowLimitMs) {
        const QString found = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
        if (!found.isEmpty()) return found.split('\n').first();
        QThread::msleep(kPollMs);
    }
    return QString();
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(kWindowLimitMs);
}

double residentMiB(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

int eventCount(const LocalWebServer& server, const QString& event, const QString& action) {
    int count = 0;
    for (const QJsonValue& report : server.get("/admin/web/reports?kind=event").value("reports").toArray()) {
        const QJsonObject et = report.toObject().value("et").toObject();
        if (et.value("event").toString() == event && et.value("action").toString() == action) ++count;
    }
    return count;
}

bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > kWindowLimitMs) return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int starts = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : kDefaultStarts;

    LocalWebServer server;
    QString error;
    if (!server.start(error)) {
        std::fprintf(stderr, "local server: %s\n", qPrintable(error));
        return 1;
    }
    PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    QTemporaryDir runtime;
    InstalledClient client(server, ORVANE_CLIENT_PROGRAM, ZVLOGREPORT_PROGRAM, runtime.path());
    if (!client.valid()) return 1;

    std::vector<qint64> startMs;
    for (int i = 0; i < starts; ++i) {
        QElapsedTimer took;
        took.start();
        std::unique_ptr<QProcess> process = client.start("xcb");
        if (!process->waitForStarted(kWindowLimitMs) || waitForWindow(process->processId()).isEmpty()) {
            std::fprintf(stderr, "start %d: no login dialog\n", i + 1);
            return 1;
        }
        startMs.push_back(took.elapsed());
        stop(*process);
    }
    std::sort(startMs.begin(), startMs.end());
    std::printf("cold start to the login dialog: p50 %lld ms (min %lld, max %lld, %d starts)\n",
                static_cast<long long>(startMs[startMs.size() / 2]), static_cast<long long>(startMs.front()),
                static_cast<long long>(startMs.back()), starts);

    const int homePages = eventCount(server, "login", "3");
    const int orderLists = server.journalCount("client/order_list");
    std::unique_ptr<QProcess> process = client.start("xcb");
    const QString window = process->waitForStarted(kWindowLimitMs) ? waitForWindow(process->processId()) : QString();
    if (window.isEmpty()) return 1;
    const QString x = QString::number(kFieldX);
    xdotool({"mousemove", "--window", window, x, QString::number(kAccountY), "click", "1"});
    xdotool({"type", "--delay", "20", "teacher1"});
    xdotool({"mousemove", "--window", window, x, QString::number(kPasswordY), "click", "1"});
    xdotool({"type", "--delay", "20", "orvaneTeach1"});
    xdotool({"key", "Return"});
    // The home page: the main window has sent its log-in event and its order list has been answered.
    if (!waitUntil([&] { return eventCount(server, "login", "3") > homePages; }) ||
        !waitUntil([&] { return server.journalCount("client/order_list") > orderLists; })) {
        std::fprintf(stderr, "the home page did not show\n");
        stop(*process);
        return 1;
    }
    std::printf("VmRSS at the home page after a demo teacher's log-in: %.1f MB\n", residentMiB(process->processId()));
    stop(*process);
    return 0;
}
