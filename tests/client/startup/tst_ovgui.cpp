// The GUI controller, offscreen, against the local web services: the version decisions, the hand-off
// of local recordings to the uploader stand-in, the classroom entry and exit through the pre-class
// check at short pauses, and the kick-off paths.
#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "classroom.h"
#include "clientlogcapture.h"
#include "clienttestmain.h"
#include "common/desktopbrowser.h"
#include "common/desktopopener.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/moption.h"
#include "common/serverconfig.h"
#include "common/widgetcentring.h"
#include "detection/covdevdetectionwidget.h"
#include "localwebserver.h"
#include "login/covlogindlg.h"
#include "login/loginmanager.h"
#include "mainroomwidget.h"
#include "ovaddialog.h"
#include "ovapp.h"
#include "ovgui.h"
#include "recordinguploader.h"
#include "room/titlebar.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/trialreportdialog.h"
#include "roomlist/updatedialog.h"
#include "urlcatcher.h"
#include "wapper/apiwrapper.h"
#include "wapper/signalopbase.h"
#include "webtestlogin.h"
#include "zvlog/zvlog.h"

namespace {

// The demo school's lesson running now (teacher1 and student1).
const char kRunningOrderId[] = "5001";
const char kRunningOctId[] = "1001";

// Generous bounds for a loaded machine under sanitizers.
const int kReplyLimitMs = 30000;
const int kWindowLimitMs = 30000;

MOption* options() { return MOption::instance(); }

// The pre-class check at short pauses, or held in its board camera's pause for a stop to find it.
COvDevDetectionWidget::Timings checkTimings(bool held = false) {
    COvDevDetectionWidget::Timings t;
    t.firstWaitMs = t.faceCameraWaitMs = t.micWaitMs = t.speakerWaitMs = t.nudgeMs = 5;
    t.boardCameraWaitMs = held ? kWindowLimitMs : 5;
    t.joinLimitMs = kReplyLimitMs;
    return t;
}

QStringList recordLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    lines.removeAll(QString());
    return lines;
}

void writeFile(const QString& path, const QByteArray& bytes = "recording") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Owns the watches of whenShown; each test's leftovers end in cleanup(), so a window that never came
// leaves no step behind for a later test.
QObject& watches() {
    static QObject owner;
    return owner;
}

// Runs `step` on the first top-level widget of type T that shows up (from within modal loops too).
template <typename T>
void whenShown(std::function<void(T*)> step, int limitMs = kWindowLimitMs) {
    auto* timer = new QTimer(&watches());
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, step, limitMs] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (T* window = qobject_cast<T*>(w); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                step(window);
                return;
            }
        }
        if (waited->elapsed() > limitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

template <typename T>
T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (T* window = qobject_cast<T*>(w); window && window->isVisible()) return window;
    }
    return nullptr;
}

}  // namespace

class TestOvGui : public QObject {
    Q_OBJECT
public:
    explicit TestOvGui(ClientLogCapture& log) : m_log(log) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionOrder_data();
    void versionOrder();
    void recordingsGoToTheUploader();
    void fileDirectlyInRecordHasNoFolder();
    void emptyFoldersGoHiddenFilesStay();
    void missingRecordingFolder();
    void tokenInNeitherArgumentsNorLog();
    void grabsNeedAVisibleClassRoom();
    void centring();

    void rejectedLoginStopsAndQuits();
    void acceptedLoginRunsItsSteps();
    void passedCheckOpensTheClassRoom();
    void closedCheckDropsTheClassRoom();
    void kickOffDuringTheCheck();
    void kickOffDuringTheAdvert();
    void updateDecision_data();
    void updateDecision();
    void manualCheckHidesDoNotRemind();
    void teacherLeavingOpensTheReport();
    void reportWithoutABrowserGivesItsAddress();
    void reportWithoutASignOnLinkGivesItsAddress();
    void studentLeavingSendsTheComment();
    void leavingASupportRoomRatesAndExitsIt();

private:
    // Signs the account on and stores the reply as the log-in record (no windows).
    void logInQuietly(const QString& account, const QString& password);
    QString uploaderRecord() const { return m_folder.filePath("uploads.calls"); }
    // The usage events the server has received, oldest first ("et" of each).
    QList<QJsonObject> events() const;
    // Rejects the login dialog once it shows; `rejectedAt` starts then.
    void rejectLoginWhenShown(QElapsedTimer& rejectedAt, QString* shownError = nullptr);
    // Runs the application's loop until the quit the controller scheduled; how long it ran.
    qint64 runUntilQuit();
    // Types the account into the login dialog once it shows and submits it.
    void logInWhenShown(const QString& account, const QString& password);
    // Logs in without windows and joins the running demo lesson.
    void joinRunningLesson(const QString& account, const QString& password);
    // Enters the classroom (the check passes) and leaves it again by its Leave button.
    void enterAndLeaveClassRoom();
    // The main window's log-in events ("login", action "3") among the events after the first `from`.
    int homePageEvents(int from) const;
    // The position of the first debug line holding `text` among the lines recorded since the last
    // clearLines(); -1 when none does.
    int lineIndex(const QString& text) const;

    ClientLogCapture& m_log;
    LocalWebServer m_server;
    QTemporaryDir m_folder;
    UrlCatcher m_catcher;
};

void TestOvGui::initTestCase() {
    QString error;
    QVERIFY2(m_server.start(error), qPrintable(error));
    m_server.configureClient();
    options()->setOption(m_server.selectUrl(), ServerConfig::kSignalSelectUrl, ServerConfig::kGroup);
    m_log.startRecording();
    OvApp::initTranslator();
    DesktopBrowser::install();
    // Without the main window, a closing dialog is often the last window: its quit would be posted
    // into the loop that runs when it closes and end the next test's dialog.
    qApp->setQuitOnLastWindowClosed(false);
    options()->setOption(ZVVIDEOUPLOAD_PROGRAM, RecordingUploader::kUploaderKey, RecordingUploader::kUploaderGroup);
    qputenv("ZVVIDEOUPLOAD_RECORD", uploaderRecord().toUtf8());
}

void TestOvGui::cleanupTestCase() {
    m_log.stopRecording();
    m_server.stop();
}

void TestOvGui::init() {
    SignalOpBase::IsReceiveLock = false;
    OvGui::instance()->setPreClassCheckTimings(checkTimings());
    QFile::remove(uploaderRecord());
    QDir(getAppDataPathV2() + "/record").removeRecursively();
    m_catcher.urls.clear();
    // The demo school offers 5.1.0: as that version the client opens no update dialog by itself,
    // which would otherwise wait for a click inside a later test.
    options()->setOption("x_5.1.0", "version", "version");
}

void TestOvGui::cleanup() { qDeleteAll(watches().children()); }

void TestOvGui::logInQuietly(const QString& account, const QString& password) {
    QVERIFY(signOnAndLogIn(*ApiWrapper::instance(), account, password));
}

QList<QJsonObject> TestOvGui::events() const {
    QList<QJsonObject> list;
    for (const QJsonValue& report : m_server.get("/admin/web/reports?kind=event").value("reports").toArray()) {
        list << report.toObject().value("et").toObject();
    }
    return list;
}

void TestOvGui::rejectLoginWhenShown(QElapsedTimer& rejectedAt, QString* shownError) {
    whenShown<COvLoginDlg>([&rejectedAt, shownError](COvLoginDlg* dialog) {
        if (shownError) *shownError = dialog->findChild<QLabel*>("labelTips")->text();
        rejectedAt.start();
        qDebug() << "marker: login rejected";
        dialog->findChild<QPushButton*>("btnSysClose")->click();
    });
}

qint64 TestOvGui::runUntilQuit() {
    QElapsedTimer ran;
    ran.start();
    // A loop that nothing ends would hang the test: the bound quits it too, and is gone afterwards.
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(kWindowLimitMs);
    qApp->exec();
    return ran.elapsed();
}

void TestOvGui::logInWhenShown(const QString& account, const QString& password) {
    whenShown<COvLoginDlg>([account, password](COvLoginDlg* dialog) {
        dialog->findChild<QLineEdit*>("lineEditAccount")->setText(account);
        dialog->findChild<QLineEdit*>("lineEditPwd")->setText(password);
        qDebug() << "marker: login submitted";
        dialog->findChild<QPushButton*>("btnLogin")->click();
    });
}

void TestOvGui::joinRunningLesson(const QString& account, const QString& password) {
    logInQuietly(account, password);
    QSignalSpy joined(ApiWrapper::instance(), &ApiWrapper::roomJoinResult);
    ApiWrapper::instance()->joinRoom(kRunningOrderId, kRunningOctId);
    QTRY_COMPARE_WITH_TIMEOUT(joined.size(), 1, kReplyLimitMs);
    QCOMPARE(joined.first().first().toString(), QString());
}

void TestOvGui::enterAndLeaveClassRoom() {
    OvGui::instance()->enterClassRoom();
    QPointer<QWidget> room = OvGui::instance()->classRoomWidget();
    QVERIFY(room);
    QTRY_VERIFY_WITH_TIMEOUT(room->isVisible(), kWindowLimitMs);
    connect(room, &QObject::destroyed, [] { qDebug() << "marker: classroom deleted"; });
    room->findChild<TitleBar*>()->button(TitleBar::Close)->click();
    QTRY_VERIFY_WITH_TIMEOUT(room.isNull(), kWindowLimitMs);
}

int TestOvGui::homePageEvents(int from) const {
    int count = 0;
    for (const QJsonObject& event : events().mid(from)) {
        if (event.value("event").toString() == "login" && event.value("action").toString() == "3") ++count;
    }
    return count;
}

int TestOvGui::lineIndex(const QString& text) const {
    const QStringList lines = m_log.lines(QtDebugMsg);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(text)) return i;
    }
    return -1;
}

void TestOvGui::versionOrder_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("newer");
    QTest::newRow("6 over 5") << "x_5.0.3"
                              << "5.0.9" << 5 << true;
    QTest::newRow("5 is not over 5") << "x_5.0.3"
                                     << "5.0.8" << 5 << false;
    QTest::newRow("one step, no threshold") << "x_5.0.3"
                                            << "5.0.4" << 0 << true;
    QTest::newRow("same") << "x_5.0.3"
                          << "5.0.3" << 0 << false;
    QTest::newRow("5.1.0 vs 5.0.10") << "5.1.0"
                                     << "5.0.10" << 5 << false;
    QTest::newRow("5.0.10 vs 5.1.0") << "5.0.10"
                                     << "5.1.0" << 0 << true;
    QTest::newRow("empty server") << "x_5.0.3"
                                  << "" << 0 << false;
    QTest::newRow("two underscores") << "a_b_4.9.9"
                                     << "5.0.9" << 5 << true;
}

void TestOvGui::versionOrder() {
    QFETCH(QString, local);
    QFETCH(QString, server);
    QFETCH(int, threshold);
    QFETCH(bool, newer);
    options()->setOption(local, "version", "version");
    QCOMPARE(OvGui::instance()->IsUpdateVersion(server, threshold), newer);
    QCOMPARE(OvGui::instance()->updateAvailable(), newer);
    // A remembered version is compared as a version number too.
    QCOMPARE(OvGui::instance()->CompareSize(QString(), "5.0.1"), true);
    QCOMPARE(OvGui::instance()->CompareSize("5.0.9", "5.0.10"), true);
    QCOMPARE(OvGui::instance()->CompareSize("5.0.10", "5.0.10"), false);
    QCOMPARE(OvGui::instance()->CompareSize("5.1.0", "5.0.10"), false);
}

void TestOvGui::recordingsGoToTheUploader() {
    const QString record = getAppDataPathV2() + "/record";
    writeFile(record + "/123/part1.mp4");
    writeFile(record + "/123/part2.tar.mp4");
    QVERIFY(OvGui::instance()->GetVideoPath(record));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(uploaderRecord()).size(), 2, kReplyLimitMs);
    QStringList seen;
    for (const QString& line : recordLines(uploaderRecord())) {
        const QStringList fields = line.split('\t');
        QCOMPARE(fields.value(0), QString("5"));
        QCOMPARE(fields.value(1), QString("123"));
        QCOMPARE(fields.value(2), QDir(record + "/123").absoluteFilePath(fields.value(3)));
        QCOMPARE(fields.value(4), QString());
        QCOMPARE(fields.value(5), QString("false"));
        seen << fields.value(3);
    }
    seen.sort();
    QCOMPARE(seen, QStringList({"part1.mp4", "part2.tar.mp4"}));
    // The files stay where they are: the uploader takes them from there.
    QVERIFY(QFile::exists(record + "/123/part1.mp4"));
    // A program named without a folder is the one beside the client, not in the data (profile) folder.
    options()->setOption("ZvVideoUpload", RecordingUploader::kUploaderKey, RecordingUploader::kUploaderGroup);
    QVERIFY(getAppDataPathV2() != QCoreApplication::applicationDirPath());
    QCOMPARE(RecordingUploader().uploaderProgram(), QCoreApplication::applicationDirPath() + "/ZvVideoUpload");
    options()->setOption(ZVVIDEOUPLOAD_PROGRAM, RecordingUploader::kUploaderKey, RecordingUploader::kUploaderGroup);
}

void TestOvGui::fileDirectlyInRecordHasNoFolder() {
    const QString record = getAppDataPathV2() + "/record";
    writeFile(record + "/aaa/first.mp4");
    writeFile(record + "/loose.mp4");
    QVERIFY(OvGui::instance()->GetVideoPath(record));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(uploaderRecord()).size(), 2, kReplyLimitMs);
    QHash<QString, QString> folderOf;
    for (const QString& line : recordLines(uploaderRecord())) {
        const QStringList fields = line.split('\t');
        folderOf.insert(fields.value(3), fields.value(1));
    }
    QCOMPARE(folderOf.value("first.mp4"), QString("aaa"));
    QCOMPARE(folderOf.value("loose.mp4"), QString());
}

void TestOvGui::emptyFoldersGoHiddenFilesStay() {
    const QString record = getAppDataPathV2() + "/record";
    QVERIFY(QDir().mkpath(record + "/empty"));
    writeFile(record + "/hidden/.partial");
    writeFile(record + "/full/a.mp4");
    QVERIFY(OvGui::instance()->GetVideoPath(record));
    QVERIFY(!QFileInfo::exists(record + "/empty"));
    QVERIFY(QFileInfo::exists(record + "/hidden/.partial"));
    // A hidden file is a recording like the others.
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(uploaderRecord()).size(), 2, kReplyLimitMs);

    // An empty recording folder itself goes too.
    const QString bare = m_folder.filePath("bare");
    QVERIFY(QDir().mkpath(bare));
    QVERIFY(OvGui::instance()->GetVideoPath(bare));
    QVERIFY(!QFileInfo::exists(bare));
}

void TestOvGui::missingRecordingFolder() {
    QVERIFY(!OvGui::instance()->GetVideoPath(m_folder.filePath("nowhere")));
    // A file gone before its hand-off starts nothing.
    OvGui::instance()->onSendMessage(m_folder.filePath("gone.mp4"), "gone.mp4", "1");
    QTest::qWait(0);
    QVERIFY(recordLines(uploaderRecord()).isEmpty());
}

void TestOvGui::tokenInNeitherArgumentsNorLog() {
    logInQuietly("student1", "orvaneLearn1");
    const QString token = ApiWrapper::instance()->UserSession();
    QVERIFY(token.size() >= 16);
    QVERIFY(ApiWrapper::instance()->isLoginAsStudent());
    writeFile(getAppDataPathV2() + "/record/77/lesson.mp4");
    OvGui::instance()->UpLoadVideotoOss();
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(uploaderRecord()).size(), 1, kReplyLimitMs);
    const QString line = recordLines(uploaderRecord()).first();
    QVERIFY(!line.contains(token));
    const QByteArray hash = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
    QVERIFY2(line.endsWith("token-sha256=" + QString::fromLatin1(hash)), qPrintable(line));
    ZvLog::instance()->flush();
    const QString log = m_log.mainLog();
    QVERIFY(log.contains("Send arguments Is:"));
    QVERIFY(!log.contains(token));
}

void TestOvGui::grabsNeedAVisibleClassRoom() {
    QVERIFY(OvGui::instance()->classRoomWidget() == nullptr);
    QVERIFY(OvGui::instance()->grabClassRoom().isNull());
}

void TestOvGui::centring() {
    QWidget reference;
    reference.setGeometry(100, 50, 400, 300);
    QWidget w;
    w.resize(101, 51);
    moveWidgetToCenter(&w, &reference);
    // (100 + 499) / 2 - 100 / 2 and (50 + 349) / 2 - 50 / 2
    QCOMPARE(w.pos(), QPoint(249, 174));
    QCOMPARE(w.size(), QSize(101, 51));
}

void TestOvGui::rejectedLoginStopsAndQuits() {
    const int before = events().size();
    QElapsedTimer rejectedAt;
    rejectLoginWhenShown(rejectedAt);
    OvGui::instance()->startUi(false);
    QVERIFY(rejectedAt.isValid());
    const qint64 sinceRejection = rejectedAt.elapsed() + runUntilQuit();
    QVERIFY2(sinceRejection >= OvGui::kQuitDelayMs && sinceRejection < kWindowLimitMs,
             qPrintable(QString::number(sinceRejection)));
    QTRY_COMPARE_WITH_TIMEOUT(events().size(), before + 2, kReplyLimitMs);
    // Each event is a request of its own: they may arrive in either order, their times may not.
    QList<QJsonObject> sent = events().mid(before);
    std::sort(sent.begin(), sent.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("etts").toString().toLongLong() < b.value("etts").toString().toLongLong();
    });
    QCOMPARE(sent.at(0).value("event").toString(), QString("start"));
    QCOMPARE(sent.at(0).value("entry").toString(), QString("2"));
    QCOMPARE(sent.at(0).value("action").toString(), QString("2"));
    QCOMPARE(sent.at(1).value("event").toString(), QString("stop"));
    QCOMPARE(sent.at(1).keys(), QStringList({"etts", "event"}));
}

void TestOvGui::passedCheckOpensTheClassRoom() {
    // A room to join in signalling, without a joined lesson.
    ApiWrapper::instance()->privatePart()->roomInfo().setApiData({{"room_id", "room-ovgui"}}, false);
    OvGui::instance()->enterClassRoom();
    auto* room = qobject_cast<ClassRoom*>(OvGui::instance()->classRoomWidget());
    QVERIFY(room);
    // Hidden until the check has passed.
    QVERIFY(!room->isVisible());
    QVERIFY(!SignalOpBase::IsReceiveLock);
    QTRY_VERIFY_WITH_TIMEOUT(room->isVisible(), kWindowLimitMs);
    QVERIFY(bool(SignalOpBase::IsReceiveLock));
    QVERIFY(room->m_bLock);
    QVERIFY(room->findChild<MediaToolBar*>()->button(MediaToolBar::BTN_LOCK)->isChecked());
    // (Offscreen there is no screen to grab: the shown classroom is grabbed on a display only.)

    // Leaving: the gate closes, the class clock stops, the classroom goes. (Without a joined lesson
    // the evaluation prompt of a student comes first; it is declined.)
    whenShown<JtcEvaTipDialog>([](JtcEvaTipDialog* prompt) { prompt->reject(); });
    m_log.clearLines();
    QPointer<ClassRoom> left = room;
    room->findChild<TitleBar*>()->button(TitleBar::Close)->click();
    QVERIFY(!SignalOpBase::IsReceiveLock);
    QTRY_VERIFY_WITH_TIMEOUT(OvGui::instance()->classRoomWidget() == nullptr, kWindowLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(left.isNull(), kWindowLimitMs);
    QVERIFY(m_log.lines(QtDebugMsg).filter("Class clock stopped").size() == 1);
}

void TestOvGui::closedCheckDropsTheClassRoom() {
    OvGui::instance()->setPreClassCheckTimings(checkTimings(true));
    QPointer<QWidget> room;
    whenShown<COvDevDetectionWidget>([&room](COvDevDetectionWidget* check) {
        room = OvGui::instance()->classRoomWidget();
        check->findChild<QPushButton*>("closeButton")->click();
    });
    OvGui::instance()->enterClassRoom();
    QTRY_VERIFY_WITH_TIMEOUT(room.isNull() && OvGui::instance()->classRoomWidget() == nullptr, kWindowLimitMs);
    QVERIFY(!SignalOpBase::IsReceiveLock);
    // The main window, hidden for the check, shows again.
    QVERIFY(OvGui::instance()->mainRoomWidget()->isVisible());
}

void TestOvGui::kickOffDuringTheCheck() {
    OvGui::instance()->setPreClassCheckTimings(checkTimings(true));
    const int before = events().size();
    QPointer<QWidget> room;
    bool mainWindowShown = false;
    bool classRoomDroppedAtOnce = false;
    whenShown<COvDevDetectionWidget>([&room, &mainWindowShown, &classRoomDroppedAtOnce](COvDevDetectionWidget*) {
        room = OvGui::instance()->classRoomWidget();
        emit LoginManager::instance()->kickOff();
        mainWindowShown = OvGui::instance()->mainRoomWidget()->isVisible();
        classRoomDroppedAtOnce = room && OvGui::instance()->classRoomWidget() == nullptr;
    });
    QElapsedTimer rejectedAt;
    QString shownError;
    rejectLoginWhenShown(rejectedAt, &shownError);
    OvGui::instance()->enterClassRoom();
    // The login comes back 10 ms later within the application's loop; its rejection quits that loop.
    runUntilQuit();
    // The check stopped and the classroom went before the login came back.
    QVERIFY(classRoomDroppedAtOnce);
    QVERIFY(room.isNull());
    QVERIFY(rejectedAt.isValid());
    QVERIFY(mainWindowShown);
    QCOMPARE(shownError, QString::fromUtf8("您的账号在另一台电脑登录。"));
    // A kick-off sends no start event; the rejection its stop event.
    QTRY_COMPARE_WITH_TIMEOUT(events().size(), before + 1, kReplyLimitMs);
    QCOMPARE(events().last().value("event").toString(), QString("stop"));
}

void TestOvGui::acceptedLoginRunsItsSteps() {
    const int before = events().size();
    const int devices = m_server.journalCount("client/device_add");
    const int tags = m_server.journalCount("comment_tag/lists");
    const int versions = m_server.journalCount("client/latest_ver");
    // Six steps behind the demo school's 5.1.0 (more than five): the reply opens the update dialog.
    options()->setOption("x_5.0.4", "version", "version");
    options()->setOption("0", "IsCanncelUpdate", "security");
    bool updateOffered = false;
    whenShown<UpdateDialog>([&updateOffered](UpdateDialog* shown) {
        updateOffered = !shown->showsNoUpdatePage();
        shown->reject();
    });
    logInWhenShown("teacher1", "orvaneTeach1");
    QElapsedTimer advertShown;
    QSize advertSize;
    int homePagesAtAdvert = -1;
    whenShown<OvAdDialog>([&](OvAdDialog* advert) {
        advertShown.start();
        advertSize = advert->size();
        homePagesAtAdvert = homePageEvents(before);
    });
    OvGui::instance()->startUi(false);
    // The advert closed itself after its real countdown.
    QVERIFY(advertShown.isValid());
    QVERIFY2(advertShown.elapsed() >= (OvGui::kAdCountdownSeconds - 1) * 1000,
             qPrintable(QString::number(advertShown.elapsed())));
    QCOMPARE(advertSize, QSize(OvGui::kAdWidth, OvGui::kAdHeight));
    QVERIFY(OvGui::instance()->mainRoomWidget());
    QVERIFY(OvGui::instance()->mainRoomWidget()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("client/latest_ver") > versions, kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("client/device_add"), devices + 1, kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.journalCount("comment_tag/lists") > tags, kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!OvGui::instance()->commentTags().isEmpty(), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(events().size() >= before + 3, kReplyLimitMs);
    // The reports go out on parallel connections and reach the service in any order.
    const QList<QJsonObject> sent = events().mid(before);
    const auto start = std::find_if(sent.begin(), sent.end(),
                                    [](const QJsonObject& event) { return event.value("event") == "start"; });
    QVERIFY(start != sent.end());
    QCOMPARE(start->value("entry").toString(), QString("2"));
    QCOMPARE(start->value("action").toString(), QString("2"));
    // The main window's log-in event came after the advert.
    QCOMPARE(homePagesAtAdvert, 0);
    QTRY_COMPARE_WITH_TIMEOUT(homePageEvents(before), 1, kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(updateOffered, kWindowLimitMs);
}

void TestOvGui::kickOffDuringTheAdvert() {
    logInWhenShown("teacher1", "orvaneTeach1");
    QElapsedTimer kickedAt;
    QElapsedTimer rejectedAt;
    QString shownError;
    whenShown<OvAdDialog>([&](OvAdDialog*) {
        kickedAt.start();
        emit LoginManager::instance()->kickOff();
        // The login that comes back: its text, then closed.
        whenShown<COvLoginDlg>([&](COvLoginDlg* dialog) {
            shownError = dialog->findChild<QLabel*>("labelTips")->text();
            rejectedAt.start();
            dialog->findChild<QPushButton*>("btnSysClose")->click();
        });
    });
    const int before = events().size();
    QSignalSpy updateReplies(ApiWrapper::instance(), &ApiWrapper::getUpdateClientList);
    OvGui::instance()->startUi(false);
    QVERIFY(kickedAt.isValid());
    runUntilQuit();
    QVERIFY(rejectedAt.isValid());
    QCOMPARE(shownError, QString::fromUtf8("您的账号在另一台电脑登录。"));
    QTRY_VERIFY_WITH_TIMEOUT(events().size() >= before + 2, kReplyLimitMs);
    int starts = 0;
    for (const QJsonObject& event : events().mid(before)) {
        if (event.value("event").toString() == "start") ++starts;
    }
    // Only the first login sent a start event.
    QCOMPARE(starts, 1);
    // The accepted log-in asked for the latest version: its late reply must not reach the next case.
    QTRY_VERIFY_WITH_TIMEOUT(updateReplies.count() >= 1, kReplyLimitMs);
}

void TestOvGui::updateDecision_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QVariant>("cancelled");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("flag");
    QTest::newRow("6 over, not cancelled") << "x_5.0.3"
                                           << "5.0.9" << QVariant("0") << "" << true << true;
    QTest::newRow("5 is not over 5") << "x_5.0.3"
                                     << "5.0.8" << QVariant("0") << "" << false << false;
    QTest::newRow("cancelled for that version") << "x_5.0.3"
                                                << "5.0.9" << QVariant("1") << "5.0.9" << false << true;
    QTest::newRow("cancelled for an older one") << "x_5.0.3"
                                                << "5.0.9" << QVariant("1") << "5.0.4" << true << true;
    QTest::newRow("nothing cancelled yet") << "x_5.0.3"
                                           << "5.0.9" << QVariant() << "" << true << true;
    QTest::newRow("local 5.1.0, server 5.0.10") << "5.1.0"
                                                << "5.0.10" << QVariant("0") << "" << false << false;
}

void TestOvGui::updateDecision() {
    QFETCH(QString, local);
    QFETCH(QString, server);
    QFETCH(QVariant, cancelled);
    QFETCH(QString, remembered);
    QFETCH(bool, dialog);
    QFETCH(bool, flag);
    QVERIFY2(OvGui::instance()->mainRoomWidget(), "the main window comes with an accepted login");
    options()->setOption(local, "version", "version");
    options()->setOption(cancelled, "IsCanncelUpdate", "security");
    options()->setOption(remembered, "UpdateVersion", "security");
    QElapsedTimer asked;
    qint64 shownAfter = -1;
    bool recordsCancel = false;
    whenShown<UpdateDialog>([&](UpdateDialog* shown) {
        shownAfter = asked.elapsed();
        recordsCancel = shown->recordsCancel();
        shown->reject();
    });
    asked.start();
    OvGui::instance()->onGetUpdateClientList(QJsonObject{{"client_ver", server}});
    // A marker due with the controller's timer fires after it: by then a dialog would have shown.
    bool markerFired = false;
    QTimer::singleShot(UpdateDecision::kUpdateDialogDelayMs, [&markerFired] { markerFired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(markerFired && (!dialog || shownAfter >= 0), kWindowLimitMs);
    QCOMPARE(shownAfter >= 0, dialog);
    if (dialog) {
        QVERIFY2(shownAfter >= UpdateDecision::kUpdateDialogDelayMs, qPrintable(QString::number(shownAfter)));
        QVERIFY(recordsCancel);
    }
    QCOMPARE(OvGui::instance()->updateAvailable(), flag);
}

void TestOvGui::manualCheckHidesDoNotRemind() {
    QVERIFY2(OvGui::instance()->mainRoomWidget(), "the main window comes with an accepted login");
    QList<bool> recorded;
    QList<bool> noUpdatePage;
    auto closeAndNote = [&](UpdateDialog* shown) {
        recorded << shown->recordsCancel();
        noUpdatePage << shown->showsNoUpdatePage();
        shown->reject();
    };
    whenShown<UpdateDialog>(closeAndNote);
    OvGui::instance()->onHandUpdateClient();
    QCOMPARE(recorded, QList<bool>({false}));
    // A later automatic dialog hides the box too.
    options()->setOption("x_5.0.3", "version", "version");
    options()->setOption("0", "IsCanncelUpdate", "security");
    whenShown<UpdateDialog>(closeAndNote);
    OvGui::instance()->onGetUpdateClientList(QJsonObject{{"client_ver", "5.0.9"}});
    QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 2, kWindowLimitMs);
    QCOMPARE(recorded.last(), false);
    QCOMPARE(noUpdatePage.last(), false);
}

// 立即评价 on a machine where nothing opens web pages (no opener setting, no xdg-open, no handler):
// after the classroom has gone the user has the report's address to copy.
void TestOvGui::reportWithoutABrowserGivesItsAddress() {
    joinRunningLesson("teacher1", "orvaneTeach1");
    QVERIFY(ApiWrapper::instance()->needReport());
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_folder.path()));
    if (HandOffMessage::current()) HandOffMessage::current()->close();
    whenShown<JtcEvaTipDialog>([](JtcEvaTipDialog* prompt) { prompt->accept(); });
    enterAndLeaveClassRoom();
    qputenv("PATH", path);
    QDesktopServices::setUrlHandler("http", &m_catcher, "openUrl");
    QDesktopServices::setUrlHandler("https", &m_catcher, "openUrl");
    QTRY_VERIFY_WITH_TIMEOUT(HandOffMessage::current() && HandOffMessage::current()->isVisible(), kWindowLimitMs);
    QVERIFY(!OvGui::instance()->classRoomWidget());
    QVERIFY2(HandOffMessage::current()->target().startsWith(m_server.apiUrl() + "/auth.php?auth="),
             qPrintable(HandOffMessage::current()->target()));
    HandOffMessage::current()->close();
}

// 立即评价 where the sign-on link cannot be made (the sign-on key is missing): nothing is opened, and
// the user has the report's plain address to copy, told as a hand-off the desktop did not take.
void TestOvGui::reportWithoutASignOnLinkGivesItsAddress() {
    joinRunningLesson("teacher1", "orvaneTeach1");
    QVERIFY(ApiWrapper::instance()->needReport());
    options()->setOption(m_folder.filePath("no-such-key.pem"), ServerConfig::kSignOnPublicKeyFile,
                         ServerConfig::kGroup);
    if (HandOffMessage::current()) HandOffMessage::current()->close();
    m_catcher.urls.clear();
    whenShown<JtcEvaTipDialog>([](JtcEvaTipDialog* prompt) { prompt->accept(); });
    enterAndLeaveClassRoom();
    m_server.configureClient();
    QTRY_VERIFY_WITH_TIMEOUT(HandOffMessage::current() && HandOffMessage::current()->isVisible(), kWindowLimitMs);
    QVERIFY(m_catcher.urls.isEmpty());
    QCOMPARE(HandOffMessage::current()->text(), DesktopBrowser::noSignOnLinkText());
    const QString target = HandOffMessage::current()->target();
    QString site = ServerConfig().webSiteUrl();
    while (site.endsWith('/')) site.chop(1);
    QVERIFY2(target.startsWith(site + "/") && target.endsWith("session_clean=1") && !target.contains("auth="),
             qPrintable(target));
    HandOffMessage::current()->close();
}

void TestOvGui::teacherLeavingOpensTheReport() {
    joinRunningLesson("teacher1", "orvaneTeach1");
    QVERIFY(ApiWrapper::instance()->needReport());
    m_catcher.urls.clear();
    m_log.clearLines();
    whenShown<JtcEvaTipDialog>([](JtcEvaTipDialog* prompt) {
        qDebug() << "marker: evaluation prompt";
        prompt->accept();
    });
    enterAndLeaveClassRoom();
    QCOMPARE(m_catcher.urls.size(), 1);
    QVERIFY2(m_catcher.urls.first().toString().startsWith(m_server.apiUrl() + "/auth.php?auth="),
             qPrintable(m_catcher.urls.first().toString()));
    const int prompt = lineIndex("marker: evaluation prompt");
    const int clock = lineIndex("Class clock stopped");
    const int deleted = lineIndex("marker: classroom deleted");
    QVERIFY2(prompt >= 0 && prompt < clock && clock < deleted, qPrintable(m_log.lines(QtDebugMsg).join('\n')));
}

void TestOvGui::studentLeavingSendsTheComment() {
    joinRunningLesson("student1", "orvaneLearn1");
    QVERIFY(ApiWrapper::instance()->needComment());
    ApiWrapper::instance()->callCommentTag();
    QTRY_VERIFY_WITH_TIMEOUT(!OvGui::instance()->commentTags().isEmpty(), kReplyLimitMs);
    writeFile(getAppDataPathV2() + "/record/1001/lesson.mp4");
    const int comments = m_server.journalCount("comment/comment_add");
    m_log.clearLines();
    whenShown<JtcEvaTipDialog>([](JtcEvaTipDialog* prompt) {
        qDebug() << "marker: evaluation prompt";
        prompt->accept();
    });
    whenShown<JtcEvaluateDialog>([](JtcEvaluateDialog* evaluation) {
        qDebug() << "marker: evaluation dialog";
        evaluation->accept();
    });
    enterAndLeaveClassRoom();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("comment/comment_add"), comments + 1, kReplyLimitMs);
    QCOMPARE(m_server.lastParams("comment/comment_add").value("oct_id").toString(), QString(kRunningOctId));
    QTRY_COMPARE_WITH_TIMEOUT(recordLines(uploaderRecord()).size(), 1, kReplyLimitMs);
    const int prompt = lineIndex("marker: evaluation prompt");
    const int evaluation = lineIndex("marker: evaluation dialog");
    const int clock = lineIndex("Class clock stopped");
    const int recordings = lineIndex("Send arguments Is:");
    const int deleted = lineIndex("marker: classroom deleted");
    QVERIFY2(prompt >= 0 && prompt < evaluation && evaluation < clock && clock < recordings && recordings < deleted,
             qPrintable(m_log.lines(QtDebugMsg).join('\n')));
}

void TestOvGui::leavingASupportRoomRatesAndExitsIt() {
    QVERIFY2(OvGui::instance()->mainRoomWidget(), "the main window comes with an accepted login");
    logInQuietly("teacher1", "orvaneTeach1");
    const int exits = m_server.journalCount("room/test_exit");
    whenShown<TrialReportDialog>([](TrialReportDialog* report) {
        qDebug() << "marker: trial report";
        report->reject();
    });
    // The main window's trial page takes an accepted support-room join into the classroom.
    ApiWrapper::instance()->callJoinSupport("T101");
    QTRY_VERIFY_WITH_TIMEOUT(OvGui::instance()->classRoomWidget() && OvGui::instance()->classRoomWidget()->isVisible(),
                             kWindowLimitMs);
    QVERIFY(ApiWrapper::instance()->isSupportRoom());
    QPointer<QWidget> room = OvGui::instance()->classRoomWidget();
    connect(room, &QObject::destroyed, [] { qDebug() << "marker: classroom deleted"; });
    m_log.clearLines();
    room->findChild<TitleBar*>()->button(TitleBar::Close)->click();
    QTRY_VERIFY_WITH_TIMEOUT(room.isNull(), kWindowLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.journalCount("room/test_exit"), exits + 1, kReplyLimitMs);
    QCOMPARE(m_server.lastParams("room/test_exit").value("room_no").toString(), QString("T101"));
    const int report = lineIndex("marker: trial report");
    const int clock = lineIndex("Class clock stopped");
    const int exit = lineIndex("callTestJoin request");
    const int deleted = lineIndex("marker: classroom deleted");
    QVERIFY2(report >= 0 && report < clock && clock < exit && exit < deleted,
             qPrintable(m_log.lines(QtDebugMsg).join('\n')));
    QVERIFY(OvGui::instance()->mainRoomWidget()->isVisible());
}

int main(int argc, char** argv) {
    ClientLogCapture log;
    QApplication app(argc, argv);
    if (!log.install()) return 1;
    TestOvGui tests(log);
    return execTestsThenEndSdks(&tests, argc, argv);
}

#include "tst_ovgui.moc"
