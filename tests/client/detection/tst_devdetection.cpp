// The pre-class device check offscreen: the demo teacher has joined the running lesson at the local
// web services and is logged in to their signalling; the real media engine lists its synthetic
// devices. The device table runs one child process of this program per case, since the engine
// takes its synthetic devices from the environment at start.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "../wapper/signaltestlogin.h"
#include "classroom.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/banner.h"
#include "common/httpdownloader.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "detection/covdevdetectionwidget.h"
#include "localwebserver.h"
#include "ovapp.h"
#include "ovgui.h"
#include "wapper/apiwrapper.h"
#include "wapper/signalsettings.h"
#include "wapper/zvsignalwrapper.h"
#include "webtestlogin.h"
#include "zvmediasdk.h"

namespace {

// The demo school's lesson running now (teacher1).
const char kRunningOrderId[] = "5001";
const char kRunningOctId[] = "1001";
// Generous bounds for a loaded machine.
const int kLimitMs = 30000;
const char kDeviceCaseArgument[] = "--device-case";

using Check = COvDevDetectionWidget;

Check::Timings shortTimings() {
    Check::Timings t;
    t.firstWaitMs = 5;
    t.faceCameraWaitMs = 5;
    t.boardCameraWaitMs = 5;
    t.micWaitMs = 5;
    t.speakerWaitMs = 5;
    t.joinLimitMs = kLimitMs;
    t.nudgeMs = 5;
    return t;
}

ClassRoom::Timings shortRoomTimings() {
    ClassRoom::Timings t;
    t.startClassMs = 20;
    return t;
}

QString resultText(QWidget* check, const char* label) { return check->findChild<QLabel*>(label)->text(); }

const char* stateName(Check::RowState state) {
    switch (state) {
        case Check::Waiting:
            return "waiting";
        case Check::Checking:
            return "checking";
        case Check::Passed:
            return "passed";
        case Check::Failed:
            return "failed";
    }
    return "?";
}

QString rowStates(const Check& check) {
    QStringList states;
    for (int row = 0; row < Check::RowCount; ++row) states << stateName(check.rowState(Check::Row(row)));
    return states.join(' ');
}

bool copyTestSound(const char* name) {
    const QString folder = getDataPath() + "/config";
    QDir().mkpath(folder);
    QFile::remove(folder + "/" + name);
    return QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/" + name, folder + "/" + name);
}

// A 1 x 1 GIF picture.
const QByteArray& tinyGif() {
    static const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    return gif;
}

// One device case in a child process: the engine with the environment's synthetic devices, the
// signalling server given on the command line, one check; prints the row states and the verdict.
int runDeviceCase(int argc, char** argv) {
    ClientLogCapture log;
    QApplication app(argc, argv);
    if (!log.install() || argc < 5 || !useShortSignalTimings()) return 2;
    const QString selectUrl = QString::fromLocal8Bit(argv[2]);
    const QString account = QString::fromLocal8Bit(argv[3]);
    if (QString(argv[4]) == "1" && !copyTestSound("mute.raw")) return 2;
    SignalSettings::setForTests({selectUrl, QString(32, 'a'), {}});
    ApiWrapperPrivate* d = ApiWrapper::instance()->privatePart();
    d->loginInfo().setApiInfo({{"user_type", "1"}, {"teacher_name", account}});
    d->loginInfo().setLoginName(account);
    d->roomInfo().setApiData({{"room_id", "devices-" + account}}, false);
    SignalTestLogin self(account, 1);
    QSignalSpy login(ZvSignalWrapper::instance(), &ZvSignalWrapper::loginResult);
    ZvSignalWrapper::instance()->login(&self);
    if (!QTest::qWaitFor([&] { return !login.isEmpty(); }, kLimitMs) || !login.first().first().toBool()) return 3;
    if (!QTest::qWaitFor([] { return zuva::ZvMediaSdk::getInstance()->isInitFinished(); }, kLimitMs)) return 4;
    Check check(nullptr, shortTimings());
    QSignalSpy verdict(&check, &Check::checkFinished);
    check.startCheck();
    if (!QTest::qWaitFor([&] { return !verdict.isEmpty(); }, kLimitMs)) return 5;
    std::printf("ROWS %s VERDICT %d FAILURES %d\n", qPrintable(rowStates(check)), verdict.first().first().toBool(),
                int(check.failures().size()));
    std::fflush(stdout);
    return 0;
}

}  // namespace

class DevDetectionTest : public QObject {
    Q_OBJECT
public:
    explicit DevDetectionTest(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stepsInOrderAndJoin();
    void devices();
    void stops_data();
    void stops();
    void failedJoin_data();
    void failedJoin();
    void banner_data();
    void banner();
    void wholeCheckRealtime();

private:
    // This process's signalling session as the server describes it.
    QJsonObject ownSession() const;
    bool signallingFault(const QString& mode) const;

    ClientLogCapture& m_log;
    LocalWebServer m_server;
};

void DevDetectionTest::initTestCase() {
    QVERIFY(useShortSignalTimings());
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    MOption::instance()->setOption(m_server.apiUrl(), ServerConfig::kMediaUrl, ServerConfig::kGroup);
    m_log.startRecording();
    OvApp::initTranslator();
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(copyTestSound("mute.raw"));

    // The demo teacher joins the running lesson and logs in to signalling, as a lesson row does.
    const QJsonObject reply = signOnForTests(ApiWrapper::instance()->privatePart(), "teacher1", "orvaneTeach1");
    QVERIFY(!reply.isEmpty());
    logInForTests(*ApiWrapper::instance(), reply);
    ApiWrapper::instance()->privatePart()->loginInfo().setLoginName("teacher1");
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    ApiWrapper::instance()->joinRoom(kRunningOrderId, kRunningOctId);
    QTRY_COMPARE_WITH_TIMEOUT(joined.size(), 1, kLimitMs);
    QCOMPARE(joined.first().first().toString(), QString());
    QVERIFY(!ApiWrapper::instance()->roomId().isEmpty());
    QSignalSpy login(ZvSignalWrapper::instance(), &ZvSignalWrapper::loginResult);
    ZvSignalWrapper::instance()->login(ApiWrapper::instance());
    QTRY_VERIFY_WITH_TIMEOUT(!login.isEmpty(), kLimitMs);
    QVERIFY(login.first().first().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(zuva::ZvMediaSdk::getInstance()->isInitFinished(), kLimitMs);
}

void DevDetectionTest::init() {
    m_log.clearLines();
    OvGui::instance()->setPreClassCheckTimings(shortTimings());
}

void DevDetectionTest::cleanup() {
    m_server.post("/admin/fault", {{"all", true}, {"mode", "clear"}});
    QDir(getDataPath() + "/banner/dev").removeRecursively();
}

QJsonObject DevDetectionTest::ownSession() const {
    for (const QJsonValue& session : m_server.get("/admin/sessions").value("sessions").toArray()) {
        if (session.toObject().value("user_id").toString() == "teacher1") return session.toObject();
    }
    return QJsonObject();
}

bool DevDetectionTest::signallingFault(const QString& mode) const {
    // Every join attempt of the test (the library repeats an unanswered one); cleanup() clears it.
    const QJsonObject rule{
        {"user_id", "teacher1"}, {"mode", mode}, {"errorcode", 1}, {"path", "room/user/add.do"}, {"count", 0}};
    return m_server.post("/admin/fault", rule).contains("rule");
}

// The progress runs 0 to 100 in steps of 20; every row goes from waiting through checking to its
// verdict in turn; the join enters the lesson's room and the class starts.
void DevDetectionTest::stepsInOrderAndJoin() {
    ClassRoom room(nullptr, shortRoomTimings());
    const int classLogs = m_server.journalCount("zuva_client/client_log");
    Check check(nullptr, shortTimings());
    check.show();
    QSignalSpy progress(check.findChild<QProgressBar*>("progressBar"), &QProgressBar::valueChanged);
    QSignalSpy verdict(&check, &Check::checkFinished);
    m_log.clearLines();
    connect(&check, &Check::roomJoined, &room, &ClassRoom::startClass);
    check.startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(verdict.size(), 1, kLimitMs);
    QCOMPARE(verdict.first().first().toBool(), true);
    QList<int> values;
    for (const QList<QVariant>& value : progress) values << value.first().toInt();
    QCOMPARE(values, QList<int>({0, 20, 40, 60, 80, 100}));
    QCOMPARE(resultText(&check, "labProgress"), QString("100%"));

    const QStringList rows = m_log.lines(QtDebugMsg).filter("device check row");
    QStringList expected;
    for (const char* row : {"face camera", "board camera", "microphone", "speaker", "connection"})
        expected << QString("device check row %1 ...").arg(row);
    for (const char* row : {"face camera", "board camera", "microphone", "speaker", "connection"}) {
        expected << QString::fromUtf8("device check row %1 检测中...").arg(row);
        expected << QString::fromUtf8("device check row %1 通过").arg(row);
    }
    QCOMPARE(rows, expected);
    for (const char* label : {"labFaceCameraR", "labBoardCameraR", "labMicR", "labSpeakerR", "labConnectR"})
        QCOMPARE(resultText(&check, label), QString::fromUtf8("通过"));
    QVERIFY(check.failures().isEmpty());

    // In the lesson's room, and the class started (its class log follows the short period).
    QCOMPARE(ownSession().value("room_sdk_id").toString(), ApiWrapper::instance()->roomId());
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("zuva_client/client_log"), classLogs + 1, kLimitMs);
    QCOMPARE(m_server.lastParams("zuva_client/client_log").value("op").toString(), QString("3"));
    ZvSignalWrapper::instance()->leaveRoom();
    QTRY_COMPARE_WITH_TIMEOUT(ownSession().value("room_sdk_id").toString(), QString(), kLimitMs);
}

// The device rows with the engine's synthetic devices as each case sets them: a failing row is
// shown, the verdict stays true. The cases run side by side, one child process each.
void DevDetectionTest::devices() {
    struct Case {
        const char* name;
        int cameras;
        int microphones;
        int speakers;
        bool muteFile;
        const char* rows;
        int failures;
    };
    const Case cases[] = {
        {"all-there", 2, 1, 1, true, "passed passed passed passed passed", 0},
        {"no-camera", 0, 1, 1, true, "failed failed passed passed passed", 1},
        {"one-camera", 1, 1, 1, true, "passed passed passed passed passed", 0},
        {"no-microphone", 1, 0, 1, true, "passed passed failed passed passed", 0},
        {"no-speaker", 1, 1, 0, true, "passed passed passed failed passed", 1},
        {"speaker-test-cannot-start", 1, 1, 1, false, "passed passed passed failed passed", 1},
    };
    std::vector<std::unique_ptr<QProcess>> children;
    for (const Case& c : cases) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("ZV_RTC_SYNTHETIC_DEVICES");
        environment.insert("ZV_RTC_SYNTHETIC_CAMERAS", QString::number(c.cameras));
        environment.insert("ZV_RTC_SYNTHETIC_MICROPHONES", QString::number(c.microphones));
        environment.insert("ZV_RTC_SYNTHETIC_SPEAKERS", QString::number(c.speakers));
        environment.insert("ZV_RTC_REAL_DEVICES", "0");
        environment.insert("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {kDeviceCaseArgument, m_server.selectUrl(), QString("teacher-") + c.name, c.muteFile ? "1" : "0"});
        QVERIFY(child->waitForStarted(kLimitMs));
        children.push_back(std::move(child));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess& child = *children[i];
        const Case& c = cases[i];
        QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, kLimitMs);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, c.name);
        // The library writes its own lines to standard output too.
        const QStringList out =
            QString::fromUtf8(child.readAllStandardOutput()).split('\n').filter(QRegularExpression("^ROWS "));
        QCOMPARE(out, QStringList(QString("ROWS %1 VERDICT 1 FAILURES %2").arg(c.rows).arg(c.failures)));
    }
}

// A stop during the board camera's wait ends the check at once with false: nothing later runs, no
// join reaches the server, the controller drops the classroom. A stop while the join is awaited
// leaves the room again.
void DevDetectionTest::stops_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("duringTheJoin");
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("quitUi") << "quitUi" << false;
    QTest::newRow("stopCheck") << "stopCheck" << false;
    QTest::newRow("stopCheck during the join") << "stopCheck" << true;
}

void DevDetectionTest::stops() {
    QFETCH(QString, how);
    QFETCH(bool, duringTheJoin);
    Check::Timings timings = shortTimings();
    if (duringTheJoin) {
        QVERIFY(signallingFault("noreply"));
    } else {
        timings.boardCameraWaitMs = kLimitMs;
    }
    OvGui::instance()->setPreClassCheckTimings(timings);
    OvGui::instance()->enterClassRoom();
    QPointer<QWidget> room = OvGui::instance()->classRoomWidget();
    QVERIFY(room);
    QPointer<Check> check;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Check*>(window)) check = found;
    QVERIFY(check);
    QSignalSpy verdict(check.data(), &Check::checkFinished);
    if (duringTheJoin) {
        QTRY_COMPARE_WITH_TIMEOUT(check->rowState(Check::Connect), Check::Checking, kLimitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(check->findChild<QProgressBar*>("progressBar")->value(), 40, kLimitMs);
    }
    QElapsedTimer stopped;
    stopped.start();
    if (how == "close") {
        check->findChild<QPushButton*>("closeButton")->click();
    } else if (how == "quitUi") {
        emit OvGui::instance()->quitUi();
    } else {
        check->stopCheck();
    }
    QCOMPARE(verdict.size(), 1);
    QCOMPARE(verdict.first().first().toBool(), false);
    QVERIFY(stopped.elapsed() < kLimitMs);
    // Later rows stay waiting.
    QCOMPARE(rowStates(*check), duringTheJoin ? QString("passed passed passed passed checking")
                                              : QString("passed passed waiting waiting waiting"));
    QCOMPARE(OvGui::instance()->classRoomWidget(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(room.isNull() && check.isNull(), kLimitMs);
    QCOMPARE(ownSession().value("room_sdk_id").toString(), QString());
    const QStringList lines = m_log.lines(QtDebugMsg);
    // No join reaches the server, or the one asked for is taken back.
    QCOMPARE(lines.filter("join room").size(), duringTheJoin ? 1 : 0);
    QCOMPARE(lines.filter("leaving the room").size(), duringTheJoin ? 1 : 0);
}

// A join the server refuses or never answers fails the connection row, starts no class and keeps
// the window until it is closed; closing drops the classroom.
void DevDetectionTest::failedJoin_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("joinLimitMs");
    QTest::newRow("refused") << "errorcode" << kLimitMs;
    QTest::newRow("unanswered") << "noreply" << 300;
}

void DevDetectionTest::failedJoin() {
    QFETCH(QString, mode);
    QFETCH(int, joinLimitMs);
    QVERIFY(signallingFault(mode));
    Check::Timings timings = shortTimings();
    timings.joinLimitMs = joinLimitMs;
    OvGui::instance()->setPreClassCheckTimings(timings);
    const int classLogs = m_server.journalCount("zuva_client/client_log");
    OvGui::instance()->enterClassRoom();
    QPointer<QWidget> room = OvGui::instance()->classRoomWidget();
    QPointer<Check> check;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Check*>(window)) check = found;
    QVERIFY(room && check);
    QSignalSpy verdict(check.data(), &Check::checkFinished);
    QTRY_COMPARE_WITH_TIMEOUT(check->rowState(Check::Connect), Check::Failed, kLimitMs);
    QCOMPARE(resultText(check, "labConnectR"), QString::fromUtf8("未通过"));
    QCOMPARE(check->findChild<QProgressBar*>("progressBar")->value(), 100);
    QVERIFY(verdict.isEmpty());
    QVERIFY(check->isVisible());
    QVERIFY(!room->isVisible());
    if (mode == "noreply") QVERIFY(!m_log.lines(QtWarningMsg).filter("was not answered").isEmpty());

    check->findChild<QPushButton*>("closeButton")->click();
    QCOMPARE(verdict.size(), 1);
    QCOMPARE(verdict.first().first().toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(room.isNull() && check.isNull(), kLimitMs);
    QCOMPARE(OvGui::instance()->classRoomWidget(), nullptr);
    QCOMPARE(ownSession().value("room_sdk_id").toString(), QString());
    // No class started: its class log would have followed at the classroom's period.
    QCOMPARE(m_server.journalCount("zuva_client/client_log"), classLogs);
}

// The banner: the first local picture by name (a lower-case ".gif" plays), replaced by the stored
// address's picture once the shared downloader has it; other downloads change nothing.
void DevDetectionTest::banner_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("movie");
    QTest::addColumn<bool>("stored");
    QTest::newRow("empty") << QStringList() << false << true;
    QTest::newRow("a.gif") << QStringList({"a.gif", "b.png"}) << true << false;
    QTest::newRow("B.GIF") << QStringList({"B.GIF"}) << false << false;
    QTest::newRow("stored address replaces it") << QStringList({"a.gif"}) << true << true;
}

void DevDetectionTest::banner() {
    QFETCH(QStringList, files);
    QFETCH(bool, movie);
    QFETCH(bool, stored);
    const QString folder = getDataPath() + "/banner/dev";
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const QString& name : files) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (name.endsWith(".png")) {
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(&file, "PNG"));
        } else {
            file.write(tinyGif());
        }
    }
    // The address the web API hands out for the device check's banner.
    Banner::setBannerForDevDialog(QString());
    if (stored) {
        Banner::getBanners();
        QTRY_VERIFY_WITH_TIMEOUT(!Banner::bannerForDevDialog().isEmpty(), kLimitMs);
    }
    const QString address = Banner::bannerForDevDialog();
    QSignalSpy downloads(HttpDownloader::instance(), &HttpDownloader::finished);

    Check check(nullptr, shortTimings());
    auto* label = check.findChild<QLabel*>("labelBanner");
    if (files.isEmpty()) {
        QCOMPARE(check.bannerUrl(), QString());
        QVERIFY(!label->pixmap() || label->pixmap()->isNull());
        QVERIFY(!check.bannerMovie());
        return;
    }
    QCOMPARE(bool(check.bannerMovie()), movie);
    if (movie) {
        QCOMPARE(label->movie(), check.bannerMovie());
    } else {
        QVERIFY(label->pixmap() && !label->pixmap()->isNull());
    }
    QCOMPARE(check.bannerUrl(), address);
    if (!stored) return;

    // A finish for another address changes nothing.
    emit HttpDownloader::instance()->finished(tinyGif(), address + "?other");
    QCOMPARE(label->movie(), check.bannerMovie());
    QVERIFY(check.bannerMovie());
    // The stored address's picture replaces the local one.
    QTRY_VERIFY_WITH_TIMEOUT(label->pixmap() && !label->pixmap()->isNull(), kLimitMs);
    QVERIFY(!check.bannerMovie());
    bool fetched = false;
    for (const QList<QVariant>& finish : downloads) fetched = fetched || finish.at(1).toString() == address;
    QVERIFY(fetched);
}

// A whole check at the product's waits against a join that is never answered: the waits take at
// least 1.3 s, the connection row fails by the 30 s limit and the window stays.
void DevDetectionTest::wholeCheckRealtime() {
    QVERIFY(signallingFault("noreply"));
    Check check;
    check.show();
    QElapsedTimer ran;
    ran.start();
    check.startCheck();
    QTRY_COMPARE_WITH_TIMEOUT(check.rowState(Check::Connect), Check::Checking, kLimitMs);
    QVERIFY2(ran.elapsed() >= 1300, qPrintable(QString::number(ran.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(check.rowState(Check::Connect), Check::Failed, 2 * kLimitMs);
    // The library gives up its repeated attempts a little before the check's limit; whichever comes
    // first fails the row, never later than the limit.
    const qint64 failedAt = ran.elapsed();
    QVERIFY2(failedAt >= 1300 + 20000 && failedAt < 1300 + 30000 + 5000, qPrintable(QString::number(failedAt)));
    QCOMPARE(resultText(&check, "labConnectR"), QString::fromUtf8("未通过"));
    QVERIFY(check.isRunning());
    check.stopCheck();
    QVERIFY(!check.isRunning());
}

int main(int argc, char** argv) {
    if (argc > 1 && QString(argv[1]) == kDeviceCaseArgument) return runDeviceCase(argc, argv);
    ClientLogCapture log;
    QApplication app(argc, argv);
    if (!log.install()) return 1;
    DevDetectionTest tests(log);
    const int failures = execTestsThenEndSdks(&tests, argc, argv);
    // The library's threads still log while the process ends; Qt Test's handler has gone.
    log.stopRecording();
    qInstallMessageHandler(nullptr);
    return failures;
}

#include "tst_devdetection.moc"
