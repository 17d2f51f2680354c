// The capture engine's start-up through the launch both launchers share, on the real engine under
// Xvfb (2880 x 1800, Qt scale factor 2). Each function runs in a process of its own (one CTest entry
// each): the engine starts once per process.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "../../sdk/support/waitfor.h"
#include "capture/capturetestcontrol.h"
#include "capture/zuvashowmodule.h"
#include "clienttestmain.h"
#include "zvobs/zvobsinitthread.h"
#include "zvobs/zvobslaunch.h"
#include "zvobs/zvobsquery.h"

namespace {

// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kStartLimitMs = int(zvtest::scaledMs(30000));

// Launches and waits (in the test only) for the answer; the number of answers is counted.
struct Answer {
    int calls = 0;
    bool result = false;
};

void launchInto(QObject* context, Answer& answer) {
    ZvObsLaunch::instance()->launch(context, [&answer](bool result) {
        ++answer.calls;
        answer.result = result;
    });
}

}  // namespace

class TestObsStartup : public QObject {
    Q_OBJECT
private slots:
    void startsOnTheFirstScreenInDevicePixels() {
        QObject context;
        Answer answer;
        launchInto(&context, answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, kStartLimitMs);
        QVERIFY(answer.result);

        struct obs_audio_info audio = {};
        QVERIFY(obs_get_audio_info(&audio));
        QCOMPARE(audio.samples_per_sec, 44100u);
        QCOMPARE(audio.speakers, SPEAKERS_STEREO);
        struct obs_video_info video = {};
        QVERIFY(obs_get_video_info(&video));
        QCOMPARE(video.base_width, 2880u);
        QCOMPARE(video.base_height, 1800u);
        QCOMPARE(video.output_width, 160u);
        QCOMPARE(video.output_height, 90u);
        QCOMPARE(video.output_format, VIDEO_FORMAT_NV12);
        QCOMPARE(video.fps_num, 5u);
        QCOMPARE(video.fps_den, 1u);
        QCOMPARE(video.background_color, 0x00FFFFFFu);
        QVERIFY(obs_source_is_exist("display_capture"));
    }

    // One start-up for every caller: a caller during it continues once at its end, a later one gets
    // the first result; the GUI thread keeps running meanwhile.
    void callersShareOneStartUp() {
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(1);
        QObject context;
        Answer first, during, later;
        launchInto(&context, first);
        QVERIFY(ZvObsLaunch::instance()->hasStarted());
        QVERIFY(!ZvObsLaunch::instance()->hasEnded());
        launchInto(&context, during);
        QCOMPARE(first.calls, 0);  // nobody waited
        QTRY_COMPARE_WITH_TIMEOUT(first.calls, 1, kStartLimitMs);
        QCOMPARE(during.calls, 1);
        QVERIFY(first.result && during.result);
        QVERIFY(ticks > 0);

        QSignalSpy again(ZvObsLaunch::instance(), &ZvObsLaunch::ended);
        launchInto(&context, later);
        QCOMPARE(later.calls, 0);
        QTRY_COMPARE(later.calls, 1);
        QVERIFY(later.result);
        QCOMPARE(again.count(), 0);  // no second start-up
        QCOMPARE(first.calls, 1);
        QCOMPARE(during.calls, 1);
    }

    void aRefusedAudioResetStopsBeforeTheVideo() {
        capturetest::failNextAudioReset();
        QTest::ignoreMessage(QtWarningMsg, "Failed to initialize audio");
        Answer answer;
        launchInto(nullptr, answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, kStartLimitMs);
        QVERIFY(!answer.result);
        struct obs_video_info video = {};
        QVERIFY(!obs_get_video_info(&video));
        QVERIFY(!obs_source_is_exist("display_capture"));
    }

    void aRefusedVideoResetLoadsNoModules() {
        capturetest::failNextVideoReset();
        Answer answer;
        launchInto(nullptr, answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, kStartLimitMs);
        QVERIFY(!answer.result);
        QVERIFY(!obs_source_is_exist("display_capture"));
    }

    void withoutModulesTheVideoResetDecides() {
        capturetest::hideModules();
        Answer answer;
        launchInto(nullptr, answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, kStartLimitMs);
        QVERIFY(answer.result);
        QVERIFY(!obs_source_is_exist("display_capture"));
        QVERIFY(!isVlc());
    }

    void withoutAScreenNothingIsReset() {
        ZvObsInitThread thread({});
        // Taken on this thread, as ZvObsLaunch takes it: the result comes with the queued call.
        Answer answer;
        QObject receiver;
        connect(&thread, &ZvObsInitThread::ended, &receiver, [&answer](bool result) {
            ++answer.calls;
            answer.result = result;
        });
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(answer.calls, 1, kStartLimitMs);
        QVERIFY(thread.wait(kStartLimitMs));
        QVERIFY(!answer.result);
        QVERIFY(obs_get_audio() == nullptr);
        struct obs_video_info video = {};
        QVERIFY(!obs_get_video_info(&video));
    }
};

ZV_QTEST_MAIN(TestObsStartup)
#include "tst_obsstartup.moc"
