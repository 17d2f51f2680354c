// The media bridge with a sound server that stops answering: this process's sound server is a
// private PulseAudio daemon (the SDK picks its sound server once per process), stopped with SIGSTOP
// while the bridge starts the SDK and the windows ask for volumes and speakers.
#include <QtTest>
#include <algorithm>
#include <optional>

#include "clienttestmain.h"
#include "guiwatchdog.h"
#include "pulsedaemon.h"
#include "waitfor.h"
#include "wapper/zvmediawrapper.h"
#include "zvmediasdk.h"

namespace {

zvtest::PulseDaemon* g_daemon = nullptr;

ZvMediaWrapper* media() { return ZvMediaWrapper::instance(); }

}  // namespace

class MediaBridgePulseTest : public QObject {
    Q_OBJECT
private slots:
    void stoppedSoundServerNeverHoldsTheGuiThread();
};

void MediaBridgePulseTest::stoppedSoundServerNeverHoldsTheGuiThread() {
    if (!g_daemon->ok())
        QSKIP(qPrintable(QString("no private PulseAudio daemon could start here: %1")
                             .arg(QString::fromStdString(g_daemon->error()))));
    const int waitMs = int(zvtest::scaledMs(30000));
    // A request to the sound server on the GUI thread would show as a gap of its 2 s time-out: the
    // bound grows with the sanitizers' slowdown but stays well below that.
    const qint64 gapLimitMs = std::min<qint64>(zvtest::scaledMs(250), 1000);
    g_daemon->freeze();
    // Making the bridge starts the library and its twenty-odd threads on this thread: about 50 ms of
    // work, but up to a second under the thread sanitizer, whose thread start is slow. It asks the
    // stopped sound server nothing (as fast with it stopped); the watchdog watches what follows.
    media();
    GuiWatchdog watchdog;
    // The bridge starts the SDK and makes the chosen speaker the default once the engine is up.
    QSignalSpy volumes(media(), &ZvMediaWrapper::volumesRead);
    QSignalSpy speakers(media(), &ZvMediaWrapper::soundListRead);
    media()->requestVolumes();
    media()->requestSoundListName();
    QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), waitMs);
    // Each answer waits out the sound server's time-out on the bridge's device thread.
    QTRY_COMPARE_WITH_TIMEOUT(volumes.count(), 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(speakers.count(), 1, waitMs);
    media()->requestSoundListName();
    QTRY_COMPARE_WITH_TIMEOUT(speakers.count(), 2, waitMs);
    // A publish start reads the device lists off this thread and plans its streams over the lists it
    // read. Not logged in, no media id comes: it ends after the SDK's wait for one (10 s).
    QSignalSpy published(media(), &ZvMediaWrapper::publishFinished);
    media()->startPublish();
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), 1, waitMs);
    QVERIFY2(watchdog.longestGapMs() < gapLimitMs, qPrintable(watchdog.describe()));

    // Once it answers again, so do the volumes.
    g_daemon->thaw();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (volumes.count() > 1 && volumes.last().value(0).toInt() >= 0) return true;
            media()->requestVolumes();
            QTest::qWait(100);
            return false;
        }(),
        waitMs);
}

int main(int argc, char** argv) {
    qputenv("ZV_RTC_SYNTHETIC_CAMERAS", "1");
    qputenv("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    // A listing run leaves through exit() inside Qt Test, which would leave the daemon running.
    std::optional<zvtest::PulseDaemon> daemon;
    if (!listsFunctionsOnly(argc, argv)) daemon.emplace();
    if (daemon && daemon->ok()) qputenv("PULSE_SERVER", QByteArray::fromStdString(daemon->server()));
    g_daemon = daemon ? &*daemon : nullptr;
    return runTestClassInFolders<QCoreApplication, MediaBridgePulseTest>(argc, argv);
}

#include "tst_mediabridgepulse.moc"
