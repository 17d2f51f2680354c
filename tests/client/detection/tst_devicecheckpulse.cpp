// The pre-class device check while this process's sound server does not answer (a private
// PulseAudio daemon stopped with SIGSTOP): the device rows wait for the lists, the GUI thread never
// waits for them.
#include <QtTest>
#include <algorithm>
#include <optional>

#include "clienttestmain.h"
#include "detection/covdevdetectionwidget.h"
#include "guiwatchdog.h"
#include "pulsedaemon.h"
#include "waitfor.h"
#include "wapper/zvmediawrapper.h"
#include "zvmediasdk.h"

namespace {

zvtest::PulseDaemon* g_daemon = nullptr;

}  // namespace

class DeviceCheckPulseTest : public QObject {
    Q_OBJECT
private slots:
    void rowsWaitForTheListsOffTheGuiThread();
};

void DeviceCheckPulseTest::rowsWaitForTheListsOffTheGuiThread() {
    if (!g_daemon || !g_daemon->ok())
        QSKIP(qPrintable(QString("no private PulseAudio daemon could start here: %1")
                             .arg(g_daemon ? QString::fromStdString(g_daemon->error()) : QString())));
    const int waitMs = int(zvtest::scaledMs(30000));
    // A listing on the GUI thread would show as a gap of the sound server's 2 s time-out.
    const qint64 gapLimitMs = std::min<qint64>(zvtest::scaledMs(250), 1000);
    QVERIFY(ZvMediaWrapper::instance());
    QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), waitMs);
    g_daemon->freeze();
    COvDevDetectionWidget::Timings timings;
    timings.firstWaitMs = 5;
    timings.faceCameraWaitMs = 5;
    timings.boardCameraWaitMs = 5;
    // The speaker's row (its sound test) and the join are not this test's: the check stops first.
    timings.micWaitMs = waitMs;
    timings.nudgeMs = 5;
    GuiWatchdog watchdog;
    COvDevDetectionWidget check(nullptr, timings);
    check.startCheck();
    QTRY_VERIFY_WITH_TIMEOUT(check.rowState(COvDevDetectionWidget::Mic) == COvDevDetectionWidget::Passed ||
                                 check.rowState(COvDevDetectionWidget::Mic) == COvDevDetectionWidget::Failed,
                             waitMs);
    QCOMPARE(check.rowState(COvDevDetectionWidget::FaceCamera), COvDevDetectionWidget::Passed);
    QVERIFY2(watchdog.longestGapMs() < gapLimitMs, qPrintable(watchdog.describe()));
    check.stopCheck();
    g_daemon->thaw();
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
    return runTestClassInFolders<QApplication, DeviceCheckPulseTest>(argc, argv);
}

#include "tst_devicecheckpulse.moc"
