// Canary of the thread sanitizer pass on the preview's tap hub: the hub's I420 callback runs on the
// capture engine's video thread (libobs's, uninstrumented), and a race planted there must be reported
// with tests/tsan.supp in force. CTest passes the test only when the report names
// writeFromLibraryThread and taphubCanary; the engine runs on software GL under Xvfb.

#include <QApplication>
#include <QMetaObject>
#include <QSize>
#include <QTimer>
#include <thread>

#include "canaryrace.h"
#include "capture/zuvashowmodule.h"
#include "zvobs/zuvaoutputowner.h"
#include "zvobs/zuvascenemodel.h"
#include "zvobs/zuvataphub.h"
#include "zvobs/zvobslaunch.h"

namespace {

using namespace canary;

constexpr int kStartLimitMs = 120000;

void onTappedFrame(void*, const QByteArray&, int, int) { writeFromLibraryThread(); }

int taphubCanary(QApplication& app) {
    bool ended = false, started = false;
    ZvObsLaunch::instance()->launch(nullptr, [&](bool result) {
        ended = true;
        started = result;
        app.quit();
    });
    QTimer::singleShot(kStartLimitMs, &app, &QApplication::quit);
    app.exec();
    if (!ended || !started) return setUpFailed("the capture engine did not start");

    ZuVaSceneModel scenes;
    ZuVaOutputOwner output;
    ZuVaTapHub hub(scenes, output);
    hub.setYuvCallback(onTappedFrame, nullptr);
    hub.startRaw(QSize(64, 48));
    bool raced = false;
    std::thread racer([&] {
        raced = raceWithLibraryThread();
        QMetaObject::invokeMethod(&app, [&app] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    racer.join();
    hub.stopAll();
    hub.removeYuvCallback();
    obs_shutdown();
    return raced ? 0 : setUpFailed("the tap delivered too few frames");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return taphubCanary(app);
}
