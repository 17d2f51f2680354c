/*
 * Drives the client's windows from log-in to classroom and back. startUi runs the log-in dialog
 * and the advert one after the other, each in its own nested event loop, and then shows the main
 * window, whose page signals lead to a replay, the device check or enterClassRoom. The classroom
 * is built hidden, and onPreClassCheckFinished shows it or drops it. A kick-off can break in at
 * many points: quitUi ends what is waiting, and a timer runs startUi again. Windows are held in
 * QPointers, so one deleted elsewhere reads as null here.
 */
#include "ovgui.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "classroom.h"
#include "common/afterfirstpaint.h"
#include "common/banner.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/maskwidget.h"
#include "common/moption.h"
#include "common/screengrab.h"
#include "common/serverconfig.h"
#include "common/widgetcentring.h"
#include "detection/covdevdetectionwidget.h"
#include "dxdiag.h"
#include "login/covlogindlg.h"
#include "login/loginmanager.h"
#include "mainroomwidget.h"
#include "ovaddialog.h"
#include "room/classroomtimer.h"
#include "room/trialreportdialog.h"
#include "roomlist/devicecheckdialog.h"
#include "roomlist/orderinfo.h"
#include "roomlist/pagelivelist.h"
#include "roomlist/pagerecordlist.h"
#include "roomlist/trialclasswidget.h"
#include "roomlist/updatedialog.h"
#include "roomlist/videoplaywidget.h"
#include "settings/jtcdeiveselectwidget.h"
#include "settings/jtchighdeiveselectwidget.h"
#include "wapper/apiwrapper.h"
#include "wapper/oplockclient.h"
#include "wapper/signalopbase.h"
#include "zvobs/zuvarecorderkeeper.h"

namespace {

const char kRecordFolder[] = "/record";
// The learning-report page of a lesson on the school's web site: the lesson's oct id goes between the
// two parts (the nav value is the UTF-8 percent-encoding of "learning report" in Chinese).
const char kReportPathBeforeId[] = "/user.php?nav=%e5%ad%a6%e6%83%85%e6%8a%a5%e5%91%8a&oct_id=";
const char kReportPathAfterId[] = "&rtype=1&oem=1";

QString nowMs() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace

OvGui* OvGui::instance() {
    // Created on the first call and not deleted, so its destructor does not run during static
    // destruction, when the application object may be gone.
    static OvGui* const gui = new OvGui;
    return gui;
}

OvGui::OvGui() : m_update(new UpdateDecision(this)) {
    initAllSignalOps();
    connect(m_update, &UpdateDecision::dialogWanted, this, &OvGui::showUpdateDialog);
    connect(LoginManager::instance(), &LoginManager::kickOff, this, &OvGui::onKickOff);
    // Kept for showEvaDialog, which offers these tags at the end of a lesson. Each answer replaces
    // the list before it.
    connect(ApiWrapper::instance(), &ApiWrapper::getCommentTag, this,
            [this](QVariantList tags) { m_commentTags = tags; });
    connect(ApiWrapper::instance(), &ApiWrapper::getUpdateClientList, this, &OvGui::onGetUpdateClientList);
}

// The event time is in milliseconds. An empty action is left out of the record, so the "stop"
// event carries just its name and time, while "start" also gets an entry field.
void OvGui::sendEvent(const QString& event, const QString& action) {
    QHash<QString, QString> record{{"event", event}, {"etts", nowMs()}};
    if (!action.isEmpty()) record.insert("action", action);
    if (event == "start") record.insert("entry", "2");
    ApiWrapper::instance()->callUploadBigData(record);
}

void OvGui::clearWindows() {
    // A kick-off can come while the classroom or the check still runs a nested loop that holds it.
    if (m_classRoom) m_classRoom->deleteLater();
    // Reset by hand, because the QPointer would clear itself only when the deferred deletion
    // happens and the room would count as present until then.
    m_classRoom = nullptr;
    // Deleting through a QPointer clears it, and deleting null does nothing, so neither a test nor
    // a reset is needed.
    delete m_deviceCheck;
    delete m_preClassCheck;
    if (m_updateDialog) {
        // Closing ends the nested loop in showUpdateDialog. The deletion is deferred so that exec
        // can still return inside a live object.
        m_updateDialog->close();
        m_updateDialog->deleteLater();
    }
    m_updateDialog = nullptr;
    delete m_videoPlay;
}

// Blocks in the log-in dialog and then in the advert, so the main window appears only after both
// are closed. The steps after an accepted log-in depend on this order.
void OvGui::startUi(bool kickedOff) {
    clearWindows();
    currentOrder.clear();
    // One main window serves every log-in of the process.
    if (m_mainRoom) {
        m_mainRoom->InitMainRoom();
        m_mainRoom->close();
    }
    COvLoginDlg dialog;
    // The SDKs start once the dialog is on the screen: the signalling SDK's server probe and the media
    // engine's start would otherwise share the processor with the dialog's making and first paint.
    runAfterFirstPaint(&dialog, [] { LoginManager::instance()->startSignalling(); });
    if (kickedOff) {
        dialog.showLoginErr(
            tr("Login your account on another computer, not the operation such as, the Suggestions to the "
               "website to modify the password"));
    } else {
        sendEvent("start", "2");
    }
    if (dialog.exec() == QDialog::Accepted) {
        // The hardware report is made for a normal log-in and not repeated after a kick-off.
        if (!kickedOff) DxDiag::getInfo();
        ApiWrapper::instance()->callCommentTag();
        showAdDialog();
        showMainRoom();
        // Comes after showMainRoom because showUpdateDialog does nothing without a main window.
        ApiWrapper::instance()->UpdateClient();
    } else {
        sendEvent("stop", QString());
        // quit has no effect before the main event loop runs. The timer lets the request take
        // effect even when startUi was called ahead of that loop.
        QTimer::singleShot(kQuitDelayMs, qApp, &QCoreApplication::quit);
    }
}

void OvGui::showAdDialog() {
    OvAdDialog dialog;
    // The dialog is the receiver, so both connections vanish with it when this function returns.
    connect(LoginManager::instance(), &LoginManager::kickOff, &dialog, &QDialog::accept);
    connect(this, &OvGui::quitUi, &dialog, &QDialog::accept);
    dialog.setFixedSize(kAdWidth, kAdHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    // On a single screen 1920 wide with 1040 usable rows this gives x = 960 - 640 = 320 and y =
    // 520 - 360 = 160.
    dialog.move(screen->virtualGeometry().width() / 2 - kAdWidth / 2,
                screen->availableGeometry().height() / 2 - kAdHeight / 2);
    dialog.setAdInfo(Banner::bannerForAdDialog(), true, kAdCountdownSeconds);
    dialog.exec();
}

void OvGui::showMainRoom() {
    // Window and connections are made once and kept over later log-ins. Connecting again each time
    // would make every page signal run its handler several times. Recordings already on the disk
    // are handed over at the same point.
    if (!m_mainRoom) {
        m_mainRoom = new MainRoomWidget;
        followMainWindow(m_mainRoom);
        UpLoadVideotoOss();
    }
    m_mainRoom->getOrderList();
    m_mainRoom->show();
    sendEvent("login", "3");
}

void OvGui::followMainWindow(MainRoomWidget* window) {
    followLessonPage(window->lessonPage());
    followTrialPage(window->trialPage());
    followRecordPage(window->recordPage());
    followSettingsPage(window->settingsPage());
    connect(window->advancedSettingsPage(), &JtcHighDeiveSelectWidget::updateCheckRequested, this,
            &OvGui::onHandUpdateClient);
}

void OvGui::followLessonPage(PageLiveList* page) {
    // enterClassRoom takes the course name from currentOrder, so the page has to announce the
    // chosen lesson before it reports the entry as ready.
    connect(page, &PageLiveList::lessonChosen, this, [this](const QVariantMap& order) { currentOrder = order; });
    connect(page, &PageLiveList::classRoomEntryReady, this, &OvGui::enterClassRoom);
    connect(this, &OvGui::quitUi, page, &PageLiveList::cancelClassRoomEntry);
}

void OvGui::followTrialPage(TrialClassWidget* page) {
    connect(page, &TrialClassWidget::classRoomEntryReady, this, &OvGui::enterClassRoom);
}

void OvGui::followRecordPage(PageRecordList* page) {
    connect(page, &PageRecordList::replayRequested, this, &OvGui::showReplay);
}

void OvGui::followSettingsPage(JtcDeiveSelectWidget* page) {
    connect(page, &JtcDeiveSelectWidget::deviceCheckRequested, this, [this] { showDeviceCheck(true); });
}

void OvGui::showReplay(const QString& lessonName, const QJsonArray& playbackList) {
    // The window has to exist before setinfo, which discards the list when there is none.
    showVideoPlay(lessonName);
    setinfo(QString(), playbackList);
    if (m_mainRoom) m_mainRoom->hide();
}

void OvGui::onGetUpdateClientList(QJsonValue list) { m_update->onGetUpdateClientList(list); }

void OvGui::onHandUpdateClient() { m_update->onHandUpdateClient(); }

void OvGui::showUpdateDialog() {
    if (!m_mainRoom) return;
    MaskWidget::maskCreate(m_mainRoom);
    m_updateDialog = new UpdateDialog(m_mainRoom);
    // The page and the cancel setting are chosen before exec, which returns only once the dialog
    // has closed.
    if (!m_update->updateAvailable()) m_updateDialog->ShowPage();
    m_updateDialog->IsRecordCanncel(m_update->recordsUpdateCancel());
    moveWidgetToCenter(m_updateDialog, m_mainRoom);
    m_updateDialog->exec();
    // Reached also when clearWindows closes the dialog. m_updateDialog may be null by then, so it
    // is not used after exec.
    MaskWidget::maskRemove();
}

void OvGui::onKickOff() {
    if (m_mainRoom && (!m_classRoom || m_classRoom->isHidden())) m_mainRoom->show();
    // The slots run inside this call: the advert is accepted and a running check is told to stop,
    // before the new log-in is scheduled.
    emit quitUi();
    // startUi deletes windows and blocks in a dialog. Started from a timer, it lets this handler
    // return first, and nested loops get a chance to unwind.
    QTimer::singleShot(kReloginDelayMs, this, [this] { startUi(true); });
}

void OvGui::enterClassRoom() {
    if (m_mainRoom) m_mainRoom->hide();
    // Built before the check and left hidden, because the check's roomJoined signal starts the
    // class on this object.
    m_classRoom = new ClassRoom;
    m_classRoom->setCourseName(OrderInfo(currentOrder).courseName());
    moveWidgetToCenter(m_classRoom, nullptr);
    connect(m_classRoom, &ClassRoom::logout, this, &OvGui::onLogoutClass);
    connect(m_classRoom, &ClassRoom::leftWhileLocked, this, [this] { activeWidget(m_classRoom); });
    startPreClassCheck();
}

void OvGui::startPreClassCheck() {
    // At most one check exists, so a leftover one goes before its pointer is overwritten.
    delete m_preClassCheck;
    m_preClassCheck = new COvDevDetectionWidget(nullptr, m_checkTimings);
    // All connections are made before startCheck, so a result emitted during that call is not
    // lost.
    connect(this, &OvGui::quitUi, m_preClassCheck, &COvDevDetectionWidget::stopCheck);
    connect(m_preClassCheck, &COvDevDetectionWidget::checkFinished, this, &OvGui::onPreClassCheckFinished);
    if (m_classRoom) connect(m_preClassCheck, &COvDevDetectionWidget::roomJoined, m_classRoom, &ClassRoom::startClass);
    m_preClassCheck->show();
    m_preClassCheck->startCheck();
}

void OvGui::onPreClassCheckFinished(bool passed) {
    if (m_preClassCheck) {
        m_preClassCheck->hide();
        // Deferred because this slot is called by the check's own signal.
        m_preClassCheck->deleteLater();
    }
    // Cleared at once, so that a new check does not find the one awaiting deletion.
    m_preClassCheck = nullptr;
    if (!m_classRoom) return;  // removed by a kick-off during the check
    if (passed) {
        m_classRoom->show();
        m_classRoom->showRightTopWidget();
        SignalOpBase::IsReceiveLock = true;
        m_classRoom->m_bLock = true;
        m_classRoom->clientLock();
        // The room's kept lock state follows the teacher's button from the start: a student still in
        // the room from before (the teacher entered again after unlocking) is locked with it.
        if (ApiWrapper::instance()->isLoginAsTeacher()) OpLockClient::lock(true);
    } else {
        // Later: the stop may come from a handler that still walks the windows.
        m_classRoom->deleteLater();
        m_classRoom = nullptr;
        showMain();
    }
}

// The evaluation comes first, while the classroom that parents its dialogs still exists. Those
// dialogs block, so the class clock keeps running until they are closed. The recordings come last
// and may be handed over after this function has returned.
void OvGui::leaveLesson() {
    showEvaDialog();
    ClassRoomTimer::instance()->stopClass();
    if (ApiWrapper::instance()->isSupportRoom()) ApiWrapper::instance()->leaveRoom();
    UpLoadVideotoOss();
}

void OvGui::onLogoutClass() {
    // Has to finish before the classroom is given up, since its dialogs use m_classRoom as their
    // parent.
    leaveLesson();
    if (m_classRoom) m_classRoom->deleteLater();
    m_classRoom = nullptr;
    showMain();
}

void OvGui::onLogoutApp() {
    leaveLesson();
    QCoreApplication::quit();
}

// Picks one of three endings: a support room gets the trial report, a teacher may open the
// lesson's report page, and everyone else may send a comment. Declining a prompt ends the function
// without opening or sending anything.
void OvGui::showEvaDialog() {
    ApiWrapper* api = ApiWrapper::instance();
    if (api->isSupportRoom()) {
        TrialReportDialog report(m_classRoom);
        report.exec();
        return;
    }
    if (api->isLoginAsTeacher()) {
        if (!api->needReport()) return;
        JtcEvaTipDialog prompt(m_classRoom);
        prompt.raise();
        if (prompt.exec() != QDialog::Accepted) return;
        QString site = ServerConfig().webSiteUrl();
        while (site.endsWith('/')) site.chop(1);
        // The path begins with a slash, so trailing ones are cut from the site first: a site
        // ending in "//" with lesson id 42 still gives a single slash before "user.php", and
        // "oct_id=42" in the query.
        api->openUrl(site + kReportPathBeforeId + api->octId() + kReportPathAfterId, true);
        return;
    }
    if (!api->needComment()) return;
    JtcEvaTipDialog prompt(m_classRoom);
    prompt.setTeacher(false);
    prompt.raise();
    if (prompt.exec() != QDialog::Accepted) return;
    JtcEvaluateDialog evaluation(m_classRoom);
    evaluation.setTagList(m_commentTags);
    if (evaluation.exec() != QDialog::Accepted) return;
    // Sent only when both the prompt and the evaluation dialog were accepted.
    api->callComment(evaluation.getCommentType(), evaluation.getCommentContent(), evaluation.getCommentTag());
}

void OvGui::UpLoadVideotoOss() {
    if (!ApiWrapper::instance()->isLoginAsStudent()) return;
    // Kept in a member because the hand-over may run later, from a timer.
    m_recordDir = getAppDataPathV2() + kRecordFolder;
    handOverRecordings(0);
}

// Each round adds 200 to waitedMs, so a recorder that stays busy is polled for 175 waits, or 35000
// ms. After that the folder is walked even if a recorder is still running.
void OvGui::handOverRecordings(int waitedMs) {
    // A recording still being finished would go up cut short.
    if (ZuvaRecorderKeeper::instance()->runningCount() > 0 && waitedMs < kRecorderFinishLimitMs) {
        QTimer::singleShot(kRecorderFinishPollMs, this,
                           [this, waitedMs] { handOverRecordings(waitedMs + kRecorderFinishPollMs); });
        return;
    }
    GetVideoPath(m_recordDir);
}

bool OvGui::GetVideoPath(const QString& dir) { return m_recordings.walkRecordings(dir, QString()); }

void OvGui::onSendMessage(const QString& path, const QString& fileName, const QString& folder) {
    m_recordings.onSendMessage(path, fileName, folder);
}

// The argument is not used. The main window stays hidden until the check reports that it was left.
void OvGui::showDeviceCheck(bool) {
    if (!m_mainRoom) return;
    m_mainRoom->hide();
    m_deviceCheck = new DeviceCheckDialog;
    connect(m_deviceCheck, &DeviceCheckDialog::left, this, [this] {
        closeDeviceCheck();
        showMain();
    });
    m_deviceCheck->show();
}

// Called from the wizard's own handlers: the deletion waits until they have returned.
void OvGui::closeDeviceCheck() {
    // The pointer stays set until the deletion happens and then clears itself. If clearWindows
    // deletes the dialog earlier, Qt drops the pending request with it.
    if (m_deviceCheck) m_deviceCheck->deleteLater();
}

void OvGui::showMain() {
    if (!m_mainRoom) return;
    m_mainRoom->getOrderList();
    m_mainRoom->show();
}

void OvGui::showVideoPlay(const QString& lessonName) {
    // A replay window that is still open is reused with a new title, so its close signal is
    // connected once per window.
    if (!m_videoPlay) {
        m_videoPlay = new VideoPlayWidget;
        connect(m_videoPlay, &VideoPlayWidget::closeRequested, this, [this] {
            // The main window returns before the replay window is given up.
            if (m_mainRoom) m_mainRoom->show();
            clearVideoPlay();
        });
    }
    m_videoPlay->setLessonName(lessonName);
    m_videoPlay->show();
}

void OvGui::setinfo(const QString& error, const QJsonArray& list) {
    if (m_videoPlay) m_videoPlay->onOssVideoList(error, list);
}

void OvGui::clearVideoPlay() {
    // The window asks for this from its own close button: it goes once its handler has returned.
    if (m_videoPlay) m_videoPlay->deleteLater();
    // Cleared at once, so the next showVideoPlay builds a new window and does not reuse the one
    // awaiting deletion.
    m_videoPlay = nullptr;
}

MainRoomWidget* OvGui::mainRoomWidget() const { return m_mainRoom; }

QWidget* OvGui::classRoomWidget() const { return m_classRoom; }

DeviceCheckDialog* OvGui::deviceCheckDialog() const { return m_deviceCheck; }

VideoPlayWidget* OvGui::videoPlayWidget() const { return m_videoPlay; }

UpdateDialog* OvGui::updateDialog() const { return m_updateDialog; }

void OvGui::showTip(const QString& text, int ms) {
    // Tips appear only in a classroom. Without one the text is dropped silently.
    if (m_classRoom) m_classRoom->showTip(text, ms);
}

// Gives a null pixmap when there is no classroom, so the caller has to test for it.
QPixmap OvGui::grabCenter() const { return m_classRoom ? grabScreenArea(m_classRoom) : QPixmap(); }

QPixmap OvGui::grabClassRoom() const { return m_classRoom ? m_classRoom->snapshot() : QPixmap(); }

void OvGui::activeWidget(QWidget*) {}

void OvGui::activeGui() {}
