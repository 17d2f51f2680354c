#include "ovgui.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include "classroom.h"
#include "common/banner.h"
#include "common/jtcevaluatedialog.h"
#include "common/jtcevatipdialog.h"
#include "common/maskwidget.h"
#include "common/moption.h"
#include "common/outsideprogram.h"
#include "common/ovaddialog.h"
#include "common/serverconfig.h"
#include "common/trialreportdialog.h"
#include "detection/covdevdetectionwidget.h"
#include "dxdiag.h"
#include "login/covlogindlg.h"
#include "login/loginmanager.h"
#include "mainroomwidget.h"
#include "room/classroomtimer.h"
#include "roomlist/devicecheckdialog.h"
#include "roomlist/updatedialog.h"
#include "roomlist/videoplaywidget.h"
#include "wapper/apiwrapper.h"
#include "wapper/signalopbase.h"
#include "zvlog/logredactor.h"

namespace {

const char kRecordFolder[] = "/record";
// The learning-report page of a lesson on the school's web site: the lesson's oct id goes between the
// two parts (the nav value is the UTF-8 percent-encoding of "learning report" in Chinese).
const char kReportPathBeforeId[] = "/user.php?nav=%e5%ad%a6%e6%83%85%e6%8a%a5%e5%91%8a&oct_id=";
const char kReportPathAfterId[] = "&rtype=1&oem=1";

// A version text with every "." removed, as a decimal number (0 when it is none).
qlonglong dotStrippedNumber(const QString& version) {
    QString digits = version;
    digits.remove('.');
    return digits.toLongLong();
}

QString localVersionCode() {
    const QString version = get_jtc_version();
    return version.mid(version.lastIndexOf('_') + 1);
}

QString nowMs() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace

OvGui* OvGui::instance() {
    static OvGui* const gui = new OvGui;
    return gui;
}

OvGui::OvGui() {
    initAllSignalOps();
    connect(LoginManager::instance(), &LoginManager::kickOff, this, &OvGui::onKickOff);
    connect(ApiWrapper::instance(), &ApiWrapper::getCommentTag, this,
            [this](QVariantList tags) { m_commentTags = tags; });
    connect(ApiWrapper::instance(), &ApiWrapper::getUpdateClientList, this, &OvGui::onGetUpdateClientList);
}

void OvGui::sendEvent(const QString& event, const QString& action) {
    QHash<QString, QString> record{{"event", event}, {"etts", nowMs()}};
    if (!action.isEmpty()) record.insert("action", action);
    if (event == "start") record.insert("entry", "2");
    ApiWrapper::instance()->callUploadBigData(record);
}

void OvGui::clearWindows() {
    // A kick-off can come while the classroom or the check still runs a nested loop that holds it.
    if (m_classRoom) m_classRoom->deleteLater();
    m_classRoom = nullptr;
    delete m_deviceCheck;
    delete m_preClassCheck;
    if (m_updateDialog) {
        m_updateDialog->close();
        m_updateDialog->deleteLater();
    }
    m_updateDialog = nullptr;
    delete m_videoPlay;
}

void OvGui::startUi(bool kickedOff) {
    clearWindows();
    currentOrder.clear();
    // One main window serves every log-in of the process.
    if (m_mainRoom) {
        m_mainRoom->InitMainRoom();
        m_mainRoom->close();
    }
    COvLoginDlg dialog;
    if (kickedOff) {
        dialog.showLoginErr(
            tr("Login your account on another computer, not the operation such as, the Suggestions to the "
               "website to modify the password"));
    } else {
        sendEvent("start", "2");
    }
    if (dialog.exec() == QDialog::Accepted) {
        if (!kickedOff) DxDiag::getInfo();
        ApiWrapper::instance()->callCommentTag();
        showAdDialog();
        showMainRoom();
        ApiWrapper::instance()->UpdateClient();
    } else {
        sendEvent("stop", QString());
        QTimer::singleShot(kQuitDelayMs, qApp, &QCoreApplication::quit);
    }
}

void OvGui::showAdDialog() {
    OvAdDialog dialog;
    connect(LoginManager::instance(), &LoginManager::kickOff, &dialog, &QDialog::accept);
    connect(this, &OvGui::quitUi, &dialog, &QDialog::accept);
    dialog.setFixedSize(kAdWidth, kAdHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    dialog.move(screen->virtualGeometry().width() / 2 - kAdWidth / 2,
                screen->availableGeometry().height() / 2 - kAdHeight / 2);
    dialog.setAdInfo(Banner::bannerForAdDialog(), true, kAdCountdownSeconds);
    dialog.exec();
}

void OvGui::showMainRoom() {
    if (!m_mainRoom) m_mainRoom = new MainRoomWidget;
    m_mainRoom->getOrderList();
    m_mainRoom->show();
    sendEvent("login", "3");
}

bool OvGui::IsUpdateVersion(QString server, int threshold) {
    if (server.isEmpty()) {
        m_updateAvailable = false;
        return false;
    }
    const QString local = localVersionCode();
    qDebug() << "LastVersion and CurrentVersion" << dotStrippedNumber(server) << dotStrippedNumber(local);
    const bool newer = QVersionNumber::fromString(server) > QVersionNumber::fromString(local);
    // A threshold only holds back a newer version; the dot-stripped numbers alone would rank 5.0.10
    // above 5.1.0.
    m_updateAvailable = newer && (threshold <= 0 || dotStrippedNumber(server) - dotStrippedNumber(local) > threshold);
    return m_updateAvailable;
}

bool OvGui::CompareSize(QString a, QString b) {
    if (a == b) return false;
    return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
}

void OvGui::onGetUpdateClientList(QJsonValue list) {
    if (list.isNull()) return;
    const QString server = list.toVariant().toMap().value("client_ver").toString();
    if (!IsUpdateVersion(server, 0)) return;
    bool open = false;
    if (MOption::instance()->option("IsCanncelUpdate", "security").toString() != "0") {
        const QString remembered = MOption::instance()->option("UpdateVersion", "security").toString();
        open = CompareSize(remembered, server) && IsUpdateVersion(server, kAutomaticUpdateThreshold);
    } else {
        open = IsUpdateVersion(server, kAutomaticUpdateThreshold);
    }
    if (open) QTimer::singleShot(kUpdateDialogDelayMs, this, &OvGui::showUpdateDialog);
}

void OvGui::onHandUpdateClient() {
    m_recordCancel = false;
    IsUpdateVersion(ApiWrapper::instance()->UpdateInfo().toVariant().toMap().value("client_ver").toString(), 0);
    showUpdateDialog();
}

void OvGui::showUpdateDialog() {
    if (!m_mainRoom) return;
    MaskWidget::maskCreate(m_mainRoom);
    m_updateDialog = new UpdateDialog(m_mainRoom);
    if (!m_updateAvailable) m_updateDialog->ShowPage();
    m_updateDialog->IsRecordCanncel(m_recordCancel);
    moveWidgetToCenter(m_updateDialog, m_mainRoom);
    m_updateDialog->exec();
    MaskWidget::maskRemove();
}

void OvGui::onKickOff() {
    if (m_mainRoom && (!m_classRoom || m_classRoom->isHidden())) m_mainRoom->show();
    emit quitUi();
    QTimer::singleShot(kReloginDelayMs, this, [this] { startUi(true); });
}

void OvGui::enterClassRoom() {
    if (m_mainRoom) m_mainRoom->hide();
    m_classRoom = new ClassRoom;
    moveWidgetToCenter(m_classRoom, nullptr);
    connect(m_classRoom, &ClassRoom::logout, this, &OvGui::onLogoutClass);
    startPreClassCheck();
}

void OvGui::startPreClassCheck() {
    delete m_preClassCheck;
    m_preClassCheck = new COvDevDetectionWidget(nullptr, m_checkTimings);
    connect(this, &OvGui::quitUi, m_preClassCheck, &COvDevDetectionWidget::stopCheck);
    connect(m_preClassCheck, &COvDevDetectionWidget::checkFinished, this, &OvGui::onPreClassCheckFinished);
    m_preClassCheck->show();
    m_preClassCheck->startCheck(m_classRoom);
}

void OvGui::onPreClassCheckFinished(bool passed) {
    if (m_preClassCheck) {
        m_preClassCheck->hide();
        m_preClassCheck->deleteLater();
    }
    m_preClassCheck = nullptr;
    if (!m_classRoom) return;  // removed by a kick-off during the check
    if (passed) {
        m_classRoom->show();
        m_classRoom->showRightTopWidget();
        SignalOpBase::IsReceiveLock = true;
        m_classRoom->m_bLock = true;
        m_classRoom->clientLock();
    } else {
        // Later: the stop may come from a handler that still walks the windows.
        m_classRoom->deleteLater();
        m_classRoom = nullptr;
        showMain();
    }
}

void OvGui::leaveLesson() {
    showEvaDialog();
    ClassRoomTimer::instance()->stopClass();
    if (ApiWrapper::instance()->isSupportRoom()) ApiWrapper::instance()->leaveRoom();
    UpLoadVideotoOss();
}

void OvGui::onLogoutClass() {
    leaveLesson();
    if (m_classRoom) m_classRoom->deleteLater();
    m_classRoom = nullptr;
    showMain();
}

void OvGui::onLogoutApp() {
    leaveLesson();
    QCoreApplication::quit();
}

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
    api->callComment(evaluation.getCommentType(), evaluation.getCommentContent(), evaluation.getCommentTag());
}

void OvGui::UpLoadVideotoOss() {
    if (!ApiWrapper::instance()->isLoginAsStudent()) return;
    m_recordDir = getAppDataPathV2() + kRecordFolder;
    GetVideoPath(m_recordDir);
}

bool OvGui::GetVideoPath(const QString& dir) { return walkRecordings(dir, QString()); }

bool OvGui::walkRecordings(const QString& dir, const QString& folderName) {
    QDir folder(dir);
    if (!folder.exists()) return false;
    const QFileInfoList entries = folder.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    if (entries.isEmpty()) {
        // rmdir removes nothing but an empty folder.
        if (!QDir().rmdir(dir)) qWarning() << "Could not remove the empty recording folder" << dir;
        return true;
    }
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            walkRecordings(entry.absoluteFilePath(), entry.fileName());
        } else {
            onSendMessage(entry.absoluteFilePath(), entry.baseName() + "." + entry.completeSuffix(), folderName);
        }
    }
    return true;
}

QString OvGui::uploaderProgram() const {
    const QString name = MOption::instance()->option(kUploaderKey, kUploaderGroup).toString();
    const QString program = name.isEmpty() ? QString(kDefaultUploader) : name;
    if (QFileInfo(program).isAbsolute()) return program;
    return getAppDataPathV2() + "/" + program;
}

void OvGui::onSendMessage(const QString& path, const QString& fileName, const QString& folder) {
    if (!QFileInfo::exists(path)) return;
    const QString token = ApiWrapper::instance()->UserSession();
    LogRedactor::addSecret(token);
    // The token's slot stays empty: the program reads it from its environment.
    const QStringList arguments{folder, path, fileName, QString(), "false"};
    qDebug() << "Send arguments Is:" << arguments;
    QProcessEnvironment environment;
    environment.insert(kUploaderTokenVariable, token);
    if (!OutsideProgram::startDetached(uploaderProgram(), arguments, environment))
        qWarning() << "Could not start the upload program" << uploaderProgram();
}

void OvGui::showDeviceCheck(bool) {
    if (!m_mainRoom) return;
    m_mainRoom->hide();
    m_deviceCheck = new DeviceCheckDialog;
    m_deviceCheck->show();
}

// Called from the wizard's own handlers: the deletion waits until they have returned.
void OvGui::closeDeviceCheck() {
    if (m_deviceCheck) m_deviceCheck->deleteLater();
}

void OvGui::showMain() {
    if (!m_mainRoom) return;
    m_mainRoom->getOrderList();
    m_mainRoom->show();
}

void OvGui::showVideoPlay() {
    if (!m_videoPlay) m_videoPlay = new VideoPlayWidget;
    m_videoPlay->show();
}

void OvGui::setinfo(const QString& error, const QJsonArray& list) {
    if (m_videoPlay) m_videoPlay->onOssVideoList(error, list);
}

void OvGui::clearVideoPlay() { delete m_videoPlay; }

MainRoomWidget* OvGui::mainRoomWidget() const { return m_mainRoom; }

QWidget* OvGui::classRoomWidget() const { return m_classRoom; }

DeviceCheckDialog* OvGui::deviceCheckDialog() const { return m_deviceCheck; }

VideoPlayWidget* OvGui::videoPlayWidget() const { return m_videoPlay; }

UpdateDialog* OvGui::updateDialog() const { return m_updateDialog; }

void OvGui::moveWidgetToCenter(QWidget* w, QWidget* reference) {
    if (!w) return;
    const QRect area = reference ? reference->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    w->move((area.left() + area.right()) / 2 - (w->width() - 1) / 2,
            (area.top() + area.bottom()) / 2 - (w->height() - 1) / 2);
}

void OvGui::showTip(const QString& text, int ms) {
    if (m_classRoom) m_classRoom->showTip(text, ms);
}

namespace {

QPixmap grabArea(const QWidget* w) {
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()->grabWindow(0, topLeft.x(), topLeft.y(), w->width(), w->height());
}

}  // namespace

void OvGui::grabWidgetToFile(QWidget* w, const QString& path) {
    if (!w) return;
    if (!grabArea(w).save(path)) qWarning() << "Could not save the screen grab to" << path;
}

QPixmap OvGui::grabCenter() const { return m_classRoom ? grabArea(m_classRoom) : QPixmap(); }

QPixmap OvGui::grabClassRoom() const { return m_classRoom ? m_classRoom->snapshot() : QPixmap(); }

void OvGui::activeWidget(QWidget*) {}

void OvGui::activeGui() {}
