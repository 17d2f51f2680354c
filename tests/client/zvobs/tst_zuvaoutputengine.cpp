// The recording control on its engine side: the in-process recording on the real capture engine
// (software GL on an Xvfb screen), its encoder settings per level, a start the engine refuses, and
// results that belong to another output.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../../sdk/support/waitfor.h"
#include "capture/capturetestcontrol.h"
#include "capture/zuvashowmodule.h"
#include "clienttestmain.h"
#include "flvreadback.h"
#include "zvobs/zuvaoutput.h"
#include "zvobs/zvobssignal.h"

namespace {

// Longer under the sanitizers (ZV_TEST_TIME_SCALE): the engine and the recorder program start
// several times slower there.
const int kLimitMs = int(zvtest::scaledMs(60000));

// Brings libobs up in a fixed order: startup, module path, audio, video, then modules. The first
// step that fails returns false. An engine that is already running is kept as it is.
bool startEngine() {
    if (obs_initialized()) return true;
    if (!obs_startup(nullptr, nullptr, nullptr)) return false;
    // libobs puts each module's name in place of %module%. Both paths are relative, so the working
    // directory has to contain these folders.
    obs_add_module_path("ZuVa_Plugins", "ZuVa_Data/ZuVa_Plugins/%module%");
    struct obs_audio_info audio = {};
    audio.samples_per_sec = 48000;
    audio.speakers = SPEAKERS_STEREO;
    if (!obs_reset_audio(&audio)) return false;
    struct obs_video_info video = {};
    video.graphics_module = "libZuVa_OpenGL.so";
    // 15/1 gives 15 frames a second, so a two-second recording has about 30 frames to encode.
    video.fps_num = 15;
    video.fps_den = 1;
    // Canvas and output have the same size, so nothing is scaled; 640 is also the width
    // recordsInProcess() reads back from the file.
    video.base_width = video.output_width = 640;
    video.base_height = video.output_height = 360;
    video.output_format = VIDEO_FORMAT_NV12;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_601;
    video.range = VIDEO_RANGE_PARTIAL;
    video.scale_type = OBS_SCALE_BICUBIC;
    video.background_color = 0xFF3020C0;
    if (obs_reset_video(&video) != 0) return false;
    // Encoder and output types are registered by the modules, so this has to come before the first
    // ZuvaOutput that asks for an encoder.
    obs_load_all_modules();
    return true;
}

// Keeps the default timings except fileCheckMs, which at 60 s is far longer than the two-second
// recording below.
ZuvaOutput::Timings shortTimings() {
    ZuvaOutput::Timings timings;
    timings.fileCheckMs = 60000;
    return timings;
}

// Reads one number from the encoder's settings. obs_encoder_get_settings() hands out a reference
// of its own, so the value is copied first and the reference released before returning.
long long intSetting(obs_encoder_t* encoder, const char* key, bool* userValue = nullptr) {
    obs_data_t* settings = obs_encoder_get_settings(encoder);
    const long long value = obs_data_get_int(settings, key);
    // obs_data_get_int() falls back to the default when nothing was set; this flag tells a value
    // somebody set from such a default.
    if (userValue) *userValue = obs_data_has_user_value(settings, key);
    obs_data_release(settings);
    return value;
}

bool boolSetting(obs_encoder_t* encoder, const char* key) {
    obs_data_t* settings = obs_encoder_get_settings(encoder);
    const bool value = obs_data_get_bool(settings, key);
    obs_data_release(settings);
    return value;
}

}  // namespace

class TestZuvaOutputEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Ended before the process ends: the engine's threads torn down at exit can crash.
    void cleanupTestCase() { obs_shutdown(); }
    // QtTest calls this after every test function and every data row, so the capture controls are
    // also reset between the four levels.
    void cleanup() { capturetest::reset(); }
    void encoderSettingsPerLevel_data();
    void encoderSettingsPerLevel();
    void recordsInProcess();
    void refusedStartLetsTheEncoderGo();
    void resultsOfOtherOutputsAreIgnored();
    void streamingIsNotOffered();

private:
    // Shared by all cases, which is why each recording has its own file name. It goes away with
    // the test object, after cleanupTestCase() has shut the engine down.
    QTemporaryDir m_folder;
};

// When this check fails, QtTest skips the test functions, so none of them runs without an engine.
void TestZuvaOutputEngine::initTestCase() { QVERIFY(startEngine()); }

void TestZuvaOutputEngine::encoderSettingsPerLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("bitrate");
    QTest::newRow("0") << 0 << 1000;
    QTest::newRow("1") << 1 << 1200;
    QTest::newRow("2") << 2 << 1500;
    // -1 stands for "no bitrate set": the test then checks that the encoder has no user value
    // instead of comparing numbers.
    QTest::newRow("3: the encoder's own") << 3 << -1;
}

void TestZuvaOutputEngine::encoderSettingsPerLevel() {
    QFETCH(int, level);
    QFETCH(int, bitrate);
    ZuvaOutput output(false, shortTimings());
    QVERIFY(!output.isRecorderMode());
    QVERIFY(output.recordVideoEncoderHandle());
    // Refused, so the settings are in place without a recording.
    capturetest::refuseNextOutputStart();
    const QString path = m_folder.filePath(QStringLiteral("level%1.flv").arg(level));
    // Taken before the start, because a refused start clears the output's handle. The extra
    // reference keeps the encoder alive so that its settings can still be read afterwards.
    obs_encoder_t* video = output.recordVideoEncoderHandle();
    obs_encoder_addref(video);
    QVERIFY(!output.StartRecording(path, level, nullptr, QString(), QSize(640, 360), false, 0));
    bool userBitrate = false;
    // For level 2 both bitrate and max_bitrate must read 1500; for level 3 the number read is only
    // the encoder's default, so just the user flag counts.
    const long long rate = intSetting(video, "bitrate", &userBitrate);
    if (bitrate > 0) {
        QCOMPARE(rate, bitrate);
        QCOMPARE(intSetting(video, "max_bitrate"), bitrate);
    } else {
        QVERIFY(!userBitrate);
    }
    QCOMPARE(intSetting(video, "keyint_sec"), 4);
    QVERIFY(boolSetting(video, "bframes"));
    QVERIFY(boolSetting(video, "limit_bitrate"));
    obs_encoder_release(video);
    // Unlike the video encoder, the audio encoder is still reached through the output after the
    // refused start.
    QCOMPARE(intSetting(output.recordAudioEncoderHandle(), "bitrate"), 160);
    QVERIFY(boolSetting(output.recordAudioEncoderHandle(), "cbr"));
}

void TestZuvaOutputEngine::recordsInProcess() {
    ZuvaOutput output(false, shortTimings());
    // Both spies are connected before the start, so that the very first result is caught.
    QSignalSpy results(ZvObsSignal::instance(), &ZvObsSignal::recorderResult);
    QSignalSpy finished(&output, &ZuvaOutput::recordeFinished);
    const QString path = m_folder.filePath("inprocess.flv");
    QVERIFY(output.StartRecording(path, 1, nullptr, QString(), QSize(640, 360), false, 0));
    QTRY_VERIFY_WITH_TIMEOUT(output.RecordingActive(), kLimitMs);
    QElapsedTimer length;
    length.start();
    // Lets the recording run for two seconds while the event loop keeps turning; a plain sleep
    // would hold back queued signals.
    QTRY_VERIFY_WITH_TIMEOUT(length.elapsed() >= 2000, kLimitMs);
    output.StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!output.RecordingActive(), kLimitMs);
    // The stop result may arrive after RecordingActive() has turned false, so it is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 2, kLimitMs);
    // The first argument tells the event: 0 for the start, 1 for the stop.
    QCOMPARE(results.at(0).at(0).toInt(), 0);
    QCOMPARE(results.last().at(0).toInt(), 1);
    // An in-process recording reports through the relay alone and does not emit recordeFinished.
    QCOMPARE(finished.count(), 0);
    const zvrecordertest::FlvContent content = zvrecordertest::readFlv(path.toStdString());
    QCOMPARE(QString::fromStdString(content.error), QString());
    QCOMPARE(content.width, 640);
    // Far below the roughly 30 frames expected, so a slow machine that drops frames still passes.
    QVERIFY(content.frames > 5);
}

void TestZuvaOutputEngine::refusedStartLetsTheEncoderGo() {
    ZuvaOutput output(false, shortTimings());
    capturetest::refuseNextOutputStart();
    QVERIFY(!output.StartRecording(m_folder.filePath("refused.flv"), 1, nullptr, QString(), QSize(), false, 0));
    QVERIFY(!output.recordVideoEncoderHandle());
    // A stop with no recording running must leave the output idle and able to start again.
    output.StopRecording();
    QVERIFY(!output.RecordingActive());
    // The next start makes the encoder anew.
    const QString path = m_folder.filePath("again.flv");
    // The refusal covered one start only, so this one goes through.
    QVERIFY(output.StartRecording(path, 1, nullptr, QString(), QSize(), false, 0));
    QVERIFY(output.recordVideoEncoderHandle());
    QTRY_VERIFY_WITH_TIMEOUT(output.RecordingActive(), kLimitMs);
    output.StopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!output.RecordingActive(), kLimitMs);
}

// A start failure of one output, told through the process's relay, leaves another output's encoder.
void TestZuvaOutputEngine::resultsOfOtherOutputsAreIgnored() {
    ZuvaOutput first(false, shortTimings());
    ZuvaOutput second(false, shortTimings());
    QSignalSpy results(ZvObsSignal::instance(), &ZvObsSignal::recorderResult);
    // The same kind of message a failed start sends, with no output named in it: event 0, code -1.
    ZvObsSignal::instance()->postRecorderResult(0, -1);
    // Waits for the delivery first; otherwise the handle checks below would pass before any output
    // had heard the result.
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, kLimitMs);
    QVERIFY(first.recordVideoEncoderHandle());
    QVERIFY(second.recordVideoEncoderHandle());
    capturetest::refuseNextOutputStart();
    QVERIFY(!first.StartRecording(m_folder.filePath("first.flv"), 1, nullptr, QString(), QSize(), false, 0));
    QVERIFY(!first.recordVideoEncoderHandle());
    // Only the output whose own start was refused gives up its encoder.
    QVERIFY(second.recordVideoEncoderHandle());
}

void TestZuvaOutputEngine::streamingIsNotOffered() {
    ZuvaOutput output(false, shortTimings());
    // A complete service is set, so the refusal below does not come from a missing address or key.
    output.updateRtmpService(2000, "rtmp://127.0.0.1/live", "key", false, QString(), QString());
    QVERIFY(!output.StartStreaming());
    QVERIFY(!output.StreamingActive());
    output.StopStreaming();
}

int main(int argc, char** argv) { return runTestClassInFolders<QCoreApplication, TestZuvaOutputEngine>(argc, argv); }

#include "tst_zuvaoutputengine.moc"
