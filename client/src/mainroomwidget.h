#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

class JtcHighDeiveSelectWidget;
class PageLiveList;
class PageRecordList;
class QTimer;
class TrialClassWidget;

namespace Ui {
class MainRoomWidget;
}

// The window between lessons: title bar, the user block (avatar, order summary, web links), five page
// buttons and the page stack (lessons, finished lessons, homework, courseware, trial classes and the
// two settings pages). One window serves every log-in of the process: InitMainRoom() resets it and
// the next getOrderList() brings it up to the new user.
class MainRoomWidget : public QWidget {
    Q_OBJECT
public:
    // The trial button stays disabled this long after a click.
    static constexpr int kTrialButtonIntervalMs = 1000;
    // Closing by the title bar quits the application this much later, after the "stop" event.
    static constexpr int kQuitDelayMs = 100;
    static constexpr int kAvatarSide = 80;

    explicit MainRoomWidget(QWidget* parent = nullptr);
    ~MainRoomWidget() override;

    // Resets the window for a new log-in; reloads nothing.
    void InitMainRoom();

    // Whether a student's click on the finished-lessons button has asked for the first page yet.
    static bool finishedLessonsAsked();

    // The pages whose requests (entering a classroom, a replay, an update check) whoever made the
    // window follows.
    PageLiveList* lessonPage() const;
    TrialClassWidget* trialPage() const;
    PageRecordList* recordPage() const;
    JtcHighDeiveSelectWidget* advancedSettingsPage() const;

public slots:
    void getOrderList();
    void receJtcDeiveSelectWidget();
    void receJtcHighDeiveSelectWidget();
    void receJtcSysSetDeiveSelectWidget();
    void setpushButtonTrailEnabled();
    void onOrderListReady(QString errorInfo, QVariant data);
    void onCoursePublishLink(QString link);

protected:
    // Closing the home page from the window manager quits like the title bar's close button.
    void closeEvent(QCloseEvent* event) override;

private:
    void uncheckPageButtons();
    void connectPageButtons();
    void setUserLinks();
    void loadAvatar();
    // Shows or removes what differs between a student's and a teacher's window.
    void applyRole();
    void quitFromTitleBar();

    Ui::MainRoomWidget* ui;
    QTimer* m_trialTimer;
    // The role the window's parts were last built for.
    bool m_builtForStudent = false;
    // Set by InitMainRoom(): the next getOrderList() serves a new log-in.
    bool m_newLogIn = false;
};
