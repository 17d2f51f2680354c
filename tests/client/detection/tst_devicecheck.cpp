// The device check wizard offscreen on the real media engine (two synthetic cameras and microphones,
// one speaker, system audio kept in memory): the flow over the answers, "再测一次", the microphone test
// on the failure page, the cameras, the status rows (speed results, processor load from written stat
// files) and leaving.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "clienttestmain.h"
#include "common/mtr_audio_display.h"
#include "common/sysinfolinuximpl.h"
#include "mainroomwidget.h"
#include "ovgui.h"
#include "room/ppt/documentwidgetview.h"
#include "roomlist/devicecheckdialog.h"
#include "settings/devicesettings.h"
#include "settings/faultdialog.h"
#include "stylepictures.h"
#include "wapper/zvmediawrapper.h"
#include "widgets/videowidget.h"
#include "zvmediasdk.h"

namespace {

// Both limits bound waits and are not sleeps: QTest::qWaitFor returns as soon as its condition
// holds, so large values cost time only when a test fails.
const int kEngineStartLimitMs = 60000;
const int kResultLimitMs = 30000;
// networkRow depends on nothing answering here: the wizard's own speed test has to end with the
// failed mark and "0ms".
const char kNoMediaService[] = "http://127.0.0.1:9";
using Wizard = DeviceCheckDialog;

// The engine's own lists: two cameras and microphones, one speaker.
std::unique_ptr<DeviceSettings> engineLists() {
    // The lists are read from the engine at each call, so this may be called only after
    // initTestCase has seen the engine's start finish. Each call gives a separate object over the
    // same settings path.
    return std::make_unique<DeviceSettings>(DeviceSettings::defaultPath(), zuva::ZvMediaSdk::getCameraList(),
                                            zuva::ZvMediaSdk::getMicList(), zuva::ZvMediaSdk::getSoundList());
}

// Writes the total line of a Linux stat file, with busy in the first (user) field and idle in the
// fourth. The counters are running totals, so a reader gets the load from the difference of two
// samples: 0/0 followed by 37/63 is 37 of 100, or 37%. Writing nothing new between two samples
// means no load.
bool writeStat(const QString& path, int busy, int idle) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The text reaches the disk when the QFile is destroyed on return, so a sample taken by a
    // later timer tick finds the complete line.
    file.write(QString("cpu  %1 0 0 %2 0 0 0 0 0 0\n").arg(busy).arg(idle).toLatin1());
    return true;
}

// Searches the whole tree below the parent by object name and type. Names are case-sensitive, and
// this wizard has both labelPPT and labelPPt. click(), text() and shown() use the result without a
// check, so they must be given a name that exists; the warning tells which one did not.
template <class T>
T* child(QWidget* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    if (!found) qWarning() << "no child" << name;
    return found;
}

// The button's handlers run inside click(), so their direct effects can be checked on the next
// line without running the event loop. It works on a wizard that was not shown, but a disabled
// button ignores it.
void click(QWidget* wizard, const char* name) { child<QPushButton>(wizard, name)->click(); }

QString text(QWidget* wizard, const char* name) { return child<QLabel>(wizard, name)->text(); }

// Asks isHidden() and not isVisible(), because a child of a window that was not shown is never
// visible. Most tests here do not show the wizard, and isHidden() still tells which marks it has
// switched on.
bool shown(QWidget* wizard, const char* name) { return !child<QWidget>(wizard, name)->isHidden(); }

// Calls back when the watched widget is shown.
class ShowWatcher : public QObject {
public:
    // The filter sees the event before the watched widget handles it, so the callback observes the
    // state at the moment of showing. Qt removes the filter by itself when the watcher is
    // destroyed.
    ShowWatcher(QWidget* watched, std::function<void()> onShow) : m_onShow(std::move(onShow)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) m_onShow();
        // False passes the event on; true would keep the show event from the widget.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

}  // namespace

// All tests share one process, one engine and one media wrapper, while each builds its own wizard
// as a local object. init() runs before every data row and resets the settings file, the stat file
// and the load reader, so rows do not depend on one another.
class DeviceCheckTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void buildingStartsOnlyTheSpeakerTest();
    void flow_data();
    void flow();
    void againResets();
    void micTestRunsOnTheFailurePage();
    void equalCamerasOpenOnlyTheFace();
    void networkRow_data();
    void networkRow();
    void processorRow_data();
    void processorRow();
    void processorRowRealtime();
    void leavingStopsEverything_data();
    void leavingStopsEverything();
    void faultReportIsDeletedWhenClosed();
    void controllerDeletesTheWizardAfterItsHandlers_data();
    void controllerDeletesTheWizardAfterItsHandlers();
    void everyPictureItNamesExists();

private:
    // processorRow cuts the first value to 100 so that the load label changes quickly; the other
    // callers leave it at 10000, which keeps load updates rare while they run.
    std::unique_ptr<Wizard> makeWizard(Wizard::Timings timings = {10000, 10});
    QTemporaryDir m_folder;
    // Owned by the test and lent to each wizard as a plain pointer. The wizards are locals of the
    // test methods and are gone before the next init() deletes it.
    SysInfoLinuxImpl* m_sysInfo = nullptr;
    QString m_stat;
};

// The order matters: the server address is set before initSdk(), and the wait comes last because
// every later test reads the engine's device lists.
void DeviceCheckTest::initTestCase() {
    QVERIFY(QDir().mkpath(testApplicationFolder() + "/config"));
    // QFile::copy does not overwrite, so a sound file already in the folder stays as it is.
    QFile::copy(QString(ZV_CLIENT_CONFIG_DIR) + "/sound.raw", testApplicationFolder() + DeviceSettings::kSoundFile);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    sdk->setServerAddr(kNoMediaService);
    sdk->initSdk("zuva");
    ZvMediaWrapper::instance();
    // qWaitFor keeps the event loop running, so results the engine posts to this thread are still
    // delivered during the wait.
    QVERIFY(QTest::qWaitFor([sdk] { return sdk->isInitFinished(); }, kEngineStartLimitMs));
    m_stat = m_folder.filePath("stat");
}

void DeviceCheckTest::init() {
    // Forgets cameras and microphones remembered by an earlier test; a missing file is no error
    // here.
    QFile::remove(DeviceSettings::defaultPath());
    // Back to zero before the new reader is made, so the totals written by an earlier row cannot
    // enter the next difference.
    QVERIFY(writeStat(m_stat, 0, 0));
    delete m_sysInfo;
    m_sysInfo = new SysInfoLinuxImpl(m_stat, m_folder.filePath("meminfo"));
}

// The board camera is remembered as the second camera, so the two panels show different cameras.
std::unique_ptr<Wizard> DeviceCheckTest::makeWizard(Wizard::Timings timings) {
    // The choice is stored through a temporary object that is gone at the end of this statement;
    // the wizard is given a second one. The two have the settings path in common, so this must
    // come before the wizard is built.
    engineLists()->setMainCamera(1);
    return std::make_unique<Wizard>(nullptr, timings, m_sysInfo, engineLists());
}

void DeviceCheckTest::buildingStartsOnlyTheSpeakerTest() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    auto wizard = makeWizard();
    auto* stack = child<QStackedWidget>(wizard.get(), "stackedWidget");
    QCOMPARE(stack->currentIndex(), int(Wizard::PageAudio));
    QCOMPARE(text(wizard.get(), "labelSound"), QString("1.扬声器在测"));
    QVERIFY(sdk->isStartedSoundTest());
    QVERIFY(!sdk->isStartedMicTest());
    QCOMPARE(child<QComboBox>(wizard.get(), "comboBoxFace")->count(), 2);
    // Each later user choice acts at once.
    child<QComboBox>(wizard.get(), "comboBoxMic")->setCurrentIndex(1);
    // The combo box reports only a real change of index, so this also shows that the microphone
    // box did not already stand on its second entry.
    QVERIFY(sdk->isStartedMicTest());
    auto* face = child<VideoWidget>(wizard.get(), "pageFaceWidget");
    child<QComboBox>(wizard.get(), "comboBoxFace")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([face] { return face->framesDrawn() > 0; }, kResultLimitMs));
}

// A passing answer leads straight to the next step, while a failing one opens a failure page that
// pushButtonStep leaves. pushButtonPPTNormal is the failing courseware answer despite its name. In
// the last row the courseware passes, yet the flow ends on PageExit because the speaker and the
// cameras failed earlier.
void DeviceCheckTest::flow_data() {
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("all pass") << QStringList{"pushButtonNext", "pushButtonTwo", "pushButtonVideo", "pushButtonPPT"}
                              << int(Wizard::PageSuccess) << QStringList{};
    QTest::newRow("only the courseware failed")
        << QStringList{"pushButtonNext", "pushButtonTwo", "pushButtonVideo", "pushButtonPPTNormal", "pushButtonStep"}
        << int(Wizard::PageExit) << QStringList{"labelPPt"};
    QTest::newRow("speaker and cameras failed") << QStringList{"pushButtonCancel",    "pushButtonStep", "pushButtonTwo",
                                                               "pushButtonVideoFail", "pushButtonStep", "pushButtonPPT"}
                                                << int(Wizard::PageExit) << QStringList{"labelAudio", "labelCamera"};
}

void DeviceCheckTest::flow() {
    QFETCH(QStringList, buttons);
    QFETCH(int, page);
    QFETCH(QStringList, failed);
    auto wizard = makeWizard();
    for (const QString& button : buttons) click(wizard.get(), qPrintable(button));
    QCOMPARE(child<QStackedWidget>(wizard.get(), "stackedWidget")->currentIndex(), page);
    // Only PageExit lists the failed steps, so the list is compared there alone: each of the four
    // labels must be shown exactly when the row names it. For the success row the list stays
    // unused.
    if (page == Wizard::PageExit) {
        for (const char* name : {"labelAudio", "labelMic_2", "labelCamera", "labelPPt"})
            QCOMPARE(shown(wizard.get(), name), failed.contains(name));
    }
    // One mark per answered step.
    for (const char* step : {"labelSound", "labelMic", "labelVideo", "labelPPt"})
        QCOMPARE(int(shown(wizard.get(), qPrintable(QString(step) + "Fail"))) +
                     int(shown(wizard.get(), qPrintable(QString(step) + "Success"))),
                 1);
}

// The courseware is failed on purpose, since that gives the way through PageExit to the button
// that starts again, and leaves a failed mark and a document view to be cleared.
void DeviceCheckTest::againResets() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    auto wizard = makeWizard();
    for (const char* button : {"pushButtonNext", "pushButtonTwo", "pushButtonVideo", "pushButtonPPTNormal"})
        click(wizard.get(), button);
    QVERIFY(wizard->findChild<DocumentWidgetView*>());
    click(wizard.get(), "pushButtonStep");
    click(wizard.get(), "pushButtonExitAgain");
    QCOMPARE(child<QStackedWidget>(wizard.get(), "stackedWidget")->currentIndex(), int(Wizard::PageAudio));
    QCOMPARE(text(wizard.get(), "labelSound"), QString("1.扬声器在测"));
    QCOMPARE(text(wizard.get(), "labelMic"), QString("2.麦克风 待测"));
    QCOMPARE(text(wizard.get(), "labelVideo_2"), QString("3.摄像头 待测"));
    QCOMPARE(text(wizard.get(), "labelPPT"), QString("4.课件 待测"));
    for (const char* mark :
         {"labelSoundFail", "labelSoundSuccess", "labelMicSuccess", "labelVideoSuccess", "labelPPtFail"})
        QVERIFY(!shown(wizard.get(), mark));
    // Starting again must bring back the state a new wizard has, which includes the running
    // speaker test.
    QVERIFY(sdk->isStartedSoundTest());
    // No event loop has run since the click, so the view must already be out of the wizard's tree
    // when the handler returns; a deletion merely scheduled for later would fail here.
    QVERIFY(!wizard->findChild<DocumentWidgetView*>());
}

void DeviceCheckTest::micTestRunsOnTheFailurePage() {
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    auto wizard = makeWizard();
    click(wizard.get(), "pushButtonNext");
    QVERIFY(sdk->isStartedMicTest());
    // The tone moves the step's meter.
    auto* meter = child<mtr_audio_display>(wizard.get(), "widgetMic");
    QVERIFY(QTest::qWaitFor(
        [meter] {
            // The levels are kept in a local list so that begin() and end() belong to the same
            // one.
            const QList<int> levels = meter->lastLevels();
            return std::any_of(levels.begin(), levels.end(), [](int level) { return level > 0; });
        },
        kResultLimitMs));
    click(wizard.get(), "pushButtonTwoCancel");
    // The failing answer leaves the microphone test running; only the step button after it ends
    // the test and moves on to the cameras.
    QVERIFY(sdk->isStartedMicTest());
    click(wizard.get(), "pushButtonStep");
    QVERIFY(!sdk->isStartedMicTest());
    QCOMPARE(child<QStackedWidget>(wizard.get(), "stackedWidget")->currentIndex(), int(Wizard::PageMainCamera));
    auto* board = child<QStackedWidget>(wizard.get(), "stackedMainWidget");
    // Index 1 comes only after a wait, as the camera starts in the background.
    // equalCamerasOpenOnlyTheFace checks the opposite case, where the stack stays at 0.
    QVERIFY(QTest::qWaitFor([board] { return board->currentIndex() == 1; }, kResultLimitMs));
}

void DeviceCheckTest::equalCamerasOpenOnlyTheFace() {
    auto wizard = makeWizard();
    {
        // Both boxes are moved silently, because a change the wizard hears of acts at once and
        // would open a camera before the camera page is reached. makeWizard() remembered the
        // second camera for the board, so its box has to be set back to 0 to match the face.
        const QSignalBlocker block(child<QComboBox>(wizard.get(), "comboBoxMain"));
        child<QComboBox>(wizard.get(), "comboBoxMain")->setCurrentIndex(0);
        child<QComboBox>(wizard.get(), "comboBoxFace")->blockSignals(true);
        child<QComboBox>(wizard.get(), "comboBoxFace")->setCurrentIndex(0);
        child<QComboBox>(wizard.get(), "comboBoxFace")->blockSignals(false);
    }
    click(wizard.get(), "pushButtonNext");
    click(wizard.get(), "pushButtonTwo");
    auto* face = child<VideoWidget>(wizard.get(), "pageFaceWidget");
    auto* board = child<VideoWidget>(wizard.get(), "pageMainWidget");
    // Waiting for a third face frame gives a board stream, had one been opened, time to deliver
    // something as well.
    QVERIFY(QTest::qWaitFor([face] { return face->framesDrawn() > 2; }, kResultLimitMs));
    // Dropped frames are added so that a frame which arrived but was not painted counts too.
    QCOMPARE(board->framesDrawn() + board->framesDropped(), 0u);
    QCOMPARE(child<QStackedWidget>(wizard.get(), "stackedMainWidget")->currentIndex(), 0);
}

// The limit lies between 4 and 5: a loss of 4 passes and a loss of 5 already fails.
void DeviceCheckTest::networkRow_data() {
    QTest::addColumn<int>("loss");
    QTest::addColumn<bool>("passes");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("4") << 4 << true;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("6") << 6 << false;
    QTest::newRow("no server answered") << 100 << false;
}

void DeviceCheckTest::networkRow() {
    QFETCH(int, loss);
    QFETCH(bool, passes);
    auto wizard = makeWizard();
    QCOMPARE(text(wizard.get(), "labelNetMs"), QString("检测中"));
    // No media service here: the wizard's own test ends at once, with no server to answer. The end of
    // a test the engine ran by itself is not its result.
    QTRY_VERIFY_WITH_TIMEOUT(shown(wizard.get(), "labelNetFail"), kResultLimitMs);
    QCOMPARE(text(wizard.get(), "labelNetMs"), QString("0ms"));
    // A result sent out by the wrapper must be ignored: had the wizard taken it, the label would
    // read "7ms".
    emit ZvMediaWrapper::instance()->speedResult(0, 7);
    QCOMPARE(text(wizard.get(), "labelNetMs"), QString("0ms"));
    // The first result always has the opposite verdict, so the second must turn the mark over and
    // not just add one. For loss 4, the results are 5 (failed) and then 4 (passed); for loss 6,
    // they are 0 and then 6. The slot is called by name, and QVERIFY fails if no slot fits.
    for (const auto& [resultLoss, time] : {std::pair<int, int>{passes ? 5 : 0, 20}, {loss, 35}})
        QVERIFY(QMetaObject::invokeMethod(wizard.get(), "onSpeedResult", Q_ARG(int, resultLoss), Q_ARG(int, time)));
    QCOMPARE(text(wizard.get(), "labelNetMs"), QString("35ms"));
    QCOMPARE(shown(wizard.get(), "labelNetSuccess"), passes);
    QCOMPARE(shown(wizard.get(), "labelNetFail"), !passes);
}

// The two limits meet at 80, the one value that both warns and passes: the warning starts at 80,
// the failure above it.
void DeviceCheckTest::processorRow_data() {
    QTest::addColumn<int>("load");
    QTest::addColumn<bool>("warn");
    QTest::addColumn<bool>("passes");
    QTest::newRow("79") << 79 << false << true;
    QTest::newRow("80") << 80 << true << true;
    QTest::newRow("81") << 81 << true << false;
}

void DeviceCheckTest::processorRow() {
    QFETCH(int, load);
    QFETCH(bool, warn);
    QFETCH(bool, passes);
    auto wizard = makeWizard({100, 10});
    QCOMPARE(text(wizard.get(), "labelCpu"), QString("20%"));
    QVERIFY(!shown(wizard.get(), "labelCpuFail") && !shown(wizard.get(), "labelCpuSuccess"));
    // The two numbers add up to 100, so against the zero totals from init() the busy count is the
    // percentage itself: 80 and 20 give 80%.
    QVERIFY(writeStat(m_stat, load, 100 - load));
    QWidget* w = wizard.get();
    const QString expected = QString("%1%").arg(load);
    // Later ticks read the unchanged file (no load): the marks are checked with the tick that read it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Text, marks and warning are tested in one condition because the next tick overwrites
            // them; separate checks could each see a different tick.
            return text(w, "labelCpu") == expected && shown(w, "labelCpuSuccess") == passes &&
                   shown(w, "labelCpuFail") == !passes && child<QLabel>(w, "labelCpu")->property("warn") == warn;
        },
        kResultLimitMs));
}

void DeviceCheckTest::processorRowRealtime() {
    QElapsedTimer clock;
    // Started before the wizard is built, so the measured time cannot be shorter than the wait for
    // the first tick.
    clock.start();
    auto wizard = std::make_unique<Wizard>(nullptr, Wizard::Timings(), m_sysInfo, engineLists());
    QVERIFY(writeStat(m_stat, 37, 63));
    QVERIFY(QTest::qWaitFor([&] { return text(wizard.get(), "labelCpu") != "20%"; }, kResultLimitMs));
    // 900 and not 1000, since Qt's ordinary timers may fire a few percent early.
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(text(wizard.get(), "labelCpu"), QString("37%"));
    QCOMPARE(Wizard::kCpuSamplePeriodMs, 1000);
}

void DeviceCheckTest::leavingStopsEverything_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("退出") << "exit";
    QTest::newRow("close button") << "close";
    QTest::newRow("Escape") << "escape";
}

void DeviceCheckTest::leavingStopsEverything() {
    QFETCH(QString, how);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    auto wizard = makeWizard();
    // The wizard must be shown here, or the later check that leaving hides it would prove nothing.
    wizard->show();
    click(wizard.get(), "pushButtonNext");
    click(wizard.get(), "pushButtonTwo");
    auto* board = child<VideoWidget>(wizard.get(), "pageMainWidget");
    QVERIFY(QTest::qWaitFor([board] { return board->framesDrawn() > 0; }, kResultLimitMs));
    // Created before leaving, so that a stop reported inside the click is counted as well.
    QSignalSpy stopped(ZvMediaWrapper::instance(), &ZvMediaWrapper::localCameraStopped);
    if (how == "exit") {
        for (const char* button : {"pushButtonVideo", "pushButtonPPTNormal", "pushButtonStep", "pushButtonExit"})
            click(wizard.get(), button);
    } else if (how == "close") {
        click(wizard.get(), "pushButtonClose");
    } else {
        QTest::keyClick(wizard.get(), Qt::Key_Escape);
    }
    QVERIFY(wizard->isHidden());
    QVERIFY(!sdk->isStartedSoundTest() && !sdk->isStartedMicTest());
    // One report for each of the two cameras; they may arrive only after the wizard is hidden.
    QVERIFY(QTest::qWaitFor([&] { return stopped.count() >= 2; }, kResultLimitMs));
    // Taken after both stops were reported: from here on the count must stand still, which the 200
    // ms wait gives a stray frame the chance to break.
    const auto frames = board->framesDrawn() + board->framesDropped();
    QTest::qWait(200);
    QCOMPARE(board->framesDrawn() + board->framesDropped(), frames);
}

void DeviceCheckTest::faultReportIsDeletedWhenClosed() {
    auto wizard = makeWizard();
    wizard->show();
    QTimer closer;
    int seen = 0;
    // The click below returns only after the modal dialog has closed, so the dialog has to be
    // dismissed from a timer running in its own event loop. Ticks before it opens find no active
    // modal widget and do nothing.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto* fault = qobject_cast<FaultDialog*>(QApplication::activeModalWidget())) {
            ++seen;
            QCOMPARE(fault->parentWidget(), wizard.get());
            fault->reject();
        }
    });
    closer.start(10);
    click(wizard.get(), "pushButtonFault");
    QCOMPARE(seen, 1);
    // The dialog may still exist when the click returns, so the event loop is given time to delete
    // it.
    QVERIFY(QTest::qWaitFor([&] { return !wizard->findChild<FaultDialog*>(); }, kResultLimitMs));
}

void DeviceCheckTest::controllerDeletesTheWizardAfterItsHandlers_data() {
    QTest::addColumn<bool>("camerasRunning");
    QTest::addColumn<bool>("faceEndedBefore");
    QTest::newRow("on the speaker page") << false << false;
    QTest::newRow("with both camera streams running") << true << false;
    // The face camera's stop then reports before its call returns, ahead of the main camera's stop.
    QTest::newRow("with the face camera's stream already ended") << true << true;
}

// The controller's wizard left by its close button: the wizard outlives the handlers that leave
// (the click's and, with cameras running, the stream ends'), the tests and both streams have stopped
// and the wizard is hidden when the main window shows again, and the wizard is deleted afterwards.
void DeviceCheckTest::controllerDeletesTheWizardAfterItsHandlers() {
    QFETCH(bool, camerasRunning);
    QFETCH(bool, faceEndedBefore);
    zuva::ZvMediaSdk* sdk = zuva::ZvMediaSdk::getInstance();
    // The controller builds this wizard itself, so the second camera is stored beforehand to make
    // both streams run.
    engineLists()->setMainCamera(1);
    OvGui* gui = OvGui::instance();
    gui->showMainRoom();
    QWidget* mainWindow = gui->mainRoomWidget();
    QVERIFY(mainWindow && mainWindow->isVisible());
    // Connected before the wizard's own: it counts a stream's end before the wizard hears of it.
    QSignalSpy stopped(ZvMediaWrapper::instance(), &ZvMediaWrapper::localCameraStopped);
    gui->showDeviceCheck(true);
    // A QPointer turns null when the wizard is deleted, which is how the later checks can tell.
    QPointer<Wizard> wizard = gui->deviceCheckDialog();
    QVERIFY(wizard && wizard->isVisible());
    QVERIFY(!mainWindow->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return wizard->isFilled(); }, kEngineStartLimitMs));
    QVERIFY(sdk->isStartedSoundTest());
    if (camerasRunning) {
        // The face camera is asked first; the library starts the previews in the order asked.
        QSignalSpy results(ZvMediaWrapper::instance(), &ZvMediaWrapper::otherVideoResult);
        click(wizard, "pushButtonNext");
        click(wizard, "pushButtonTwo");
        auto* board = child<VideoWidget>(wizard, "pageMainWidget");
        QVERIFY(QTest::qWaitFor([board] { return board->framesDrawn() > 0; }, kResultLimitMs));
        if (faceEndedBefore) {
            QVERIFY(QTest::qWaitFor([&] { return results.size() >= 2; }, kResultLimitMs));
            // The first result belongs to the face camera, whose name the engine needs to end that
            // stream behind the wizard's back.
            const std::string face = results.first().first().toString().toStdString();
            sdk->stopLocaleCamera(face);
            QVERIFY(QTest::qWaitFor([&] { return !sdk->isPublishing(face); }, kResultLimitMs));
        }
    }
    // Connected after the wizard's own: these run once its handlers have returned.
    int handlersOutlived = 0;
    // A call after the deletion subtracts 100, so the total can no longer reach the expected
    // value. With cameras the sum is one click plus two stream ends, 3; without them it is 1.
    auto outlived = [&] { handlersOutlived += wizard.isNull() ? -100 : 1; };
    connect(ZvMediaWrapper::instance(), &ZvMediaWrapper::localCameraStopped, wizard, outlived);
    auto* close = child<QPushButton>(wizard, "pushButtonClose");
    connect(close, &QPushButton::clicked, outlived);
    QStringList atShow;
    auto recordShow = [&] {
        // Keeps the first showing only; later show events must not alter what was recorded.
        if (!atShow.isEmpty()) return;
        atShow << (wizard && wizard->isVisible() ? "wizard visible" : "wizard hidden")
               << (sdk->isStartedSoundTest() || sdk->isStartedMicTest() ? "tests running" : "tests stopped")
               << QString("%1 streams stopped").arg(stopped.count());
    };
    // Installed while the main window is hidden, so the first event it sees is the return from the
    // wizard and not the showing at the start.
    ShowWatcher watcher(mainWindow, recordShow);
    close->click();
    // Still alive straight after the click: the deletion has to wait for the event loop, since the
    // button's own signal was being delivered.
    QVERIFY(wizard);
    QVERIFY(QTest::qWaitFor([&] { return wizard.isNull(); }, kResultLimitMs));
    QCOMPARE(handlersOutlived, camerasRunning ? 3 : 1);
    QVERIFY(mainWindow->isVisible());
    QCOMPARE(atShow, (QStringList{"wizard hidden", "tests stopped",
                                  QString("%1 streams stopped").arg(camerasRunning ? 2 : 0)}));
    QVERIFY(!gui->deviceCheckDialog());
}

void DeviceCheckTest::everyPictureItNamesExists() {
    auto wizard = makeWizard();
    QWidget* root = wizard.get();
    const QStringList missing = missingStylePictures(root);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
}

int main(int argc, char** argv) {
    // The environment is set before the application and the engine start, because the engine takes
    // its synthetic devices from it at that moment. The sound server path does not exist, so no
    // real sound system is reached.
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-test-no-sound-server");
    qputenv("ZV_RTC_SYNTHETIC_DEVICES", "2");
    qputenv("ZV_RTC_REAL_DEVICES", "0");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    return runTestClassInFolders<QApplication, DeviceCheckTest>(argc, argv);
}

#include "tst_devicecheck.moc"
