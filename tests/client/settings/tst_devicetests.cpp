// Device lists and the microphone and speaker tests through the real media SDK: its engine lists
// synthetic devices, the system's audio devices are kept in memory, and the speaker test plays the
// shipped sounds copied into the application folder.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "settingstests.h"
#include "zvmediasdk.h"

namespace {

// Generous bound for the engine's start on a loaded machine under sanitizers.
const int kEngineStartLimitMs = 60000;
// Nothing listens there: the media-server lists fail, the engine starts all the same.
const char kNoMediaService[] = "http://127.0.0.1:9";

zuva::ZvMediaSdk* sdk() { return zuva::ZvMediaSdk::getInstance(); }

QStringList namesOf(const std::vector<zuva::ZvDeviceInfo>& list) {
    QStringList names;
    for (const zuva::ZvDeviceInfo& device : list) names << QString::fromStdString(device.deviceName());
    return names;
}

QString configFile(const char* relative) { return testApplicationFolder() + relative; }

}  // namespace

class TestDeviceTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void emptyPathListsTheSdksDevices();
    void setSpeakerStoresTheIdAndMakesItTheDefaultOutput();
    void testAudioPlaysTheSoundOrTheMuteFile();
    void missingSoundFileFailsAndStopsTheTest();
    void playTestAudioPlaysTheGivenFile();
    void speakerOutsideTheListLeavesTheRunningTestAlone();
    void startMicOutsideTheListStopsTheRunningTest();
    void destructionStopsTheTestsItStartedLast();
    void givenPathHasNoDevices();
    void testSoundFromTheDataFolderElseBesideTheProgram();
};

void TestDeviceTests::initTestCase() {
    QVERIFY(QDir().mkpath(testApplicationFolder() + "/config"));
    for (const char* name : {"sound.raw", "mute.raw"}) {
        QFile::remove(testApplicationFolder() + "/config/" + name);
        QVERIFY(QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/" + name, testApplicationFolder() + "/config/" + name));
    }
    sdk()->setServerAddr(kNoMediaService);
    sdk()->initSdk("zuva");
    QVERIFY(QTest::qWaitFor([] { return sdk()->isInitFinished(); }, kEngineStartLimitMs));
}

void TestDeviceTests::cleanup() {
    sdk()->stopMicTest();
    sdk()->stopSoundTest();
}

void TestDeviceTests::emptyPathListsTheSdksDevices() {
    DeviceSettings settings("");
    QCOMPARE(settings.getCameraList(), namesOf(zuva::ZvMediaSdk::getCameraList()));
    QCOMPARE(settings.getMicList(), namesOf(zuva::ZvMediaSdk::getMicList()));
    QCOMPARE(settings.getSpeakerList(), namesOf(zuva::ZvMediaSdk::getSoundList()));
    QCOMPARE(settings.getCameraList().size(), 2);
    QCOMPARE(settings.getMicList().size(), 2);
    QCOMPARE(settings.getSpeakerList().size(), 1);
}

void TestDeviceTests::setSpeakerStoresTheIdAndMakesItTheDefaultOutput() {
    const std::vector<zuva::ZvDeviceInfo> speakers = zuva::ZvMediaSdk::getSoundList();
    const int last = int(speakers.size()) - 1;
    {
        DeviceSettings settings("");
        settings.setSpeaker(last);
        settings.save();
    }
    const QString uuid = QString::fromStdString(speakers.back().deviceUuid());
    QCOMPARE(QSettings(testApplicationFolder() + "/device.ini", QSettings::IniFormat)
                 .value(QString("%1/%2").arg(DeviceSettings::kLastUsedGroup, DeviceSettings::kSpeakerKey))
                 .toString(),
             uuid);
    QCOMPARE(QString::fromStdString(zuva::ZvDeviceInfo::getDefaultSound().deviceUuid()), uuid);
}

void TestDeviceTests::testAudioPlaysTheSoundOrTheMuteFile() {
    DeviceSettings settings("");
    QVERIFY(settings.testAudio(0, false));
    QVERIFY(sdk()->isStartedSoundTest());
    QVERIFY(settings.testAudio(0, true));
    QVERIFY(sdk()->isStartedSoundTest());
    settings.stopPlayAudio();
    QVERIFY(!sdk()->isStartedSoundTest());
}

void TestDeviceTests::missingSoundFileFailsAndStopsTheTest() {
    // Only the tone is missing: the mute file still plays, so the tone's path was the one asked for.
    const QString tone = configFile(DeviceSettings::kSoundFile);
    QVERIFY(QFile::rename(tone, tone + ".away"));
    DeviceSettings settings("");
    QVERIFY(settings.testAudio(0, true));
    QVERIFY(!settings.testAudio(0, false));
    QVERIFY(!sdk()->isStartedSoundTest());
    QVERIFY(QFile::rename(tone + ".away", tone));
    QVERIFY(settings.testAudio(0, false));
}

void TestDeviceTests::playTestAudioPlaysTheGivenFile() {
    DeviceSettings settings("");
    QVERIFY(settings.playTestAudio(0, configFile(DeviceSettings::kMuteFile)));
    QVERIFY(sdk()->isStartedSoundTest());
    QVERIFY(!settings.playTestAudio(0, testApplicationFolder() + "/config/none.raw"));
    QVERIFY(!sdk()->isStartedSoundTest());
}

void TestDeviceTests::speakerOutsideTheListLeavesTheRunningTestAlone() {
    DeviceSettings settings("");
    QVERIFY(settings.testAudio(0, true));
    const int outside = settings.getSpeakerList().size();
    QVERIFY(!settings.testAudio(outside, false));
    QVERIFY(!settings.playTestAudio(-1, configFile(DeviceSettings::kSoundFile)));
    QVERIFY(sdk()->isStartedSoundTest());
    // A machine without speakers.
    DeviceSettings noSpeakers(QString(), {}, {}, {});
    QVERIFY(!noSpeakers.testAudio(0, true));
    QVERIFY(sdk()->isStartedSoundTest());
}

void TestDeviceTests::startMicOutsideTheListStopsTheRunningTest() {
    DeviceSettings settings("");
    QVERIFY(settings.startMic(0));
    QVERIFY(sdk()->isStartedMicTest());
    QVERIFY(settings.startMic(1));
    QVERIFY(sdk()->isStartedMicTest());
    QVERIFY(!settings.startMic(-1));
    QVERIFY(!sdk()->isStartedMicTest());
    QVERIFY(settings.startMic(0));
    QVERIFY(!settings.startMic(settings.getMicList().size()));
    QVERIFY(!sdk()->isStartedMicTest());
}

// A short-lived object (one that reads a choice, as the media bridge does on its own thread) leaves
// the tests of the device windows alone; an object that goes stops the tests it started last.
void TestDeviceTests::destructionStopsTheTestsItStartedLast() {
    auto starter = std::make_unique<DeviceSettings>("");
    QVERIFY(starter->startMic(0));
    QVERIFY(starter->testAudio(0, false));
    { DeviceSettings(QString(), {}, {}, {}); }
    QVERIFY(sdk()->isStartedMicTest());
    QVERIFY(sdk()->isStartedSoundTest());
    auto later = std::make_unique<DeviceSettings>("");
    QVERIFY(later->testAudio(0, false));
    starter.reset();
    QVERIFY(!sdk()->isStartedMicTest());
    QVERIFY(sdk()->isStartedSoundTest());
    later.reset();
    QVERIFY(!sdk()->isStartedSoundTest());
}

// A profile folder (the data folder) holds no sounds: the ones beside the program play.
void TestDeviceTests::testSoundFromTheDataFolderElseBesideTheProgram() {
    QCOMPARE(DeviceSettings::testSoundPath(), configFile(DeviceSettings::kSoundFile));
    const QString besideProgram = QCoreApplication::applicationDirPath() + DeviceSettings::kMuteFile;
    const bool shipped = QFile::exists(besideProgram);
    QVERIFY(QDir().mkpath(QCoreApplication::applicationDirPath() + "/config"));
    if (!shipped) QVERIFY(QFile::copy(configFile(DeviceSettings::kMuteFile), besideProgram));
    QVERIFY(QFile::remove(configFile(DeviceSettings::kMuteFile)));
    QCOMPARE(DeviceSettings::testSoundPath(DeviceSettings::kMuteFile), besideProgram);
    DeviceSettings settings("");
    QVERIFY(settings.testAudio(0, true));
    QVERIFY(QFile::copy(besideProgram, configFile(DeviceSettings::kMuteFile)));
    if (!shipped) QFile::remove(besideProgram);
}

void TestDeviceTests::givenPathHasNoDevices() {
    QTemporaryDir folder;
    // A running microphone test, started as the client starts them: through device settings.
    DeviceSettings starter("");
    QVERIFY(starter.startMic(0));
    DeviceSettings settings(folder.filePath("device.ini"));
    QCOMPARE(settings.getCameraList(), QStringList());
    QCOMPARE(settings.getMicList(), QStringList());
    QCOMPARE(settings.getSpeakerList(), QStringList());
    QCOMPARE(settings.getMic(true), -1);
    QCOMPARE(settings.getMicUuid(), QString());
    QVERIFY(!settings.startMic(0));
    QVERIFY(!sdk()->isStartedMicTest());
}

int runDeviceTestTests(int argc, char** argv) {
    TestDeviceTests test;
    return execTestsThenEndSdks(&test, argc, argv);
}

#include "tst_devicetests.moc"
