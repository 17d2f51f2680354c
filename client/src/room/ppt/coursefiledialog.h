#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

class FileListWidget;
class MessageTip;
class QAction;
class QTimer;

namespace Ui {
class CourseFileDialog;
}

// The courseware dialog: a grid of file items. In classroom mode it shows the DocumentManager's list,
// where the teacher searches, uploads, shares, deletes and opens documents, and polls the list while
// uploads convert. In share-list mode it lists the files shared in one finished lesson; a double-click
// downloads one and opens its folder.
class CourseFileDialog : public QDialog {
    Q_OBJECT
public:
    struct Timings {
        static constexpr int kCoverStatePollMs = 5000;
        static constexpr int kOpenWaitMs = 120000;
        // How often the list is asked for again while uploads convert.
        int coverStatePollMs = kCoverStatePollMs;
        // How long an open waits for the list to name the document's converted page.
        int openWaitMs = kOpenWaitMs;
    };
    // How long a notice of an open that failed stays up.
    static constexpr int kOpenNoticeMs = 5000;
    static_assert(Timings::kCoverStatePollMs == 5000, "the list is polled every 5 s");

    // Whether a classroom window is open: the classroom makes the dialog as its child, so by default
    // while the dialog has a parent; tests hand in their own answer.
    using ClassroomProbe = std::function<bool()>;
    static void setClassroomProbe(ClassroomProbe probe);

    CourseFileDialog(QWidget* parent, bool shareFile) : CourseFileDialog(parent, shareFile, Timings()) {}
    CourseFileDialog(QWidget* parent, bool shareFile, const Timings& timings);
    ~CourseFileDialog() override;

    void setIsInRoom(bool inRoom);
    // Hides the upload button and the search box and disables the return button.
    void HideUploadButton();
    // Share-list mode: stores the class id and asks for its shared files; otherwise nothing.
    void setOctId(const QString& octId);

    // The classroom, just before it shows the dialog.
    void startCoverStateTimer();
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isPolling() const;
    // The notice over the grid (an open that waits or failed).
    MessageTip* notice() const { return m_notice; }
    QList<FileListWidget*> items() const { return m_items; }

signals:
    void beAboutToClose();
    void ShowUpload();

public slots:
    void onItemClicked(QWidget* item);
    void onShareListReady(QString octId, QVariantList list);
    void onFileOpen();
    void onpptCheckBoxClicked();
    void onListChange();
    void prepareWidget(int size, bool shareFile = false);
    void onStateChanged(int index, int state);
    // 1 animated, 0 plain, -1 refused (the question closed).
    void askForMode(int& mode);
    void on_pushButton_clicked();
    void onGetCoverStateTimeout();
    void onStartTimerReady();
    void uploadFile();
    void onRejectClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int kListCount = 30;
    static constexpr qint64 kMaxUploadBytes = 30 * 1024 * 1024;

    void search();
    void openDocument(int index);
    void setControlsEnabled(bool enabled);
    // The animated or plain question of the presentation uploaded from here, once its upload finished.
    void askModeOfUpload(int index);
    bool classroomOpen() const;
    void onOpenWaiting();
    void onOpenFailed();
    void onOpenWaitTimeout();
    void showNotice(const QString& text, int ms);

    QTimer* m_coverStateTimer;
    QTimer* m_openWait;
    MessageTip* m_notice;
    bool m_shown = false;
    Ui::CourseFileDialog* ui;
    const bool m_shareFile;
    QString m_octId;
    QAction* m_searchAction;
    QList<FileListWidget*> m_items;
    QString m_searchText;
    bool m_wholeList = true;
    QString m_questionPath;  // the presentation whose question comes after its upload
};
