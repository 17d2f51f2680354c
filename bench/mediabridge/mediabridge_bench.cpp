// Media bridge: frames per second that reach a receiver on the GUI thread, and what each frame costs the
// GUI thread, at 640 x 360 and 1280 x 720. A thread plays the SDK and hands I420 frames to the bridge's
// listener as fast as the GUI thread takes them (at most a few in flight); the receiver either only
// counts them or also converts each to an RGB image, as a view does before drawing.
//   mediabridge_bench [--frames N]
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "Sdk/v3/entity/stream.h"
#include "common/clientservices.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "login/zvsdklogininfo.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "wapper/zvsignalwrapper.h"

namespace {

constexpr int kInFlight = 4;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

class TeacherLogin : public ZvSdkLoginInfo {
public:
    QString clientVersion() const override { return "1.0.0"; }
    QString clientVersionNum() const override { return "100"; }
    bool isLoginAsTeacher() const override { return true; }
    bool isLoginAsStudent() const override { return false; }
    QString userId() const override { return "teacher1"; }
    int loginRole() const override { return 1; }
};

struct Figures {
    double framesPerSecond;
    double guiMicrosecondsPerFrame;
};

Figures deliver(const std::string& id, int width, int height, int frames, bool convert) {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    std::atomic<int> delivered{0};
    qint64 checksum = 0;
    const QMetaObject::Connection connection =
        QObject::connect(media, &ZvMediaWrapper::studentFaceFrame, media, [&](const VideoFrame& frame) {
            if (convert) checksum += frame.toImage().pixel(0, 0);
            delivered.fetch_add(1, std::memory_order_release);
        });
    std::vector<unsigned char> picture(size_t(width) * height * 3 / 2, 0x60);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    std::thread sdk([&] {
        for (int n = 0; n < frames; ++n) {
            while (n - delivered.load(std::memory_order_acquire) >= kInFlight) std::this_thread::yield();
            media->privatePart()->onYuvData(id, picture.data(), int(picture.size()), width, height);
        }
    });
    while (delivered.load(std::memory_order_acquire) < frames) QCoreApplication::processEvents();
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double guiCpu = threadCpuSeconds() - cpuStart;
    sdk.join();
    QObject::disconnect(connection);
    if (checksum == 42) std::printf(" ");
    return {frames / seconds, guiCpu * 1e6 / frames};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ClientServices services;
    int frames = 2000;
    const QStringList arguments = app.arguments();
    const int at = arguments.indexOf("--frames");
    if (at > 0 && at + 1 < arguments.size()) frames = arguments[at + 1].toInt();
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    setAppDataPathForTesting(folder.path());
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
    // No services: the bridge only needs to know who is logged in.
    SignalSettings::setForTests({"http://127.0.0.1:1/server/select.do", QString(32, 'a'), {}});
    MOption::instance()->setOption("http://127.0.0.1:1", ServerConfig::kMediaUrl, ServerConfig::kGroup);
    TeacherLogin login;
    ZvSignalWrapper::instance()->login(&login);

    // A student's face stream as the room announces it.
    const std::string id = "4242_4243";
    zuva::Stream stream;
    stream.setRole(2);
    stream.setStreamInfo("{\"content_type\":2}");
    ZvMediaWrapper::instance()->privatePart()->onStreamCreate(id, stream);
    QCoreApplication::processEvents();

    std::printf("%-10s %-22s %14s %22s\n", "size", "receiver", "frames/s", "GUI thread us/frame");
    for (const QSize size : {QSize(640, 360), QSize(1280, 720)}) {
        for (const bool convert : {false, true}) {
            const Figures figures = deliver(id, size.width(), size.height(), frames, convert);
            std::printf("%4dx%-5d %-22s %14.0f %22.1f\n", size.width(), size.height(),
                        convert ? "converts to RGB" : "counts", figures.framesPerSecond,
                        figures.guiMicrosecondsPerFrame);
        }
    }
    return 0;
}
