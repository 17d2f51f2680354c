#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "detection/covdevdetectionwidget.h"
#include "recordinguploader.h"
#include "updatedecision.h"

class ClassRoom;
class DeviceCheckDialog;
class MainRoomWidget;
class PageLiveList;
class PageRecordList;
class TrialClassWidget;
class UpdateDialog;
class VideoPlayWidget;
class QWidget;

// The client's GUI controller: opens, keeps and closes every top-level window. It runs the login and
// what follows it (hardware report, comment tags, advert, main window, update check), restarts the
// login after a kick-off, opens the update dialog when UpdateDecision wants it, takes the user into a
// classroom and out again (pre-class check, lock, evaluation dialogs, class clock, hand-off of local
// recordings through RecordingUploader), and offers small window services to everyone. One object on
// the GUI thread.
class OvGui : public QObject {
    Q_OBJECT
public:
    // After a rejected login the application quits this much later.
    static constexpr int kQuitDelayMs = 100;
    // After a kick-off the login starts again this much later.
    static constexpr int kReloginDelayMs = 10;
    static constexpr int kAdWidth = 1280;
    static constexpr int kAdHeight = 720;
    static constexpr int kAdCountdownSeconds = 3;

    static OvGui* instance();

    // The login sequence; `kickedOff` after the account was logged in elsewhere.
    void startUi(bool kickedOff);
    void showAdDialog();
    void showMainRoom();
    // Follows what the main window's pages ask for: the lesson page's chosen order, its and the trial
    // page's entry into a classroom (a kick-off drops an entry still waiting), the replay of a finished
    // lesson, the advanced settings page's update check.
    void followMainWindow(MainRoomWidget* window);
    void followLessonPage(PageLiveList* page);
    void followTrialPage(TrialClassWidget* page);
    void followRecordPage(PageRecordList* page);

    // Joining a lesson the web API accepted: hides the main window, builds the classroom and starts
    // the pre-class check against it; the classroom shows (or goes) when the check has finished.
    void enterClassRoom();
    // The pauses and limits of the pre-class checks started from now on.
    void setPreClassCheckTimings(const COvDevDetectionWidget::Timings& timings) { m_checkTimings = timings; }
    void showEvaDialog();

    // Hands local recordings (application folder + "/record") to the upload program; students only.
    // Returns at once; while a recorder left by a closed classroom still finishes its file, the
    // hand-off waits for it (at most kRecorderFinishLimitMs).
    void UpLoadVideotoOss();
    static constexpr int kRecorderFinishPollMs = 200;
    static constexpr int kRecorderFinishLimitMs = 35000;
    // Walks one folder of recordings; false when it does not exist.
    bool GetVideoPath(const QString& dir);
    // Starts the upload program for one file; `folder` is the recording sub-folder the file lies in.
    void onSendMessage(const QString& path, const QString& fileName, const QString& folder);

    // Version decisions (UpdateDecision).
    bool IsUpdateVersion(QString server, int threshold) { return m_update->IsUpdateVersion(server, threshold); }
    bool CompareSize(QString a, QString b) { return m_update->CompareSize(a, b); }
    bool updateAvailable() const { return m_update->updateAvailable(); }
    bool recordsUpdateCancel() const { return m_update->recordsUpdateCancel(); }

    void showDeviceCheck(bool unused = false);
    void closeDeviceCheck();
    void showMain();
    // The replay window, titled with the lesson's name.
    void showVideoPlay(const QString& lessonName = QString());
    void setinfo(const QString& error, const QJsonArray& list);
    void clearVideoPlay();
    // A finished lesson's recordings in the replay window, in place of the main window.
    void showReplay(const QString& lessonName, const QJsonArray& playbackList);

    MainRoomWidget* mainRoomWidget() const;
    QWidget* classRoomWidget() const;
    DeviceCheckDialog* deviceCheckDialog() const;
    VideoPlayWidget* videoPlayWidget() const;
    UpdateDialog* updateDialog() const;
    const QVariantList& commentTags() const { return m_commentTags; }

    // The centring helper (common/widgetcentring.h) under its old name, for the device pages that
    // still call it here.
    static void moveWidgetToCenter(QWidget* w, QWidget* reference = nullptr);
    void showTip(const QString& text, int ms);
    QPixmap grabCenter() const;
    // The classroom as it renders itself (never the screen, so no other window is uploaded); null
    // while there is none or it is minimised or hidden.
    QPixmap grabClassRoom() const;

    // The order record of the lesson being joined: the lesson page hands it in, the classroom gets its
    // course name, startUi clears it.
    QVariantMap currentOrder;

signals:
    // A kick-off: the open advert accepts itself, a running pre-class check stops.
    void quitUi();

public slots:
    void activeGui();
    void showUpdateDialog();
    void activeWidget(QWidget* w);
    void onHandUpdateClient();
    void onLogoutClass();
    void onLogoutApp();
    void onKickOff();
    void onGetUpdateClientList(QJsonValue list);

private:
    OvGui();
    void clearWindows();
    void startPreClassCheck();
    void onPreClassCheckFinished(bool passed);
    // Evaluation, class clock, support room, recordings: the common start of both log-outs.
    void leaveLesson();
    void handOverRecordings(int waitedMs);
    static void sendEvent(const QString& event, const QString& action);

    QPointer<MainRoomWidget> m_mainRoom;
    QPointer<DeviceCheckDialog> m_deviceCheck;
    QPointer<ClassRoom> m_classRoom;
    QPointer<COvDevDetectionWidget> m_preClassCheck;
    COvDevDetectionWidget::Timings m_checkTimings;
    QPointer<VideoPlayWidget> m_videoPlay;
    QPointer<UpdateDialog> m_updateDialog;
    QVariantList m_commentTags;
    UpdateDecision* m_update;
    RecordingUploader m_recordings;
    QString m_recordDir;
};
