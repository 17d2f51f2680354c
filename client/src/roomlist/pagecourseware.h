/*
 * Declares a widget that keeps two lists of rows, courseware and cloud videos, each with its own
 * entry count and its own pair of sort orders. Results come in through onUpdateList and
 * onUpdateVideoList, which take an error text beside the entries, and the slots for finished adds
 * and deletes report errors the same way. The search text, the loading flag and the shown count
 * exist once for the whole page, so a change to their handling touches both tabs.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "roomlist/downfinishdialog.h"

class DeleteVideoDialog;
class DownVideoDialog;
class OvMywareItem;
class OvVideoItem;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMovie;
class QPushButton;
class QStackedWidget;
class QToolButton;
class UploadWareDialog;
class uploadVideoDialog;

// The teaching-material page of the main window: the courseware tab ("我的课件") and the cloud-video
// tab ("云视频列表"), each asked for with a running entry count, sorted, filtered, searched and
// extended by "查看更多", with a loading page while a refresh or "more" request runs.
class PageCourseware : public QWidget {
    Q_OBJECT
public:
    struct Timings {
        // How long a row's download notice stays up.
        int downloadNoticeMs = DownFinishDialog::kShowMs;
    };

    explicit PageCourseware(QWidget* parent = nullptr);
    // Timings has no default argument, because the default initialiser of a nested struct cannot
    // be used in a default argument while the enclosing class is still incomplete; GCC and Clang
    // reject it. The one-argument constructor fills that gap.
    PageCourseware(QWidget* parent, const Timings& timings);
    ~PageCourseware() override;

    void initUI();
    // These getters hand out the member as it stands, which is null until the page has set it.
    UploadWareDialog* uploadDialog() const { return m_uploadDialog; }
    DownVideoDialog* downVideoDialog() const { return m_downVideoDialog; }
    DeleteVideoDialog* deleteVideoDialog() const { return m_deleteVideoDialog; }
    // The rows of the current courseware list, in list order.
    QList<OvMywareItem*> wareRows() const;

public slots:
    void select();
    void RefreshList();
    void onUpdateList(const QString& error, const QVariantList& list);
    void onUpdateVideoList(const QString& error, const QVariantList& list);
    void onShowUpload();
    // The default argument allows a call without error text. A string-based connect may also leave
    // it out, but a pointer-to-member connect needs a signal that carries the string.
    void onWareAddFinished(const QString& errorInfo = QString());
    void onWareVideoAddFinished(const QString& errorInfo = QString());
    void onWareDelFinished(const QString& errorInfo = QString());
    void onSetCheck();
    void batchDownload();
    void onShowUploadVideo();
    void updatePages();
    void updateVideoPage();
    void oncallAddCourseware(const QString& filename, const QString& url, const QString& md5);

    void on_pushButtonBytesort_clicked();
    void on_pushButtonUpdate_clicked();
    void on_ButtonSize_clicked();
    void on_Buttondate_clicked();
    void on_comboBoxState_currentIndexChanged(int index);
    void on_comboBoxCourse_currentIndexChanged(int index);
    void on_comboBoxPeriod_currentIndexChanged(int index);
    void on_pushButtonMore_clicked();
    void on_checkBoxAll_clicked();
    void on_ButtonDown1_clicked();
    void on_ButtonDeleteAll_clicked();

signals:
    void ShowUpload();
    void Comboxchecked(bool);

private:
    // None makes a third result of currentTab(), so a caller cannot treat "not Courseware" as
    // "Video".
    enum class Tab { None, Courseware, Video };

    void buildForm();
    Tab currentTab() const;
    void applyTabRule(Tab tab);
    void reloadCurrent(bool loading);
    void search();
    void onUploadClicked();
    void onPageChanged(int index);
    void setBatchButtons(bool enabled);
    // Drops every row of a list: their windows close now, the rows go once control has left them.
    void dropWareRows();
    void dropVideoRows();
    // Takes the order by reference, so one helper can change whichever of the four sort orders is
    // passed in; being static, it reaches no other page state by itself.
    static int flipSort(int& order, QPushButton* button);

    const Timings m_timings;
    int m_wareCount = 30;
    int m_videoCount = 30;
    int m_shownCount = 0;
    bool m_loading = false;
    int m_wareSizeOrder = 1;
    int m_wareDateOrder = 1;
    int m_videoSizeOrder = 1;
    int m_videoDateOrder = 1;
    QString m_searchText;
    // The keys are row addresses, so walking this map gives address order, not list order. An
    // entry has to go when its row does, or the key dangles.
    QMap<OvVideoItem*, QVariantMap> m_videoItems;
    // Ids are kept as text and not as row pointers, so they stay valid when the rows are dropped.
    QStringList m_checkedIds;
    QStringList m_deleteIds;
    QAction* m_searchAction = nullptr;
    QMovie* m_loadingMovie = nullptr;

    // The dialog types are only forward-declared above; code that calls or deletes through these
    // pointers must include their headers first.
    UploadWareDialog* m_uploadDialog = nullptr;
    uploadVideoDialog* m_uploadVideoDialog = nullptr;
    DeleteVideoDialog* m_deleteVideoDialog = nullptr;
    DownVideoDialog* m_downVideoDialog = nullptr;

    QToolButton* m_btnOrdered = nullptr;
    QToolButton* m_btnNoOrder = nullptr;
    QLabel* m_labelNumber = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QLabel* m_separator = nullptr;
    QPushButton* m_down = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_upload = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_pageList = nullptr;
    QWidget* m_pageLoad = nullptr;
    QWidget* m_pageVideo = nullptr;
    QComboBox* m_state = nullptr;
    QComboBox* m_course = nullptr;
    QComboBox* m_period = nullptr;
    QPushButton* m_byteSort = nullptr;
    QPushButton* m_dateSort = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_animation = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QPushButton* m_videoSize = nullptr;
    QPushButton* m_videoDate = nullptr;
    QListWidget* m_videoList = nullptr;
    QPushButton* m_more = nullptr;
};
