// The media bridge through the real media SDK and engine (synthetic devices) against the local
// signalling and media services: this process logs in and joins through the signalling bridge; the
// listener is driven as the SDK drives it, from threads of its own; a peer program publishes as the
// other member of the room.
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../../../sdk/support/waitfor.h"
#include "Sdk/v3/entity/stream.h"
#include "Sdk/zvsignalsdk.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "guiwatchdog.h"
#include "localwebserver.h"
#include "mediasignalrecorder.h"
#include "mediatestlogin.h"
#include "mediatestprofiles.h"
#include "settings/devicesettings.h"
#include "wapper/apiwrapper.h"
#include "wapper/signalsettings.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvmediawrapperprivate.h"
#include "wapper/zvobswrapper.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "zvlog/zvlog.h"
#include "zvmediasdk.h"
#include "zvobs/zvobsrecorder.h"

namespace {

// Upper bounds grow under the sanitizers (ZV_TEST_TIME_SCALE).
const int kWaitMs = int(zvtest::scaledMs(30000));
const QString kRoom = "room35";
const QString kLineTime = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d-\\d{3}";

ClientLogCapture* g_capture = nullptr;

ZvMediaWrapper* media() { return ZvMediaWrapper::instance(); }
ZvMediaWrapperPrivate* listener() { return media()->privatePart(); }

// A stream record as the room announces it.
zuva::Stream announced(int role, int contentType) {
    zuva::Stream stream;
    stream.setRole(role);
    stream.setStreamInfo(QString("{\"content_type\":%1,\"ip\":\"127.0.0.1\"}").arg(contentType).toStdString());
    return stream;
}

// A 6 x 4 picture, as the SDK hands it over.
std::vector<unsigned char> smallFrame() { return std::vector<unsigned char>(36, 0x80); }

// Runs `work` on a thread of its own, as the SDK's callbacks run, and waits for it.
template <typename Work>
void onSdkThread(Work work) {
    std::thread thread(work);
    thread.join();
}

// Counts the queued calls an object receives.
class MetaCallCounter : public QObject {
public:
    explicit MetaCallCounter(QObject* watched) { watched->installEventFilter(this); }
    int count() const { return m_count; }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// The size the peer publishes its cameras in.
constexpr int kPeerWidth = 320;
constexpr int kPeerHeight = 180;

// The other member: the signalling tests' peer program with the given synthetic devices.
class MediaPeer {
public:
    MediaPeer(const LocalWebServer& server, int cameras, int microphones) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZV_RTC_SYNTHETIC_CAMERAS", QString::number(cameras));
        environment.insert("ZV_RTC_SYNTHETIC_MICROPHONES", QString::number(microphones));
        environment.insert("ZV_RTC_REAL_DEVICES", "0");
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(SIGNAL_PEER_PATH);
        m_process.setArguments(
            QStringList{server.selectUrl(), server.apiUrl(), QString("%1x%2").arg(kPeerWidth).arg(kPeerHeight)} +
            peerSignalTimingsArguments());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
    }
    ~MediaPeer() { stop(); }

    bool start() {
        m_process.start();
        return m_process.waitForStarted(kWaitMs);
    }
    // Sends one command and waits until the peer has done it.
    bool command(const QString& line) {
        const int before = linesStartingWith("DONE").size();
        m_process.write((line + '\n').toUtf8());
        // A publish waits for its results, two of them at most.
        QDeadlineTimer deadline(2 * kWaitMs);
        while (linesStartingWith("DONE").size() <= before && !deadline.hasExpired()) QTest::qWait(20);
        return linesStartingWith("DONE").size() > before;
    }
    bool has(const QString& line) const { return m_lines.contains(line); }
    QStringList linesStartingWith(const QString& prefix) const {
        return m_lines.filter(QRegularExpression("^" + prefix));
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs)) m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

// The streams the room announced, by publisher: "content type/media type" in order.
class RoomStreams : public zuva::StreamListener {
public:
    void onStreamCreated(const zuva::Stream& stream) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_streams[QString::fromStdString(stream.userId())]
            << QString("%1/%2").arg(stream.getContentType()).arg(stream.getVideoType());
    }
    QStringList of(const QString& account) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_streams.value(account);
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QStringList> m_streams;
};

// The bridge's publish and its stop, waited for as a test does it.
bool publishAndWait() {
    QSignalSpy finished(media(), &ZvMediaWrapper::publishFinished);
    media()->startPublish();
    return finished.count() > 0 || finished.wait(2 * kWaitMs);
}

bool stopAndWait(void (ZvMediaWrapper::*stop)() = &ZvMediaWrapper::stopPublish) {
    QSignalSpy stopped(media(), &ZvMediaWrapper::publishStopped);
    (media()->*stop)();
    return stopped.count() > 0 || stopped.wait(kWaitMs);
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

RoomStreams& processRoomStreams() {
    static RoomStreams* const streams = new RoomStreams;
    return *streams;
}

}  // namespace

class MediaBridgeTest : public QObject {
    Q_OBJECT
private:
    LocalWebServer server{LocalWebServer::Services::SignallingAndMedia};
    // Registered with the library for good: its threads may still call it while the program ends.
    // A static holds it, so it stays reachable once the library's shutdown has let go of it.
    RoomStreams& roomStreams = processRoomStreams();
    MediaTestLogin self{"teacher1", 1};
    int nextId = 9000;

    // Saves the chosen devices of this machine, as the device dialogs do.
    static void chooseDevices(int face, int main, int mic) {
        DeviceSettings settings{QString()};
        settings.setFaceCamera(face);
        settings.setMainCamera(main);
        settings.setMic(mic);
        settings.save();
    }
    // Holds the announcement of this member's publishes on the server, so the SDK gives no result.
    void holdAnnouncements(bool hold) {
        const QJsonObject rule =
            hold ? QJsonObject{{"user_id", "teacher1"}, {"mode", "noreply"}, {"path", "room/status/add.do"}}
                 : QJsonObject{{"user_id", "teacher1"}, {"mode", "clear"}};
        QVERIFY(server.post("/admin/fault", rule).value("errorcode").toInt() == 0);
    }
    // Stream sizes for this member's publishes (the profile tests change the groups).
    static void useCameraProfiles() { setCameraProfiles(QString("%1x%2").arg(kPeerWidth).arg(kPeerHeight)); }
    static void setGroup(const QString& group, const QVariantMap& values) {
        for (auto it = values.begin(); it != values.end(); ++it)
            MOption::instance()->setOption(it.value(), it.key(), group);
    }
    void expectPublishWaitsEndAtTheLimit(bool withMain);
    QString freshId() {
        ++nextId;
        return QString("%1_%2").arg(nextId).arg(nextId + 50000);
    }

private slots:
    void initTestCase();
    void cleanup();

    void missingGroupGivesZeros();
    void profilesFromGroups();
    void profileClampsAndAverages_data();
    void profileClampsAndAverages();
    void videoProfileIsLiveWhateverTheGroup();
    void deliveredSettingsGiveUsableProfiles();

    // Before any remote stream has taken the video slot.
    void extraVideoStream();
    void mediaLogsOfTheRun();
    void logLinesOfSdkThreadsNeverMix();

    void streamsSortIntoSlots_data();
    void streamsSortIntoSlots();
    void ownStreamsAreNotPlayed();
    void endedStreamKeepsItsSlot();
    void streamsNoSlotShowsArePlayedWithoutVideo();
    void receiversRunOnTheGuiThreadInOrder();
    void shortFrameIsDropped();
    void eventsBecomeSignals();

    void localCameraPreview();
    void volumesAndSpeakers();

    void publishWaitRealtime();
    void publishWaitEndsAtTheLimit();
    void stopDuringTheMainWaitPublishesNoFace();
    void publishingByDevices_data();
    void publishingByDevices();
    void peerPublishesAndItsPictureArrives();
    void stalledGuiHoldsOneFramePerStream();

    void recorderBridgeRelaysOutcomes();
};

void MediaBridgeTest::initTestCase() {
    g_capture->startRecording();
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));
    SignalSettings::setForTests({server.selectUrl(), QString(32, 'a'), {"127.0.0.1"}});
    MOption::instance()->setOption(server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);

    ZvSignalWrapper* bridge = ZvSignalWrapper::instance();
    zuva::ZvSignalSdk::getInstance()->addStreamListener(&roomStreams);
    QSignalSpy loggedIn(bridge, &ZvSignalWrapper::loginResult);
    bridge->login(&self);
    QTRY_VERIFY_WITH_TIMEOUT(!loggedIn.isEmpty(), kWaitMs);
    QCOMPARE(loggedIn.first().value(0).toBool(), true);
    QSignalSpy joined(bridge, &ZvSignalWrapper::loginRoomResult);
    bridge->joinRoom(
        {{"nickname", "Teacher"}, {"userId", "teacher1"}, {"role", 1}, {"roomId", kRoom}, {"roomName", "1"}});
    QTRY_VERIFY_WITH_TIMEOUT(!joined.isEmpty(), kWaitMs);
    QCOMPARE(joined.first().value(0).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), kWaitMs);
}

void MediaBridgeTest::cleanup() { self.setRole(1); }

// ---- stream profiles ----

void MediaBridgeTest::profilesFromGroups() {
    setGroup(StreamProfile::kMainGroup, {{"width", 1280},
                                         {"height", 720},
                                         {"startbitrate", 400},
                                         {"minbitrate", 400},
                                         {"maxbitrate", 800},
                                         {"targetbitrate", 750},
                                         {"maxframerate", 20},
                                         {"cpu", 4}});
    const zuva::ZvMediaProfile main = StreamProfile::getMainProfile();
    QCOMPARE(main.videoWidth(), 1280);
    QCOMPARE(main.videoHeight(), 720);
    QCOMPARE(main.startBitrate(), 400);
    QCOMPARE(main.minBitrate(), 400);
    QCOMPARE(main.maxBitrate(), 800);
    QCOMPARE(main.targetBitrate(), 750);
    QCOMPARE(main.avgBitrate(), 600);
    QCOMPARE(main.fps(), 20);
    QCOMPARE(int(main.encodeLevel()), 4);
    QCOMPARE(int(main.contentType()), 3);
    QCOMPARE(main.videoDataSource(), zuva::VideoDataSource_Camera);
    QCOMPARE(main.mediaType(), zuva::MediaType_AudioVideo);
    QCOMPARE(int(main.h264CodecType()), 1);
    QVERIFY(!main.isLive());
    QCOMPARE(main.userId(), std::string("teacher1"));
    // Devices stay the SDK's defaults until the caller sets them.
    QCOMPARE(main.cameraInfo().deviceName(), zuva::ZvMediaProfile().cameraInfo().deviceName());
}

void MediaBridgeTest::profileClampsAndAverages_data() {
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("average");
    QTest::newRow("too wide") << QVariantMap{{"width", 2560}, {"height", 1440}, {"maxframerate", 90}} << 1920 << 1080
                              << 60 << 0;
    QTest::newRow("negative") << QVariantMap{{"width", -5}, {"height", -1}, {"maxframerate", -2}} << 640 << 360 << 15
                              << 0;
    QTest::newRow("average rounds down") << QVariantMap{{"maxbitrate", 901}, {"minbitrate", 450}} << 0 << 0 << 0 << 675;
    QTest::newRow("texts read as numbers") << QVariantMap{{"width", "800"}, {"maxbitrate", "x"}} << 800 << 0 << 0 << 0;
}

void MediaBridgeTest::profileClampsAndAverages() {
    QFETCH(QVariantMap, values);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, average);
    const QString group = "video_1";
    for (const char* key : {"width", "height", "maxframerate", "maxbitrate", "minbitrate"})
        MOption::instance()->setOption(0, key, group);
    setGroup(group, values);
    const zuva::ZvMediaProfile face = StreamProfile::getFaceProfile();
    QCOMPARE(face.videoWidth(), width);
    QCOMPARE(face.videoHeight(), height);
    QCOMPARE(face.fps(), fps);
    QCOMPARE(face.avgBitrate(), average);
    QCOMPARE(int(face.contentType()), 2);
}

void MediaBridgeTest::missingGroupGivesZeros() {
    const zuva::ZvMediaProfile profile = StreamProfile::getFaceProfile();
    QCOMPARE(profile.videoWidth(), 0);
    QCOMPARE(profile.videoHeight(), 0);
    QCOMPARE(profile.fps(), 0);
    QCOMPARE(profile.maxBitrate(), 0);
    QCOMPARE(profile.avgBitrate(), 0);
    QCOMPARE(int(profile.encodeLevel()), 0);
}

// The "setting.ini" delivered with the client (scripts/run.sh adds its groups) holds the three
// profiles; without them every camera publish fails with "publish parame error".
void MediaBridgeTest::deliveredSettingsGiveUsableProfiles() {
    QSettings delivered(DELIVERED_SETTINGS, QSettings::IniFormat);
    QVERIFY(delivered.status() == QSettings::NoError);
    for (const char* group : {StreamProfile::kVideoGroup, StreamProfile::kFaceGroup, StreamProfile::kMainGroup}) {
        delivered.beginGroup(group);
        QVERIFY2(!delivered.childKeys().isEmpty(), group);
        for (const QString& key : delivered.childKeys())
            MOption::instance()->setOption(delivered.value(key), key, group);
        delivered.endGroup();
    }
    QVERIFY(StreamProfile::getFaceProfile().isValid());
    QVERIFY(StreamProfile::getMainProfile().isValid());
    QVERIFY(StreamProfile::getVideoProfile().isValid());
    QVERIFY(!delivered.value("version/version").toString().isEmpty());
}

void MediaBridgeTest::videoProfileIsLiveWhateverTheGroup() {
    setGroup(StreamProfile::kVideoGroup, {{"width", 1280}, {"height", 720}});
    const zuva::ZvMediaProfile video = StreamProfile::getVideoProfile();
    QVERIFY(video.isLive());
    QCOMPARE(video.mediaType(), zuva::MediaType_Video);
    QCOMPARE(int(video.contentType()), 1);
    QCOMPARE(video.videoDataSource(), zuva::VideoDataSource_External);
    QCOMPARE(video.videoWidth(), 1280);
    QCOMPARE(video.userId(), std::string("teacher1"));
}

// ---- the bridge ----

void MediaBridgeTest::mediaLogsOfTheRun() {
    const QRegularExpression runName("^\\d{4}(_\\d\\d){5}_(mediaAlarm|media)\\.log$");
    for (const QString& path : {listener()->alarmLogFile(), listener()->mediaLogFile()}) {
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(ZvLog::clientLogFolder()).absolutePath());
        QVERIFY2(runName.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    }
    QVERIFY(listener()->alarmLogFile().endsWith("_mediaAlarm.log"));
    // The SDK names its engine in the alarm log some seconds after start-up.
    const QRegularExpression version("^\\[0\\]\\[0\\]\\[" + kLineTime + "\\]sdk version:.+$",
                                     QRegularExpression::MultilineOption);
    QTRY_VERIFY_WITH_TIMEOUT(version.match(fileText(listener()->alarmLogFile())).hasMatch(), kWaitMs);
    const QRegularExpression mediaLine("^\\[-?\\d+\\]\\[" + kLineTime + "\\]\\[[^]]*\\]\\[\\d+\\]\\[[^]]*\\].*$",
                                       QRegularExpression::MultilineOption);
    QTRY_VERIFY_WITH_TIMEOUT(mediaLine.match(fileText(listener()->mediaLogFile())).hasMatch(), kWaitMs);
}

void MediaBridgeTest::logLinesOfSdkThreadsNeverMix() {
    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string text = "mix" + std::to_string(t) + ":" + std::string(300, char('a' + t));
            for (int n = 0; n < kLines; ++n) {
                listener()->mediaLog(0, "mix.cpp", n, "burst", text);
                listener()->mediaAlarmLog(-1, 70 + t, text);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    struct Expectation {
        QString path;
        QRegularExpression line;
    };
    const Expectation files[] = {
        {listener()->mediaLogFile(),
         QRegularExpression("^\\[0\\]\\[" + kLineTime + "\\]\\[mix\\.cpp\\]\\[\\d+\\]\\[burst\\]mix(\\d):([a-f]+)$")},
        {listener()->alarmLogFile(),
         QRegularExpression("^\\[-1\\]\\[7\\d\\]\\[" + kLineTime + "\\]mix(\\d):([a-f]+)$")}};
    for (const Expectation& file : files) {
        int ours = 0;
        for (const QString& line : fileText(file.path).split('\n')) {
            if (!line.contains("mix")) continue;
            const QRegularExpressionMatch match = file.line.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(200)));
            QCOMPARE(match.captured(2), QString(300, QChar('a' + match.captured(1).toInt())));
            ++ours;
        }
        QCOMPARE(ours, kThreads * kLines);
    }
}

void MediaBridgeTest::streamsSortIntoSlots_data() {
    QTest::addColumn<int>("login");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("contentType");
    QTest::addColumn<QString>("frameSignal");
    QTest::addColumn<QString>("resultSignal");
    QTest::addColumn<QString>("destroySignal");
    QTest::newRow("teacher sees a student's main camera") << 1 << 2 << 3 << "studentMainFrame"
                                                          << "studentMainResult"
                                                          << "studentMainDestroy";
    QTest::newRow("teacher sees a student's face") << 1 << 2 << 2 << "studentFaceFrame"
                                                   << "studentFaceResult"
                                                   << "studentFaceDestroy";
    QTest::newRow("student sees a class teacher") << 2 << 3 << 2 << "calssteaFaceFrame"
                                                  << "classteaFaceResult"
                                                  << "classteaFaceDestory";
    QTest::newRow("student sees the teacher's face") << 2 << 1 << 2 << "teacherFaceFrame"
                                                     << "teacherFaceResult"
                                                     << "teacherFaceDestroy";
    QTest::newRow("student sees the teacher's main camera") << 2 << 11 << 3 << "teacherMainFrame"
                                                            << "teacherMainResult"
                                                            << "teacherMainDestroy";
    QTest::newRow("student sees the teacher's video") << 2 << 1 << 1 << "videoFrame"
                                                      << "videoResult"
                                                      << "videoDestroy";
    QTest::newRow("neither: the teacher's video is another stream") << 5 << 1 << 1 << "otherVideoFrame"
                                                                    << "otherVideoResult"
                                                                    << "videoDestroy";
    QTest::newRow("teacher: unsorted content") << 1 << 2 << 9 << "otherVideoFrame"
                                               << "otherVideoResult"
                                               << "otherVideoDestroy";
}

void MediaBridgeTest::streamsSortIntoSlots() {
    QFETCH(int, login);
    QFETCH(int, role);
    QFETCH(int, contentType);
    QFETCH(QString, frameSignal);
    QFETCH(QString, resultSignal);
    QFETCH(QString, destroySignal);
    self.setRole(login);
    MediaSignalRecorder recorder(media());
    const std::string id = freshId().toStdString();
    onSdkThread([&] {
        listener()->onStreamCreate(id, announced(role, contentType));
        std::vector<unsigned char> frame = smallFrame();
        listener()->onYuvData(id, frame.data(), int(frame.size()), 6, 4);
        listener()->onStreamResult(id, false, "refused", 5);
        listener()->onStreamDestory(id);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains(destroySignal), kWaitMs);
    // The SDK's own answers to the play of this made-up stream may come in between.
    const QStringList names = recorder.names();
    QVERIFY2(names.indexOf(frameSignal) >= 0 && names.indexOf(frameSignal) < names.indexOf(resultSignal) &&
                 names.indexOf(resultSignal) < names.indexOf(destroySignal),
             qPrintable(names.join(' ')));
    QCOMPARE(recorder.offThread(), 0);
    QCOMPARE(recorder.lastFrame().width(), 6);
    if (frameSignal.startsWith("other")) QVERIFY(recorder.otherIds().contains(QString::fromStdString(id)));
}

void MediaBridgeTest::ownStreamsAreNotPlayed() {
    useCameraProfiles();
    // A student publishes one face stream (camera and microphone); its id announced again is not played
    // (the sorting rules' tests show that), and its frames still go to its slot.
    self.setRole(2);
    chooseDevices(0, 0, 0);
    MediaSignalRecorder recorder(media());
    // Remote streams sorted earlier keep their slots.
    const QString mainBefore = listener()->streamSlots().id(MediaStreamSlots::StudentMain);
    QVERIFY(publishAndWait());
    const QString own = listener()->streamSlots().id(MediaStreamSlots::StudentFace);
    QVERIFY(!own.isEmpty());
    QCOMPARE(listener()->streamSlots().id(MediaStreamSlots::StudentMain), mainBefore);
    // (Late answers to earlier tests' plays may come in between on a loaded machine.)
    QCOMPARE(recorder.names().filter("studentFaceResult").size(), 1);
    onSdkThread([&] {
        listener()->onStreamCreate(own.toStdString(), announced(2, 2));
        std::vector<unsigned char> frame = smallFrame();
        listener()->onYuvData(own.toStdString(), frame.data(), int(frame.size()), 6, 4);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains("studentFaceFrame"), kWaitMs);
    QVERIFY(stopAndWait());
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::StudentFace).isEmpty());
    QVERIFY(!zuva::ZvMediaSdk::getInstance()->isPublishing(own.toStdString()));
}

void MediaBridgeTest::endedStreamKeepsItsSlot() {
    MediaSignalRecorder recorder(media());
    const std::string id = freshId().toStdString();
    onSdkThread([&] {
        listener()->onStreamCreate(id, announced(2, 3));
        listener()->onStreamDestory(id);
        std::vector<unsigned char> frame = smallFrame();
        listener()->onYuvData(id, frame.data(), int(frame.size()), 6, 4);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains("studentMainFrame"), kWaitMs);
    QVERIFY(recorder.names().indexOf("studentMainDestroy") < recorder.names().indexOf("studentMainFrame"));
    QCOMPARE(listener()->streamSlots().id(MediaStreamSlots::StudentMain), QString::fromStdString(id));
}

void MediaBridgeTest::streamsNoSlotShowsArePlayedWithoutVideo() {
    // A teacher's room: a second student face pushes the first out of its slot; content of another
    // kind takes no slot. (The engine's side of a play without video is the SDK's tests'.)
    self.setRole(1);
    const std::string first = freshId().toStdString();
    const std::string second = freshId().toStdString();
    const std::string unsorted = freshId().toStdString();
    const auto dropped = [] {
        QStringList ids;
        for (const QString& id : listener()->videoDropped()) ids << id;
        return ids;
    };
    media()->decodeShownSlotsOnly(true);
    onSdkThread([&] {
        listener()->onStreamCreate(first, announced(2, 2));
        listener()->onStreamCreate(unsorted, announced(2, 9));
    });
    QTRY_COMPARE_WITH_TIMEOUT(dropped(), QStringList{QString::fromStdString(unsorted)}, kWaitMs);
    onSdkThread([&] { listener()->onStreamCreate(second, announced(2, 2)); });
    QTRY_COMPARE_WITH_TIMEOUT(dropped().size(), 2, kWaitMs);
    QVERIFY(dropped().contains(QString::fromStdString(first)));
    QVERIFY(!dropped().contains(QString::fromStdString(second)));
    // Without the classroom every played stream is decoded again; an ended one is forgotten.
    media()->decodeShownSlotsOnly(false);
    QVERIFY(dropped().isEmpty());
    media()->decodeShownSlotsOnly(true);
    onSdkThread([&] {
        for (const std::string& id : {first, second, unsorted}) listener()->onStreamDestory(id);
    });
    QTRY_VERIFY_WITH_TIMEOUT(dropped().isEmpty(), kWaitMs);
    media()->decodeShownSlotsOnly(false);
}

void MediaBridgeTest::receiversRunOnTheGuiThreadInOrder() {
    self.setRole(2);
    MediaSignalRecorder recorder(media());
    const std::string face = freshId().toStdString();
    const std::string main = freshId().toStdString();
    constexpr int kRounds = 200;
    onSdkThread([&] {
        listener()->onStreamCreate(face, announced(1, 2));
        listener()->onStreamCreate(main, announced(1, 3));
        std::vector<unsigned char> frame = smallFrame();
        for (int n = 0; n < kRounds; ++n) {
            listener()->onYuvData(face, frame.data(), int(frame.size()), 6, 4);
            listener()->onStreamResult(main, true, "", 0);
        }
        listener()->onStreamDestory(main);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains("teacherMainDestroy"), kWaitMs);
    QStringList ours;
    for (const QString& name : recorder.names()) {
        if (name == "teacherFaceFrame" || name == "teacherMainResult" || name == "teacherMainDestroy") ours << name;
    }
    // Every result in order, after the first frame; frames not yet taken gave way to newer ones.
    QCOMPARE(ours.count("teacherMainResult"), kRounds);
    QCOMPARE(ours.first(), QString("teacherFaceFrame"));
    QCOMPARE(ours.last(), QString("teacherMainDestroy"));
    QVERIFY(ours.count("teacherFaceFrame") <= kRounds);
    QCOMPARE(recorder.offThread(), 0);
}

void MediaBridgeTest::shortFrameIsDropped() {
    MediaSignalRecorder recorder(media());
    // Frames of the peer's real stream may still arrive; the short ones would be 6 x 4.
    int smallFrames = 0;
    QObject counting;
    connect(media(), &ZvMediaWrapper::studentFaceFrame, &counting, [&smallFrames](const VideoFrame& frame) {
        if (frame.width() == 6) ++smallFrames;
    });
    const std::string id = freshId().toStdString();
    g_capture->clearLines();
    onSdkThread([&] {
        listener()->onStreamCreate(id, announced(2, 2));
        std::vector<unsigned char> frame = smallFrame();
        listener()->onYuvData(id, frame.data(), 35, 6, 4);
        listener()->onYuvData(id, nullptr, 36, 6, 4);
        listener()->onYuvData(id, frame.data(), 36, 0, 4);
        listener()->onStreamDestory(id);
    });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains("studentFaceDestroy"), kWaitMs);
    QCOMPARE(smallFrames, 0);
    QCOMPARE(g_capture->lines(QtWarningMsg).filter("frame dropped").size(), 3);
}

void MediaBridgeTest::eventsBecomeSignals() {
    QSignalSpy local(media(), &ZvMediaWrapper::outLocalPcm);
    QSignalSpy remote(media(), &ZvMediaWrapper::outRemotePcm);
    QSignalSpy bandwidth(media(), &ZvMediaWrapper::bandWidthChanged);
    QSignalSpy speed(media(), &ZvMediaWrapper::speedResult);
    QSignalSpy mic(media(), &ZvMediaWrapper::usedMicChanged);
    QSignalSpy speaker(media(), &ZvMediaWrapper::usedSpeakerChanged);
    QSignalSpy camera(media(), &ZvMediaWrapper::usedCameraChanged);
    onSdkThread([] {
        std::vector<unsigned char> pcm(3840, 1);
        listener()->mediaLocalPcm(pcm.data(), int(pcm.size()), 2, 48000);
        listener()->mediaRemotePcm(pcm.data(), 1920, 1, 44100);
        listener()->mediaBandwidth(1200, 3400);
        listener()->mediaSpeedFinished(3, 41);
        listener()->mediaUseDeviceChanged(1, false, "mic");
        listener()->mediaUseDeviceChanged(2, true, "speaker");
        listener()->mediaUseDeviceChanged(3, true, "camera");
        listener()->mediaUseDeviceChanged(4, true, "other");
    });
    QTRY_COMPARE_WITH_TIMEOUT(camera.count(), 1, kWaitMs);
    // Engine PCM of this run may come too: look for ours.
    bool localSeen = false;
    for (const QList<QVariant>& block : local)
        localSeen |= block[0].toByteArray() == QByteArray(3840, 1) && block[1] == 2 && block[2] == 48000;
    QVERIFY(localSeen);
    bool remoteSeen = false;
    for (const QList<QVariant>& block : remote)
        remoteSeen |= block[0].toByteArray().size() == 1920 && block[1] == 1 && block[2] == 44100;
    QVERIFY(remoteSeen);
    QVERIFY(std::any_of(bandwidth.begin(), bandwidth.end(), [](const QList<QVariant>& report) {
        return report[0].value<long>() == 1200 && report[1].value<long>() == 3400;
    }));
    QCOMPARE(speed.value(0), (QList<QVariant>{3, 41}));
    QCOMPARE(mic.value(0).value(0).toBool(), false);
    QCOMPARE(speaker.value(0).value(0).toBool(), true);
    QCOMPARE(camera.value(0).value(0).toBool(), true);
}

void MediaBridgeTest::localCameraPreview() {
    QSignalSpy results(media(), &ZvMediaWrapper::otherVideoResult);
    QSignalSpy frames(media(), &ZvMediaWrapper::otherVideoFrame);
    QCOMPARE(media()->startLocaleCamera(-1, 320, 240, 10), QString());
    QCOMPARE(media()->startLocaleCamera(5, 320, 240, 10), QString());
    const QString id = media()->startLocaleCamera(0, 320, 240, 10);
    QVERIFY2(QRegularExpression("^camera_\\d+$").match(id).hasMatch(), qPrintable(id));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(results.begin(), results.end(), [&](const QList<QVariant>& result) { return result[0] == id; }),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(frames.begin(), frames.end(),
                                         [&](const QList<QVariant>& frame) {
                                             return frame[0] == id && frame[1].value<VideoFrame>().width() == 320;
                                         }),
                             kWaitMs);
    QSignalSpy stopped(media(), &ZvMediaWrapper::localCameraStopped);
    QElapsedTimer clock;
    clock.start();
    media()->stopLocalCamera(id);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kWaitMs);
    QCOMPARE(stopped.first().value(0).toString(), id);
    QVERIFY(!zuva::ZvMediaSdk::getInstance()->isPublishing(id.toStdString()));
    QVERIFY(clock.elapsed() < 30000);
}

void MediaBridgeTest::extraVideoStream() {
    useCameraProfiles();
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::Video).isEmpty());
    // Before it is published a frame goes nowhere; PCM always reaches the mix.
    media()->setYuvData(QByteArray(int(VideoFrame::requiredSize(640, 360)), '\x50'), 640, 360);
    media()->setPcmData(QByteArray(3840, 0), 2, 48000, 16);

    self.setRole(2);
    media()->startVideoPublish();
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::Video).isEmpty());

    self.setRole(1);
    media()->startVideoPublish();
    QTRY_VERIFY_WITH_TIMEOUT(!listener()->streamSlots().id(MediaStreamSlots::Video).isEmpty(), kWaitMs);
    const QString id = listener()->streamSlots().id(MediaStreamSlots::Video);
    media()->startVideoPublish();
    QCOMPARE(listener()->streamSlots().id(MediaStreamSlots::Video), id);
    QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isPublishing(id.toStdString()), kWaitMs);
    for (int n = 0; n < 10; ++n)
        media()->setYuvData(QByteArray(int(VideoFrame::requiredSize(640, 360)), '\x50'), 640, 360);

    QVERIFY(stopAndWait(&ZvMediaWrapper::stopVideoPublish));
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::Video).isEmpty());
    QVERIFY(!zuva::ZvMediaSdk::getInstance()->isPublishing(id.toStdString()));
}

void MediaBridgeTest::volumesAndSpeakers() {
    // Set and read off the GUI thread, in the order asked.
    QSignalSpy volumes(media(), &ZvMediaWrapper::volumesRead);
    media()->requestVolumes();
    QTRY_COMPARE_WITH_TIMEOUT(volumes.count(), 1, kWaitMs);
    const int before = volumes.first().value(0).toInt();
    media()->setMicVolume(255);
    media()->setSoundVolume(200);
    media()->requestVolumes();
    QTRY_COMPARE_WITH_TIMEOUT(volumes.count(), 2, kWaitMs);
    QCOMPARE(volumes.last(), (QList<QVariant>{255, 200}));
    media()->setMicVolume(before);
    QSignalSpy speakers(media(), &ZvMediaWrapper::soundListRead);
    media()->requestSoundListName();
    QTRY_COMPARE_WITH_TIMEOUT(speakers.count(), 1, kWaitMs);
    const QStringList names = speakers.first().value(0).toStringList();
    QCOMPARE(names.size(), int(zuva::ZvMediaSdk::getSoundList().size()));
    QVERIFY(!names.isEmpty());
    QCOMPARE(names, media()->getSoundListName());
}

// A held announcement ends each publish's wait at the limit: the face camera's alone at the real
// 15 s (a run of its own, see main), the main and face cameras' one after the other at short ones.
void MediaBridgeTest::expectPublishWaitsEndAtTheLimit(bool withMain) {
    const int limit = listener()->timings().publishResultWaitMs;
    useCameraProfiles();
    self.setRole(1);
    chooseDevices(0, withMain ? 1 : 0, 0);
    holdAnnouncements(true);
    QSignalSpy faceResults(media(), &ZvMediaWrapper::teacherFaceResult);
    QElapsedTimer clock;
    clock.start();
    GuiWatchdog watchdog;
    QVERIFY(publishAndWait());
    const qint64 waited = clock.elapsed();
    // The results never came, and the GUI thread never waited for them.
    QVERIFY2(watchdog.longestGapMs() < 250, qPrintable(watchdog.describe()));
    holdAnnouncements(false);
    QVERIFY(faceResults.isEmpty());
    const int waits = withMain ? 2 : 1;
    QVERIFY2(waited >= waits * limit - 40 && waited < waits * limit + zvtest::scaledMs(10000),
             qPrintable(QString::number(waited)));
    QVERIFY(!listener()->streamSlots().id(MediaStreamSlots::TeacherFace).isEmpty());
    if (withMain) QVERIFY(!listener()->streamSlots().id(MediaStreamSlots::TeacherMain).isEmpty());
    QVERIFY(stopAndWait());
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::TeacherMain).isEmpty());
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::TeacherFace).isEmpty());
}

void MediaBridgeTest::publishWaitRealtime() {
    if (listener()->timings().publishResultWaitMs != ZvMediaWrapperTimings::kPublishResultWaitMs)
        QSKIP("runs at the real timings only on its own (a CTest entry of its own)");
    expectPublishWaitsEndAtTheLimit(false);
}

void MediaBridgeTest::publishWaitEndsAtTheLimit() { expectPublishWaitsEndAtTheLimit(true); }

void MediaBridgeTest::stopDuringTheMainWaitPublishesNoFace() {
    useCameraProfiles();
    self.setRole(1);
    chooseDevices(0, 1, 0);
    holdAnnouncements(true);
    const int resultWaitMs = listener()->timings().publishResultWaitMs;
    QSignalSpy finished(media(), &ZvMediaWrapper::publishFinished);
    QSignalSpy stopped(media(), &ZvMediaWrapper::publishStopped);
    media()->startPublish();
    QTRY_VERIFY_WITH_TIMEOUT(!listener()->streamSlots().id(MediaStreamSlots::TeacherMain).isEmpty(), kWaitMs);
    const QString main = listener()->streamSlots().id(MediaStreamSlots::TeacherMain);
    media()->stopPublish();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kWaitMs);
    // Well past the main stream's result wait: the face stream would have started by now.
    QTest::qWait(resultWaitMs + 500);
    holdAnnouncements(false);
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::TeacherFace).isEmpty());
    QVERIFY(listener()->streamSlots().id(MediaStreamSlots::TeacherMain).isEmpty());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!zuva::ZvMediaSdk::getInstance()->isPublishing(main.toStdString()));
}

void MediaBridgeTest::publishingByDevices_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("microphones");
    QTest::addColumn<QString>("devices");
    // Content type / media type of each stream the room announces, in order.
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QStringList>("results");
    QTest::newRow("teacher: face 0, main 1, mic 0") << "teacher2" << 1 << 2 << 1 << "0 1 0" << QStringList{"3/3", "2/2"}
                                                    << QStringList{"RESULT teacherMain 1 0", "RESULT teacherFace 1 0"};
    QTest::newRow("student: face 0, main 1, mic 0") << "student2" << 2 << 2 << 1 << "0 1 0" << QStringList{"3/3", "2/2"}
                                                    << QStringList{"RESULT studentMain 1 0", "RESULT studentFace 1 0"};
    QTest::newRow("teacher: face 0, main 0, mic 0")
        << "teacher3" << 1 << 2 << 1 << "0 0 0" << QStringList{"2/3"} << QStringList{"RESULT teacherFace 1 0"};
    QTest::newRow("student: no camera, mic 0")
        << "student3" << 2 << 0 << 1 << "0 0 0" << QStringList{"2/1"} << QStringList{"RESULT studentFace 1 0"};
    QTest::newRow("teacher: no microphone") << "teacher4" << 1 << 2 << 0 << "0 1 0" << QStringList{} << QStringList{};
}

void MediaBridgeTest::publishingByDevices() {
    QFETCH(QString, account);
    QFETCH(int, role);
    QFETCH(int, cameras);
    QFETCH(int, microphones);
    QFETCH(QString, devices);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, results);
    MediaPeer peer(server, cameras, microphones);
    QVERIFY(peer.start());
    QVERIFY(peer.command(QString("login %1 %2 %3").arg(account).arg(role).arg(kRoom)));
    QTRY_VERIFY_WITH_TIMEOUT(peer.has("JOINED 1"), kWaitMs);
    QVERIFY(peer.command("devices " + devices));
    QVERIFY(peer.command("publish"));
    // The bridge returns once every publish has its result.
    // Its own slots only: streams of this member that it plays land in the others.
    const QStringList own = peer.linesStartingWith(role == 1 ? "RESULT teacher" : "RESULT student");
    QVERIFY2(own == results, qPrintable(own.join(", ")));
    QTRY_COMPARE_WITH_TIMEOUT(roomStreams.of(account), announced, kWaitMs);
    QVERIFY(peer.command("unpublish"));
    peer.stop();
}

void MediaBridgeTest::peerPublishesAndItsPictureArrives() {
    // This member is the teacher; a student publishes face and main camera.
    self.setRole(1);
    MediaSignalRecorder recorder(media());
    QSignalSpy faces(media(), &ZvMediaWrapper::studentFaceFrame);
    QSignalSpy mains(media(), &ZvMediaWrapper::studentMainFrame);
    MediaPeer peer(server, 2, 1);
    QVERIFY(peer.start());
    QVERIFY(peer.command(QString("login student5 2 %1").arg(kRoom)));
    QTRY_VERIFY_WITH_TIMEOUT(peer.has("JOINED 1"), kWaitMs);
    QVERIFY(peer.command("devices 0 1 0"));
    QVERIFY(peer.command("publish"));
    // The synthetic camera's moving test pattern (not one flat colour) arrives: on a loaded machine the
    // first frames may be decoded before the picture settles, so the test waits for one that shows it.
    const auto showsPattern = [](const VideoFrame& frame) {
        const QImage picture = frame.toImage();
        return !picture.isNull() &&
               picture.pixelColor(0, 0) != picture.pixelColor(picture.width() - 1, picture.height() / 2);
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        faces.count() >= 5 && mains.count() >= 5 && showsPattern(faces.last().value(0).value<VideoFrame>()), kWaitMs);
    const VideoFrame face = faces.last().value(0).value<VideoFrame>();
    QCOMPARE(face.width(), kPeerWidth);
    QCOMPARE(face.height(), kPeerHeight);
    QCOMPARE(recorder.offThread(), 0);
    QVERIFY(peer.command("unpublish"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.names().contains("studentFaceDestroy"), kWaitMs);
    peer.stop();
}

namespace {

// Bytes of memory this process holds.
qint64 residentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A 6 x 4 picture that carries a number in its first bytes.
std::vector<unsigned char> numberedFrame(int number) {
    std::vector<unsigned char> frame = smallFrame();
    std::memcpy(frame.data(), &number, sizeof number);
    return frame;
}

int numberOf(const VideoFrame& frame) {
    int number = -1;
    std::memcpy(&number, frame.constBits(0), sizeof number);
    return number;
}

}  // namespace

void MediaBridgeTest::stalledGuiHoldsOneFramePerStream() {
    // A student publishes face and main camera, this member previews a large camera picture and a
    // made-up stream of numbered frames and PCM comes in besides, while the GUI thread stalls 3 s.
    self.setRole(1);
    QSignalSpy faces(media(), &ZvMediaWrapper::studentFaceFrame);
    QSignalSpy mains(media(), &ZvMediaWrapper::studentMainFrame);
    QSignalSpy others(media(), &ZvMediaWrapper::otherVideoFrame);
    // A level meter takes the remote PCM: without a receiver none is handed over.
    QSignalSpy remotePcm(media(), &ZvMediaWrapper::outRemotePcm);
    MediaPeer peer(server, 2, 1);
    QVERIFY(peer.start());
    QVERIFY(peer.command(QString("login student6 2 %1").arg(kRoom)));
    QTRY_VERIFY_WITH_TIMEOUT(peer.has("JOINED 1"), kWaitMs);
    QVERIFY(peer.command("devices 0 1 0"));
    QVERIFY(peer.command("publish"));
    const QString preview = media()->startLocaleCamera(0, 1280, 720, 15);
    QVERIFY(!preview.isEmpty());
    const auto previewFrames = [&] {
        return std::count_if(others.begin(), others.end(),
                             [&](const QList<QVariant>& frame) { return frame[0] == preview; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(faces.count() >= 3 && mains.count() >= 3 && previewFrames() >= 3, kWaitMs);
    const std::string made = freshId().toStdString();
    onSdkThread([&] { listener()->onStreamCreate(made, announced(2, 9)); });
    QTRY_VERIFY(listener()->pendingEvents() == 0);

    const std::uint64_t pcmDropsBefore = listener()->droppedPcmBlocks();
    const qint64 memoryBefore = residentBytes();
    std::atomic<bool> stalled{true};
    int lastNumber = 0;
    std::thread sdkThread([&] {
        const std::vector<unsigned char> pcm(3840, 3);
        while (stalled) {
            std::vector<unsigned char> frame = numberedFrame(++lastNumber);
            listener()->onYuvData(made, frame.data(), int(frame.size()), 6, 4);
            listener()->mediaRemotePcm(const_cast<unsigned char*>(pcm.data()), int(pcm.size()), 2, 48000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the stall
    const int waiting = listener()->waitingFrames();
    const std::size_t pending = listener()->pendingEvents();
    const qint64 memoryAfter = residentBytes();
    stalled = false;
    sdkThread.join();

    // Face, main, preview and the made-up stream: one frame each at most, and their wake-ups are all
    // the stall queued besides the engine's few other events.
    QVERIFY2(waiting <= 4, qPrintable(QString::number(waiting)));
    QVERIFY2(pending < 40, qPrintable(QString::number(pending)));
    // About 300 blocks came in: all but the ring's second of them were dropped and counted.
    QVERIFY(listener()->droppedPcmBlocks() - pcmDropsBefore >= std::uint64_t(lastNumber - PcmRing::kDefaultCapacity));
#if !defined(ZV_SANITIZE_ADDRESS)
    // (The address sanitizer holds freed memory back on purpose.) Queued 720p frames alone would
    // have taken some 60 MB.
    QVERIFY2(memoryAfter - memoryBefore < 30 * 1024 * 1024,
             qPrintable(QString::number((memoryAfter - memoryBefore) / 1024) + " KiB"));
#else
    Q_UNUSED(memoryBefore);
    Q_UNUSED(memoryAfter);
#endif
    // The first frame after the stall is the newest.
    others.clear();
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(others.begin(), others.end(),
                                         [&](const QList<QVariant>& frame) { return frame[0] == made.c_str(); }),
                             kWaitMs);
    for (const QList<QVariant>& frame : others) {
        if (frame[0] != made.c_str()) continue;
        QCOMPARE(numberOf(frame[1].value<VideoFrame>()), lastNumber);
        break;
    }
    QSignalSpy previewStopped(media(), &ZvMediaWrapper::localCameraStopped);
    media()->stopLocalCamera(preview);
    QTRY_VERIFY_WITH_TIMEOUT(!previewStopped.isEmpty(), kWaitMs);
    QVERIFY(peer.command("unpublish"));
    peer.stop();
}

// Start, stop and the microphone of the recorder bridge are tested with the real recorder program
// (tst_client_recorderbar).
void MediaBridgeTest::recorderBridgeRelaysOutcomes() {
    ZvObsWrapper wrapper;
    QSignalSpy successed(&wrapper, &ZvObsWrapper::successed);
    QSignalSpy failed(&wrapper, &ZvObsWrapper::failed);
    QSignalSpy upload(&wrapper, &ZvObsWrapper::uploadPending);
    emit wrapper.recorder()->recordeSuccess();
    QCOMPARE(successed.count(), 1);
    QCOMPARE(failed.count(), 0);
    emit wrapper.recorder()->streamFailed("rtmp refused");
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.last().value(0).toString(), QString("rtmp refused"));
    QCOMPARE(successed.count(), 1);
    emit wrapper.recorder()->recordeFailed("disk full");
    QCOMPARE(failed.last().value(0).toString(), QString("disk full"));
    emit wrapper.recorder()->streamSuccess(true);
    QCOMPARE(successed.count(), 2);
    emit wrapper.recorder()->recordUpload(3);
    QCOMPARE(upload.count(), 1);
    QCOMPARE(failed.count(), 2);
}

int main(int argc, char** argv) {
    // Two synthetic cameras and one tone microphone, no real devices, whatever the machine has.
    qputenv("ZV_RTC_SYNTHETIC_CAMERAS", "2");
    qputenv("ZV_RTC_SYNTHETIC_MICROPHONES", "1");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    // The bridge is made once per process: with the product's timings for a run of realtime functions
    // only, else with a short publish wait (long enough for a real publish on a loaded machine).
    ZvMediaWrapperTimings timings;
    if (!runsOnlyRealtimeFunctions(argc, argv)) timings.publishResultWaitMs = 3000;
    ZvMediaWrapper::configure(timings);
    ClientLogCapture capture;
    QCoreApplication app(argc, argv);
    if (!useShortSignalTimings()) return 1;
    if (!capture.install()) return 1;
    g_capture = &capture;
    MediaBridgeTest test;
    return execTestsThenEndSdks(&test, argc, argv);
}

#include "tst_mediabridge.moc"
