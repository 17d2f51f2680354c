// Starts the real client beside a local server on a private X display and prints:
//   - cold start to the login dialog's first show (ms): from the process start to its first visible
//     window, the median and the spread of N starts;
//   - VmRSS of the client at the home page after a demo teacher's log-in (MB), typed through xdotool;
//   - with --classroom instead: VmRSS and VmHWM of the client (MB) after it sat idle in the running
//     demo lesson's classroom, entered through its home page, with four students publishing 640x360
//     streams at 15 frames/s from the synthetic camera (the peer program of the signalling tests).
//     That the client plays the four streams is read from its media log, and that it decodes the
//     one its classroom shows from its own media report (frame rate and picture size of each decoded
//     stream), which it pushes to the local event-log service every 30.2 s; its CPU while idle, and
//     the GUI thread's longest gap between the ticks of a 10 ms timer (the paint counter's).
//
//   - with --classes instead: a 1:1 class (one student publishing 640x360 at 15 frames/s) entered
//     and left N times in one client process: its CPU in class (share of one core while idle, once
//     the student's stream came), the classroom's paint events per second while idle (a paint counter
//     loaded into the client, by the window's child that holds each widget painted), and its VmRSS on
//     the home page before the first class and 30 s after each class was left.
//
//   - at the login dialog of each start, once its "login shown" event has arrived: the client's VmRSS
//     (MB) and how many shared libraries it has mapped, the median of N starts;
//
//   client_bench [starts]                     (default 10; needs Xvfb and xdotool)
//   client_bench --classroom [idle seconds]   (default 60)
//   client_bench --classes [classes] [idle seconds in each]   (default 5 and 60)
//   --client PROGRAM (with any) runs that client program instead of the built one, the web-pages
//   plugin beside it copied along when there is one (before and after a change, in one run).
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/moption.h"
#include "common/serverconfig.h"
#include "installedclient.h"
#include "localwebserver.h"
#include "procfigures.h"

namespace {

constexpr int kDefaultStarts = 10;
constexpr int kDefaultIdleSeconds = 60;
constexpr int kWindowLimitMs = 60000;
constexpr int kPollMs = 5;
// Where the login dialog's fields and button are, in the dialog (its form: 600 px of pictures, then
// the log-in side with the fields at x 45..315).
constexpr int kFieldX = 600 + 180;
constexpr int kAccountY = 234;
constexpr int kPasswordY = 292;
// The main window and the classroom are 1280 x 720. The "Join Class" button of the first lesson row
// (the running lesson starts first), in the main window: below the 40 px title bar, the list's tabs
// and the first date heading, at the row's right end.
const QSize kWindowSize(1280, 720);
constexpr int kJoinX = 1133;
constexpr int kJoinY = 174;
// The demo school's running lesson, its signalling room, and the newest version it offers (an
// installation at that version gets no update dialog over its home page).
const char kLessonRoom[] = "room_1001";
const char kNewestVersion[] = "orvane_5.1.0";
constexpr int kStudents = 4;
const char kStreamSize[] = "640x360";
// The media SDK's statistics report (frames per second and picture sizes of each stream, one sample
// a second), pushed every 30.2 s to the event-log service.
constexpr int kMediaReport = 618;
constexpr int kReportLimitMs = 120000;
constexpr int kReportPollMs = 1000;
// The classroom's title bar (40 px high): its close button ends the class, the last of its buttons,
// right of the clock and the demo lesson's name.
constexpr int kCloseX = 626;
constexpr int kCloseY = 20;
// How long after a class the home page's memory is read.
constexpr int kAfterClassMs = 30000;
constexpr int kDefaultClasses = 5;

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

QStringList visibleWindows(qint64 pid) {
    return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts);
}

// The first visible window of the process, polled until it shows; empty after the limit.
QString waitForWindow(qint64 pid) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWindowLimitMs) {
        const QStringList found = visibleWindows(pid);
        if (!found.isEmpty()) return found.first();
        QThread::msleep(kPollMs);
    }
    return QString();
}

// A visible window of the process of that size; empty when none is.
QString visibleWindowOfSize(qint64 pid, const QSize& size) {
    for (const QString& window : visibleWindows(pid)) {
        const QString shape = xdotool({"getwindowgeometry", "--shell", window});
        if (shape.contains(QString("WIDTH=%1\n").arg(size.width())) &&
            shape.contains(QString("HEIGHT=%1\n").arg(size.height())))
            return window;
    }
    return QString();
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(kWindowLimitMs);
}

// The process's thread count; -1 when it is gone.
int threadCount(qint64 pid) {
    return QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The shared libraries the process has mapped.
int mappedLibraries(qint64 pid) {
    QFile maps(QString("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int path = line.indexOf('/');
        if (path >= 0 && line.contains(".so")) files.insert(line.mid(path));
    }
    return files.size();
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The processes the client started (Qt WebEngine's), and theirs.
QList<qint64> descendants(qint64 pid) {
    QList<qint64> found;
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!children.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty()) continue;
            found << child.trimmed().toLongLong();
            found << descendants(found.last());
        }
    }
    return found;
}

int eventCount(const LocalWebServer& server, const QString& event, const QString& action) {
    int count = 0;
    for (const QJsonValue& report : server.get("/admin/web/reports?kind=event").value("reports").toArray()) {
        const QJsonObject et = report.toObject().value("et").toObject();
        if (et.value("event").toString() == event && et.value("action").toString() == action) ++count;
    }
    return count;
}

// Runs the event loop (the students' output is read meanwhile) until the condition holds, asking it
// every pollMs; false after the limit.
bool waitUntil(const std::function<bool()>& condition, int limitMs = kWindowLimitMs, int pollMs = 50) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > limitMs) return false;
        QEventLoop loop;
        QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Starts the client and logs in as a demo teacher through the login dialog; null unless the home
// page showed: the main window has sent its log-in event and its order list has been answered.
// CPU seconds of the process's main (GUI) thread so far, from /proc; -1 when not readable.
double guiThreadCpuSeconds(qint64 pid) {
    QFile file(QString("/proc/%1/task/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = file.readAll();
    // The fields after the name in parentheses: state is the 3rd, utime and stime the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / sysconf(_SC_CLK_TCK);
}

// Where the client loaded with the paint counter writes its classroom's paint events.
QString paintCountsFile() {
    return QDir::temp().filePath(QString("client_bench_paints_%1").arg(QCoreApplication::applicationPid()));
}

// The classroom's paint events so far by the window's child that holds the widgets painted.
QMap<QString, double> paintCounts() {
    QMap<QString, double> counts;
    QFile file(paintCountsFile());
    if (!file.open(QIODevice::ReadOnly)) return counts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int space = line.lastIndexOf(' ');
        if (space > 0) counts.insert(QString::fromUtf8(line.left(space)), line.mid(space + 1).toDouble());
    }
    return counts;
}

// Paint events per second between two counts, the busiest first.
QString paintRates(const QMap<QString, double>& before, const QMap<QString, double>& after, double seconds) {
    std::vector<std::pair<double, QString>> rates;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double rate = (it.value() - before.value(it.key())) / seconds;
        if (rate > 0) rates.emplace_back(rate, it.key());
    }
    std::sort(rates.rbegin(), rates.rend());
    QStringList parts;
    for (const auto& [rate, name] : rates) parts << QString("%1 %2").arg(name).arg(rate, 0, 'f', 2);
    return parts.isEmpty() ? QString("none") : parts.join(", ");
}

std::unique_ptr<QProcess> startAtHomePage(const LocalWebServer& server, const InstalledClient& client) {
    const int homePages = eventCount(server, "login", "3");
    const int orderLists = server.journalCount("client/order_list");
    // The paint counter goes into the client alone, not into the programs started after it.
    qputenv("LD_PRELOAD", PAINT_COUNTER_LIBRARY);
    qputenv("ZV_PAINT_COUNTS", paintCountsFile().toUtf8());
    std::unique_ptr<QProcess> process = client.start("xcb");
    qunsetenv("LD_PRELOAD");
    qunsetenv("ZV_PAINT_COUNTS");
    qunsetenv("ZV_GUI_GAPS");
    const QString window = process->waitForStarted(kWindowLimitMs) ? waitForWindow(process->processId()) : QString();
    if (window.isEmpty()) {
        std::fprintf(stderr, "no login dialog\n");
        return nullptr;
    }
    const QString x = QString::number(kFieldX);
    xdotool({"mousemove", "--window", window, x, QString::number(kAccountY), "click", "1"});
    xdotool({"type", "--delay", "20", "teacher1"});
    xdotool({"mousemove", "--window", window, x, QString::number(kPasswordY), "click", "1"});
    xdotool({"type", "--delay", "20", "orvaneTeach1"});
    xdotool({"key", "Return"});
    if (!waitUntil([&] { return eventCount(server, "login", "3") > homePages; }) ||
        !waitUntil([&] { return server.journalCount("client/order_list") > orderLists; })) {
        std::fprintf(stderr, "the home page did not show\n");
        stop(*process);
        return nullptr;
    }
    return process;
}

// What every measurement starts from: the local services, a private X display the client uses, and
// the client installed in a folder of its own.
struct ClientSetup {
    explicit ClientSetup(LocalWebServer::Services services = LocalWebServer::Services::Web) : server{services} {}
    bool start(const QString& program);
    // As start, with the synthetic devices and the installation's delivered settings a class needs.
    bool startForClass(const QString& program);

    LocalWebServer server;
    PrivateDisplay display;
    QTemporaryDir runtime;
    std::unique_ptr<InstalledClient> client;
};

bool ClientSetup::start(const QString& program) {
    QString error;
    if (!server.start(error)) {
        std::fprintf(stderr, "local server: %s\n", qPrintable(error));
        return false;
    }
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", display.name().toUtf8());
    client = std::make_unique<InstalledClient>(server, program, ZVLOGREPORT_PROGRAM, runtime.path());
    return client->valid();
}

int startAndHomePage(int starts, const QString& program) {
    ClientSetup setup;
    if (!setup.start(program)) return 1;
    const LocalWebServer& server = setup.server;
    const InstalledClient& client = *setup.client;

    std::vector<qint64> startMs;
    std::vector<double> loginMiB;
    std::vector<int> loginLibraries;
    for (int i = 0; i < starts; ++i) {
        const int loginsShown = eventCount(server, "start", "2");
        QElapsedTimer took;
        took.start();
        std::unique_ptr<QProcess> process = client.start("xcb");
        if (!process->waitForStarted(kWindowLimitMs) || waitForWindow(process->processId()).isEmpty()) {
            std::fprintf(stderr, "start %d: no login dialog\n", i + 1);
            return 1;
        }
        startMs.push_back(took.elapsed());
        if (!waitUntil([&] { return eventCount(server, "start", "2") > loginsShown; })) {
            std::fprintf(stderr, "start %d: no login event\n", i + 1);
            return 1;
        }
        loginMiB.push_back(zvproc::statusKiB(process->processId(), "VmRSS") / 1024.0);
        loginLibraries.push_back(mappedLibraries(process->processId()));
        stop(*process);
    }
    std::sort(startMs.begin(), startMs.end());
    std::printf("cold start to the login dialog: p50 %lld ms (min %lld, max %lld, %d starts)\n",
                static_cast<long long>(startMs[startMs.size() / 2]), static_cast<long long>(startMs.front()),
                static_cast<long long>(startMs.back()), starts);
    std::printf("at the login dialog: VmRSS p50 %.1f MB (min %.1f, max %.1f), %d shared libraries mapped\n",
                median(loginMiB), *std::min_element(loginMiB.begin(), loginMiB.end()),
                *std::max_element(loginMiB.begin(), loginMiB.end()), median(loginLibraries));

    std::unique_ptr<QProcess> process = startAtHomePage(server, client);
    if (!process) return 1;
    std::printf("VmRSS at the home page after a demo teacher's log-in: %.1f MB\n",
                zvproc::statusKiB(process->processId(), "VmRSS") / 1024.0);
    stop(*process);
    return 0;
}

// A student in the lesson's room: the signalling tests' peer program, driven by commands on its
// standard input; its answer lines are kept.
class Student {
public:
    explicit Student(const LocalWebServer& server) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(SIGNAL_PEER_PROGRAM, {server.selectUrl(), server.apiUrl(), kStreamSize});
    }
    // Its stop ends its publish and leaves the room (the end of its input).
    ~Student() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWindowLimitMs)) stop(m_process);
    }
    bool started() { return m_process.waitForStarted(kWindowLimitMs); }
    void send(const QString& command) { m_process.write((command + '\n').toUtf8()); }
    // The answer lines that are `words` or begin with them (the library's own output comes in between).
    int count(const QString& words) const {
        return int(std::count_if(m_lines.begin(), m_lines.end(),
                                 [&](const QString& line) { return line == words || line.startsWith(words + ' '); }));
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

bool allStudents(const std::vector<std::unique_ptr<Student>>& students,
                 const std::function<bool(const Student&)>& condition) {
    return std::all_of(students.begin(), students.end(), [&](const auto& student) { return condition(*student); });
}

// As a user's installation: the delivered groups of "setting.ini" (the stream profiles), the test
// sounds in config/, the newest version, and the local server's whiteboard, document and event-log
// services.
bool completeInstallation(const InstalledClient& client, const LocalWebServer& server) {
    MOption settings(client.folder() + "/setting.ini");
    const QSettings delivered(ZV_DELIVERED_SETTINGS, QSettings::IniFormat);
    for (const QString& key : delivered.allKeys())
        settings.setOption(delivered.value(key), key.section('/', 1), key.section('/', 0, 0));
    settings.setOption(kNewestVersion, "version", "version");
    const QString web = server.apiUrl();
    const QString hosts = QString("127.0.0.1:%1,127.0.0.1:%2").arg(server.httpPort()).arg(server.uploadPort());
    const std::pair<const char*, QString> services[] = {{ServerConfig::kEventPushHosts, web + "," + web},
                                                        {ServerConfig::kWhiteboardUrl, web + "/"},
                                                        {ServerConfig::kSampleDocUrl, web},
                                                        {ServerConfig::kConversionUrl, web},
                                                        {ServerConfig::kDocApiUrl, web},
                                                        {ServerConfig::kContentHosts, hosts}};
    for (const auto& service : services) settings.setOption(service.second, service.first, ServerConfig::kGroup);
    const QString sounds = client.folder() + "/config";
    return QDir().mkpath(sounds) && QFile::copy(ZV_CLIENT_CONFIG_DIR "/sound.raw", sounds + "/sound.raw") &&
           QFile::copy(ZV_CLIENT_CONFIG_DIR "/mute.raw", sounds + "/mute.raw");
}

// The streams that the client plays, by its media log (its own publishes count frames in the media
// report too).
QStringList playedStreams(const InstalledClient& client) {
    static const QRegularExpression started("start play:(\\S+)");
    QStringList ids;
    for (auto match = started.globalMatch(client.mainLogs()); match.hasNext();) ids << match.next().captured(1);
    return ids;
}

// The played streams of the client's newest media report that it received at 640x360 with frames in
// the report's last second, with their mean frame rate; the report's time in `at`.
QMap<QString, double> receivedStreams(const LocalWebServer& server, const InstalledClient& client, QString& at) {
    const QStringList played = playedStreams(client);
    QJsonObject newest;
    for (const QJsonValue& upload : server.get("/admin/web/reports?kind=eventlog").value("reports").toArray()) {
        const QJsonArray records = upload.isArray() ? upload.toArray() : QJsonArray{upload};
        for (const QJsonValue& record : records) {
            const QJsonObject fields = record.toObject();
            if (fields.value("type").toInt() == kMediaReport && fields.value("user_id").toString() == "teacher1")
                newest = fields;
        }
    }
    at = newest.value("time").toString();
    const QJsonObject report = QJsonDocument::fromJson(newest.value("msg").toString().toUtf8()).object();
    const QJsonObject sizes = report.value("size").toObject();
    const QJsonObject rates = report.value("fps").toObject();
    QMap<QString, double> streams;
    for (auto it = rates.begin(); it != rates.end(); ++it) {
        const QJsonArray samples = it.value().toArray();
        const QJsonArray seen = sizes.value(it.key()).toArray();
        const bool sized = std::any_of(seen.begin(), seen.end(), [](const QJsonValue& size) {
            return QString("%1x%2").arg(size["width"].toInt()).arg(size["height"].toInt()) == kStreamSize;
        });
        if (!played.contains(it.key()) || !sized || samples.isEmpty() || samples.last().toInt() <= 0) continue;
        double frames = 0;
        for (const QJsonValue& sample : samples) frames += sample.toInt();
        streams.insert(it.key(), frames / samples.size());
    }
    return streams;
}

QString describe(const QMap<QString, double>& streams) {
    QStringList rates;
    for (auto it = streams.begin(); it != streams.end(); ++it)
        rates << QString("%1 %2").arg(it.key()).arg(it.value(), 0, 'f', 1);
    return rates.join(", ");
}

// The engine's synthetic camera and tone microphone for the client and the students, as
// scripts/run.sh has them; Qt WebEngine (the whiteboard) ends the client when run as root with its
// sandbox.
void useSyntheticDevices() {
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "1");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool ClientSetup::startForClass(const QString& program) {
    useSyntheticDevices();
    return start(program) && completeInstallation(*client, server);
}

using Students = std::vector<std::unique_ptr<Student>>;

// The students wait in the room: each sees the others come in.
bool studentsInRoom(const LocalWebServer& server, int count, Students& students) {
    for (int i = 1; i <= count; ++i) {
        students.push_back(std::make_unique<Student>(server));
        if (!students.back()->started()) return false;
        students.back()->send(QString("login student%1 2 %2").arg(i).arg(kLessonRoom));
    }
    if (!waitUntil([&] {
            return allStudents(
                students, [&](const Student& s) { return s.count("JOINED 1") == 1 && s.count("IN") == count - 1; });
        })) {
        std::fprintf(stderr, "the students did not meet in the room\n");
        return false;
    }
    return true;
}

// Clicks the lesson's "Join Class" on the home page; the device check ends with the room's join,
// then the classroom shows. Each student has then seen `ins` members come in.
bool enterClass(const LocalWebServer& server, qint64 pid, const Students& students, int ins) {
    const QString home = visibleWindowOfSize(pid, kWindowSize);
    const int joins = server.journalCount("room/join");
    if (!home.isEmpty())
        xdotool({"mousemove", "--window", home, QString::number(kJoinX), QString::number(kJoinY), "click", "1"});
    if (home.isEmpty() || !waitUntil([&] { return server.journalCount("room/join") > joins; })) {
        std::fprintf(stderr, "the lesson's join button was not hit\n");
        return false;
    }
    if (!waitUntil([&] { return allStudents(students, [&](const Student& s) { return s.count("IN") >= ins; }); }) ||
        !waitUntil([&] { return !visibleWindowOfSize(pid, kWindowSize).isEmpty(); })) {
        std::fprintf(stderr, "the teacher did not enter the classroom\n");
        return false;
    }
    return true;
}

bool publishAll(const Students& students) {
    for (const auto& student : students) student->send("publish");
    if (!waitUntil([&] { return allStudents(students, [](const Student& s) { return s.count("PUBLISHED") == 1; }); }) ||
        !allStudents(students, [](const Student& s) { return s.count("RESULT studentFace 1") == 1; })) {
        std::fprintf(stderr, "the students' streams were not published\n");
        return false;
    }
    return true;
}

// Waits for a media report of the client newer than `after` that shows `count` streams received.
bool waitForStreams(const LocalWebServer& server, const InstalledClient& client, int count, const QString after,
                    QString& reported, QMap<QString, double>& streams) {
    return waitUntil(
        [&] {
            streams = receivedStreams(server, client, reported);
            return reported != after && streams.size() >= count;
        },
        kReportLimitMs, kReportPollMs);
}

int classroom(int idleSeconds, const QString& program) {
    // The GUI thread's longest gap, from the paint counter loaded into the client.
    qputenv("ZV_GUI_GAPS", "1");
    ClientSetup setup{LocalWebServer::Services::WebAndMedia};
    if (!setup.startForClass(program)) return 1;
    const LocalWebServer& server = setup.server;
    const InstalledClient& client = *setup.client;

    Students students;
    if (!studentsInRoom(server, kStudents, students)) return 1;
    std::unique_ptr<QProcess> process = startAtHomePage(server, client);
    if (!process) return 1;
    const qint64 pid = process->processId();
    if (!enterClass(server, pid, students, kStudents) || !publishAll(students)) return 1;
    QString reported;
    QMap<QString, double> streams;
    // The classroom shows one student's face: the other three are played without their video.
    if (!waitUntil([&] { return playedStreams(client).size() >= kStudents; }) ||
        !waitForStreams(server, client, 1, QString(), reported, streams)) {
        std::fprintf(stderr, "the client did not play the four streams and decode one: %s\n",
                     qPrintable(describe(streams)));
        return 1;
    }
    std::printf("played %lld streams; decoded, by the client's media report at %s (frames/s): %s\n",
                static_cast<long long>(playedStreams(client).size()), qPrintable(reported),
                qPrintable(describe(streams)));

    // Idle: nothing is clicked or typed.
    const double cpuBefore = zvproc::cpuSeconds(pid);
    QFile(paintCountsFile() + ".reset").open(QIODevice::WriteOnly);
    QElapsedTimer idle;
    idle.start();
    waitUntil([] { return false; }, idleSeconds * 1000);
    if (process->state() != QProcess::Running) {
        std::fprintf(stderr, "the client ended while idle\n");
        return 1;
    }
    const double cpu = (zvproc::cpuSeconds(pid) - cpuBefore) / (idle.elapsed() / 1000.0);
    std::printf("idle %d s: CPU %.1f %% of a core; the GUI thread's longest gap between 10 ms ticks %.0f ms\n",
                idleSeconds, cpu * 100.0, paintCounts().value("(longest gap ms)", -1));
    const double resident = zvproc::statusKiB(pid, "VmRSS") / 1024.0;
    const double peak = zvproc::statusKiB(pid, "VmHWM") / 1024.0;
    double helpers = 0;
    for (qint64 helper : descendants(pid)) helpers += std::max(0.0, zvproc::statusKiB(helper, "VmRSS") / 1024.0);
    // A report after the idle time's start (one comes every 30.2 s) tells that the streams still came.
    if (!waitForStreams(server, client, 1, reported, reported, streams)) {
        std::fprintf(stderr, "no later media report with a decoded stream: %s\n", qPrintable(describe(streams)));
        return 1;
    }
    std::printf("still decoded at %s (frames/s): %s\n", qPrintable(reported), qPrintable(describe(streams)));
    std::printf(
        "classroom, %d remote %s streams, idle %d s: VmRSS %.1f MB, VmHWM %.1f MB "
        "(its helper processes: VmRSS %.1f MB more)\n",
        kStudents, kStreamSize, idleSeconds, resident, peak, helpers);
    stop(*process);
    return 0;
}

// Leaves the class by the title bar's close button; the evaluation prompt that may follow is put
// off (Escape). True once the home page shows again.
bool leaveClass(qint64 pid) {
    const QString classroom = visibleWindowOfSize(pid, kWindowSize);
    if (classroom.isEmpty()) return false;
    xdotool({"mousemove", "--window", classroom, QString::number(kCloseX), QString::number(kCloseY), "click", "1"});
    // The classroom goes (the home page of the same size shows after it), or a prompt comes first.
    return waitUntil(
        [&] {
            for (const QString& window : visibleWindows(pid)) {
                if (window == classroom) continue;
                const QString shape = xdotool({"getwindowgeometry", "--shell", window});
                if (shape.contains(QString("WIDTH=%1\n").arg(kWindowSize.width())) &&
                    shape.contains(QString("HEIGHT=%1\n").arg(kWindowSize.height())) &&
                    !visibleWindows(pid).contains(classroom))
                    return true;
                xdotool({"windowfocus", window});
                xdotool({"key", "Escape"});
            }
            return false;
        },
        kWindowLimitMs, 500);
}

int classes(int count, int idleSeconds, const QString& program) {
    ClientSetup setup{LocalWebServer::Services::WebAndMedia};
    if (!setup.startForClass(program)) return 1;
    const LocalWebServer& server = setup.server;
    const InstalledClient& client = *setup.client;

    Students students;
    if (!studentsInRoom(server, 1, students) || !publishAll(students)) return 1;
    std::unique_ptr<QProcess> process = startAtHomePage(server, client);
    if (!process) return 1;
    const qint64 pid = process->processId();
    // The home page settles as it would after a class.
    waitUntil([] { return false; }, kAfterClassMs);
    const double home = zvproc::statusKiB(pid, "VmRSS") / 1024.0;
    std::printf("home page before the first class: VmRSS %.1f MB, %d threads\n", home, threadCount(pid));
    std::fflush(stdout);
    QString reported;
    for (int n = 1; n <= count; ++n) {
        QElapsedTimer inClass;
        inClass.start();
        if (!enterClass(server, pid, students, n)) return 1;
        QMap<QString, double> streams;
        if (!waitForStreams(server, client, 1, reported, reported, streams)) {
            std::fprintf(stderr, "class %d: the client's media report (at %s) did not show the student's stream: %s\n",
                         n, qPrintable(reported), qPrintable(describe(streams)));
            return 1;
        }
        // Idle: nothing is clicked or typed.
        const double cpuBefore = zvproc::cpuSeconds(pid);
        const double guiBefore = guiThreadCpuSeconds(pid);
        const QMap<QString, double> paintsBefore = paintCounts();
        QElapsedTimer idle;
        idle.start();
        waitUntil([] { return false; }, idleSeconds * 1000);
        const double cpu = (zvproc::cpuSeconds(pid) - cpuBefore) / (idle.elapsed() / 1000.0);
        std::printf("class %d: the GUI thread's CPU idle in class %.1f %% of a core\n", n,
                    (guiThreadCpuSeconds(pid) - guiBefore) / (idle.elapsed() / 1000.0) * 100.0);
        std::printf("class %d: paint events per second while idle, by the classroom's child holding the widget: %s\n",
                    n, qPrintable(paintRates(paintsBefore, paintCounts(), idle.elapsed() / 1000.0)));
        const double inClassMiB = zvproc::statusKiB(pid, "VmRSS") / 1024.0;
        if (!leaveClass(pid)) {
            std::fprintf(stderr, "class %d: the classroom did not close; visible windows:\n", n);
            for (const QString& window : visibleWindows(pid))
                std::fprintf(stderr, "  %s %s\n", qPrintable(xdotool({"getwindowname", window})),
                             qPrintable(xdotool({"getwindowgeometry", window}).simplified()));
            return 1;
        }
        const qint64 classMs = inClass.elapsed();
        waitUntil([] { return false; }, kAfterClassMs);
        if (process->state() != QProcess::Running) {
            std::fprintf(stderr, "the client ended\n");
            return 1;
        }
        const double after = zvproc::statusKiB(pid, "VmRSS") / 1024.0;
        std::printf(
            "class %d (%lld s, stream %s at %.1f frames/s): CPU idle in class %.1f %% of a core, VmRSS in class "
            "%.1f MB; 30 s after leaving: VmRSS %.1f MB (%+.1f MB against the home page before), %d threads\n",
            n, static_cast<long long>(classMs / 1000), qPrintable(streams.firstKey()), streams.first(), cpu * 100.0,
            inClassMiB, after, after - home, threadCount(pid));
        std::fflush(stdout);
    }
    // For a look from outside (smaps, a debugger, a profiler) at the home page after the classes.
    if (const int hold = qEnvironmentVariableIntValue("ZV_BENCH_HOLD_S"); hold > 0) {
        std::printf("client %lld held on the home page for %d s\n", static_cast<long long>(pid), hold);
        std::fflush(stdout);
        waitUntil([] { return false; }, hold * 1000);
    }
    stop(*process);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QStringList arguments = app.arguments();
    QString program = ORVANE_CLIENT_PROGRAM;
    const int clientOption = arguments.indexOf("--client");
    if (clientOption > 0 && clientOption + 1 < arguments.size()) {
        program = arguments.takeAt(clientOption + 1);
        arguments.removeAt(clientOption);
    }
    if (arguments.value(1) == "--classes") {
        return classes(arguments.size() > 2 ? std::max(1, arguments.value(2).toInt()) : kDefaultClasses,
                       arguments.size() > 3 ? std::max(1, arguments.value(3).toInt()) : kDefaultIdleSeconds, program);
    }
    if (arguments.value(1) == "--classroom") {
        return classroom(arguments.size() > 2 ? std::max(1, arguments.value(2).toInt()) : kDefaultIdleSeconds, program);
    }
    return startAndHomePage(arguments.size() > 1 ? std::max(1, arguments.value(1).toInt()) : kDefaultStarts, program);
}
