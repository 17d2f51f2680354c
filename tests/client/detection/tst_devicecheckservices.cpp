// The device check wizard against the services it really meets: a private PulseAudio daemon with two
// null sinks (the speaker choice and the system's default output) and the local server's media relay
// (the speed test of the network row, with the relay's echo dropped through its admin API). Each
// function runs in a process of its own, so each starts its own daemon, server and engine.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <optional>

#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "pulsedaemon.h"
#include "roomlist/devicecheckdialog.h"
#include "settings/devicesettings.h"
#include "wapper/zvmediawrapper.h"
#include "zvmediasdk.h"

namespace {

const int kEngineStartLimitMs = 60000;
// The engine's speed tests run at its own values (seconds); a reply from the local services may take
// long on a loaded machine.
const int kResultLimitMs = 30000;

zvtest::PulseDaemon* g_daemon = nullptr;

std::unique_ptr<DeviceSettings> engineLists() {
    return std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), zuva::ZvMediaSdk::getCameraList(),
                                            zuva::ZvMediaSdk::getMicList(), zuva::ZvMediaSdk::getSoundList());
}

bool shown(QWidget* wizard, const char* name) { return !wizard->findChild<QWidget*>(name)->isHidden(); }

// Counts the ends of the engine's speed tests, on the SDK's thread. Registered after the media bridge,
// it hears each end once the bridge has handed it on to the GUI thread.
class SpeedEnds : public zuva::ZvMediaListener {
public:
    SpeedEnds() { zuva::ZvMediaSdk::getInstance()->addMediaListener(this); }
    ~SpeedEnds() override { zuva::ZvMediaSdk::getInstance()->removeMediaListener(this); }
    void mediaSpeedFinished(int, int) override { ++count; }
    std::atomic<int> count{0};
};

}  // namespace

class DeviceCheckServicesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chosenSpeakerBecomesTheDefaultSink();
    void relaySpeedTestPassesRealtime();
    void relaySpeedTestWithoutEchoFailsRealtime();
    void engineTestEndedBeforeTheAskIsNotShownRealtime();

private:
    void startEngine();
    void waitUntilTheRelayIsProbed();
    void expectSpeedResult(bool passes);
    LocalWebServer m_server{LocalWebServer::Services::SignallingAndMedia};
};

void DeviceCheckServicesTest::initTestCase() {
    if (!g_daemon->ok())
        QSKIP(qPrintable(QString("no private PulseAudio daemon could start here: %1")
                             .arg(QString::fromStdString(g_daemon->error()))));
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    QVERIFY(QDir().mkpath(testApplicationFolder() + "/config"));
    QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/sound.raw", testApplicationFolder() + DeviceSettings::kSoundFile);
    MOption::instance()->setOption(m_server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
}

// The engine fetches the relay list and tests the relays on its own at once: a fault the test
// needs goes in first.
void DeviceCheckServicesTest::startEngine() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(m_server.apiUrl().toStdString());
    ZvMediaWrapper::instance();
    sdk->initSdk("zuva");
    QVERIFY(QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs));
}

// Both null sinks are speakers. Step 1's speaker is stored and becomes the default output; so does
// the other one once the user chooses it.
void DeviceCheckServicesTest::chosenSpeakerBecomesTheDefaultSink() {
    startEngine();
    DeviceCheckDialog wizard(nullptr, {10000, 10}, nullptr, engineLists());
    auto* list = wizard.findChild<QComboBox*>("comboBox");
    QVERIFY2(list->count() == 2, qPrintable(QString::number(list->count())));
    for (const int index : {list->currentIndex(), 1 - list->currentIndex()}) {
        list->setCurrentIndex(index);
        const QSettings file(DeviceSettings::defaultPath(), QSettings::IniFormat);
        const QString stored =
            file.value(QString(DeviceSettings::kLastUsedGroup) + "/" + DeviceSettings::kSpeakerKey).toString();
        QVERIFY2(stored.startsWith("pulse:zv"), qPrintable(stored));
        std::string output;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return g_daemon->pactl({"get-default-sink"}, output) == 0 &&
                                "pulse:" + QString::fromStdString(output).trimmed() == stored;
                     },
                     kResultLimitMs),
                 qPrintable(stored + " / " + QString::fromStdString(output)));
    }
}

// The engine tests the relays as soon as their list has come. A user's test asked for meanwhile
// ends with it and reports its result, so the wizard joins it once the relay has seen a probe.
void DeviceCheckServicesTest::waitUntilTheRelayIsProbed() {
    QVERIFY(QTest::qWaitFor(
        [this] {
            const QJsonArray relays = m_server.get("/admin/media").value("relays").toArray();
            return !relays.isEmpty() &&
                   relays.first().toObject().value("counters").toObject().value("received").toInt() > 0;
        },
        kResultLimitMs));
}

// The first result the wizard's network row shows.
void DeviceCheckServicesTest::expectSpeedResult(bool passes) {
    DeviceCheckDialog wizard(nullptr, {10000, 10}, nullptr, engineLists());
    auto* delay = wizard.findChild<QLabel*>("labelNetMs");
    const QString waiting = delay->text();
    QVERIFY(QTest::qWaitFor([&] { return delay->text() != waiting; }, kResultLimitMs));
    QVERIFY2(QRegularExpression("^[0-9]+ms$").match(delay->text()).hasMatch(), qPrintable(delay->text()));
    QCOMPARE(shown(&wizard, "labelNetSuccess"), passes);
    QCOMPARE(shown(&wizard, "labelNetFail"), !passes);
}

void DeviceCheckServicesTest::relaySpeedTestPassesRealtime() {
    startEngine();
    waitUntilTheRelayIsProbed();
    expectSpeedResult(true);
}

// The relay echoes nothing: neither the engine's test nor the user's gets an answer.
void DeviceCheckServicesTest::relaySpeedTestWithoutEchoFailsRealtime() {
    const QJsonObject answer = m_server.post("/admin/media/host", {{"all", true}, {"echo", "drop"}});
    QCOMPARE(answer.value("errorcode").toInt(-1), 0);
    startEngine();
    waitUntilTheRelayIsProbed();
    expectSpeedResult(false);
}

// The engine's own test of the relays has ended before the wizard asks for its test, and its report
// (0 and 0, which says nothing of the network) is still on its way to the GUI thread, as when building
// the wizard takes longer than the engine's test. The wizard shows its own test's result: no echo, a
// failure.
void DeviceCheckServicesTest::engineTestEndedBeforeTheAskIsNotShownRealtime() {
    const QJsonObject answer = m_server.post("/admin/media/host", {{"all", true}, {"echo", "drop"}});
    QCOMPARE(answer.value("errorcode").toInt(-1), 0);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(m_server.apiUrl().toStdString());
    ZvMediaWrapper::instance();
    SpeedEnds ends;
    sdk->initSdk("zuva");
    // No turn of the event loop until the wizard has asked: the engine's report stays queued.
    QElapsedTimer waited;
    waited.start();
    while (ends.count == 0 && !waited.hasExpired(kEngineStartLimitMs)) QThread::msleep(10);
    QCOMPARE(ends.count.load(), 1);
    expectSpeedResult(false);
}

int main(int argc, char** argv) {
    // Two synthetic cameras and a tone microphone; the speakers are the daemon's two null sinks.
    qputenv("ZV_RTC_SYNTHETIC_CAMERAS", "2");
    qputenv("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    qputenv("ZV_RTC_SYNTHETIC_SPEAKERS", "0");
    qputenv("ZV_RTC_REAL_DEVICES", "1");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    // A listing run leaves through exit() inside Qt Test, which would leave the daemon running.
    std::optional<zvtest::PulseDaemon> daemon;
    if (!listsFunctionsOnly(argc, argv)) daemon.emplace(std::vector<std::string>{"zvfirst", "zvsecond"});
    if (daemon && daemon->ok()) qputenv("PULSE_SERVER", QByteArray::fromStdString(daemon->server()));
    g_daemon = daemon ? &*daemon : nullptr;
    return runTestClassInFolders<QApplication, DeviceCheckServicesTest>(argc, argv);
}

#include "tst_devicecheckservices.moc"
