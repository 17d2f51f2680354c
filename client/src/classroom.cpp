/*
 * Runs the lesson window. A main stack shows the camera pages or a document area, itself a stack
 * of whiteboard, documents and videos; m_mediaList names the area's pages, newest first, and feeds
 * the open-page list. A teacher's page changes go out as view switches and page records, and those
 * that come in reach slots which show the page and set the matching button. Tool bars, chat and
 * small video windows float over the stacks and are placed by hand. Leaving takes two steps,
 * logoutClass() and finishLeaving(), and ends with the logout signal.
 */
#include "classroom.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "common/desktopopener.h"
#include "common/filepicker.h"
#include "common/jtcmessagebox.h"
#include "common/maskwidget.h"
#include "common/messagetip.h"
#include "common/moption.h"
#include "common/pathsettings.h"
#include "common/screengrab.h"
#include "common/webpages.h"
#include "common/widgetcentring.h"
#include "room/chat/OvChatMainWidget.h"
#include "room/flowerplayer.h"
#include "room/ppt/coursefiledialog.h"
#include "room/ppt/currentmediawidget.h"
#include "room/ppt/documentmanager.h"
#include "room/ppt/documentviewmodel.h"
#include "room/ppt/documentwidgetview.h"
#include "room/ppt/pptlist.h"
#include "room/ppt/videofiledialog.h"
#include "room/screen/screencapture.h"
#include "room/sendfile/JtcDownloaderDialog.h"
#include "room/sendfile/JtcUploaderDialog.h"
#include "room/sysinfowidget.h"
#include "room/titlebar.h"
#include "room/toolbar/CtrToolbar.h"
#include "room/toolbar/covtoolbarfloatdlg.h"
#include "room/toolbar/mediatoolbar.h"
#include "room/toolbar/micspeakerwidget.h"
#include "room/toolbar/notepupup.h"
#include "room/toolbar/recorderbar.h"
#include "room/toolbar/toolchoice.h"
#include "room/video/obsvideoplayer.h"
#include "room/video/playvideowidget.h"
#include "room/video/roompagebase.h"
#include "room/video/videowidgetview.h"
#include "roomlist/stufacewidget.h"
#include "roomlist/videointeractionrighttopwidget.h"
#include "settings/faultdialog.h"
#include "ui_classroom.h"
#include "wapper/apiwrapper.h"
#include "wapper/opaddwidgetpage.h"
#include "wapper/opchangecurrentwidget.h"
#include "wapper/opflower.h"
#include "wapper/oplockclient.h"
#include "wapper/opremovewidgetpage.h"
#include "wapper/opsaddplay.h"
#include "wapper/opsendfile.h"
#include "wapper/signalopbase.h"
#include "wapper/zvmediawrapper.h"
#include "wapper/zvobswrapper.h"
#include "wapper/zvsignalwrapper.h"

// These checks hold the default timings at compile time. The second constructor accepts other
// values, which they do not touch.
static_assert(ClassRoom::Timings{}.snapshotMs == 300000, "snapshot every five minutes");
static_assert(ClassRoom::Timings{}.startClassMs == 5000, "publishing five seconds after the check");
static_assert(ClassRoom::Timings{}.lockButtonMs == 1000, "lock button disabled for a second");
static_assert(ClassRoom::Timings{}.pptListMs == 5000, "open-page list shown five seconds");
static_assert(ClassRoom::Timings{}.pptListGraceMs < ClassRoom::Timings{}.pptListMs, "a short grace after leaving");
static_assert(ClassRoom::Timings{}.recordMs == 600000, "ten minutes of recording");
static_assert(ClassRoom::Timings{}.leaveLimitMs == 5000, "leaving waits five seconds at most");

namespace {

// The window position saved on entering full screen, and the cursor's distance from the window's
// position at the start of a title-bar drag.
QPoint s_normalPos(0, 0);
QPoint s_dragOffset;

// These ids are keys in m_mediaList and also travel in view switches and page records, so both
// ends of a room must use the same texts.
const QString kWhiteBoard = "whiteBoard";
const QString kPlayPage = "VideoPlayWidget";
const QString kReceivePage = "VideoWidgetPage";

// A style sheet set on a widget replaces the earlier one as a whole, so the complete sheet is
// built for both modes although they differ only in the background's alpha.
QString titleBarSheet(bool fullScreen) {
    QString sheet = fullScreen ? "QWidget#TitleBar{ background-color: rgba(0, 0, 0,0);}"
                               : "QWidget#TitleBar{ background-color: rgba(0, 0, 0,0.1);}";
    sheet +=
        "QWidget#widget{ background-color: rgba(0, 0, 0, 130); border-radius: 20px;}"
        "QWidget#labelTime{ font: 20px \"微软雅黑\"; color: #ffffff;}"
        "QWidget#labelTime{ font: 20px \"微软雅黑\"; color: #ffffff;}"
        "QWidget#labelCourseName{ font: 20px \"微软雅黑\"; font-size: 12px; color: #999999; text-align: right;}"
        "QWidget#labelIcon{ background-image: url(:/res/res/icon_logo.png);}";
    // The pairs hold a button's object name and its picture. "ButtonMin:btnmin" with the state
    // ":hover" becomes a rule for QPushButton#ButtonMin:hover that loads btnmin.png; the three
    // states share one picture.
    for (const char* button : {"ButtonQuestion:question", "ButtonMin:btnmin", "ButtonClose:btnclose", "ButtonFull:full",
                               "ButtonExitFull:exitfull"}) {
        const QStringList parts = QString(button).split(':');
        const QString image = QString("{ border-image: url(:/btn/btn/%1.png);}").arg(parts.at(1));
        for (const char* state : {"", ":hover", ":pressed"})
            sheet += "QWidget#TitleBar QPushButton#" + parts.at(0) + state + image;
    }
    return sheet;
}

bool isTeacher() { return ApiWrapper::instance()->isLoginAsTeacher(); }
bool isStudent() { return ApiWrapper::instance()->isLoginAsStudent(); }

}  // namespace

ClassRoom::ClassRoom(QWidget* parent) : ClassRoom(parent, Timings()) {}

// The order matters. The overlays are children made after the ui, and later steps use earlier
// ones: onUserInOut() needs the media bar, and addEntry() needs the open-page list.
ClassRoom::ClassRoom(QWidget* parent, const Timings& timings)
    : QWidget(parent), m_timings(timings), ui(new Ui_ClassRoom) {
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // The document and whiteboard pages load the web engine with the first page shown, not here (a
    // class that shows only cameras loads none); this window, which the recorder captures by id and
    // so cannot be made anew then, is made ready for their GL pictures now.
    WebPages::prepareWindow(this);
    setMouseTracking(true);
    setWindowTitle(tr("启澜课堂"));

    m_pMessageTip = new MessageTip(this);
    m_pMessageTip->hide();
    m_pMessageTip->setCloseButtonVisible(false);

    // The window opens on the face page, with the whiteboard waiting in the document area behind
    // it. CtrToolbar's BTN_CHAT is checked further down to match.
    ui->stackedWidget->setCurrentWidget(ui->pageTeaFace);
    ui->stackedWidgetPpt->setCurrentWidget(ui->pageBoard);
    // The tool chosen in the palette holds for whichever page comes on screen.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &ClassRoom::applyToolToShownPage);
    // Connected after the two starting pages are set. Until a tool has been chosen m_tool is empty
    // and the slot returns at once.
    connect(ui->stackedWidgetPpt, &QStackedWidget::currentChanged, this, &ClassRoom::applyToolToShownPage);

    connect(OpRemoveWidgetPage::instance(), &OpRemoveWidgetPage::pageRemoveRequest, this,
            &ClassRoom::onPageRemoveRequest);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ClassRoom::onApplicationStateChanged);
    connectMedia();

    connect(OpFlower::instance(), &OpFlower::flowerPlayed, this, &ClassRoom::onDealSendFlower);
    connect(OpChangeCurrentWidget::instance(), &OpChangeCurrentWidget::changeRequest, this,
            &ClassRoom::onSignalOpChangeScene);
    connect(DocumentViewModel::instance(), &DocumentViewModel::docAdded, this, &ClassRoom::onDocAdded);
    connect(DocumentManager::instance(), &DocumentManager::VideoAdded, this, &ClassRoom::onVideoAdded);
    connect(OpAddWidgetPage::instance(), &OpAddWidgetPage::pageAddRequest, this, &ClassRoom::onPageAddRequest);
    // Handled at once, as every other operation is: queued, a shared video arriving right before a
    // view switch (as a returning student gets them) was shown after it and hid the teacher's view.
    opsAddPlay* play = opsAddPlay::instance();
    connect(play, &opsAddPlay::pageAddPlayRequest, this, &ClassRoom::onPlayRequest);
    connect(play, &opsAddPlay::IsPlayRequest, this, &ClassRoom::onPauseRequest);
    connect(play, &opsAddPlay::sendtime, this, &ClassRoom::onSeekRequest);

    // The window context lets Escape work whichever child has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape presses the title bar's own button, so it takes the same path as a click. Outside
        // full screen that button is hidden and the key does nothing. isVisibleTo() asks about the
        // button relative to the bar, whether or not the bar itself is on screen.
        QAbstractButton* exitFull = m_pTitleBar->button(TitleBar::ExitFull);
        if (exitFull->isVisibleTo(m_pTitleBar)) exitFull->click();
    });

    connect(OpSendFile::instance(), &OpSendFile::fileRecieved, this, &ClassRoom::onFileReceived);
    connect(OpSendFile::instance(), &OpSendFile::replyRecieved, this,
            [this] { showTip(tr("File Recieved"), kFileTipMs); });
    // Direct, so the lock is applied within the emitting call and before anything that follows it.
    // The slot changes widgets, so the signal has to be emitted on the GUI thread.
    connect(OpLockClient::instance(), &OpLockClient::locked, this, &ClassRoom::onRemoteLock, Qt::DirectConnection);

    // These are the ids that shownPage() yields for a view switch and that onSignalOpChangeScene()
    // looks up again. The numbers do not follow the order of the buttons, so read the pairs here
    // before changing one.
    ui->pageTeaFace->setPageId("view2", ui->pageTeaFace);
    ui->pageTeaWrite->setPageId("view3", ui->pageTeaWrite);
    ui->pageStuWrite->setPageId("view1", ui->pageStuWrite);

    auto* snapshotTimer = new QTimer(this);
    snapshotTimer->setObjectName("snapshotTimer");
    connect(snapshotTimer, &QTimer::timeout, this, &ClassRoom::takeSnapshot);
    snapshotTimer->start(m_timings.snapshotMs);

    m_pTitleBar = new TitleBar(this);
    // The filter turns presses and moves on the bar into dragging of the frameless window; see
    // eventFilter().
    m_pTitleBar->installEventFilter(this);
    connect(m_pTitleBar, &TitleBar::onGroupClicked, this, &ClassRoom::onTitleBarButtonClicked);
    connect(m_pTitleBar, &TitleBar::tipRequested, this, &ClassRoom::showTip);

    m_pMediaToolBar = new MediaToolBar(this);
    connect(m_pMediaToolBar, &MediaToolBar::onDealMediaBtnClicked, this, &ClassRoom::onMediaBarButtonClicked);

    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn, this, &ClassRoom::onUserInOut,
            Qt::QueuedConnection);
    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserOut, this, &ClassRoom::onUserInOut,
            Qt::QueuedConnection);
    // Queued, so it goes out after what the pages send a newcomer themselves (the shared video, the
    // shared screen): each of those brings its page forward on arrival, and the view comes last.
    connect(ZvSignalWrapper::instance(), &ZvSignalWrapper::otherUserIn, this, &ClassRoom::tellNewcomerTheView,
            Qt::QueuedConnection);
    // Run once by hand, since a member already in the room sends no new signal. It sets the share
    // button and records whether the other side is online, without a tip, because nobody has left
    // yet.
    onUserInOut();

    m_pToolBarFloatDlg = new COvToolBarFloatDlg(this);
    m_pToolBarFloatDlg->hide();
    connect(m_pToolBarFloatDlg, &COvToolBarFloatDlg::itemCliked, this, &ClassRoom::processViewCmd);

    m_pSysInfoWidget = new SysInfoWidget(this);
    m_pMicSpeakerWidget = new MicSpeakerWidget(this);

    m_pCtrToolbar = new CtrToolbar(this);
    // Matches the face page shown at the start. It is set before the connection below, so it
    // cannot run onCurrentPageChanged().
    m_pCtrToolbar->button(CtrToolbar::BTN_CHAT)->setChecked(true);
    connect(m_pCtrToolbar, &CtrToolbar::onDealBtnClicked, this, &ClassRoom::onCurrentPageChanged);
    connect(m_pCtrToolbar, &CtrToolbar::sig_mouseHoverMeida, this, &ClassRoom::slot_mouseHoverMeida);

    facewidget = new StuFaceWidget(this);
    m_pVideoInteractionRightTopWidget = new VideoInteractionRightTopWidget(this);
    facewidget->installEventFilter(this);
    // Both small video windows can be moved about; the filter keeps them inside this window.
    m_pVideoInteractionRightTopWidget->installEventFilter(this);
    facewidget->hide();
    m_pVideoInteractionRightTopWidget->hide();

    m_pChatWidget = new COvChatMainWidget(this);

    m_pPptList = new PptList(this);
    m_pPptList->hide();
    m_pPptList->installEventFilter(this);
    m_pCurrentMediaWidget = new CurrentMediaWidget(this);
    m_pCurrentMediaWidget->setName(tr("White Board"), ui->pageBoard, kWhiteBoard);
    // The first entry in m_mediaList, and thus its last as later ones are put in front.
    // slot_RemoveData() takes a list of one entry to mean that the whiteboard alone is left.
    addEntry(kWhiteBoard, tr("White Board"), ui->pageBoard);

    // The courseware dialog and the cloud-video picker live as long as the window.
    m_pVideoFileDialog = new VideoFileDialog(this);
    m_pCourseFileDialog = new CourseFileDialog(this, false);
    m_pCourseFileDialog->setIsInRoom(true);
    // finished() comes whether the dialog is accepted or dismissed, so the mask put up by
    // onDealShowPPtDlg() goes either way.
    connect(m_pCourseFileDialog, &QDialog::finished, this, [] { MaskWidget::maskRemove(); });

    // This timer and the lock timer repeat by nature; their slots stop them, or start them again
    // with a new interval.
    m_pPptListTimer = new QTimer(this);
    connect(m_pPptListTimer, &QTimer::timeout, this, &ClassRoom::slot_PPtlisttimerout);
    m_pLockTimer = new QTimer(this);
    connect(m_pLockTimer, &QTimer::timeout, this, &ClassRoom::slot_LockTimerout);

    setUpRecording();

    m_pRecorderBar = new RecorderBar(this);
    m_pRecorderBar->hide();
    connect(m_pRecorderBar, &RecorderBar::viewFile, this, &ClassRoom::onViewFile);
    connect(m_pRecorderBar, &RecorderBar::recording, this, [](bool flag) { qInfo() << "local recording" << flag; });

    connect(m_pPptList, &PptList::sig_RemoveData, this, &ClassRoom::slot_RemoveData);
    connect(m_pPptList, &PptList::sig_setPos, this, &ClassRoom::slot_setPos);
    connect(m_pPptList, &PptList::sig_showPPt, this, &ClassRoom::slot_showPPt);
    connect(m_pCurrentMediaWidget, &CurrentMediaWidget::sig_clickName, this, &ClassRoom::slot_clickName);
    connect(m_pCurrentMediaWidget, &CurrentMediaWidget::sig_clickClose, this, &ClassRoom::slot_clickClose);
}

ClassRoom::~ClassRoom() {
    // The media wrapper is a shared instance, so the setting made by connectMedia() is taken back
    // here.
    ZvMediaWrapper::instance()->decodeShownSlotsOnly(false);
    // finishLeaving() has already deleted the recorder and set the pointer to null on the normal
    // way out, and deleting null does nothing. This covers a window that goes without it.
    delete m_pObsWrapper;
    // The flower player is a top-level window without a parent: it goes with the window.
    delete m_pFlowerPlayer;
    // This frees the plain holder of pointers; the widgets it names are children of the window and
    // go with it.
    delete ui;
    // What the class freed on the media threads stays in their malloc arenas, about 20 MB: it goes
    // back to the system once the streams have ended.
#ifdef __GLIBC__
    QTimer::singleShot(m_timings.trimAfterMs, QCoreApplication::instance(), [] { malloc_trim(0); });
#endif
}

// Joins the media wrapper's streams to the camera pages. The face page shows the other side, the
// student's face to a teacher and the teacher's face otherwise, while both writing pages are fed
// on either side.
void ClassRoom::connectMedia() {
    ZvMediaWrapper* media = ZvMediaWrapper::instance();
    // The pages below show the sorted slots only: a stream pushed out of its slot, or in none, is
    // heard but not decoded.
    media->decodeShownSlotsOnly(true);
    const bool teacher = isTeacher();
    // These two helpers make a slot for a given page: one passes a frame on to it, the other puts
    // its cover back when the stream has gone.
    auto receive = [this](VideoWidgetView* page) { return [page](VideoFrame frame) { page->receiveFrame(frame); }; };
    auto cover = [](VideoWidgetView* page) { return [page] { page->showCover(); }; };
    // Named by whose camera they show, for a screen reader.
    ui->pageTeaFace->setAccessibleName(teacher ? tr("学生面部视频") : tr("老师面部视频"));
    ui->pageStuWrite->setAccessibleName(tr("学生写字板视频"));
    ui->pageTeaWrite->setAccessibleName(tr("老师写字板视频"));
    if (teacher) {
        connect(media, &ZvMediaWrapper::studentFaceFrame, this, receive(ui->pageTeaFace));
        connect(media, &ZvMediaWrapper::studentFaceDestroy, this, cover(ui->pageTeaFace), Qt::QueuedConnection);
    } else {
        connect(media, &ZvMediaWrapper::teacherFaceFrame, this, receive(ui->pageTeaFace));
        connect(media, &ZvMediaWrapper::teacherFaceDestroy, this, cover(ui->pageTeaFace), Qt::QueuedConnection);
    }
    connect(media, &ZvMediaWrapper::studentMainFrame, this, receive(ui->pageStuWrite));
    connect(media, &ZvMediaWrapper::teacherMainFrame, this, receive(ui->pageTeaWrite));
    connect(media, &ZvMediaWrapper::teacherMainDestroy, this, cover(ui->pageTeaWrite), Qt::QueuedConnection);
    connect(media, &ZvMediaWrapper::studentMainDestroy, this, cover(ui->pageStuWrite), Qt::QueuedConnection);

    // The prefixes are the product's own texts, not translated.
    const QString face = QString::fromUtf8("面部摄像头推流失败：");
    const QString main = QString::fromUtf8("写字板摄像头推流失败：");
    auto result = [this](const QString& prefix) {
        return [this, prefix](bool success, QString error, int) { onPublishResult(success, error, prefix); };
    };
    // The results concern this side's own cameras, so the role picks the opposite signals from the
    // face frames above. Both branches have the same signature, which lets one expression choose
    // the signal.
    connect(media, teacher ? &ZvMediaWrapper::teacherFaceResult : &ZvMediaWrapper::studentFaceResult, this,
            result(face), Qt::QueuedConnection);
    connect(media, teacher ? &ZvMediaWrapper::teacherMainResult : &ZvMediaWrapper::studentMainResult, this,
            result(main), Qt::QueuedConnection);
}

// Success stays silent; a failure shows which camera it was, from the prefix, followed by the
// error text.
void ClassRoom::onPublishResult(bool success, const QString& error, const QString& prefix) {
    if (!success) showTip(prefix + error, kPublishTipMs);
}

void ClassRoom::setCourseName(const QString& course) {
    m_pTitleBar->setCourseName(course);
    m_pRecorderBar->setCourseName(course);
    // The recorder exists for some students only, see setUpRecording(), and is gone once
    // finishLeaving() has run.
    if (m_pObsWrapper) m_pObsWrapper->setCourseName(course);
}

void ClassRoom::setUpRecording() {
    // Three conditions must hold: a student, the stored option being the text "1", and an octId
    // other than "1". Otherwise the recorder and its timer are not made, so other methods test
    // both pointers before use.
    if (!isStudent()) return;
    if (MOption::instance()->option("Record", "system").toString() != "1") return;
    if (ApiWrapper::instance()->octId() == "1") return;
    m_pObsWrapper = new ZvObsWrapper(this);
    // The classroom window alone, found by its title.
    m_pObsWrapper->setRecordWindow([this] { return RecordWindow{0, winId(), windowTitle()}; });
    m_pRecordTimer = new QTimer(this);
    m_pRecordTimer->setInterval(m_timings.recordMs);
    // The recording limit counts from the recorder's successed signal, not from the call to
    // start(). The overload without arguments is chosen so that the interval set above applies.
    connect(m_pObsWrapper, &ZvObsWrapper::successed, m_pRecordTimer, qOverload<>(&QTimer::start));
    // uploadPending starts the recorder again. With the timer below, recording runs in pieces of
    // recordMs, 600000 ms by default, which is ten minutes.
    connect(m_pObsWrapper, &ZvObsWrapper::uploadPending, m_pObsWrapper, &ZvObsWrapper::start);
    connect(m_pRecordTimer, &QTimer::timeout, this, [this] {
        m_pRecordTimer->stop();
        if (m_pObsWrapper) m_pObsWrapper->stop();
    });
}

void ClassRoom::showRightTopWidget() {
    facewidget->move(rightTopAnchor(facewidget));
    m_pVideoInteractionRightTopWidget->move(rightTopAnchor(m_pVideoInteractionRightTopWidget));
    m_pVideoInteractionRightTopWidget->show();
}

// Ten pixels from the right edge and 45 from the top, in this window's coordinates: a widget 240
// wide in a window of 1280 goes to x = 1030.
QPoint ClassRoom::rightTopAnchor(const QWidget* w) const { return QPoint(width() - w->width() - 10, 45); }

void ClassRoom::showTip(const QString& text, int ms) { m_pMessageTip->showTextCenterIn(this, text, ms); }

// Returns at once; publishing begins startClassMs later, five seconds by default. The window is
// the timer's context, so nothing runs if it has been deleted by then.
void ClassRoom::startClass() {
    // Publishing is started, not waited for: its results come back as the media bridge's signals.
    QTimer::singleShot(m_timings.startClassMs, this, [this] {
        // A room already left gets nothing published into it.
        if (m_leaving) return;
        ZvMediaWrapper::instance()->startPublish();
        ApiWrapper::instance()->callReportClientLog(3);
    });
}

QPixmap ClassRoom::snapshot() const {
    // A hidden or minimized window has nothing worth showing; the null pixmap tells the caller to
    // skip it.
    if (!isVisible() || isMinimized()) return QPixmap();
    // grab() renders the window with its children into a pixmap. It is not a const method, hence
    // the cast.
    return const_cast<ClassRoom*>(this)->grab();
}

// Runs on the snapshot timer. A round without a picture is dropped, and the timer tries again at
// the next interval. The JPEG is made in memory and no file is written.
void ClassRoom::takeSnapshot() {
    const QPixmap picture = snapshot();
    if (picture.isNull()) return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "jpg");
    ApiWrapper::instance()->callRoomSnapImgUpload(jpeg);
}

// ---- placement and window events

void ClassRoom::setSonWidgetPos() {
    // The overlays are in no layout, so their places are worked out again here after a show, a
    // move or a resize. An overlay added to the window needs its line here.
    const int W = width();
    const int H = height();
    m_pRecorderBar->move((W - m_pRecorderBar->width()) / 2, 50);
    m_pToolBarFloatDlg->move(W - 180, (H - m_pToolBarFloatDlg->height() + 20) / 2);
    m_pTitleBar->move(0, 0);
    m_pTitleBar->setFixedWidth(W);
    m_pSysInfoWidget->move(10, H - 57);
    m_pChatWidget->move(10, H - m_pChatWidget->height() - 96);
    m_pMicSpeakerWidget->move(W - m_pMicSpeakerWidget->width() - 10, H - 40);
    // The main tool bar is centred: 600 wide in a window of 1280 it starts at x = 340 and ends at
    // 940. That right edge is where the open-page list and the current-page label begin.
    const int c = (W - m_pCtrToolbar->width()) / 2;
    m_pCtrToolbar->move(c, H - m_pCtrToolbar->height());
    // The media bar takes the tool palette's height for its y, so the two have the same upper edge
    // whatever their own heights.
    m_pMediaToolBar->move(W - m_pMediaToolBar->width() - 10, (H - m_pToolBarFloatDlg->height() + 20) / 2);
    const int right = c + m_pCtrToolbar->width();
    // The list and the label share this bottom position; slot_mouseHoverMeida() and
    // slot_PPtlisttimerout() show one and hide the other.
    m_pPptList->move(right, H - m_pPptList->height());
    m_pCurrentMediaWidget->move(right, H - m_pCurrentMediaWidget->height());
    // A small video window that was dragged elsewhere returns to the corner whenever this method
    // runs.
    facewidget->move(rightTopAnchor(facewidget));
    m_pVideoInteractionRightTopWidget->move(rightTopAnchor(m_pVideoInteractionRightTopWidget));
    // Done after the overlays have their places, since the document pages must keep their controls
    // clear of them.
    for (auto* document :
         ui->stackedWidgetPpt->findChildren<DocumentWidgetView*>(QString(), Qt::FindDirectChildrenOnly))
        keepPageControlsClear(document);
}

void ClassRoom::keepPageControlsClear(DocumentWidgetView* document) {
    // The corners' overlays lie over a document page's label and strip.
    document->keepControlsClearOf({m_pSysInfoWidget, m_pChatWidget, m_pMicSpeakerWidget});
}

void ClassRoom::showEvent(QShowEvent* event) {
    if (!testAttribute(Qt::WA_Mapped)) setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
    // The tool palette, the open-page list and the recorder bar are not shown here: they open on
    // request.
    m_pTitleBar->show();
    m_pSysInfoWidget->show();
    m_pMicSpeakerWidget->show();
    m_pCtrToolbar->show();
    m_pMediaToolBar->show();
    m_pChatWidget->show();
    m_pCurrentMediaWidget->show();
    setSonWidgetPos();
}

void ClassRoom::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    setSonWidgetPos();
}

void ClassRoom::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setSonWidgetPos();
}

void ClassRoom::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) chatToNormal();
}

// A plain QWidget subclass does not paint a style sheet's background by itself; drawing PE_Widget
// through the style does that.
void ClassRoom::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool ClassRoom::eventFilter(QObject* watched, QEvent* event) {
    // The open-page list closes a short grace after the pointer left it.
    if (watched == m_pPptList && event->type() == QEvent::Leave && m_pPptList->isVisible())
        m_pPptListTimer->start(m_timings.pptListGraceMs);
    if ((watched == facewidget || watched == m_pVideoInteractionRightTopWidget) && event->type() == QEvent::Move) {
        auto* floating = static_cast<QWidget*>(watched);
        // Compared in the window's own coordinates, where the floating window's geometry is.
        if (!rect().contains(floating->geometry())) {
            qDebug() << floating->x() << floating->y() << "移动不得超出范围!";
            if (floating->x() < 0) floating->move(0, floating->y());
            if (floating->y() < 0) floating->move(floating->x(), 0);
            if (floating->x() + floating->width() > width()) floating->move(width() - floating->width(), floating->y());
            if (floating->y() + floating->height() > height())
                floating->move(floating->x(), height() - floating->height());
        }
    }
    // Dragging is off in full screen, where the window has to stay put. Casting ahead of the
    // switch is harmless because `mouse` is read in the press and move cases only.
    if (watched == m_pTitleBar && !m_bFullScreen) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                if (mouse->button() != Qt::LeftButton) break;
                chatToNormal();
                // The drag keeps the cursor's distance from the window's corner. Pressed at (500,
                // 310) with the window at (400, 300) the offset is (100, 10), so a cursor at (520,
                // 330) puts the window at (420, 320).
                s_dragOffset = mouse->globalPos() - pos();
                // Returning true ends the event here, so the title bar does not see the presses,
                // moves and releases used for dragging.
                return true;
            case QEvent::MouseMove:
                if (!(mouse->buttons() & Qt::LeftButton)) break;
                move(mouse->globalPos() - s_dragOffset);
                return true;
            case QEvent::MouseButtonRelease:
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClassRoom::chatToNormal() {
    if (m_pChatWidget) m_pChatWidget->showNormalWidget();
}

// ---- title bar, full screen, lock

void ClassRoom::onTitleBarButtonClicked(int id) {
    chatToNormal();
    switch (id) {
        case TitleBar::Full:
            enterFullScreen();
            break;
        case TitleBar::ExitFull:
            leaveFullScreen();
            break;
        case TitleBar::Min:
            showMinimized();
            break;
        case TitleBar::Question: {
            // exec() runs its own event loop, in which this window and its child dialog may be
            // deleted. The QPointer is then null, and the check after the run finds out.
            QPointer<FaultDialog> dialog = new FaultDialog(this);
            m_pFaultDialog = dialog;
            MaskWidget::maskCreate(this);
            moveWidgetToCenter(dialog, this);
            dialog->raise();
            dialog->exec();
            MaskWidget::maskRemove();
            // Each report dialog goes after its run, so repeated reports do not pile up.
            if (dialog) dialog->deleteLater();
            break;
        }
        case TitleBar::Close:
            logoutClass();
            break;
        default:
            break;
    }
}

void ClassRoom::enterFullScreen() {
    m_bFullScreen = true;
    m_pTitleBar->setFullScreen(true);
    // Saved before showMaximized() changes the position. leaveFullScreen() moves the window back
    // to it.
    s_normalPos = pos();
    m_pTitleBar->button(TitleBar::Full)->hide();
    m_pTitleBar->button(TitleBar::ExitFull)->show();
    m_pTitleBar->setStyleSheet(titleBarSheet(true));
    showMaximized();
    // A locked window gets no hint about Escape; clientLock() shows its own tip right after this
    // call.
    if (!m_bLock) showTip(tr("Press ESC to exit full screen mode"), kEscapeTipMs);
}

void ClassRoom::leaveFullScreen() {
    m_pTitleBar->button(TitleBar::Full)->show();
    m_pTitleBar->button(TitleBar::ExitFull)->hide();
    m_pTitleBar->setStyleSheet(titleBarSheet(false));
    showNormal();
    m_bFullScreen = false;
    m_pTitleBar->setFullScreen(false);
    // (0, 0) is the starting value and stands for no saved position; the window then stays where
    // showNormal() puts it.
    if (s_normalPos != QPoint(0, 0)) move(s_normalPos);
}

// Applies m_bLock, which the callers set first, to the window. Locked or unlocked, the window ends
// up in full screen.
void ClassRoom::clientLock() {
    // A lock that came from the other side did not pass through the button, so its state is
    // brought into line here.
    m_pMediaToolBar->button(MediaToolBar::BTN_LOCK)->setChecked(m_bLock);
    hide();
    // Only the stay-on-top flag changes and the others, such as the frameless one, are kept.
    // setWindowFlags() hides a top-level window, so it has to be shown again, which the next two
    // calls do.
    setWindowFlags(m_bLock ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint);
    // Leaving first puts the window back at its normal position, which enterFullScreen() then
    // saves again. Entering straight from full screen would save the maximized position and lose
    // the old one.
    leaveFullScreen();
    enterFullScreen();
    if (isTeacher())
        showTip(m_bLock ? tr("Tip: the screen of student is locked!") : tr("Tip: the screen of student is unlocked!"),
                kLockTipMs);
    else
        showTip(m_bLock ? tr("Tip: the screen is locked!") : tr("Tip: the screen is unlocked!"), kLockTipMs);
    m_pTitleBar->setLock(m_bLock);
}

void ClassRoom::onRemoteLock(bool flag) {
    // Only a student obeys a remote lock. A repeat of the current state is dropped, which saves
    // the window from being hidden and shown again for nothing.
    if (!isStudent() || flag == m_bLock) return;
    m_bLock = flag;
    // A window that is not on screen just keeps the flag, because clientLock() would show it.
    if (isVisible()) clientLock();
}

void ClassRoom::slot_LockTimerout() {
    // Stopping the repeating timer makes it fire once per click. Until then the lock button stays
    // disabled, which keeps quick clicks from sending a run of lock changes.
    m_pLockTimer->stop();
    m_pMediaToolBar->button(MediaToolBar::BTN_LOCK)->setEnabled(true);
}

void ClassRoom::onApplicationStateChanged(Qt::ApplicationState state) {
    // Inactive means that no window of the application has the focus any more; without a lock that
    // is of no interest.
    if (state == Qt::ApplicationInactive && m_bLock) emit leftWhileLocked();
}

// ---- media tool bar

void ClassRoom::onMediaBarButtonClicked(int id) {
    chatToNormal();
    switch (id) {
        case MediaToolBar::BTN_TOOL:
            m_pToolBarFloatDlg->setVisible(m_pToolBarFloatDlg->isHidden());
            // The same formula as in setSonWidgetPos(); change both together, or the palette jumps
            // at the next resize.
            m_pToolBarFloatDlg->move(width() - 180, (height() - m_pToolBarFloatDlg->height() + 20) / 2);
            break;
        case MediaToolBar::BTN_LOCK: {
            QAbstractButton* lock = m_pMediaToolBar->button(MediaToolBar::BTN_LOCK);
            // The button has already taken its new state when the click arrives, so that state is
            // the lock wanted. It is applied here first and then sent to the student.
            m_bLock = lock->isChecked();
            clientLock();
            OpLockClient::lock(m_bLock);
            lock->setEnabled(false);
            m_pLockTimer->start(m_timings.lockButtonMs);
            break;
        }
        case MediaToolBar::BTN_FLOWER:
            onDealSendFlower();
            break;
        case MediaToolBar::BTN_RECORD:
            m_pRecorderBar->setVisible(m_pRecorderBar->isHidden());
            m_pRecorderBar->move((width() - m_pRecorderBar->width()) / 2, 50);
            break;
        case MediaToolBar::BTN_TRANSFER:
            onDealSendFile();
            break;
        case MediaToolBar::BTN_SCREENSHOT:
            // The same button does two things: a teacher saves a picture of the window, anyone
            // else opens the quick notes. The notes window is made once and kept, and
            // logoutClass() has it save before leaving.
            if (isTeacher()) {
                onDealScreenShot();
                break;
            }
            if (!m_pNotePupup) m_pNotePupup = new NotePupup(this);
            m_pNotePupup->show();
            break;
        case MediaToolBar::BTN_PPT:
            onDealShowPPtDlg();
            break;
        case MediaToolBar::BTN_VIDEO:
            onDealShowVideoDlg();
            break;
        case MediaToolBar::BTN_SHARE:
            onDealShareScreen();
            break;
        default:
            break;
    }
}

void ClassRoom::onDealShareScreen() {
    // Local video and screen sharing use the same player, so a share has to wait until the video
    // has ended.
    if (m_pObsVideoPlayer && m_pObsVideoPlayer->isPlayingVideo()) {
        showTip(QString::fromUtf8("播放视频中，此功能不可用!"), kVideoBusyTipMs);
        return;
    }
    if (m_pScreenCapture) return;  // a share is prepared or runs
    // The player has to exist before the connections below, which name it as sender and receiver.
    initVideoPlayer();
    ZvMediaWrapper::instance()->startVideoPublish();
    m_pScreenCapture = new ScreenCapture(this);
    connect(m_pScreenCapture, &ScreenCapture::captureReady, this, [this](QRect rect) {
        qDebug() << "stating share ..." << rect;
        // The area is chosen some time after the preparation began, and the player may have been
        // removed by then, so it is tested again.
        if (m_pObsVideoPlayer) m_pObsVideoPlayer->playScreen(rect, 10);
    });
    connect(m_pScreenCapture, &ScreenCapture::rectChanged, m_pObsVideoPlayer, &ObsVideoPlayer::setScreenRect);
    connect(m_pScreenCapture, &ScreenCapture::previewRequest, m_pObsVideoPlayer, &ObsVideoPlayer::onPreviewChanged);
    connect(m_pObsVideoPlayer, &ObsVideoPlayer::desktopFrame, m_pScreenCapture, &ScreenCapture::onVideoFrame);
    connect(m_pScreenCapture, &ScreenCapture::quitCapture, this, &ClassRoom::onShareEnded);
    m_pToolBarFloatDlg->hide();
    // Called last, when the connections are in place, so that no signal from the preparation is
    // missed.
    m_pScreenCapture->prepareCapture();
}

void ClassRoom::initVideoPlayer() {
    // Made on first use. stopScreenShare() deletes it again, so a later share gets a new one.
    if (!m_pObsVideoPlayer) m_pObsVideoPlayer = new ObsVideoPlayer(this);
}

void ClassRoom::onShareEnded() {
    stopScreenShare();
    // This slot runs on a signal of the capture object itself, so deleting it directly would pull
    // it away under its own call. Clearing the pointer lets the next share start.
    if (m_pScreenCapture) m_pScreenCapture->deleteLater();
    m_pScreenCapture = nullptr;
    // Brings the window back if it was minimized, leaving its other state bits, such as maximized,
    // alone.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

void ClassRoom::stopScreenShare() {
    if (!m_pObsVideoPlayer) return;
    m_pObsVideoPlayer->stopScreen();
    // The player may still be running a video. It and the published stream are then kept, and only
    // the screen part ends.
    if (m_pObsVideoPlayer->isPlayingVideo()) return;
    delete m_pObsVideoPlayer;
    m_pObsVideoPlayer = nullptr;
    // The counterpart of startVideoPublish() in onDealShareScreen(), reached once the player has
    // nothing left to send.
    ZvMediaWrapper::instance()->stopVideoPublish();
}

// Returned by reference, so the time source can be exchanged, for instance for a fixed time.
std::function<QDateTime()>& ClassRoom::clock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

void ClassRoom::onDealScreenShot() {
    const QString folder = PathSettings().screenshotDir();
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // A second screenshot in the same second is numbered instead of overwriting the first.
    const QString stem = folder + "/" + clock()().toString("yyyyMMddhhmmss");
    QString path = stem + ".jpg";
    // If 20300102030405.jpg is there already, the next names tried are 20300102030405(1).jpg and
    // then (2), until one is free.
    for (int n = 1; QFileInfo::exists(path); ++n) path = QString("%1(%2).jpg").arg(stem).arg(n);
    grabWidgetToFile(this, path);
    showTip(tr("Screenshot Saved"), kScreenshotTipMs);
}

void ClassRoom::onDealShowVideoDlg() {
    MaskWidget::maskCreate(this);
    m_pVideoFileDialog->select();
    moveWidgetToCenter(m_pVideoFileDialog, this);
    m_pVideoFileDialog->raise();
    // The picker is a modal dialog by its description; its own loop is the one wait allowed here.
    m_pVideoFileDialog->exec();
    MaskWidget::maskRemove();
}

void ClassRoom::onDealShowPPtDlg() {
    int documents = 0;
    for (const MediaInfo& entry : m_mediaList) {
        const QString id = entry.getId();
        // The whiteboard, the played video and the received screen are not documents and do not
        // count towards the limit.
        if (id != kPlayPage && id != kReceivePage && id != kWhiteBoard) ++documents;
    }
    if (documents >= kMaxDocuments) {
        showTip(QString::fromUtf8("最多只能打开3个课件"), kFileTipMs);
        return;
    }
    // Modal without a nested event loop: the mask goes when the dialog finishes.
    MaskWidget::maskCreate(this);
    moveWidgetToCenter(m_pCourseFileDialog, this);
    m_pCourseFileDialog->startCoverStateTimer();
    m_pCourseFileDialog->setShown(true);
    m_pCourseFileDialog->setWindowModality(Qt::ApplicationModal);
    m_pCourseFileDialog->show();
    m_pCourseFileDialog->raise();
}

// Like clock(), this hands out a reference, so the file dialog can be replaced by another source
// of a path. An empty path means that nothing was chosen.
ClassRoom::FileChooser& ClassRoom::fileChooser() {
    static FileChooser chooser = [] {
        return FilePicker::openFileName(nullptr, tr("Select a File"), sendStartFolder(), QString());
    };
    return chooser;
}

// Tries the folder used last, then the documents folder, then the home folder. The first two are
// tested on disk, as a remembered folder may have been removed or be on a drive that is not
// mounted.
QString ClassRoom::sendStartFolder() {
    const QString last = MOption::instance()->option(kLastSendFolderKey, kLastSendFolderGroup).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ClassRoom::onDealSendFile() {
    const QString path = fileChooser()();
    if (path.isEmpty()) return;
    // Remembered before the size is checked, so the next dialog opens in this folder even when the
    // file turns out too large.
    MOption::instance()->setOption(QFileInfo(path).absolutePath(), kLastSendFolderKey, kLastSendFolderGroup);
    // A file of exactly the limit is still accepted.
    if (QFileInfo(path).size() > kMaxSendBytes) {
        JtcMessageBox::showMessage(tr("提示"), tr("请选择小于30M的文件"), JtcMessageBox::FirstButton,
                                   JtcMessageBox::tr("OK"), JtcMessageBox::tr("Cancel"));
        return;
    }
    // On the heap: the window (its parent) may go while the dialog runs.
    QPointer<JtcUploaderDialog> dialog = new JtcUploaderDialog(this);
    dialog->uploadFile(path);
    MaskWidget::maskCreate(this);
    moveWidgetToCenter(dialog, this);
    dialog->exec();
    MaskWidget::maskRemove();
    // If the window went during exec(), it took its child dialog along and the QPointer is null,
    // so this deletes nothing.
    delete dialog;
}

void ClassRoom::onViewFile(QString file) {
    // Opening a file would put another program in front of the locked window.
    if (m_bLock) {
        showTip(tr("Can't open directory in locked mode."), kFileTipMs);
        return;
    }
    DesktopOpener::openFile(file);
}

// ---- pages

void ClassRoom::showDocumentArea(QWidget* page) {
    // The page first: the area's earlier page would be shown for a moment otherwise, and a whiteboard
    // shown for the first time loads and sends its page record, which takes the students to it.
    ui->stackedWidgetPpt->setCurrentWidget(page);
    ui->stackedWidget->setCurrentWidget(ui->page);
    // Page changes also come from the list, from new documents and from the other side, so the
    // tool bar button is set here rather than by a click.
    m_pCtrToolbar->button(CtrToolbar::BTN_MEDIA)->setChecked(true);
}

// One of the two small video windows is shown at a time: facewidget beside a writing page or the
// document area, the other one beside the face page. Both are moved, so the hidden one is in place
// when its turn comes.
void ClassRoom::faceToCorner() {
    m_pVideoInteractionRightTopWidget->hide();
    facewidget->move(rightTopAnchor(facewidget));
    m_pVideoInteractionRightTopWidget->move(rightTopAnchor(m_pVideoInteractionRightTopWidget));
    facewidget->show();
}

void ClassRoom::faceToFront() {
    facewidget->move(rightTopAnchor(facewidget));
    m_pVideoInteractionRightTopWidget->move(rightTopAnchor(m_pVideoInteractionRightTopWidget));
    m_pVideoInteractionRightTopWidget->show();
    facewidget->hide();
}

// Gives -1 for an id that is not open. Where two entries had the same id, the newer one, nearer
// the front, would be found.
int ClassRoom::indexOfId(const QString& id) const {
    for (int i = 0; i < m_mediaList.size(); ++i)
        if (m_mediaList.at(i).getId() == id) return i;
    return -1;
}

// New entries go in front, and the open-page list is given the changed list at once. Code that
// edits an entry in place, for instance its title, has to call setData() itself.
void ClassRoom::addEntry(const QString& id, const QString& title, QWidget* widget) {
    MediaInfo info;
    info.setId(id);
    info.setTitle(title);
    info.setWidget(widget);
    m_mediaList.prepend(info);
    m_pPptList->setData(m_mediaList);
}

void ClassRoom::onCurrentPageChanged(int id) {
    chatToNormal();
    QWidget* page = nullptr;
    // The button names do not match the pages: BTN_PPT shows the teacher's writing, BTN_WRITE the
    // student's, and BTN_CHAT the face page. An id outside these four leaves the view as it is.
    switch (id) {
        case CtrToolbar::BTN_PPT:
            page = ui->pageTeaWrite;
            break;
        case CtrToolbar::BTN_WRITE:
            page = ui->pageStuWrite;
            break;
        case CtrToolbar::BTN_CHAT:
            page = ui->pageTeaFace;
            break;
        case CtrToolbar::BTN_MEDIA:
            page = ui->page;
            break;
        default:
            return;
    }
    ui->stackedWidget->setCurrentWidget(page);
    if (id == CtrToolbar::BTN_CHAT)
        faceToFront();
    else
        faceToCorner();
    RoomPageBase* roomPage = shownPage();
    qDebug() << "view switch to" << id << (roomPage ? roomPage->pageId() : QString());
    // A student's choice stays on this machine; a teacher's is sent, so the students follow it.
    if (!isTeacher()) return;
    // A shown widget that is not a room page has no id of its own, and the whiteboard is named in
    // its place.
    OpChangeCurrentWidget::changeTo(roomPage ? roomPage->pageId() : kWhiteBoard);
}

void ClassRoom::tellNewcomerTheView() {
    // The view switch is not kept by the room: a student who enters late, or leaves and comes back,
    // would stay on whatever the room's page records showed last (a document) instead.
    if (!isTeacher()) return;
    // While the screen (or a local video) is shared, the students look at it whatever this window
    // shows: the capture page has sent its record again, and the view names its page.
    if (m_pObsVideoPlayer && (m_pObsVideoPlayer->isPlayingScreen() || m_pObsVideoPlayer->isPlayingVideo())) {
        OpChangeCurrentWidget::changeTo(kReceivePage);
        return;
    }
    RoomPageBase* roomPage = shownPage();
    OpChangeCurrentWidget::changeTo(roomPage ? roomPage->pageId() : kWhiteBoard);
}

// The receiving side of a view switch. An id is the whiteboard, one of the three camera pages or
// an entry of m_mediaList; this method sends no switch of its own.
void ClassRoom::onSignalOpChangeScene(QString sceneId) {
    if (sceneId == kWhiteBoard) {
        showDocumentArea(ui->pageBoard);
        m_pCurrentMediaWidget->setName(tr("White Board"), ui->pageBoard, kWhiteBoard);
        faceToCorner();
        return;
    }
    QWidget* page = RoomPageBase::pageWidget(sceneId);
    if (page) {
        if (page == ui->pageStuWrite || page == ui->pageTeaWrite) {
            ui->stackedWidget->setCurrentWidget(page);
            m_pCtrToolbar->button(page == ui->pageStuWrite ? CtrToolbar::BTN_WRITE : CtrToolbar::BTN_PPT)
                ->setChecked(true);
            faceToCorner();
        } else if (page == ui->pageTeaFace) {
            ui->stackedWidget->setCurrentWidget(page);
            m_pCtrToolbar->button(CtrToolbar::BTN_CHAT)->setChecked(true);
            faceToFront();
        }
    }
    const int index = indexOfId(sceneId);
    // The camera pages are not in m_mediaList, so their handling ends here, and so does that of an
    // id which is not open on this side.
    if (index < 0) return;
    const MediaInfo& entry = m_mediaList.at(index);
    // For the video page the player that received the shared video goes before the widget kept in
    // the entry; other pages are shown from their entry.
    QWidget* shown =
        page && sceneId == kPlayPage && m_pRecvPlayVideoWidget ? m_pRecvPlayVideoWidget : entry.getWidget();
    showDocumentArea(shown);
    m_pCurrentMediaWidget->setName(entry.getTitle(), entry.getWidget(), entry.getId());
    faceToCorner();
}

void ClassRoom::slot_mouseHoverMeida() {
    // The list takes the label's place for pptListMs, five seconds by default. A renewed hover
    // starts the time over.
    m_pPptListTimer->start(m_timings.pptListMs);
    m_pCurrentMediaWidget->hide();
    slot_setPos();
    m_pPptList->show();
    m_pPptList->raise();
}

void ClassRoom::slot_PPtlisttimerout() {
    // While the pointer is over the list or its button (or on its way between the two) it stays.
    if (m_pPptList->underMouse() || m_pCtrToolbar->button(CtrToolbar::BTN_MEDIA)->underMouse()) {
        // Asks again after the short grace instead of the full time, so the list closes soon after
        // the pointer has gone.
        m_pPptListTimer->start(m_timings.pptListGraceMs);
        return;
    }
    m_pPptListTimer->stop();
    m_pPptList->hide();
    m_pCurrentMediaWidget->show();
}

void ClassRoom::slot_setPos() {
    // Keeps the list's lower edge on the window's bottom when its height changes: 150 high in a
    // window of 720, it starts at y = 570.
    m_pPptList->move((width() - m_pCtrToolbar->width()) / 2 + m_pCtrToolbar->width(), height() - m_pPptList->height());
}

// Shows the page here first and then, for a teacher, takes the students to it. onDocAdded() uses
// it too, for a document that is already open.
void ClassRoom::slot_showPPt(QWidget* widget, QString id, QString strTitle) {
    showDocumentArea(widget);
    if (isTeacher()) OpChangeCurrentWidget::changeTo(id);
    faceToCorner();
    m_pPptList->hide();
    m_pCurrentMediaWidget->show();
    m_pCurrentMediaWidget->setName(strTitle, widget, id);
}

void ClassRoom::slot_clickName(QString Id, QWidget* widget) {
    showDocumentArea(widget);
    if (isTeacher()) OpChangeCurrentWidget::changeTo(Id);
    faceToCorner();
}

// Closing goes through the open-page list, whose sig_RemoveData leads to slot_RemoveData(), the
// one place where a page is taken apart.
void ClassRoom::slot_clickClose(QString, QWidget* widget) { m_pPptList->deleteListItem(widget); }

void ClassRoom::slot_RemoveData(QWidget* widget) {
    for (int i = 0; i < m_mediaList.size(); ++i) {
        if (m_mediaList.at(i).getWidget() != widget) continue;
        const QString id = m_mediaList.at(i).getId();
        // removeWidget() takes the page out of the stack without deleting it, so it is deleted
        // separately below. That happens later, in case the page is still handling an event.
        ui->stackedWidgetPpt->removeWidget(widget);
        // The played and the received video are tracked by separate pointers. Playback is stopped
        // first, and the matching pointer is cleared so that nothing reaches the player once it is
        // gone.
        if (widget == m_pPlayVideoWidget || widget == m_pRecvPlayVideoWidget) {
            static_cast<PlayVideoWidget*>(widget)->stop();
            if (widget == m_pPlayVideoWidget) m_pPlayVideoWidget = nullptr;
            if (widget == m_pRecvPlayVideoWidget) m_pRecvPlayVideoWidget = nullptr;
        }
        widget->deleteLater();
        // `id` is a copy taken from the entry, so it stays valid when the entry is removed in the
        // next line.
        if (isTeacher()) OpRemoveWidgetPage::removePage(id);
        m_mediaList.removeAt(i);
        // The index no longer fits the shortened list, so the loop ends here.
        break;
    }
    // The stack has moved on to another page by itself; the label is given that page's name.
    QWidget* current = ui->stackedWidgetPpt->currentWidget();
    for (const MediaInfo& entry : m_mediaList) {
        if (entry.getWidget() != current) continue;
        m_pCurrentMediaWidget->setName(entry.getTitle(), entry.getWidget(), entry.getId());
        break;
    }
    // One entry left means the whiteboard, which the constructor added.
    if (m_mediaList.size() == 1) {
        ui->stackedWidgetPpt->setCurrentWidget(ui->pageBoard);
        m_pCurrentMediaWidget->setName(tr("White Board"), ui->pageBoard, kWhiteBoard);
    }
}

void ClassRoom::onPageRemoveRequest(const QString& pageId) {
    const int index = indexOfId(pageId);
    // The same path as a click on the close button. An id that is not open is ignored.
    if (index >= 0) m_pPptList->deleteListItem(m_mediaList.at(index).getWidget());
}

void ClassRoom::onDocAdded(QString id) {
    const int index = indexOfId(id);
    // A document that is added again brings its open page forward instead of getting a second
    // view.
    if (index >= 0) {
        const MediaInfo entry = m_mediaList.at(index);
        slot_showPPt(entry.getWidget(), entry.getId(), entry.getTitle());
        return;
    }
    auto* view = new DocumentWidgetView(id, this);
    ui->stackedWidgetPpt->addWidget(view);
    keepPageControlsClear(view);
    // The document before the area: shown the other way round, the whiteboard (the area's page until
    // now) was shown first and loaded its page beside the document's.
    showDocumentArea(view);
    faceToCorner();
    // A document without a title (a page record of the other teacher's) is named by its id.
    const QString modelTitle = DocumentViewModel::instance()->title(id);
    const QString title = modelTitle.isEmpty() ? id : modelTitle;
    addEntry(id, title, view);
    m_pCurrentMediaWidget->setName(title, view, id);
}

// Starts a video chosen on this side. One player page serves one video after another; for a later
// one the list entry just gets a new title.
void ClassRoom::onVideoAdded(QString url, QString name) {
    if (m_pPlayVideoWidget) {
        // The index is not tested: m_pPlayVideoWidget is set together with its entry, and
        // slot_RemoveData() clears it when the entry goes.
        m_mediaList[indexOfId(kPlayPage)].setTitle(name);
        m_pPptList->setData(m_mediaList);
    } else {
        m_pPlayVideoWidget = new PlayVideoWidget(this);
        ui->stackedWidgetPpt->addWidget(m_pPlayVideoWidget);
        addEntry(kPlayPage, name, m_pPlayVideoWidget);
    }
    m_pCurrentMediaWidget->setName(name, m_pPlayVideoWidget, kPlayPage);
    m_pPlayVideoWidget->play(url);
    showDocumentArea(m_pPlayVideoWidget);
    faceToCorner();
    // VideoUrl and VideoName are the keys that onPlayRequest() reads on the other side, so a
    // renamed key has to change in both places.
    const QVariantMap map{{"type", "1"}, {"VideoUrl", url}, {"VideoName", name}};
    opsAddPlay::addPage(map);
    m_pPlayVideoWidget->getVideoInfo(map);
}

void ClassRoom::onPlayRequest(const QVariantMap& map) {
    const QString name = map.value("VideoName").toString();
    const QString url = map.value("VideoUrl").toString();
    m_pRecvPlayVideoWidget = qobject_cast<PlayVideoWidget*>(RoomPageBase::pageWidget(kPlayPage));
    // The list is asked as well as the page lookup. A page dropped by slot_RemoveData() lives on
    // until its deferred deletion, so finding it does not prove that it is still open.
    if (m_pRecvPlayVideoWidget && indexOfId(kPlayPage) >= 0) {
        m_mediaList[indexOfId(kPlayPage)].setTitle(name);
        m_pRecvPlayVideoWidget->play(url);
    } else {
        m_pRecvPlayVideoWidget = new PlayVideoWidget(this);
        ui->stackedWidgetPpt->addWidget(m_pRecvPlayVideoWidget);
        m_pRecvPlayVideoWidget->play(url);
        MediaInfo info;
        info.setId(kPlayPage);
        info.setTitle(name);
        info.setWidget(m_pRecvPlayVideoWidget);
        // Added by hand rather than through addEntry(), because setData() follows below for both
        // branches.
        m_mediaList.prepend(info);
    }
    showDocumentArea(m_pRecvPlayVideoWidget);
    m_pPptList->setData(m_mediaList);
    m_pCurrentMediaWidget->setName(name, m_pRecvPlayVideoWidget, kPlayPage);
}

void ClassRoom::onPauseRequest(const QVariantMap& map) {
    if (!m_pRecvPlayVideoWidget) return;
    // 0 calls pause(true) and 1 calls pause(false); other numbers change nothing. A missing key
    // reads as 0.
    const int isSuspend = map.value("isSuspend").toInt();
    if (isSuspend == 0) m_pRecvPlayVideoWidget->pause(true);
    if (isSuspend == 1) m_pRecvPlayVideoWidget->pause(false);
}

void ClassRoom::onSeekRequest(const QVariantMap& map) {
    if (m_pRecvPlayVideoWidget) m_pRecvPlayVideoWidget->seekreceive(map.value("durationF").toInt());
}

void ClassRoom::onPageAddRequest(const QVariantMap& map) {
    // Page records of other types are not handled here.
    if (map.value("pageType").toString() != "video") return;
    const QString title = map.value("videoTitle").toString();
    QWidget* page = qobject_cast<VideoReceiveWidget*>(RoomPageBase::pageWidget(kReceivePage));
    if (!page) {
        page = new VideoReceiveWidget(this);
        ui->stackedWidgetPpt->addWidget(page);
    }
    showDocumentArea(page);
    // The page and its entry are looked up separately, so an entry is added when the page existed
    // but was not listed. A new record for a listed page changes its title.
    const int index = indexOfId(kReceivePage);
    if (index >= 0) {
        m_mediaList[index].setTitle(title);
        m_pPptList->setData(m_mediaList);
    } else {
        addEntry(kReceivePage, title, page);
    }
    m_pCurrentMediaWidget->setName(title, page, kReceivePage);
}

// Looks through the document area to the page on top of it. The result is null when that widget is
// not a room page, so callers have to test it.
RoomPageBase* ClassRoom::shownPage() const {
    QWidget* target = ui->stackedWidget->currentWidget();
    if (target == ui->page) target = ui->stackedWidgetPpt->currentWidget();
    return dynamic_cast<RoomPageBase*>(target);
}

void ClassRoom::processViewCmd(int, QVariantMap data) {
    chatToNormal();
    // A record goes to the page on screen at once; the one kept in m_tool is sent to the next page
    // by applyToolToShownPage().
    if (RoomPageBase* page = shownPage()) page->processDraw(data);
    // A clear acts once; every other record is the tool from now on.
    const QString type = data.value(toolchoice::kType).toString();
    if (!type.isEmpty() && type != toolchoice::kClear) m_tool = data;
}

void ClassRoom::applyToolToShownPage() {
    if (m_tool.isEmpty()) return;
    if (RoomPageBase* page = shownPage()) page->processDraw(m_tool);
}

void ClassRoom::onFileReceived(const QString& name, const QString& url, int size) {
    // On the heap: the window (its parent) may go while the dialog runs.
    QPointer<ClassRoom> self(this);
    QPointer<JtcDownloaderDialog> dialog = new JtcDownloaderDialog(this);
    MaskWidget::maskCreate(this);
    moveWidgetToCenter(dialog, this);
    dialog->downloadFile(name, url, size);
    const int result = dialog->exec();
    delete dialog;
    // The window may have been deleted during exec(). No member may be touched then; the mask is
    // removed through a static call, which needs no window.
    if (!self) {
        MaskWidget::maskRemove();
        return;
    }
    if (result == QDialog::Accepted) {
        // The lock is read after the dialog has closed, as it may have been set while the download
        // ran.
        if (m_bLock)
            showTip(tr("Can't open directory in locked mode."), kFileTipMs);
        else
            DesktopOpener::openFolder(PathSettings().downloadDir());
    }
    MaskWidget::maskRemove();
}

void ClassRoom::onDealSendFlower() {
    // Made for the first flower and used again for later ones. It has no parent, so the destructor
    // deletes it.
    if (!m_pFlowerPlayer) m_pFlowerPlayer = new FlowerPlayer;
    const QRect stack = ui->stackedWidget->rect();
    // The player is a window of its own, so the centre of the main stack is converted to screen
    // coordinates.
    m_pFlowerPlayer->play(ui->stackedWidget->mapToGlobal(stack.center()));
    // This slot serves both the button and a flower that arrives from the room. A student's side
    // plays it without sending anything.
    if (isTeacher()) OpFlower::playFlower();
}

void ClassRoom::onUserInOut() {
    const bool online = ZvSignalWrapper::instance()->isOtherUserOnline();
    m_pMediaToolBar->setToolBtnEnable(MediaToolBar::BTN_SHARE, online, "");
    if (online && m_pObsWrapper) m_pObsWrapper->start();
    // exchange() stores the new state and gives back the old one, so a tip appears on a change and
    // not on a repeated signal. A first arrival shows none because m_otherHasLeft is not set;
    // after a departure the same step reports the return.
    const bool wasOnline = std::exchange(m_otherOnline, online);
    if (wasOnline && !online) onOtherMemberLeft();
    if (!wasOnline && online && m_otherHasLeft) onOtherMemberBack();
}

void ClassRoom::onOtherMemberLeft() {
    m_otherHasLeft = true;
    // Its streams have ended with it: no picture of someone who is gone stays on screen.
    if (isTeacher()) {
        ui->pageTeaFace->showCover();
        ui->pageStuWrite->showCover();
        showTip(tr("The student has left the classroom"), kPeerLeftTipMs);
    } else {
        ui->pageTeaFace->showCover();
        ui->pageTeaWrite->showCover();
        showTip(tr("The teacher has left the classroom"), kPeerLeftTipMs);
    }
}

void ClassRoom::onOtherMemberBack() {
    showTip(isTeacher() ? tr("The student is back in the classroom") : tr("The teacher is back in the classroom"),
            kPeerBackTipMs);
}

// ---- leaving

void ClassRoom::logoutClass() {
    if (m_leaving) return;
    // Unsaved quick notes get their question (and their save) before the room is left.
    if (m_pNotePupup && !m_notesSettled) {
        // Set before the notes are asked, so that the second call, made through readyToLeave, goes
        // past this block and leaves the room.
        m_notesSettled = true;
        connect(m_pNotePupup, &NotePupup::readyToLeave, this, &ClassRoom::logoutClass);
        m_pNotePupup->saveBeforeLeaving();
        return;
    }
    // From here on further calls return at once, and a publishing start still waiting in
    // startClass() does nothing.
    m_leaving = true;
    m_pTitleBar->button(TitleBar::Close)->setEnabled(false);
    // The share ends while the room is still joined.
    stopScreenShare();
    ZvSignalWrapper::instance()->leaveRoom();
    // A static flag outlives this window, so it is reset for the next room.
    SignalOpBase::IsReceiveLock = false;
    // No local loop: the log-out follows the class-log result, or the time limit when none comes.
    connect(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult, this, &ClassRoom::finishLeaving,
            Qt::QueuedConnection);
    // The log result and this limit race each other; m_loggedOut lets the first one through and
    // drops the second.
    QTimer::singleShot(m_timings.leaveLimitMs, this, &ClassRoom::finishLeaving);
    // Sent after the connection is made, so a quick result is not missed.
    ApiWrapper::instance()->callReportClientLog(4);
}

void ClassRoom::finishLeaving() {
    // Reached from two sides, the log result and the time limit, yet the log-out must happen once.
    if (m_loggedOut) return;
    m_loggedOut = true;
    disconnect(ApiWrapper::instance(), &ApiWrapper::reportClientLogResult, this, &ClassRoom::finishLeaving);
    if (m_pRecorderBar) m_pRecorderBar->stopRecord();
    // The automatic recording goes to the uploader right after the log-out: its recorder is told to
    // finish the file now (and kept until it has), not when the window is deleted after the hand-off.
    if (m_pRecordTimer) m_pRecordTimer->stop();
    delete m_pObsWrapper;
    // Cleared so that the destructor and a late timer or user signal find no recorder.
    m_pObsWrapper = nullptr;
    // Emitted last: the receiver may close or delete the window, so no member is used after it.
    emit logout();
}
