// Capture-to-decoded latency of the classroom's screen share, and the teacher process's CPU while it
// shares. This process is the teacher as the classroom share test runs it (the real classroom, capture
// engine with software GL, SDKs, local signalling and media services); the signalling tests' peer
// program is the student that decodes the shared stream and keeps its frames. A test card over the
// screen carries the time it was drawn (the machine's monotonic clock, in ms) as two rows of black and
// white blocks, redrawn every 5 ms; each frame the peer keeps is read back, and the time it arrived
// (the same clock) less the time it shows is that frame's latency.
//
//   share_latency_bench [--seconds 20]   (on an X display of 1280x720, bench/README.md)
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/zuvashowmodule.h"
#include "classroom.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "room/roompeer.h"
#include "room/screen/screenbar.h"
#include "room/screen/screencapture.h"
#include "room/screen/zvscreenmovewidget.h"
#include "room/toolbar/mediatoolbar.h"
#include "wapper/apiwrapper.h"
#include "wapper/apiwrapperprivate.h"
#include "wapper/sdkshutdown.h"
#include "wapper/signalopbase.h"
#include "wapper/signalsettings.h"
#include "wapper/signaltestlogin.h"
#include "webtestlogin.h"
#include "zvmediasdk.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr int kSettleMs = 3000;
const QString kRoom = "room95";

// The card's code: bit n of the time in block n of the first row, its complement below it, so a
// frame caught between two drawings (or blurred by the encoder) reads as unreadable, not as a time.
constexpr int kBits = 32;
constexpr int kBlock = 32;  // pixels of the 1280x720 card
constexpr int kCodeX = 128;
constexpr int kCodeY = 32;
constexpr int kCardWidth = 1280;
constexpr int kCardHeight = 720;

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The test card: coloured blocks, a box moving on 15 times a second, and the time code.
class TimeCard : public QWidget {
public:
    TimeCard() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
        setGeometry(0, 0, kCardWidth, kCardHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_code.setTimerType(Qt::PreciseTimer);
        connect(&m_code, &QTimer::timeout, this, [this] { update(codeRect()); });
        m_code.start(5);
        connect(&m_mover, &QTimer::timeout, this, [this] {
            const QRect before = boxRect();
            ++m_step;
            update(before.united(boxRect()));
        });
        m_mover.start(1000 / 15);
    }
    static QRect codeRect() { return QRect(kCodeX - kBlock, kCodeY - kBlock, (kBits + 2) * kBlock, 4 * kBlock); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colours[] = {Qt::red, QColor(0, 160, 0), Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < 6; ++i) painter.fillRect(QRect((i % 3) * 427, (i / 3) * 360, 427, 360), colours[i]);
        painter.fillRect(boxRect(), QColor(0x20, 0x80, 0xe0));
        painter.fillRect(codeRect(), Qt::gray);
        const auto stamp = static_cast<quint32>(monotonicMs());
        for (int bit = 0; bit < kBits; ++bit) {
            const bool one = (stamp >> bit) & 1u;
            painter.fillRect(QRect(kCodeX + bit * kBlock, kCodeY, kBlock, kBlock), one ? Qt::white : Qt::black);
            painter.fillRect(QRect(kCodeX + bit * kBlock, kCodeY + kBlock, kBlock, kBlock),
                             one ? Qt::black : Qt::white);
        }
    }

private:
    QRect boxRect() const { return QRect((m_step * 16) % 960, 400, 320, 240); }
    QTimer m_code;
    QTimer m_mover;
    int m_step = 0;
};

// The time a kept I420 frame shows, from the means of its code blocks' middles; false when unreadable.
bool readStamp(const QString& path, int width, int height, quint32* stamp) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.read(qint64(width) * height);
    if (data.size() < width * height) return false;
    const auto* luma = reinterpret_cast<const uchar*>(data.constData());
    const double scaleX = double(width) / kCardWidth, scaleY = double(height) / kCardHeight;
    const auto meanAt = [&](int cardX, int cardY) {
        // The middle half of the block, away from edges the encoder blurs.
        const int x0 = int((cardX + kBlock / 4) * scaleX), x1 = int((cardX + 3 * kBlock / 4) * scaleX);
        const int y0 = int((cardY + kBlock / 4) * scaleY), y1 = int((cardY + 3 * kBlock / 4) * scaleY);
        long sum = 0, count = 0;
        for (int y = y0; y < std::max(y1, y0 + 1); ++y)
            for (int x = x0; x < std::max(x1, x0 + 1); ++x, ++count) sum += luma[y * width + x];
        return double(sum) / double(count);
    };
    quint32 value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const double upper = meanAt(kCodeX + bit * kBlock, kCodeY);
        const double lower = meanAt(kCodeX + bit * kBlock, kCodeY + kBlock);
        // Limited range: black 16, white 235.
        const bool one = upper > 170 && lower < 80;
        const bool zero = upper < 80 && lower > 170;
        if (!one && !zero) return false;
        if (one) value |= 1u << bit;
    }
    *stamp = value;
    return true;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

int fail(const char* what) {
    std::fprintf(stderr, "share_latency_bench: %s\n", what);
    std::fflush(stderr);
    return 1;
}

int run(int seconds) {
    // The general video profile as the client is delivered with it (client/config/setting.ini).
    const QVariantMap profile{
        {"cpu", 3},          {"width", 1280},         {"height", 720},       {"maxbitrate", 1500},
        {"minbitrate", 600}, {"targetbitrate", 1200}, {"startbitrate", 800}, {"maxframerate", 15}};
    for (auto it = profile.begin(); it != profile.end(); ++it)
        MOption::instance()->setOption(it.value(), it.key(), "video");
    initAllSignalOps();
    LocalWebServer server{LocalWebServer::Services::SignallingAndMedia};
    QString error;
    if (!server.start(error)) return fail(qPrintable(error));
    RoomPeer peer{kWaitMs};
    if (!peer.start(server.selectUrl(), server.apiUrl())) return fail("the peer program did not start");
    SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    MOption::instance()->setOption(server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
    SignalTestLogin self{"teacher1", 1};
    const QString entered = enterRoomAsTeacher(&self, kRoom, kWaitMs);
    if (!entered.isEmpty()) return fail(qPrintable(entered));
    if (!peer.join("student1", "2", kRoom)) return fail("the student did not join");
    if (!QTest::qWaitFor([] { return zuva::ZvMediaSdk::getInstance()->isInitFinished(); }, kWaitMs))
        return fail("the media SDK did not start");
    SignalOpBase::IsReceiveLock = true;

    TimeCard card;
    card.show();
    if (!QTest::qWaitForWindowExposed(&card)) return fail("the card was not shown");
    logInAsRole("1", "U");
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", kRoom}, {"oct_id", "7"}}, false);
    ClassRoom::Timings timings;
    timings.snapshotMs = timings.startClassMs = 600000;
    timings.leaveLimitMs = 200;
    auto room = std::make_unique<ClassRoom>(nullptr, timings);
    room->m_bLock = false;
    room->setGeometry(0, 0, 1024, 640);
    room->show();
    room->clientLock();

    // Share, as the teacher presses it; the countdown runs, then the screen is captured.
    room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_SHARE)->click();
    if (!QTest::qWaitFor([&] { return room->findChild<ScreenCapture*>() && peer.count("FRAME video ") > 0; }, kWaitMs))
        return fail("no shared frame reached the student");
    room->findChild<ScreenCapture*>()->frame()->hide();
    card.raise();
    QTest::qWait(kSettleMs);

    QTemporaryDir kept;
    const int from = peer.lineCount();
    if (!peer.command("keep video " + kept.path())) return fail("the peer did not keep frames");
    const uint32_t composedBefore = video_output_get_total_frames(obs_get_video());
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const double wall = clock.elapsed() / 1000.0;
    const double cpu = processCpuSeconds() - cpuBefore;
    const long composed = long(video_output_get_total_frames(obs_get_video()) - composedBefore);
    if (!peer.command("keep video")) return fail("the peer did not stop keeping frames");

    std::vector<double> latencies;
    long unreadable = 0;
    const QStringList lines = peer.since(from, "KEPT video ");
    for (const QString& line : lines) {
        // "KEPT video N WIDTHxHEIGHT MS"
        const QStringList size = line.section(' ', 3, 3).split('x');
        quint32 stamp = 0;
        if (size.size() != 2 ||
            !readStamp(kept.filePath(line.section(' ', 2, 2) + ".i420"), size[0].toInt(), size[1].toInt(), &stamp)) {
            ++unreadable;
            continue;
        }
        const auto arrived = static_cast<quint32>(line.section(' ', 4, 4).toLongLong());
        latencies.push_back(double(qint32(arrived - stamp)));
    }
    // The frames composed over the stretch and those decoded over it (a latency later at both ends).
    const long decoded = long(lines.size());
    const bool ok = !latencies.empty();
    std::printf("screen share, 1280x720 at 15 frames/s, %.1f s measured\n", wall);
    std::printf("capture-to-decoded latency: p50 %.0f ms, p99 %.0f ms, max %.0f ms (%zu frames)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0), latencies.size());
    std::printf("frames: %ld composed by the teacher's engine, %ld decoded by the student (%ld unreadable), %ld lost\n",
                composed, decoded, unreadable, std::max(0L, composed - decoded));
    std::printf("teacher process CPU: %.1f %% of one core\n", 100.0 * cpu / wall);
    std::fflush(stdout);

    auto* close = room->findChild<ScreenCapture*>()->bar()->findChild<QPushButton*>("pushButtonClose");
    if (close) QTest::mouseClick(close, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !room->findChild<ScreenCapture*>(); }, kWaitMs))
        std::fprintf(stderr, "share_latency_bench: the share did not end\n");
    room.reset();
    peer.stop();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 20;
    for (int n = 1; n + 1 < argc; ++n)
        if (std::strcmp(argv[n], "--seconds") == 0) seconds = std::max(2, std::atoi(argv[n + 1]));
    if (!std::getenv("DISPLAY")) return fail("needs an X display of 1280x720");
    // The classroom's web pages run as root here, as in the tests.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ClientTestFolders folders;
    if (!folders.isValid()) return 1;
    QApplication app(argc, argv);
    const int result = run(seconds);
    shutDownSdks();
    return result;
}
