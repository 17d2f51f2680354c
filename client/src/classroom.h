#pragma once

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "room/ppt/mediainfo.h"

class COvChatMainWidget;
class COvToolBarFloatDlg;
class CtrToolbar;
class CurrentMediaWidget;
class DocumentWidgetView;
class FaultDialog;
class FlowerPlayer;
class MediaToolBar;
class MessageTip;
class MicSpeakerWidget;
class NotePupup;
class ObsVideoPlayer;
class PlayVideoWidget;
class CourseFileDialog;
class VideoFileDialog;
class PptList;
class QTimer;
class RoomPageBase;
class RecorderBar;
class ScreenCapture;
class StuFaceWidget;
class SysInfoWidget;
class TitleBar;
class Ui_ClassRoom;
class VideoInteractionRightTopWidget;
class VideoWidgetView;
class ZvObsWrapper;

// The live classroom: one frameless window per lesson with the three camera pages and the document
// area, every bar and floating window of the lesson, and what belongs to the window as a whole: the
// start of the class, full screen, the screen lock, tips, the periodic snapshot and leaving. Pages
// and room operations, and the media routing by role, are handled here too.
class ClassRoom : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        int snapshotMs = 300000;   // classroom snapshot upload
        int startClassMs = 5000;   // from startClass() to publishing
        int lockButtonMs = 1000;   // the lock button stays disabled
        int pptListMs = 5000;      // the open-page list stays shown
        int pptListGraceMs = 400;  // the open-page list stays after the pointer left it
        int recordMs = 600000;     // a student's recording period
        int leaveLimitMs = 5000;   // leaving waits this long at most for the class-log result
        int trimAfterMs = 10000;   // after the window went, by then its streams have ended
    };
    static constexpr int kLockTipMs = 3000;
    static constexpr int kEscapeTipMs = 1000;
    static constexpr int kPublishTipMs = 5000;
    static constexpr int kFileTipMs = 3000;
    static constexpr int kVideoBusyTipMs = 2000;
    // How long the notice that the other member left or came back stays.
    static constexpr int kPeerLeftTipMs = 10000;
    static constexpr int kPeerBackTipMs = 3000;

    explicit ClassRoom(QWidget* parent = nullptr);
    ClassRoom(QWidget* parent, const Timings& timings);
    ~ClassRoom() override;

    void showRightTopWidget();
    void showTip(const QString& text, int ms);
    // The lesson's name, for the title bar and the recordings; whoever opens the classroom hands it in.
    void setCourseName(const QString& course);
    // Called by the pre-class check once it joined the room: publishing starts a period later.
    void startClass();
    // The window as it renders itself; null while hidden or minimised, so nothing else is uploaded.
    QPixmap snapshot() const;

    // The file the user picks for sending (media bar id 5); empty when cancelled. Tests answer it.
    using FileChooser = std::function<QString()>;
    static FileChooser& fileChooser();
    // Where the chooser opens: the folder of the last file chosen for sending while it exists, else
    // the user's documents (or home) folder.
    static QString sendStartFolder();
    static constexpr const char* kLastSendFolderGroup = "system";
    static constexpr const char* kLastSendFolderKey = "lastSendFolder";
    // Files above this size are not sent.
    static constexpr qint64 kMaxSendBytes = 31457280;
    // Documents open at most in the document area.
    static constexpr int kMaxDocuments = 3;
    static constexpr int kScreenshotTipMs = 1000;
    // "Now" for screenshot names; tests set it.
    static std::function<QDateTime()>& clock();

    const QList<MediaInfo>& mediaList() const { return m_mediaList; }
    bool isFullScreenState() const { return m_bFullScreen; }

    bool m_bLock = true;

public slots:
    void clientLock();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onTitleBarButtonClicked(int id);
    void onMediaBarButtonClicked(int id);
    void onCurrentPageChanged(int id);
    void slot_mouseHoverMeida();
    void logoutClass();
    void onVideoAdded(QString url, QString name);
    void onDocAdded(QString id);
    void onDealSendFlower();
    void onSignalOpChangeScene(QString sceneId);
    void onUserInOut();
    void processViewCmd(int id, QVariantMap data);
    void slot_PPtlisttimerout();
    void slot_LockTimerout();
    void slot_setPos();
    void slot_RemoveData(QWidget* widget);
    void slot_showPPt(QWidget* widget, QString id, QString strTitle);
    void slot_clickName(QString Id, QWidget* widget);
    void slot_clickClose(QString strName, QWidget* widget);
    void onViewFile(QString file);

signals:
    void logout();
    // The application went to the background while the screen is locked.
    void leftWhileLocked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectMedia();
    void setUpRecording();
    void setSonWidgetPos();
    void keepPageControlsClear(DocumentWidgetView* document);
    QPoint rightTopAnchor(const QWidget* w) const;
    void showDocumentArea(QWidget* page);
    void faceToCorner();
    void faceToFront();
    int indexOfId(const QString& id) const;
    void addEntry(const QString& id, const QString& title, QWidget* widget);
    void onPageRemoveRequest(const QString& pageId);
    void onPageAddRequest(const QVariantMap& map);
    void onPlayRequest(const QVariantMap& map);
    void onPauseRequest(const QVariantMap& map);
    void onSeekRequest(const QVariantMap& map);
    void onRemoteLock(bool flag);
    void onFileReceived(const QString& name, const QString& url, int size);
    void onPublishResult(bool success, const QString& error, const QString& prefix);
    // The other member left or came back: say so, and cover the pages that showed its cameras.
    void onOtherMemberLeft();
    void onOtherMemberBack();
    // Teacher: a member who enters (or comes back) is told the page on view now, the share's while
    // one runs.
    void tellNewcomerTheView();
    void takeSnapshot();
    void finishLeaving();
    void leaveFullScreen();
    void enterFullScreen();
    void chatToNormal();
    // The page the drawing tools act on: the camera page on screen, or the document area's page.
    RoomPageBase* shownPage() const;
    void applyToolToShownPage();
    void onDealSendFile();
    void onDealScreenShot();
    void onDealShowPPtDlg();
    // Screen sharing: the capture page publishes the region the share controller hands it.
    void onDealShareScreen();
    void initVideoPlayer();
    void onShareEnded();
    // Stops the page's screen share; a page that plays no video goes, with the extra stream.
    void stopScreenShare();
    // The cloud-video picker over the classroom, modal, with a fresh list.
    void onDealShowVideoDlg();

    const Timings m_timings;
    Ui_ClassRoom* ui;
    MessageTip* m_pMessageTip = nullptr;
    TitleBar* m_pTitleBar = nullptr;
    COvToolBarFloatDlg* m_pToolBarFloatDlg = nullptr;
    SysInfoWidget* m_pSysInfoWidget = nullptr;
    MicSpeakerWidget* m_pMicSpeakerWidget = nullptr;
    QPointer<FaultDialog> m_pFaultDialog;
    // The student's quick-note popup, made on the first press of its button.
    QPointer<NotePupup> m_pNotePupup;
    CtrToolbar* m_pCtrToolbar = nullptr;
    MediaToolBar* m_pMediaToolBar = nullptr;
    PlayVideoWidget* m_pPlayVideoWidget = nullptr;
    FlowerPlayer* m_pFlowerPlayer = nullptr;
    PlayVideoWidget* m_pRecvPlayVideoWidget = nullptr;
    StuFaceWidget* facewidget = nullptr;
    VideoInteractionRightTopWidget* m_pVideoInteractionRightTopWidget = nullptr;
    COvChatMainWidget* m_pChatWidget = nullptr;
    PptList* m_pPptList = nullptr;
    CourseFileDialog* m_pCourseFileDialog = nullptr;
    VideoFileDialog* m_pVideoFileDialog = nullptr;
    CurrentMediaWidget* m_pCurrentMediaWidget = nullptr;
    QTimer* m_pPptListTimer = nullptr;
    QList<MediaInfo> m_mediaList;
    // The palette's tool record last chosen; empty until one is.
    QVariantMap m_tool;
    QTimer* m_pRecordTimer = nullptr;
    RecorderBar* m_pRecorderBar = nullptr;
    ZvObsWrapper* m_pObsWrapper = nullptr;
    ObsVideoPlayer* m_pObsVideoPlayer = nullptr;
    // Only while a share is prepared or runs.
    ScreenCapture* m_pScreenCapture = nullptr;
    bool m_bFullScreen = true;
    QTimer* m_pLockTimer = nullptr;
    // Leaving runs once; the log-out is emitted once.
    bool m_leaving = false;
    // The quick notes have had their question before leaving.
    bool m_notesSettled = false;
    bool m_loggedOut = false;
    // The other member was in the room when the presence was last looked at.
    bool m_otherOnline = false;
    // It left once in this lesson: its next arrival is a return.
    bool m_otherHasLeft = false;
};
