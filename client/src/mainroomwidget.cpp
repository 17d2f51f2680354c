/*
 * Builds the home window once and reuses it for later log-ins. InitMainRoom() clears the previous
 * user's state and raises m_newLogIn; the next getOrderList() then refreshes avatar and role
 * before it asks for the lessons. The page buttons switch the stack and have the pages fetch their
 * data, while the order counts come back through onOrderListReady() into the summary label. The
 * title bar's close button and a close from the window system both end in quitFromTitleBar().
 */
#include "mainroomwidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QPixmap>
#include <QTimer>

#include "common/fwframelesshelper.h"
#include "common/serverconfig.h"
#include "common/widgetresources.h"
#include "common/zvuseravatar.h"
#include "ovgui.h"
#include "roomlist/finishordermodel.h"
#include "roomlist/jtcupdateprocess.h"
#include "roomlist/librarywindows.h"
#include "roomlist/updatepackagefetcher.h"
#include "ui_mainroomwidget.h"
#include "wapper/apiwrapper.h"

namespace {

const char kLogo[] = ":/res/res/icon_logo.png";
const char kTimetablePage[] = "/user.php?nav=%E6%88%91%E7%9A%84%E8%AF%BE%E8%A1%A8";
const char kMyCenterPage[] = "/open-course.php";
const char kOfficialPage[] = "/index.php?city=bj";

// The summary's placeholders are filled in one pass, so a "%2" typed into a name stays as typed.
const char kSummaryTemplate[] =
    "<html><head/><body>%1<span style= %2>%3        </span>%4</span><span style=%5>%6</span>%7</span><br><a "
    "style='%8;text-decoration: none' href='#'>%9</a></body></html>";
const char kHighlight[] = "color:#ff6633;";
// No closing semicolon, unlike kHighlight: the template puts one after %8.
const char kLinkColour[] = "color:#ff6633";

// Shared by the whole process, not kept per window: the first click on the finished-lessons button
// sets it, and InitMainRoom() clears it so that the next user's first click asks again.
bool s_finishedLessonsAsked = false;

// The default covers only a missing key, which shows as 0; a value that is present but null gives
// an empty text.
QString countOf(const QVariantMap& data, const char* key) { return data.value(key, QStringLiteral("0")).toString(); }

// Both values go in through one arg() call, so a "%2F" inside the address is not taken for the
// second placeholder. The address is escaped because it sits in a quoted attribute; the text is
// inserted as it is and must already be valid HTML.
QString userLink(const QString& target, const QString& text) {
    return QString("<a style=\"color:#333333;text-decoration: none\" href=\"%1\">%2</a>")
        .arg(target.toHtmlEscaped(), text);
}

}  // namespace

MainRoomWidget::MainRoomWidget(QWidget* parent) : QWidget(parent), ui(new Ui::MainRoomWidget) {
    zvInitWidgetResources();
    ui->setupUi(this);
    ui->stackedWidget->setCurrentWidget(ui->pageLive);
    // The library's dialogs run over this window.
    LibraryWindows::setHostWindow(this);

    auto* frameless = new FwFramelessHelper(this);
    frameless->setWidgetMovable(true);
    frameless->activateOn(this);
    frameless->setWidgetResizable(false);

    // These three connections form the way through the settings: the title bar opens the settings
    // page, that page opens the advanced one, and the advanced one leads back. The last two
    // signals share a name but come from different pages.
    connect(ui->widgetTitle, &MainRoomTitleBar::sendJtcDeiveSelectWidget, this,
            &MainRoomWidget::receJtcDeiveSelectWidget);
    connect(ui->pageDeiveSelectWidget, &JtcDeiveSelectWidget::sendHighDeiveSelectWidget, this,
            &MainRoomWidget::receJtcHighDeiveSelectWidget);
    connect(ui->pageHighDeiveSelectWidget, &JtcHighDeiveSelectWidget::sendHighDeiveSelectWidget, this,
            &MainRoomWidget::receJtcSysSetDeiveSelectWidget);

    ui->widgetTitle->setIcon(QPixmap(kLogo));
    setWindowTitle(tr("Orvane Client"));
    connect(ui->widgetTitle, &BaseTitleBar::closeWidget, this, &MainRoomWidget::quitFromTitleBar);

    loadAvatar();
    setUserLinks();

    ApiWrapper* api = ApiWrapper::instance();
    connect(api, &ApiWrapper::orderListReady, this, &MainRoomWidget::onOrderListReady);
    connect(ui->labelCourse, &QLabel::linkActivated, this, &MainRoomWidget::onCoursePublishLink);
    connectPageButtons();

    // Set to the opposite of the present role, because applyRole() returns early when the role
    // matches; this way its first run does the full set-up.
    m_builtForStudent = !api->isLoginAsStudent();
    applyRole();

    auto* updateCheck = new JtcUpdateProcess(this);
    updateCheck->checkUpdate();
    new UpdatePackageFetcher(this);

    m_trialTimer = new QTimer(this);
    m_trialTimer->setTimerType(Qt::PreciseTimer);
    m_trialTimer->setInterval(kTrialButtonIntervalMs);
    connect(m_trialTimer, &QTimer::timeout, this, &MainRoomWidget::setpushButtonTrailEnabled);
}

// The Ui object is not a QObject and has no parent to delete it. The widgets it points to are
// children of the window and go with it.
MainRoomWidget::~MainRoomWidget() { delete ui; }

PageLiveList* MainRoomWidget::lessonPage() const { return ui->pageLive; }

TrialClassWidget* MainRoomWidget::trialPage() const { return ui->pageTrail; }

PageRecordList* MainRoomWidget::recordPage() const { return ui->pageRecord; }

JtcDeiveSelectWidget* MainRoomWidget::settingsPage() const { return ui->pageDeiveSelectWidget; }

JtcHighDeiveSelectWidget* MainRoomWidget::advancedSettingsPage() const { return ui->pageHighDeiveSelectWidget; }

bool MainRoomWidget::finishedLessonsAsked() { return s_finishedLessonsAsked; }

void MainRoomWidget::InitMainRoom() {
    ui->pageDeiveSelectWidget->closeDevice();
    uncheckPageButtons();
    ui->stackedWidget->setCurrentWidget(ui->pageLive);
    // Nothing of the previous user's finished lessons may show for the next one.
    FinishOrderModel::instance()->reset();
    // Goes together with the model's reset: left true, the next user's first click would show the
    // reset model without asking for anything.
    s_finishedLessonsAsked = false;
    // Only marks the work. Avatar and role are read from ApiWrapper in the next getOrderList(), so
    // that call has to come after the new user's log-in data is in place.
    m_newLogIn = true;
}

void MainRoomWidget::getOrderList() {
    // Runs once per log-in; later calls only refresh the lessons.
    if (m_newLogIn) {
        m_newLogIn = false;
        loadAvatar();
        applyRole();
    }
    ui->pageLive->getOrderList();
}

void MainRoomWidget::loadAvatar() {
    const QSize side(kAvatarSide, kAvatarSide);
    // The default picture replaces the previous user's one before the new address is handed over.
    ui->widgetAvatar->setAvatarPixmap(QPixmap(ZvUserAvatar::kDefaultPath), side);
    ui->widgetAvatar->setAvatarUrl(ApiWrapper::instance()->loginAvatar(), side);
}

void MainRoomWidget::applyRole() {
    const bool student = ApiWrapper::instance()->isLoginAsStudent();
    // A further log-in with the same role changes nothing here, and the homework page is not told
    // either.
    if (student == m_builtForStudent) return;
    m_builtForStudent = student;
    ui->pushButtonCourseware->setVisible(!student);
    // indexOf() gives -1 for a page outside the stack, so the page is neither removed nor inserted
    // twice.
    const int coursewareIndex = ui->stackedWidget->indexOf(ui->pageCourseware);
    if (student && coursewareIndex >= 0) {
        // It stays a hidden child of the stack.
        ui->pageCourseware->hide();
        // removeWidget() does not delete the page, so the pointer stays valid and a later teacher
        // log-in can insert it again.
        ui->stackedWidget->removeWidget(ui->pageCourseware);
    } else if (!student && coursewareIndex < 0) {
        // Taking the record page's index puts courseware right before it: with the record page at
        // 2, courseware becomes 2 and the record page 3. The page on show stays the same.
        ui->stackedWidget->insertWidget(ui->stackedWidget->indexOf(ui->pageRecord), ui->pageCourseware);
    }
    ui->pageHomework->applyRole();
}

void MainRoomWidget::setUserLinks() {
    const ServerConfig config;
    ui->labelMycenter->hide();
    ui->labelMycenter->setText(userLink(config.webSitePage(kMyCenterPage), QStringLiteral("· 个人中心")));
    ui->labelOpenclass->show();
    ui->labelOpenclass->setText(userLink(config.masterClassUrl(), QStringLiteral("· 大师课")));
    ui->labelOfficial->show();
    ui->labelOfficial->setText(userLink(config.webSitePage(kOfficialPage), QStringLiteral("· 启澜网")));
}

void MainRoomWidget::connectPageButtons() {
    // Pictures of their words: a reader is told the words.
    ui->pushButtonLive->setAccessibleName(QString::fromUtf8("我的课程"));
    ui->pushButtonCourseware->setAccessibleName(QString::fromUtf8("课件"));
    ui->pushButtonRecord->setAccessibleName(QString::fromUtf8("已上课程"));
    ui->pushButtonHomework->setAccessibleName(QString::fromUtf8("作业"));
    ui->pushButtonTrail->setAccessibleName(QString::fromUtf8("体验课堂"));
    connect(ui->pushButtonLive, &QPushButton::clicked, this, [this] {
        ui->stackedWidget->setCurrentWidget(ui->pageLive);
        ui->pageLive->select();
        ui->pageDeiveSelectWidget->closeDevice();
    });
    connect(ui->pushButtonCourseware, &QPushButton::clicked, this, [this] {
        ui->pageCourseware->select();
        ui->stackedWidget->setCurrentWidget(ui->pageCourseware);
    });
    connect(ui->pushButtonRecord, &QPushButton::clicked, this, [this] {
        ui->stackedWidget->setCurrentWidget(ui->pageRecord);
        // Teachers and students alike: the first show asks, later shows keep what arrived.
        if (!s_finishedLessonsAsked) {
            // Set with the request, not with the reply, so a second click while the first page is
            // still on its way sends no second request.
            s_finishedLessonsAsked = true;
            FinishOrderModel::instance()->select();
        }
        ui->pageRecord->updateRecordList();
    });
    connect(ui->pushButtonHomework, &QPushButton::clicked, this, [this] {
        ui->pageHomework->select();
        ui->stackedWidget->setCurrentWidget(ui->pageHomework);
    });
    connect(ui->pushButtonTrail, &QPushButton::clicked, this, [this] {
        ui->pushButtonTrail->setEnabled(false);
        // The timer repeats, but start() restarts a running one, so each click gets a full
        // interval with the button disabled. Later ticks only enable a button that is already
        // enabled.
        m_trialTimer->start();
        ui->pageDeiveSelectWidget->closeDevice();
        // A support user goes straight to a room and the stack keeps its page; the others get the
        // trial page with its list requested again.
        if (ApiWrapper::instance()->isSupportRole()) {
            ui->pageTrail->enterRoom();
            return;
        }
        ui->pageTrail->getList();
        ui->stackedWidget->setCurrentWidget(ui->pageTrail);
    });
}

void MainRoomWidget::uncheckPageButtons() {
    // An exclusive group does not let its checked button be unchecked.
    ui->buttonGroup->setExclusive(false);
    for (QPushButton* button : {ui->pushButtonRecord, ui->pushButtonLive, ui->pushButtonTrail, ui->pushButtonCourseware,
                                ui->pushButtonHomework}) {
        // Auto-exclusive buttons outside an exclusive group refuse to be unchecked as well.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    // From here a click checks one button and unchecks the others again; until that click none is
    // checked.
    ui->buttonGroup->setExclusive(true);
}

void MainRoomWidget::receJtcDeiveSelectWidget() {
    // The settings page belongs to none of the page buttons, so none may stay checked while it
    // shows. The two slots below move between settings pages, where the buttons are already
    // unchecked.
    uncheckPageButtons();
    ui->stackedWidget->setCurrentWidget(ui->pageDeiveSelectWidget);
}

void MainRoomWidget::receJtcHighDeiveSelectWidget() {
    ui->stackedWidget->setCurrentWidget(ui->pageHighDeiveSelectWidget);
}

void MainRoomWidget::receJtcSysSetDeiveSelectWidget() {
    ui->stackedWidget->setCurrentWidget(ui->pageDeiveSelectWidget);
}

void MainRoomWidget::setpushButtonTrailEnabled() { ui->pushButtonTrail->setEnabled(true); }

void MainRoomWidget::onOrderListReady(QString errorInfo, QVariant data) {
    // A failed request leaves the summary text as it was.
    if (!errorInfo.isEmpty()) return;
    // Escaped because the label shows rich text: a name like "<b>" must appear as typed and not
    // act as markup.
    const QString name = ApiWrapper::instance()->loginName().toHtmlEscaped();
    const bool teacher = ApiWrapper::instance()->isLoginAsTeacher();
    const QVariantMap counts = data.toMap();
    const QString heading = "<p style='font-size:20px' align='center'>" + name + "</p>";
    // The arguments fill %1 to %9 in order. Untranslated, a teacher with order_oct_tt_num 12 and
    // order_student_num 5 reads "you have 12 class, 5 student ordered. [publish]"; a student's
    // second number is free_total_tt_num instead.
    const QString text = teacher
                             ? QString(kSummaryTemplate)
                                   .arg(heading + tr("you have"), kHighlight, countOf(counts, "order_oct_tt_num"),
                                        tr("class,"), kHighlight, countOf(counts, "order_student_num"),
                                        tr("student ordered."), kLinkColour, tr("[publish]"))
                             : QString(kSummaryTemplate)
                                   .arg(heading + tr("you have order"), kHighlight, countOf(counts, "order_oct_tt_num"),
                                        tr("class,residue"), kHighlight, countOf(counts, "free_total_tt_num"),
                                        tr("class."), kLinkColour, tr("[order]"));
    ui->labelCourse->setText(text);
}

// The summary's link has only "#" as its target, which serves to raise linkActivated. The address
// is built here, the same for [publish] and [order], so the argument is not needed.
void MainRoomWidget::onCoursePublishLink(QString) {
    ApiWrapper::instance()->openUrl(ServerConfig().webSitePage(kTimetablePage), true);
}

void MainRoomWidget::closeEvent(QCloseEvent* event) {
    // The client does not quit when its last window closes (the home page closes for a re-login and
    // hides for a lesson), so a close the user asked for quits here; the controller's closes do not.
    if (event->spontaneous()) quitFromTitleBar();
    // The base class accepts the event, so the window closes now while the quit follows
    // kQuitDelayMs later.
    QWidget::closeEvent(event);
}

void MainRoomWidget::quitFromTitleBar() {
    ApiWrapper::instance()->callUploadBigData(
        {{"event", "stop"}, {"etts", QString::number(QDateTime::currentMSecsSinceEpoch())}});
    // The event loop has to run on for a moment so that the "stop" event can go out; an immediate
    // quit could end it first. The timer is bound to the application object, so it still fires if
    // this window is deleted meanwhile.
    QTimer::singleShot(kQuitDelayMs, qApp, &QCoreApplication::quit);
}
