/*
 * Runs a device check as a chain of timed steps: face camera, board camera, microphone, speaker,
 * then a room join. Each step sets its row and the progress bar and hands the next step to wait(),
 * so the GUI stays responsive between them. startCheck() resets the state and begins reading the
 * device lists in the background, and the first step pauses until they arrive. The run ends
 * through finish(), after a successful join or by stopCheck(); a failed or unanswered join leaves
 * it open until the window is closed.
 */
#include "detection/covdevdetectionwidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/banner.h"
#include "common/fwframelesshelper.h"
#include "common/httpdownloader.h"
#include "common/moption.h"
#include "common/shownmovie.h"
#include "common/widgetresources.h"
#include "login/loginmanager.h"
#include "settings/devicelistreader.h"
#include "settings/devicesettings.h"
#include "wapper/zvsignalwrapper.h"
#include "zvmediasdk.h"

namespace {

// Pins the default timings at compile time: changing one in the header breaks the build until the
// matching line here is changed too.
static_assert(COvDevDetectionWidget::Timings{}.firstWaitMs == 200, "first pause");
static_assert(COvDevDetectionWidget::Timings{}.faceCameraWaitMs == 200, "pause after the face camera");
static_assert(COvDevDetectionWidget::Timings{}.boardCameraWaitMs == 500, "pause after the board camera");
static_assert(COvDevDetectionWidget::Timings{}.micWaitMs == 200, "pause after the microphone");
static_assert(COvDevDetectionWidget::Timings{}.speakerWaitMs == 200, "pause after the speaker");
static_assert(COvDevDetectionWidget::Timings{}.joinLimitMs == 30000, "limit of the room join");
static_assert(COvDevDetectionWidget::Timings{}.nudgeMs == 100, "nudge after construction");

const char* const kBannerFolder = "/banner/dev";

// Looks and object names of one row, indexed by Row. The icon text is an unfinished border-image
// rule: setRowState() appends one of the cuts below to complete it.
struct RowLook {
    const char* icon;
    const char* nameLabel;
    const char* resultLabel;
    const char* iconLabel;
    const char* logName;
};

// The icon pictures hold waiting, passed and failed side by side (70 px each).
const RowLook kRows[COvDevDetectionWidget::RowCount] = {
    {"border-image: url(:/res/res/icon_step_2.png) ", "labFaceCamera", "labFaceCameraR", "labFaceCameraIcon",
     "face camera"},
    {"border-image: url(:/res/res/icon_step_3.png) ", "labBoardCamera", "labBoardCameraR", "labBoardCameraIcon",
     "board camera"},
    {"border-image: url(:/res/res/icon_step_4.png) ", "labMic", "labMicR", "labMicIcon", "microphone"},
    {"border-image: url(:/res/res/icon_step_5.png) ", "labSpeaker", "labSpeakerR", "labSpeakerIcon", "speaker"},
    {"border-image: url(:/res/res/icon_step_1.png) ", "labConnect", "labConnectR", "labConnectIcon", "connection"},
};

// Stands in when no list can be read: the steps still have an object to ask, and they find no
// device in it.
std::unique_ptr<DeviceSettings> noDevices() {
    return std::make_unique<DeviceSettings>(QString(), DeviceSettings::DeviceList(), DeviceSettings::DeviceList(),
                                            DeviceSettings::DeviceList());
}

// Cuts in the order top, right, bottom, left for a 210 px picture: waiting cuts 140 on the right
// and keeps pixels 0 to 70, passed cuts 70 on both sides, failed cuts 140 on the left.
const char* const kWaitingIcon = "0 140 0 0;";
const char* const kPassedIcon = "0 70 0 70;";
const char* const kFailedIcon = "0 0 0 140;";

}  // namespace

COvDevDetectionWidget::COvDevDetectionWidget(QWidget* parent) : COvDevDetectionWidget(parent, Timings()) {}

COvDevDetectionWidget::COvDevDetectionWidget(QWidget* parent, const Timings& timings)
    : QWidget(parent), m_timings(timings) {
    zvInitWidgetResources();
    // Translated once here; setRowState() reuses these texts for each row.
    m_passText = tr("Pass");
    m_noPassText = tr("No Pass");
    m_checkingText = tr("Checking...");

    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, [this] {
        // The step is taken out before it is called, because it usually calls wait() itself and
        // sets a new m_next. Clearing afterwards would wipe that and end the chain.
        auto next = m_next;
        m_next = nullptr;
        qDebug() << "end wait";
        if (next) (this->*next)();
    });
    m_joinTimer = new QTimer(this);
    m_joinTimer->setSingleShot(true);
    // A coarse timer may end a 30 s limit a second and a half early.
    m_joinTimer->setTimerType(Qt::PreciseTimer);
    m_joinTimer->setInterval(m_timings.joinLimitMs);
    connect(m_joinTimer, &QTimer::timeout, this, &COvDevDetectionWidget::onSignalTimeout);

    // The form comes before the banner, which is shown in a label created there, and before the
    // connections to its buttons.
    buildForm();
    initBanner();

    // Slots run in the order they were connected: the check is stopped and a pending join left
    // before sig_close goes out.
    connect(m_closeButton, &QPushButton::clicked, this, [this] { stopCheck(); });
    connect(m_closeButton, &QPushButton::clicked, this, &COvDevDetectionWidget::onDealStop);
    connect(m_minButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    // The login manager is shared, so results of joins asked for elsewhere arrive here too;
    // m_joining sorts them out.
    connect(LoginManager::instance(), &LoginManager::loginRoomResult, this, &COvDevDetectionWidget::onLoginRoomResult);
    if (HttpDownloader* downloader = HttpDownloader::instance()) {
        connect(downloader, &HttpDownloader::finished, this, &COvDevDetectionWidget::onBannerDownloaded);
    }
    QTimer::singleShot(m_timings.nudgeMs, this, &COvDevDetectionWidget::onUpdateMac);
}

// Once a join has succeeded both flags are down, so destroying the window then keeps the user in
// the room.
COvDevDetectionWidget::~COvDevDetectionWidget() {
    // A window destroyed in the middle of a join must not leave the user in the room.
    if (m_running && m_joinRequested) ZvSignalWrapper::instance()->leaveRoom();
}

void COvDevDetectionWidget::buildForm() {
    setFixedSize(1280, 720);
    setWindowTitle(QString::fromUtf8("设备检测"));
    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->setWidgetResizable(false);
    frameless->activateOn(this);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* stack = new QStackedWidget(this);
    stack->setObjectName("stackedWidget");
    auto* pageImage = new QWidget(stack);
    pageImage->setObjectName("pageImage");
    auto* pageLayout = new QVBoxLayout(pageImage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_banner = new QLabel(pageImage);
    m_banner->setObjectName("labelBanner");
    // The picture is stretched to the label, which gets the 520 px that the 200 px panel leaves of
    // the window's height.
    m_banner->setScaledContents(true);
    pageLayout->addWidget(m_banner);
    stack->addWidget(pageImage);
    outer->addWidget(stack, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName("DevDetectionWidget");
    panel->setFixedHeight(200);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(
        "QWidget#DevDetectionWidget{background: #fcfcfc; border: 1px solid #ebebeb; border-top: 0px;}"
        "QLabel{font-family: \"微软雅黑\"; font-size: 12px; color: #333333;}"
        "QLabel#labLoading{font-size: 14px; color: #333333;}"
        "QLabel#labProgress{font-size: 28px; color: #000000;}"
        "QLabel#labTips{font-size: 12px; color: #999999;}");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setSpacing(40);
    panelLayout->setContentsMargins(0, 10, 0, 0);

    auto* tipsRow = new QHBoxLayout;
    tipsRow->setContentsMargins(10, 0, 0, 0);
    auto* tips = new QLabel(
        tr("tips: Please check net and device,Avoid causing course from otherwise normal operations"), panel);
    tips->setObjectName("labTips");
    tipsRow->addWidget(tips);
    tipsRow->addStretch();
    panelLayout->addLayout(tipsRow);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(20);
    rows->setContentsMargins(30, 0, 30, 0);
    auto* progressColumn = new QVBoxLayout;
    m_progressLabel = new QLabel("0%", panel);
    m_progressLabel->setObjectName("labProgress");
    m_progressLabel->setMinimumWidth(80);
    auto* loading = new QLabel(tr("Loading..."), panel);
    loading->setObjectName("labLoading");
    progressColumn->addWidget(m_progressLabel);
    progressColumn->addWidget(loading);
    rows->addLayout(progressColumn);
    rows->addStretch();
    // Same order as kRows, since both are indexed by Row.
    const QString names[RowCount] = {tr("Face Camera"), tr("Board Camera"), tr("Mic"), tr("Speaker"), tr("Connect")};
    for (int row = 0; row < RowCount; ++row) rows->addWidget(buildRow(Row(row), names[row]));
    panelLayout->addLayout(rows);

    m_progress = new QProgressBar(panel);
    m_progress->setObjectName("progressBar");
    m_progress->setFixedHeight(6);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setStyleSheet(
        "QProgressBar{background: #dddddd; border: 0px;} QProgressBar::chunk{background-color: #333333;}");
    panelLayout->addWidget(m_progress);
    outer->addWidget(panel);

    // These two buttons belong to no layout: resizeEvent() places them. Being created last, they
    // lie above the banner.
    m_minButton = new QPushButton(this);
    m_minButton->setObjectName("minButton");
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName("closeButton");
    for (QPushButton* button : {m_minButton, m_closeButton}) {
        button->setFixedSize(11, 11);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_minButton->setStyleSheet("border: 0px; border-image: url(:/btn/btn/btn_sys_min.png);");
    m_closeButton->setStyleSheet("border: 0px; border-image: url(:/btn/btn/btn_sys_close.png);");

    // Binds on_progressBar_valueChanged() to the child named "progressBar". It has to run after
    // that child exists and has its name; renaming either side breaks the link and the percentage
    // stops following the bar.
    QMetaObject::connectSlotsByName(this);
}

// Builds icon, name and result text of one row and keeps the icon and result labels for
// setRowState(). The icon has no picture until clearCache() puts the row into the waiting state.
QWidget* COvDevDetectionWidget::buildRow(Row row, const QString& name) {
    auto* group = new QWidget(this);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(group);
    icon->setObjectName(kRows[row].iconLabel);
    icon->setFixedSize(70, 70);
    auto* column = new QVBoxLayout;
    // This stretch and the one below centre the two texts vertically beside the icon.
    column->addStretch();
    auto* nameLabel = new QLabel(name, group);
    nameLabel->setObjectName(kRows[row].nameLabel);
    auto* result = new QLabel("...", group);
    result->setObjectName(kRows[row].resultLabel);
    column->addWidget(nameLabel);
    column->addWidget(result);
    column->addStretch();
    layout->addWidget(icon);
    layout->addLayout(column);
    m_icons[row] = icon;
    m_results[row] = result;
    return group;
}

// ---- banner

void COvDevDetectionWidget::initBanner() {
    const QString folder = getDataPath() + kBannerFolder;
    QDir().mkpath(folder);
    const QStringList files =
        QDir(folder).entryList({"*.jpg", "*.png", "*.bmp", "*.JPG", "*.PNG", "*.BMP", "*.gif", "*.GIF"},
                               QDir::Files | QDir::Readable, QDir::Name);
    // With an empty folder the banner stays blank and no newer picture is requested.
    if (files.isEmpty()) return;
    // Files are sorted by name and the first one is shown at once, while the picture at the
    // configured address is fetched to replace it.
    setBannerInfo(folder + "/" + files.first(), Banner::bannerForDevDialog());
}

void COvDevDetectionWidget::setBannerInfo(const QString& localPath, const QString& url) {
    // Only the lower-case extension plays: an upper-case ".GIF" shows its first picture.
    if (localPath.contains(".gif")) {
        m_movie = new QMovie(localPath, QByteArray(), this);
        ShownMovie::play(m_banner, m_movie);
    } else {
        m_banner->setPixmap(QPixmap(localPath));
    }
    // Stored before the download starts, because a cached picture can be delivered inside
    // startTask() and is compared with this value.
    m_bannerUrl = url;
    if (url.isEmpty()) return;
    if (HttpDownloader* downloader = HttpDownloader::instance()) downloader->startTask(url, false);
}

void COvDevDetectionWidget::onBannerDownloaded(const QByteArray& data, const QString& url) {
    // The shared downloader reports each download to its listeners, so foreign URLs are dropped
    // here.
    if (m_bannerUrl.isEmpty() || url != m_bannerUrl) return;
    const QImage image = QImage::fromData(data);
    // An error page or damaged data leaves the local picture in place.
    if (image.isNull()) {
        qWarning() << "device check banner is no picture:" << url;
        return;
    }
    // The label must let go of the movie before it is deleted. The pointer is then cleared so that
    // another delivery does not delete it twice.
    if (m_movie) {
        m_movie->stop();
        m_banner->setMovie(nullptr);
        delete m_movie;
        m_movie = nullptr;
    }
    m_banner->setPixmap(QPixmap::fromImage(image));
}

// ---- the run

void COvDevDetectionWidget::startCheck() {
    m_stopped = false;
    // A new run starts from cleared flags and rows. With the default timings the pauses before the
    // join add up to 200 + 200 + 500 + 200 + 200 = 1300 ms, plus the time the checks and the
    // device lists take.
    m_running = true;
    m_joining = false;
    m_joinRequested = false;
    m_roomJoined = false;
    clearCache();
    readDevices();
    wait(m_timings.firstWaitMs, &COvDevDetectionWidget::stepFaceCamera);
}

// Listing asks the engine and the sound server, which may take seconds: the lists are read off the
// GUI thread, as the device page reads them, and the rows wait for them. An engine still starting
// would hold them up longer: then the rows check empty lists.
void COvDevDetectionWidget::readDevices() {
    m_devices.reset();
    m_waitingForDevices = false;
    // Numbers the reading. If run 1's lists arrive after run 2 has begun, 1 differs from 2 and
    // they are dropped, so an old answer cannot fill a new run.
    const quint64 run = ++m_devicesRun;
    if (!zuva::ZvMediaSdk::getInstance()->isInitFinished()) {
        qWarning() << "device check: the media engine is not up yet, no device is listed";
        // Set at once, so stepFaceCamera() finds an object and does not wait for an answer that
        // will not come.
        m_devices = noDevices();
        return;
    }
    readDeviceListsWhenEngineIsUp(this, m_timings.engineCheckMs, [this, run](std::unique_ptr<DeviceSettings> devices) {
        if (run != m_devicesRun) return;
        m_devices = std::move(devices);
        // The lists may arrive before or after the first pause ends. Before it, storing them is
        // enough; after it, stepFaceCamera() has returned early and must be called again from
        // here.
        if (!m_waitingForDevices) return;
        m_waitingForDevices = false;
        if (m_running) stepFaceCamera();
    });
}

// Emits sig_stopCheck even when nothing runs, then leaves a room still being joined and ends the
// run as not passed. A second call just repeats the signal, since finish() has lowered m_running.
void COvDevDetectionWidget::stopCheck() {
    m_stopped = true;
    emit sig_stopCheck();
    if (!m_running) return;
    // The flag is raised from the join request until its answer or time-out, so a room already
    // joined is not left here.
    if (m_joinRequested) {
        qDebug() << "device check stopped after the join request: leaving the room";
        ZvSignalWrapper::instance()->leaveRoom();
        m_joinRequested = false;
    }
    finish(false);
}

void COvDevDetectionWidget::clearCache() {
    m_failures.clear();
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    // Written directly because the bar emits no valueChanged when it already stands at 0.
    m_progressLabel->setText("0%");
    for (int row = 0; row < RowCount; ++row) setRowState(Row(row), Waiting);
}

// Holds one pending step: a further call replaces the step and restarts the timer. A restarted
// check therefore discards the step its predecessor had waiting.
void COvDevDetectionWidget::wait(int ms, void (COvDevDetectionWidget::*next)()) {
    qDebug() << "wait";
    m_next = next;
    m_waitTimer->start(ms);
}

// The progress value counts finished steps, not passed ones: a failed row also moves the bar on,
// and the run continues with the next device.
void COvDevDetectionWidget::stepFaceCamera() {
    if (!m_devices) {
        // The lists are still being read: this row goes on once they are in.
        m_waitingForDevices = true;
        return;
    }
    checkFaceCamera();
    m_progress->setValue(20);
    wait(m_timings.faceCameraWaitMs, &COvDevDetectionWidget::stepBoardCamera);
}

// This and the later steps use m_devices without testing it, because the chain reaches them
// through stepFaceCamera(), which goes on only once the lists are there.
void COvDevDetectionWidget::stepBoardCamera() {
    checkWriteCamera();
    m_progress->setValue(40);
    wait(m_timings.boardCameraWaitMs, &COvDevDetectionWidget::stepMic);
}

void COvDevDetectionWidget::stepMic() {
    checkMic();
    m_progress->setValue(60);
    wait(m_timings.micWaitMs, &COvDevDetectionWidget::stepSpeaker);
}

void COvDevDetectionWidget::stepSpeaker() {
    checkSound();
    m_progress->setValue(80);
    wait(m_timings.speakerWaitMs, &COvDevDetectionWidget::stepJoin);
}

void COvDevDetectionWidget::stepJoin() { loginRoom(); }

bool COvDevDetectionWidget::checkFaceCamera() {
    setRowState(FaceCamera, Checking);
    const int index = m_devices->getFaceCamera(true);
    qDebug() << "camera id:" << index;
    // Index 0 is a valid camera; a negative one means none was found.
    const bool ok = index >= 0;
    setRowState(FaceCamera, ok ? Passed : Failed);
    return ok;
}

bool COvDevDetectionWidget::checkWriteCamera() {
    setRowState(BoardCamera, Checking);
    const bool ok = m_devices->getMainCamera(true) >= 0;
    // Collected in m_failures, which clearCache() empties at the start of each run.
    if (!ok) m_failures << tr("No Write camera is available,please make sure the device to connect to normal!");
    setRowState(BoardCamera, ok ? Passed : Failed);
    return ok;
}

bool COvDevDetectionWidget::checkMic() {
    setRowState(Mic, Checking);
    const bool ok = m_devices->getMic(true) >= 0;
    setRowState(Mic, ok ? Passed : Failed);
    return ok;
}

bool COvDevDetectionWidget::checkSound() {
    setRowState(Speaker, Checking);
    // The silent file keeps playing until the window's device settings go.
    const bool ok = m_devices->testAudio(m_devices->getSpeaker(true), true);
    if (!ok) m_failures << tr("Sound open Failed!");
    setRowState(Speaker, ok ? Passed : Failed);
    return ok;
}

void COvDevDetectionWidget::loginRoom() {
    setRowState(Connect, Checking);
    // m_joining means an answer is awaited; m_joinRequested means there may be a room to leave.
    // Both are set, and the time limit started, before roomLogin(), so an answer given inside that
    // call is handled like a later one.
    m_joining = true;
    m_joinRequested = true;
    m_joinTimer->start();
    LoginManager::instance()->roomLogin();
}

void COvDevDetectionWidget::onLoginRoomResult(bool result, const QString& error) {
    qDebug() << "device check: room join result" << result << error;
    if (!m_joining) return;  // not asked for by this run, or already timed out
    // Lowered before any signal goes out, so a second result is ignored by the test above.
    m_joining = false;
    m_joinTimer->stop();
    m_roomJoined = result;
    // Emitted for success and failure alike; roomJoined follows on success alone.
    emit loginFinished();
    if (!result) {
        m_joinRequested = false;  // nothing to leave
        joinFailed(error);
        return;
    }
    emit roomJoined();
    setRowState(Connect, Passed);
    m_progress->setValue(100);
    // Cleared before checkFinished goes out, so a listener that closes the window then does not
    // take the user out of the room just joined.
    m_joinRequested = false;
    finish(true);
}

void COvDevDetectionWidget::onSignalTimeout() {
    if (!m_joining) return;
    // From here on a late answer fails the m_joining test in onLoginRoomResult() and cannot turn
    // the failed row into a passed one.
    m_joining = false;
    qWarning() << "device check: the room join was not answered within" << m_timings.joinLimitMs << "ms";
    // A late answer must not leave the user in a room no window shows.
    ZvSignalWrapper::instance()->leaveRoom();
    m_joinRequested = false;
    joinFailed("time-out");
}

// Shared end of a refused and an unanswered join. It does not call finish(): m_running stays up
// and checkFinished(false) follows when stopCheck() runs. The bar still goes to 100, as no step is
// left.
void COvDevDetectionWidget::joinFailed(const QString& why) {
    qWarning() << "device check: room join failed:" << why;
    setRowState(Connect, Failed);
    m_progress->setValue(100);
    // The window stays with its failed row until the user closes it.
}

void COvDevDetectionWidget::setRowState(Row row, RowState state) {
    m_rowStates[row] = state;
    QLabel* result = m_results[row];
    switch (state) {
        case Waiting:
            result->setText("...");
            result->setStyleSheet("color: #999999");
            m_icons[row]->setStyleSheet(QString(kRows[row].icon) + kWaitingIcon);
            break;
        // The icon is not touched while checking, so it keeps the waiting picture until the result
        // is known.
        case Checking:
            result->setText(m_checkingText);
            result->setStyleSheet("color: #53e28d");
            break;
        case Passed:
            result->setText(m_passText);
            result->setStyleSheet("color: #999999");
            m_icons[row]->setStyleSheet(QString(kRows[row].icon) + kPassedIcon);
            break;
        case Failed:
            result->setText(m_noPassText);
            result->setStyleSheet("color: #f9513b");
            m_icons[row]->setStyleSheet(QString(kRows[row].icon) + kFailedIcon);
            break;
    }
    qDebug().noquote() << "device check row" << kRows[row].logName << result->text();
}

void COvDevDetectionWidget::finish(bool passed) {
    // Lets each run report its end once, however many paths lead here.
    if (!m_running) return;
    // The flags, the pending step and both timers are cleared before the signal, so a listener may
    // start a new check without leftovers of this one firing into it.
    m_running = false;
    m_joining = false;
    m_waitingForDevices = false;
    m_next = nullptr;
    m_waitTimer->stop();
    m_joinTimer->stop();
    qDebug() << "device check finished:" << passed;
    emit checkFinished(passed);
}

// ---- window

void COvDevDetectionWidget::onDealStop() { emit sig_close(); }

void COvDevDetectionWidget::on_progressBar_valueChanged(int value) {
    // Only "%1" is replaced and the last '%' stays as text: 60 gives "60%".
    m_progressLabel->setText(QString("%1%").arg(value));
}

void COvDevDetectionWidget::onUpdateMac() {
    // A one-pixel move makes some window managers draw a frameless window that stayed blank.
    const QPoint at = pos();
    move(at - QPoint(1, 1));
    move(at);
}

void COvDevDetectionWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured from the right edge: at 1280 px the buttons sit at x 1218 and 1249. With 11 px
    // each, that leaves 20 px between them and 20 px to the edge.
    m_minButton->move(width() - 62, 10);
    m_closeButton->move(width() - 31, 10);
}

// This path does not emit sig_close; that signal comes from the close button's own slot.
void COvDevDetectionWidget::closeEvent(QCloseEvent* event) {
    // Closing by the window system is the close button's stop.
    stopCheck();
    event->accept();
}
