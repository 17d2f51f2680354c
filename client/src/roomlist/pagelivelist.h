#pragma once

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include "roomlist/experienceclassdlg.h"

class COvCourseItem;
class DateGroupWidget;
class QLabel;
class QMovie;
class QPushButton;
class QStackedWidget;
class QToolButton;
class UploadWareDialog;

// The main window's page of upcoming lessons: booked lessons by date on "Ordered", free lessons on "NoOrder". A row's
// join goes to the web API and, once accepted, to whoever follows the page (the GUI controller), which opens the
// classroom.
class PageLiveList : public QWidget {
    Q_OBJECT
public:
    // The lesson-length note stays this long unless the pointer leaves the button first.
    static constexpr int kLengthNoteMs = 5000;
    // Size hint of every lesson row.
    static const QSize kRowSize;
    // Pages of the web site the empty state links to.
    static constexpr const char* kTeacherPage = "/user.php";
    static constexpr const char* kStudentPage = "/user.php?nav=%E6%88%91%E7%9A%84%E8%AF%BE%E8%A1%A8";

    static_assert(kLengthNoteMs == 5000, "the lesson-length note stays five seconds");
    struct Timings {
        int lengthNoteMs = kLengthNoteMs;
        // The trial-lesson notice's countdown.
        ExperienceClassDlg::Timings trialNotice;
    };

    explicit PageLiveList(QWidget* parent = nullptr);
    PageLiveList(const Timings& timings, QWidget* parent);
    ~PageLiveList() override;

    bool isLoading() const { return m_loading; }
    QList<COvCourseItem*> orderedRows() const { return m_ordered.keys(); }
    QList<COvCourseItem*> freeRows() const { return m_free.keys(); }

    // Tests: whether the trial-lesson notice counts as shown in this run.
    static void setTrialNoticeShownForTesting(bool shown);

public slots:
    void getOrderList();
    void select();
    void onGetOrderList(QString error, QVariant info);
    void updatePages();
    void onGoButton();
    void onBeginClass(QVariantMap orderInfo);
    void onRoomJoinResult(QString errorInfo, QJsonObject roomData);
    void showUpload();
    // Drops a room entry still waiting for the trial notice (the account was logged in elsewhere).
    void cancelClassRoomEntry();

signals:
    void orderClass(QString order_id, QString teacherId);
    // A lesson's join was started: its order record.
    void lessonChosen(QVariantMap orderInfo);
    // The join was accepted (and the trial notice, if due, has counted down): the classroom may open.
    void classRoomEntryReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void addRow(const QVariantMap& order, bool booked);
    void clearRows();
    bool trialNoticeDue() const;
    // Shows the trial notice over a mask; the room is entered when its countdown ends.
    void showTrialNotice();
    void onTrialNoticeEnded();
    // Drops a notice still counting down, and the room entry that was to follow it.
    void dropTrialNotice();

    const Timings m_timings;
    QStackedWidget* m_stack = nullptr;
    QToolButton* m_orderedTab = nullptr;
    QToolButton* m_noOrderTab = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_lengthButton = nullptr;
    QPushButton* m_go = nullptr;
    DateGroupWidget* m_pageOrdered = nullptr;
    DateGroupWidget* m_pageNoOrder = nullptr;
    QWidget* m_pageNoCourse = nullptr;
    QWidget* m_pageLoadCourse = nullptr;
    QLabel* m_animationLabel = nullptr;
    QMovie* m_loadingMovie = nullptr;
    UploadWareDialog* m_uploadDialog = nullptr;

    QMap<COvCourseItem*, QVariantMap> m_ordered;
    QMap<COvCourseItem*, QVariantMap> m_free;
    bool m_loading = false;
    bool m_joining = false;
    QPointer<ExperienceClassDlg> m_trialNotice;
    QVariantMap m_currentOrder;
};
